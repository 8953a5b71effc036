#include "CodexAccounts/readers/CodexCLIUnauthorizedSources.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace tessory::app {

namespace {

constexpr std::string_view kLabel{"Tessory.CurrentDisplay.Authorization.v1\0", 40};

} // namespace

CodexCLIUnauthorizedSources::CodexCLIUnauthorizedSources(const platform::Clock& clock) : clock_(clock) {}

CodexCLIUnauthorizedSources& CodexCLIUnauthorizedSources::shared() {
    static CodexCLIUnauthorizedSources instance;
    return instance;
}

CodexCLIUnauthorizedSources::Fingerprint CodexCLIUnauthorizedSources::fingerprint(
    const std::vector<std::string>& texts) {
    platform::Sha256Stream hash;
    hash.update(platform::asBytes(kLabel));
    for (const auto& text : texts) {
        std::array<std::uint8_t, 8> length{};
        auto size = static_cast<std::uint64_t>(text.size());
        for (int index = 7; index >= 0; --index) {
            length[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(size & 0xff);
            size >>= 8;
        }
        hash.update(platform::ByteView(length.data(), length.size()));
        hash.update(platform::asBytes(text));
    }
    return hash.finish();
}

CodexCLIUnauthorizedSources::Fingerprint CodexCLIUnauthorizedSources::authorizationFingerprint(
    const storage::DesktopLoginGrant& grant) {
    return fingerprint({grant.accountID, grant.userID, grant.accessToken, grant.refreshToken, grant.idToken});
}

CodexCLIUnauthorizedSources::Fingerprint CodexCLIUnauthorizedSources::subjectFingerprint(
    const storage::DesktopLoginGrant& grant) {
    return fingerprint({grant.accountID, grant.userID});
}

void CodexCLIUnauthorizedSources::dropExpired() {
    const auto now = clock_.continuous();
    std::erase_if(denied_, [&](const Entry& entry) { return now - entry.rememberedAt >= kLifetime; });
}

void CodexCLIUnauthorizedSources::remember(const Fingerprint& fingerprint, const Fingerprint& subject) {
    const std::lock_guard guard(lock_);
    dropExpired();
    if (denied_.size() >= kCapacity) return;
    const bool known = std::ranges::any_of(denied_, [&](const Entry& entry) { return entry.fingerprint == fingerprint; });
    if (!known) denied_.push_back({fingerprint, subject, clock_.continuous()});
}

bool CodexCLIUnauthorizedSources::refuses(const Fingerprint& fingerprint) {
    const std::lock_guard guard(lock_);
    dropExpired();
    return denied_.size() >= kCapacity ||
        std::ranges::any_of(denied_, [&](const Entry& entry) { return entry.fingerprint == fingerprint; });
}

std::size_t CodexCLIUnauthorizedSources::count() {
    const std::lock_guard guard(lock_);
    dropExpired();
    return denied_.size();
}

void CodexCLIUnauthorizedSources::forgetSubject(const Fingerprint& subject) {
    const std::lock_guard guard(lock_);
    std::erase_if(denied_, [&](const Entry& entry) { return entry.subject == subject; });
}

bool CodexCLIUnauthorizedSources::rejectsObservation(const std::exception_ptr& error) noexcept {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure& failure) {
        return failure.statusCode == 401 || failure.statusCode == 403;
    } catch (const ZudoRerazError& failure) {
        return failure.errorCase() == ZudoRerazError::Case::identityMismatch;
    } catch (...) {
        return false;
    }
}

} // namespace tessory::app
