#include "AccountController/refresh/RefreshStepDecisions.hpp"

#include <algorithm>

namespace tessory::app {

using storage::DiagnosticFailure;
using storage::DiagnosticOutcome;

DiagnosticOutcome settledStepOutcome(DiagnosticOutcome outcome, const RefreshDiagnosticMutation& mutation) {
    if (!mutation.pending.empty()) return DiagnosticOutcome::unknown;
    if (mutation.hasConfirmedEffect &&
        (outcome == DiagnosticOutcome::failed || outcome == DiagnosticOutcome::cancelled ||
         outcome == DiagnosticOutcome::skipped))
        return DiagnosticOutcome::partial;
    return outcome;
}

RefreshPassConclusion refreshPassConclusion(const std::vector<DiagnosticOutcome>& outcomes, bool superseded) {
    const auto any = [&](DiagnosticOutcome wanted) {
        return std::find(outcomes.begin(), outcomes.end(), wanted) != outcomes.end();
    };
    const auto count =
        static_cast<std::int64_t>(std::count(outcomes.begin(), outcomes.end(), DiagnosticOutcome::succeeded));
    const bool progressed = any(DiagnosticOutcome::succeeded) || any(DiagnosticOutcome::partial);
    if (any(DiagnosticOutcome::unknown)) return {DiagnosticOutcome::unknown, DiagnosticFailure::unknown, count};
    if (superseded)
        return progressed ? RefreshPassConclusion{DiagnosticOutcome::partial, DiagnosticFailure::unknown, count}
                          : RefreshPassConclusion{DiagnosticOutcome::cancelled, DiagnosticFailure::cancelled, count};
    if (!outcomes.empty() && count == static_cast<std::int64_t>(outcomes.size()))
        return {DiagnosticOutcome::succeeded, DiagnosticFailure::none, count};
    if (progressed) return {DiagnosticOutcome::partial, DiagnosticFailure::unknown, count};
    if (any(DiagnosticOutcome::failed)) return {DiagnosticOutcome::failed, DiagnosticFailure::unknown, count};
    if (any(DiagnosticOutcome::cancelled)) return {DiagnosticOutcome::cancelled, DiagnosticFailure::cancelled, count};
    return {DiagnosticOutcome::skipped, DiagnosticFailure::none, count};
}

QuotaResultPresentation heldQuotaResult(bool identityVerified, bool unknownRefreshAttempt) {
    if (unknownRefreshAttempt)
        return {identityVerified ? kHeldVerifiedUnknownRefreshText : kHeldUnverifiedUnknownRefreshText,
                DiagnosticOutcome::partial};
    if (!identityVerified) return {kUnverifiedQuotaText, DiagnosticOutcome::partial};
    return {std::nullopt, DiagnosticOutcome::succeeded};
}

QuotaResultPresentation ordinaryQuotaResult(bool identityVerified, bool usageLimited) {
    if (usageLimited) return {kLimitedUsageText, DiagnosticOutcome::partial};
    if (!identityVerified) return {kUnverifiedQuotaText, DiagnosticOutcome::partial};
    return {std::nullopt, DiagnosticOutcome::succeeded};
}

bool profileReadDue(bool targetedPass, const std::optional<platform::WallTime>& nextProfileRefresh,
                    platform::WallTime now) {
    return targetedPass || !nextProfileRefresh || *nextProfileRefresh <= now;
}

} // namespace tessory::app
