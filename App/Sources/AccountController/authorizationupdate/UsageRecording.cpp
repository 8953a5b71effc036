#include "AccountController/authorizationupdate/UsageRecording.hpp"

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "TessoryPlatform/text/Text.hpp"

namespace tessory::app {

namespace {

std::uint64_t epochOf(const SavedAccountFields& saved, const SeatID& seat) {
    const auto epoch = saved.accountEpochs.find(seat);
    return epoch == saved.accountEpochs.end() ? 0 : epoch->second;
}

std::optional<std::string> subjectEmail(const ZudoRerazAccount& account) {
    const auto subject = ZudoRerazTokenClaims::cliDisplaySubject(account);
    return subject ? subject->email : std::nullopt;
}

} // namespace

std::optional<std::string> cleanPlan(const std::optional<std::string>& plan) {
    if (!plan || !platform::isValidUtf8(*plan)) return std::nullopt;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(*plan);
    if (trimmed.empty() || platform::characterCount(trimmed) > kMaximumShownNameLength ||
        platform::containsControl(trimmed))
        return std::nullopt;
    return std::string(trimmed);
}

boundary::CodexAccountFacts recordUsage(const UsageRecordingContext& context, SavedAccountFields& saved,
                                        const ZudoRerazUsage& usage, const ZudoRerazAccount& account,
                                        bool identityVerified, bool persistCache,
                                        const std::optional<std::string>& displayName) {
    const auto seat = account.seatID();
    context.observeBindingRead(account, identityVerified, context.namespace_, epochOf(saved, seat));
    if (identityVerified) saved.withheldQuotaBindings.erase(seat);

    const auto base = usage.facts(account);
    const auto cachedSnapshot = context.matchingDisplaySnapshot(account);
    const std::optional<boundary::CodexAccountFacts> cached =
        cachedSnapshot ? std::optional(cachedSnapshot->facts) : std::nullopt;
    const auto now = context.now;
    const auto nowDate = platform::SwiftDate::fromSystemTime(now);

    if (base.membership)
        saved.membershipObservations[seat] = MembershipObservation{
            .namespace_ = context.namespace_,
            .bindingID = account.queueBindingID,
            .epoch = epochOf(saved, seat),
            .plan = *base.membership,
            .observedAt = now,
        };
    const auto observation = context.matchingMembershipObservation(account);

    boundary::CodexAccountFacts result = base;
    result.id = seat;
    result.name = displayName ? displayName : (cached && cached->name ? cached->name : base.name);
    result.email = subjectEmail(account);
    if (observation)
        result.membership = observation->plan;
    else if (cached && cached->membership)
        result.membership = cached->membership;
    else
        result.membership = cleanPlan(account.plan);
    result.profileObservedAt = cached ? cached->profileObservedAt : std::nullopt;
    if (observation)
        result.membershipObservedAt = platform::SwiftDate::fromSystemTime(observation->observedAt);
    else
        result.membershipObservedAt = cached ? cached->membershipObservedAt : std::nullopt;
    result.quotaObservedAt = nowDate;
    result.quotaIsStale = false;

    if (identityVerified) {
        saved.displaySnapshots[seat] = DisplaySnapshot{
            .namespace_ = context.namespace_,
            .bindingID = account.queueBindingID,
            .epoch = epochOf(saved, seat),
            .facts = result,
        };
        if (persistCache) context.persistDisplayCache();
    }
    return result;
}

void recordProfile(const UsageRecordingContext& context, SavedAccountFields& saved, const std::string& name,
                   const ZudoRerazAccount& account) {
    const auto cleaned = ZudoRerazTokenClaims::cleanProfileName(name);
    if (!cleaned) return;
    const auto seat = account.seatID();
    const auto current = saved.facts.find(seat);
    if (current == saved.facts.end()) return;
    current->second.name = cleaned;
    current->second.email = subjectEmail(account);
    current->second.profileObservedAt = platform::SwiftDate::fromSystemTime(context.now);
    if (context.matchingDisplaySnapshot(account)) {
        saved.displaySnapshots[seat].facts = current->second;
        context.persistDisplayCache();
    }
}

} // namespace tessory::app
