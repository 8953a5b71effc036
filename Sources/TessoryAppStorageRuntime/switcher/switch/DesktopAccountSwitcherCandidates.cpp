// Logins on disk offered as candidates, and handed out only while the file
// and the configuration are still exactly what was offered.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopCLIObservationGrant.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopCLIConfigurationPolicy.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherCandidates(Code code) { throw DesktopSwitchError(code); }

nlohmann::json parseGeneral(const platform::Bytes& bytes) {
    return platform::parseStrictJson(platform::toString(bytes));
}

} // namespace

std::optional<DesktopAccountSwitcher::Discovery>
DesktopAccountSwitcher::discoverySnapshot(platform::WallTime now, bool cliObservation, bool captureSourceRefresh,
                                          AuthRead authRead) {
    if (busy_ || hasRecovery()) failAccountSwitcherCandidates(Code::busy);
    if (cliObservation) {
        host_->preflightCLIObservation();
    } else {
        host_->preflight();
    }
    const DesktopSecureDirectory root(home_, false);
    const auto capture = configuration(root);
    if (cliObservation) checkConfigurationStructure(capture.bytes);
    const auto readAuth = [&] {
        if (authRead == AuthRead::underLock) return readHostAuthorization(root, true, false);
        localSessionCheck();
        return root.read("auth.json", true, false);
    };
    const auto bytes = readAuth();
    if (!bytes) {
        root.verifyLocation(home_);
        validateConfiguration(capture, root);
        if (readAuth()) failAccountSwitcherCandidates(Code::conflict);
        return std::nullopt;
    }

    nlohmann::json parsed;
    try {
        parsed = parseGeneral(*bytes);
    } catch (const std::exception&) {
        failAccountSwitcherCandidates(Code::unsupportedConfiguration);
    }
    if (!parsed.is_object()) failAccountSwitcherCandidates(Code::unsupportedConfiguration);
    if (!parsed.empty()) {
        if (const auto key = parsed.find("OPENAI_API_KEY"); key != parsed.end() && !key->is_null()) {
            failAccountSwitcherCandidates(Code::unsupportedConfiguration);
        }
    }

    DesktopLoginGrant grant;
    if (cliObservation) {
        grant = DesktopCLIObservationGrant::decode(*bytes, now, false);
    } else {
        grant = DesktopLoginGrant::decodeAuth(*bytes, true, allowsOwnedSelectedWorkspace());
        grant.validate(now, true, true, false);
    }
    root.verifyLocation(home_);
    validateConfiguration(capture, root);
    if (readAuth() != bytes) failAccountSwitcherCandidates(Code::conflict);

    std::optional<platform::WallTime> lastRefresh;
    if (captureSourceRefresh) lastRefresh = readSourceRefresh(bytes);
    DesktopLoginCandidate candidate{grant.accountID, grant.userID, *digest(bytes) + ":" + capture.generation()};
    return Discovery{std::move(candidate), std::move(grant), lastRefresh};
}

std::optional<DesktopLoginCandidate> DesktopAccountSwitcher::localLoginCandidate(platform::WallTime now) {
    if (namespace_ == DesktopAccountJournalNamespace::dev2Local) failAccountSwitcherCandidates(Code::unsupportedConfiguration);
    const auto discovered = discoverySnapshot(now, false, false);
    if (!discovered) return std::nullopt;
    return discovered->candidate;
}

std::optional<DesktopLoginCandidate> DesktopAccountSwitcher::cliLoginCandidate(platform::WallTime now) {
    if (namespace_ == DesktopAccountJournalNamespace::dev2Local) failAccountSwitcherCandidates(Code::unsupportedConfiguration);
    const auto discovered = discoverySnapshot(now, true, false);
    if (!discovered) return std::nullopt;
    return discovered->candidate;
}

std::optional<DesktopLoginCandidate> DesktopAccountSwitcher::cliDisplayLoginCandidate(platform::WallTime now) {
    if (namespace_ == DesktopAccountJournalNamespace::dev2Local) failAccountSwitcherCandidates(Code::unsupportedConfiguration);
    const auto discovered = discoverySnapshot(now, true, false, AuthRead::withoutLock);
    if (!discovered) return std::nullopt;
    return discovered->candidate;
}

bool DesktopAccountSwitcher::authLockHeldElsewhere() const {
    const DesktopSecureDirectory root(home_, false);
    try {
        DesktopCodexAuthFileLock lock(root, DesktopCodexAuthFileLock::Access::read);
        return false;
    } catch (const DesktopSwitchError& error) {
        if (error.errorCase() == Code::busy) return true;
        throw;
    }
}

DesktopLoginGrant DesktopAccountSwitcher::grantForAllowedCandidate(const DesktopLoginCandidate& candidate,
                                                                   platform::WallTime now) {
    auto discovered = discoverySnapshot(now, false, false);
    if (!discovered || !(discovered->candidate == candidate)) failAccountSwitcherCandidates(Code::conflict);
    return std::move(discovered->grant);
}

DesktopCachedLoginGrant DesktopAccountSwitcher::grantForAllowedCLICandidate(const DesktopLoginCandidate& candidate,
                                                                            platform::WallTime now) {
    auto discovered = discoverySnapshot(now, true, true);
    if (!discovered || !(discovered->candidate == candidate)) failAccountSwitcherCandidates(Code::conflict);
    // No lower bound: an old refresh time is accepted.
    if (!discovered->lastRefresh || *discovered->lastRefresh > now + std::chrono::seconds(60)) failAccountSwitcherCandidates(Code::conflict);
    return DesktopCachedLoginGrant{std::move(discovered->grant), *discovered->lastRefresh};
}

std::optional<platform::WallTime>
DesktopAccountSwitcher::readSourceRefresh(const std::optional<platform::Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    const nlohmann::json parsed = parseGeneral(*bytes); // its own error, unmapped
    if (!parsed.is_object() || parsed.empty()) return std::nullopt;
    const auto member = parsed.find("last_refresh");
    if (member == parsed.end()) return std::nullopt;
    if (!member->is_string()) failAccountSwitcherCandidates(Code::invalidGrant);
    platform::Iso8601ParseOptions options;
    options.fraction = platform::Iso8601ParseOptions::FractionRule::optional;
    options.allowOffset = true;
    const auto parsedTime = platform::parseIso8601(member->get_ref<const std::string&>(), options);
    if (!parsedTime) failAccountSwitcherCandidates(Code::invalidGrant);
    return std::chrono::time_point_cast<platform::WallTime::duration>(*parsedTime);
}

} // namespace tessory::storage
