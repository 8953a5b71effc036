/*
 * Builds the snapshot in one of two modes and picks the account that the compact surfaces show as
 * current. The constructor settles the mode first and keeps either the host or the official parts,
 * so the selection methods need not compare the login with the current account again. In official
 * mode the choice is a saved account matched to the command-line reading. In host mode it is the
 * signed-in account or, failing that, facts made from a verified desktop login.
 */
#include "TessoryAppBoundary/accounts/CodexAccountsDisplaySnapshot.hpp"

#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"

namespace tessory::boundary {

namespace {

using IdentitySource = CodexCLIAccountMetadata::IdentitySource;
using Mode = CodexCLIAccountMetadata::Mode;

constexpr double kFreshSeconds = 90;

} // namespace

CodexAccountsDisplaySnapshot::CodexAccountsDisplaySnapshot(Inputs inputs)
    : currentHostState_(CodexCurrentLogin::unknown()),
      savedAccountList_(std::move(inputs.savedAccountList)),
      usesOfficialCLIObservation_(inputs.usesOfficialCLIObservation),
      verifiedUnboundDesktop_(std::move(inputs.verifiedUnboundDesktop)) {
    if (usesOfficialCLIObservation_) {
        officialCLIAccount_ = std::move(inputs.officialCLIAccount);
        officialCLIObservationPending_ = inputs.officialCLIObservationPending;
        if (!officialCLIObservationPending_) officialCLIMatchedSeatID_ = std::move(inputs.officialCLIMatchedSeatID);
        // inputs.observedAt is ignored in this mode, so without a reading the snapshot has no
        // time.
        if (officialCLIAccount_) observedAt_ = officialCLIAccount_->observedAt;
        return;
    }
    currentHostState_ = std::move(inputs.currentHostState);
    // Facts or an observation naming another account are dropped below, so they cannot appear
    // under the present login.
    if (const auto accountID = currentHostState_.accountID()) {
        if (inputs.currentObservation && inputs.currentObservation->accountID == *accountID) {
            currentObservation_ = std::move(inputs.currentObservation);
        }
        if (inputs.currentAccount && inputs.currentAccount->id == *accountID) {
            currentAccount_ = std::move(inputs.currentAccount);
        }
    }
    observedAt_ = currentObservation_ ? std::optional(currentObservation_->observedAt) : inputs.observedAt;
}

const CodexAccountsDisplaySnapshot& CodexAccountsDisplaySnapshot::unavailable() {
    // Built on the first call and shared afterwards, so the returned reference stays valid between
    // calls.
    static const CodexAccountsDisplaySnapshot snapshot(Inputs{
        .currentHostState = CodexCurrentLogin::unknown(),
        .currentAccount = std::nullopt,
        .savedAccountList = CodexSavedAccountList::unavailable(),
        .observedAt = std::nullopt,
        .currentObservation = std::nullopt,
        .usesOfficialCLIObservation = false,
        .officialCLIAccount = std::nullopt,
        .officialCLIObservationPending = false,
        .officialCLIMatchedSeatID = std::nullopt,
        .verifiedUnboundDesktop = std::nullopt,
    });
    return snapshot;
}

std::optional<CodexAccountFacts> CodexAccountsDisplaySnapshot::compactDisplayAccount(platform::SwiftDate at) const {
    // Official mode does not fall back to the desktop login when its own account is refused.
    if (usesOfficialCLIObservation_) return officialDisplayAccount(at);
    if (currentAccount_) return currentAccount_;
    return unboundDesktopAccount(at);
}

std::optional<CodexAccountFacts> CodexAccountsDisplaySnapshot::unboundDesktopAccount(platform::SwiftDate at) const {
    if (!verifiedUnboundDesktop_) return std::nullopt;
    const auto& reading = *verifiedUnboundDesktop_;
    // With no subjects the rule answers `unbound` exactly when the reading passes its own checks.
    const auto match = CodexCLIAccountDisplayMatch::resolveSharedLocal(reading, true, {}, at);
    if (match.kind() != CodexCLIAccountDisplayMatchResult::Kind::unbound) return std::nullopt;
    const std::optional<CodexCLIUsageMetadata> usage =
        reading.hasDisplayUsage(at) ? reading.usage : std::optional<CodexCLIUsageMetadata>();

    CodexAccountFacts facts;
    facts.id = std::string(unboundDesktopDisplayID);
    facts.name = reading.safeDisplayName();
    // The plan in the usage wins; the reading's own plan fills in when usage is absent or names
    // none.
    facts.membership = usage && usage->plan ? usage->plan : reading.plan;
    if (usage && usage->remainingPercent) facts.remainingQuota = codexRoundedPercentText(*usage->remainingPercent);
    if (usage) {
        facts.quotaRefreshCount = usage->resetCount;
        facts.resetsAt = usage->resetsAt;
        facts.quotaObservedAt = reading.usageObservedAt;
    }
    // Usage read at second 100 is unmarked at 160 and marked at 161. This limit is tighter than
    // the 300 seconds of hasStaleQuota, which also honours the flag.
    facts.quotaIsStale = usage && reading.usageObservedAt &&
        at.secondsSinceReferenceDate - reading.usageObservedAt->secondsSinceReferenceDate > 60;
    return facts;
}

std::optional<CodexAccountFacts> CodexAccountsDisplaySnapshot::officialDisplayAccount(platform::SwiftDate at) const {
    if (officialCLIObservationPending_) return std::nullopt;
    if (!officialCLIAccount_ || officialCLIAccount_->mode != Mode::chatGPT) return std::nullopt;
    const auto& reading = *officialCLIAccount_;
    if (!codexObservedWithin(reading.observedAt, at, kFreshSeconds)) return std::nullopt;
    if (!officialCLIMatchedSeatID_) return std::nullopt;
    // compactNameProjection applies the same proof to the saved name; keep the two in step, or
    // name and figures could follow different rules.
    if (reading.identitySource == IdentitySource::fileUserInfo) {
        if (!reading.workspaceVerified || !reading.verifiedUserID || reading.verifiedUserID->empty() ||
            !reading.workspaceProofObservedAt || *reading.workspaceProofObservedAt > at) {
            return std::nullopt;
        }
    }
    const CodexAccountFacts* account = nullptr;
    for (const auto& candidate : savedAccounts()) {
        if (candidate.id != *officialCLIMatchedSeatID_) continue;
        // Two saved accounts with the same id make the match ambiguous, so nothing is shown. The
        // scan must therefore run on past the first hit.
        if (account != nullptr) return std::nullopt;
        account = &candidate;
    }
    if (account == nullptr) return std::nullopt;
    if (!reading.usage) return *account;
    if (reading.identitySource == IdentitySource::fileUserInfo) {
        return reading.displayAccount(*account, officialCLIMatchedSeatID_, at);
    }
    // Usage from another identity source is not merged into saved facts; compactPresentation takes
    // the figures of an officialQuery reading directly.
    return std::nullopt;
}

} // namespace tessory::boundary
