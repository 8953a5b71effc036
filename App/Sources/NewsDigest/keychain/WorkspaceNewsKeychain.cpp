/*
 * Reads, writes and deletes one keychain item that holds the user's key. Load, save, presence and
 * remove all address it through the same query, and the add in save repeats that service and
 * account, so a newly added item is found by later calls. Load and save turn keychain failures
 * into WorkspaceNewsFailure, while presence and remove hand the raw status to the caller.
 */
#include "NewsDigest/keychain/WorkspaceNewsKeychain.hpp"

#include "NewsDigest/model/WorkspaceNewsError.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <string>

namespace tessory::app {

using platform::KeychainStatus;

namespace {

bool isUrlSafeBase64(unsigned char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

platform::KeychainQuery WorkspaceNewsKeychain::query() {
    return {.service = std::string(kService), .account = std::string(kAccount), .generic = std::nullopt};
}

// Tests the text exactly as given, so the caller trims first; a leftover space fails the letter
// test.
bool WorkspaceNewsKeychain::hasKeyForm(std::string_view key) noexcept {
    if (!key.starts_with(kKeyPrefix)) return false;
    // The length includes the 8-byte prefix, so the shortest accepted key has 16 bytes after it.
    if (key.size() < kMinimumLength || key.size() > kMaximumLength) return false;
    // Every byte of a permitted character is ASCII, so a byte test tests every scalar.
    for (const char c : key) {
        if (!isUrlSafeBase64(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::optional<platform::KeychainSecretBytes> WorkspaceNewsKeychain::load() const {
    auto result = keychain_.copyMatching(query(), platform::KeychainMatchLimit::one, true);
    // A missing item is an ordinary answer, not an error; this test must come before the next one,
    // which treats every other non-success status as a storage failure.
    if (result.status == KeychainStatus::itemNotFound) return std::nullopt;
    // The order matters: front() may be called only once the list is known not to be empty.
    if (result.status != KeychainStatus::success || result.items.empty() || !result.items.front().data) {
        throw WorkspaceNewsFailure(WorkspaceNewsError::storage);
    }
    auto data = std::move(*result.items.front().data);
    if (!platform::isValidUtf8(data.view())) throw WorkspaceNewsFailure(WorkspaceNewsError::storage);
    return data;
}

// Checks the form before the first keychain call, then updates and adds only if there was nothing
// to update.
void WorkspaceNewsKeychain::save(std::string_view typedKey) {
    std::string_view trimmed;
    try {
        trimmed = platform::trimWhitespaceAndNewlines(typedKey);
    } catch (const std::exception&) {
        throw WorkspaceNewsFailure(WorkspaceNewsError::invalidKey); // not UTF-8: no key has that form
    }
    if (!hasKeyForm(trimmed)) throw WorkspaceNewsFailure(WorkspaceNewsError::invalidKey);
    const platform::KeychainSecretBytes data(trimmed);
    const auto updated = keychain_.update(query(), {.data = data, .accessibility = std::nullopt, .generic = std::nullopt});
    if (updated == KeychainStatus::success) return;
    // Only a missing item leads on to the add. After any other failure an item may exist, so the
    // save stops here.
    if (updated != KeychainStatus::itemNotFound) throw WorkspaceNewsFailure(WorkspaceNewsError::storage);
    const auto added = keychain_.add({.service = std::string(kService),
                                      .account = std::string(kAccount),
                                      .data = data,
                                      .accessibility = std::nullopt,
                                      .generic = std::nullopt});
    if (added != KeychainStatus::success) throw WorkspaceNewsFailure(WorkspaceNewsError::storage);
}

KeychainStatus WorkspaceNewsKeychain::presence() const {
    // The final false asks for no data, so the key's bytes are not fetched. The status lets the
    // caller tell an absent item from a failed query.
    return keychain_.copyMatching(query(), platform::KeychainMatchLimit::one, false).status;
}

KeychainStatus WorkspaceNewsKeychain::remove() { return keychain_.deleteMatching(query()); }

} // namespace tessory::app
