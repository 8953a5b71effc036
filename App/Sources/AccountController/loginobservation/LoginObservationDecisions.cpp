#include "AccountController/loginobservation/LoginObservationDecisions.hpp"

#include "AccountController/gate/OperationGate.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ChatGPTDisplayMatcher.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"

#include <chrono>
#include <cmath>

namespace tessory::app {

namespace {

using Seconds = std::chrono::duration<double>;

platform::WallTime::duration seconds(double value) {
    return std::chrono::duration_cast<platform::WallTime::duration>(Seconds(value));
}

bool profileIsPresent(const ChatGPTDisplaySubject& subject, const GUIDisplayFields& gui, platform::WallTime now) {
    const auto profile = gui.guiDisplayProfiles.find(subject.seatID);
    if (profile == gui.guiDisplayProfiles.end() || profile->second.subject != subject) return false;
    const auto age = now - profile->second.observedAt;
    return age >= platform::WallTime::duration::zero() && age <= seconds(kDisplayProfileLifetimeSeconds);
}

} // namespace

std::vector<ChatGPTDisplaySubject> currentGUIDisplaySubjects(const std::map<SeatID, ZudoRerazAccount>& accounts,
                                                             const std::map<SeatID, std::uint64_t>& epochs,
                                                             const std::string& namespace_) {
    std::vector<ChatGPTDisplaySubject> subjects;
    for (const auto& [seat, account] : accounts) {
        const auto epoch = epochs.find(seat);
        subjects.push_back({seat, namespace_, account.queueBindingID, epoch == epochs.end() ? 0 : epoch->second,
                            account.accountID, account.userID});
    }
    return subjects;
}

void forgetStaleDisplayProfileFailures(GUIDisplayFields& gui, const std::map<SeatID, ZudoRerazAccount>& accounts) {
    for (auto entry = gui.displayProfileFailureAccounts.begin(); entry != gui.displayProfileFailureAccounts.end();) {
        const auto saved = accounts.find(entry->first);
        if (saved != accounts.end() && ZudoRerazProtectedValue::same(saved->second, entry->second)) {
            ++entry;
            continue;
        }
        gui.displayProfileFailures.erase(entry->first);
        gui.nextDisplayEmailRead.erase(entry->first);
        entry = gui.displayProfileFailureAccounts.erase(entry);
    }
}

bool replaceGUIDisplayCatalog(GUIDisplayFields& gui, const std::vector<ChatGPTDisplaySubject>& current) {
    if (current == gui.guiDisplaySubjects) return false;
    std::set<SeatID> kept;
    for (const auto& subject : current)
        if (std::find(gui.guiDisplaySubjects.begin(), gui.guiDisplaySubjects.end(), subject) !=
            gui.guiDisplaySubjects.end())
            kept.insert(subject.seatID);
    gui.guiDisplayRevision = platform::Uuid::random();
    gui.guiDisplaySubjects = current;
    std::erase_if(gui.guiDisplayProfiles, [&](const auto& entry) {
        const auto& profile = entry.second;
        return std::none_of(current.begin(), current.end(), [&](const ChatGPTDisplaySubject& subject) {
            return subject == profile.subject && subject.seatID == entry.first;
        });
    });
    std::erase_if(gui.nextDisplayEmailRead, [&](const auto& entry) { return !kept.contains(entry.first); });
    std::erase_if(gui.displayProfileFailures, [&](const auto& entry) { return !kept.contains(entry.first); });
    return true;
}

std::optional<ChatGPTDisplayUnavailable> displayProfileFailureReason(const GUIDisplayFields& gui,
                                                                     platform::WallTime now) {
    bool failed = false;
    for (const auto& subject : gui.guiDisplaySubjects) {
        if (profileIsPresent(subject, gui, now)) continue;
        const auto failure = gui.displayProfileFailures.find(subject.seatID);
        if (failure == gui.displayProfileFailures.end()) continue;
        if (failure->second == DisplayProfileReadFailure::held) return ChatGPTDisplayUnavailable::profileAccessHeld;
        failed = true;
    }
    if (failed) return ChatGPTDisplayUnavailable::profileUnavailable;
    return std::nullopt;
}

bool subjectNeedsEmailRead(const ChatGPTDisplaySubject& subject, const GUIDisplayFields& gui,
                           const std::set<SeatID>& verifiedSeatIDs, platform::WallTime now) {
    const auto failure = gui.displayProfileFailures.find(subject.seatID);
    if (failure != gui.displayProfileFailures.end() && failure->second == DisplayProfileReadFailure::held) return false;
    if (!verifiedSeatIDs.contains(subject.seatID)) return false;
    const auto next = gui.nextDisplayEmailRead.find(subject.seatID);
    if (next != gui.nextDisplayEmailRead.end() && next->second > now) return false;
    const auto profile = gui.guiDisplayProfiles.find(subject.seatID);
    return profile == gui.guiDisplayProfiles.end() || profile->second.subject != subject ||
        now - profile->second.observedAt > seconds(kDisplayProfileRefreshSeconds);
}

std::optional<platform::WallTime::duration> remainingMatchLife(platform::WallTime observedAt, platform::WallTime now) {
    if (now < observedAt) return std::nullopt;
    const auto remaining = observedAt + seconds(kDisplayMatchLifetimeSeconds) - now;
    if (remaining <= platform::WallTime::duration::zero()) return std::nullopt;
    return remaining;
}

bool observationIsScopedToIdentity(const ChatGPTDisplayObservation& observation,
                                   const platform::Uuid& capturedRevision) {
    using Observation = ChatGPTDisplayObservation;
    return observation.catalogRevision == capturedRevision && observation.workspaceID &&
        !observation.workspaceID->empty() && observation.field == Observation::Field::email &&
        (observation.region == Observation::Region::profileMenu ||
         observation.region == Observation::Region::accountSettings) &&
        ChatGPTDisplayMatcher::completeValue(observation.value, Observation::Field::email).has_value();
}

double cliReadInterval(CLIReaderKind kind) { return kind == CLIReaderKind::defaultIdentity ? 5 : 60; }

double cliRetryInterval(double readInterval, std::optional<platform::WallTime> hostLaunchedAt, bool workerNotReady,
                        platform::WallTime now) {
    if (!hostLaunchedAt || !workerNotReady) return readInterval;
    const double age = std::chrono::duration_cast<Seconds>(now - *hostLaunchedAt).count();
    if (age >= 0 && age < 15) return 1;
    if (age >= 15 && age < 300) return 5;
    return readInterval;
}

bool cachedCLIImportMayBeScheduled(const CachedCLIImportGuardFields& fields, const CachedCLIImportGuardFacts& facts) {
    const auto& cached = fields.cachedCLIImport;
    const auto& state = fields.publication.state;
    const auto& ledger = fields.ledger;
    const auto& operations = fields.operations;
    if (cached.cachedCLIImportScheduled || cached.cachedCLIImportHeld || !cached.cachedCLIImportContexts.empty() ||
        !cached.pendingCachedCLIImport)
        return false;
    if (cached.cachedFailureMaintenanceTask || cached.cachedFailureMaintenanceRunning || cached.cachedFailureRemoval)
        return false;
    if (!fields.publication.enabled || !fields.saved.restored || !state.loaded ||
        state.phase != ZudoRerazSurfaceState::Phase::idle || state.appLaunchInProgress ||
        state.reviewingAccountRecovery)
        return false;
    if (operations.preparingRefresh || facts.unresolvedRebind || fields.updateGate.updateInstallationLocked ||
        ledger.importFormPresented || ledger.configurationSelectionPresented || ledger.deletionInProgress)
        return false;
    if (facts.switcherHoldsRecovery) return false;
    return !RunningTasks(operations).any() && ledger.activeImportIDs.empty() && ledger.nondurableImports.empty();
}

bool cachedCLIObservationIsFresh(platform::SwiftDate observedAt, platform::SwiftDate now) {
    const double age = now.secondsSinceReferenceDate - observedAt.secondsSinceReferenceDate;
    return std::isfinite(age) && age >= 0 && age <= 90;
}

bool cachedCLIObservationIsImportable(const boundary::CodexCLIAccountMetadata& observation) {
    return observation.mode == boundary::CodexCLIAccountMetadata::Mode::chatGPT && observation.workspaceID &&
        !observation.workspaceID->empty() &&
        boundary::CodexCLIAccountDisplayMatch::normalizedEmail(observation.email).has_value();
}

ZudoRerazAccount accountFromCachedLogin(const storage::DesktopCachedLoginGrant& captured) {
    const auto& grant = captured.grant;
    ZudoRerazAccount account;
    account.accountID = grant.accountID;
    account.userID = grant.userID;
    account.accessToken = grant.accessToken;
    account.refreshToken = grant.refreshToken;
    account.idToken = grant.idToken;
    account.oauthProvenance = grant.oauthProvenance;
    account.loginOwnerID = grant.loginOwnerID;
    account.name = ZudoRerazTokenClaims::profileNameFromToken(grant.idToken);
    account.sourceLastRefreshAt = platform::SwiftDate::fromSystemTime(
        std::chrono::time_point_cast<platform::SystemTime::duration>(captured.lastRefreshAt));
    account.refreshAt = ZudoRerazTokenClaims::refreshDate(grant.accessToken);
    return account;
}

bool committedCachedCLIHistory(const ZudoRerazPendingImport& record, const std::string& namespace_,
                               const std::string& owner) {
    using Mode = ZudoRerazRecovery430::Mode;
    if (!record.supportedVersion() || record.cancelled || record.poolRemovalRequested == true) return false;
    if (!record.recovery430) return false;
    const auto& recovery = *record.recovery430;
    if (recovery.mode != Mode::cachedCLIImport && recovery.mode != Mode::externalCurrentAccessSync) return false;
    if (recovery.namespace_ != namespace_ || recovery.owner != owner) return false;
    if (recovery.stage != ZudoRerazRecovery430::Stage::committed ||
        record.phase != ZudoRerazPendingImport::Phase::committed)
        return false;
    if (!recovery.committedAt || !std::isfinite(recovery.committedAt->secondsSinceReferenceDate)) return false;
    return recovery.accessVerified && recovery.revokedBindings.empty() && recovery.removedBindings.empty() &&
        !recovery.hostDescriptor && !recovery.hostTargetAuthDigest && !recovery.retainedHostGroup;
}

} // namespace tessory::app
