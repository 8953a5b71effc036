#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessoryAppStorageRuntime/switcher/switch/DesktopCLIConfigurationPolicy.hpp"
#include "TessoryAppStorageRuntime/switcher/errors/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {

namespace {

[[noreturn]] void refuse() { throw DesktopSwitchError(DesktopSwitchError::Case::unsupportedConfiguration); }

bool isLineBreak(char32_t codePoint) {
    return codePoint == 0x0A || codePoint == 0x0B || codePoint == 0x0C || codePoint == 0x0D || codePoint == 0x85 ||
        codePoint == 0x2028 || codePoint == 0x2029;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = platform::decodeCodePoint(text, offset);
        if (isLineBreak(decoded->value)) {
            result.push_back(text.substr(start, offset - start));
            start = offset + decoded->length;
        }
        offset += decoded->length;
    }
    result.push_back(text.substr(start));
    return result;
}

// Swift's split(separator: "=", maxSplits: 1, omittingEmptySubsequences: true):
// an empty piece is dropped and does not use up the one split.
std::vector<std::string_view> splitOnce(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t index = 0; index < text.size() && pieces.empty(); ++index) {
        if (text[index] != '=') continue;
        if (index > start) pieces.push_back(text.substr(start, index - start));
        start = index + 1;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

void DesktopAccountSwitcher::checkConfiguration(const std::optional<platform::Bytes>& configuration) {
    if (!configuration) return;
    const std::string text = platform::toString(*configuration);
    if (!platform::isValidUtf8(text)) refuse();
    for (const auto rawLine : lines(text)) {
        const std::string_view line = platform::trimWhitespace(rawLine);
        if (line.starts_with("#")) continue;
        if (line.find("cli_auth_credentials_store") != std::string_view::npos) {
            const auto pieces = splitOnce(line.substr(0, line.find('#')));
            if (pieces.size() != 2) refuse();
            const auto name = platform::trimWhitespace(pieces[0]);
            const auto value = platform::trimWhitespace(pieces[1]);
            if (name != "cli_auth_credentials_store" || (value != "\"file\"" && value != "'file'")) refuse();
        }
        if (line.find("forced_chatgpt_workspace_id") != std::string_view::npos ||
            line.find("forced_login_method") != std::string_view::npos) {
            refuse();
        }
    }
}

void DesktopAccountSwitcher::checkConfigurationStructure(const std::optional<platform::Bytes>& configuration) {
    if (!configuration) return;
    const std::string text = platform::toString(*configuration);
    if (!platform::isValidUtf8(text)) refuse();
    DesktopCLIConfigurationPolicy(text).validate();
}

DesktopConfigurationSnapshot DesktopAccountSwitcher::configuration(const DesktopSecureDirectory& root) const {
    if (namespace_ == DesktopAccountJournalNamespace::dev2Local) {
        const auto session = attachedSession();
        if (!session) throw DesktopSwitchError(DesktopSwitchError::Case::recoveryRequired);
        session->validate();
    }
    auto snapshot = DesktopConfigurationSnapshot::capture(root, home_, configurationUserHome_, {},
                                                          externalConfigurationProvider_, std::nullopt);
    checkConfiguration(snapshot.bytes);
    return snapshot;
}

// ---- the ordinary journal ----

platform::Bytes DesktopAccountSwitcher::Journal::encode() const {
    const bool stable = ownerIdentifier == kStableOwner;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (ownerIdentifier) object["ownerIdentifier"] = *ownerIdentifier;
    if (original) object[stable ? "stableOriginal" : "original"] = *original;
    object[stable ? "stableProposed" : "proposed"] = proposed;
    object["stage"] = stage;
    if (hostWasRunning) object["hostWasRunning"] = *hostWasRunning;
    platform::CanonicalJsonOptions options;
    options.keyOrder = platform::JsonKeyOrder::asGiven;
    return platform::canonicalJsonBytes(object, options);
}

std::optional<DesktopAccountSwitcher::Journal> DesktopAccountSwitcher::Journal::decode(platform::ByteView bytes) {
    nlohmann::json root;
    try {
        root = platform::parseStrictJson(platform::toString(bytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!root.is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::optional<std::string>> {
        const auto found = root.find(key);
        if (found == root.end() || found->is_null()) return std::optional<std::string>();
        if (!found->is_string()) return std::nullopt;
        return std::optional<std::string>(found->get<std::string>());
    };
    Journal journal;
    const auto owner = text("ownerIdentifier");
    if (!owner) return std::nullopt;
    journal.ownerIdentifier = *owner;
    const bool stable = journal.ownerIdentifier == kStableOwner;
    const auto original = text(stable ? "stableOriginal" : "original");
    const auto proposed = text(stable ? "stableProposed" : "proposed");
    const auto stage = text("stage");
    if (!original || !proposed || !*proposed || !stage || !*stage) return std::nullopt;
    journal.original = *original;
    journal.proposed = **proposed;
    journal.stage = **stage;
    if (const auto running = root.find("hostWasRunning"); running != root.end() && !running->is_null()) {
        if (!running->is_boolean()) return std::nullopt;
        journal.hostWasRunning = running->get<bool>();
    }
    return journal;
}

} // namespace tessory::storage
