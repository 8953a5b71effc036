#include "AccountController/refresh/UnavailableQuotaFacts.hpp"

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <chrono>

namespace tessory::app {

namespace {

constexpr std::size_t kMaximumPlanCharacters = 128;

using platform::swiftDate;

} // namespace

UnavailableQuotaError classifyUnavailableQuotaError(const std::exception_ptr& error) {
    UnavailableQuotaError result;
    if (!error) return result;
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure& failure) {
        result.transient = failure.isTransient() || failure.kind == ZudoRerazReadFailure::Kind::malformedQuota;
        result.credentialRejection = failure.kind == ZudoRerazReadFailure::Kind::accessRejected ||
            failure.statusCode == 401 || failure.statusCode == 403;
    } catch (const ZudoRerazError& failure) {
        result.transient = failure.errorCase() == ZudoRerazErrorCase::unavailable;
        result.permanentRejection = failure.errorCase() == ZudoRerazErrorCase::identityMismatch;
        result.credentialRejection =
            result.permanentRejection || failure.errorCase() == ZudoRerazErrorCase::unauthorized;
    } catch (const ZudoRerazImportRejection& rejection) {
        result.permanentRejection = rejection.permanentCode.has_value();
        result.credentialRejection = result.permanentRejection;
    } catch (const platform::HttpTransportError& failure) {
        result.transient = failure.errorCase() != platform::HttpTransportErrorKind::cancelled;
    } catch (...) {}
    return result;
}

std::optional<std::string> acceptablePlan(const std::optional<std::string>& plan) {
    if (!plan || !platform::isValidUtf8(*plan)) return std::nullopt;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(*plan);
    if (trimmed.empty() || platform::characterCount(trimmed) > kMaximumPlanCharacters ||
        platform::containsControl(trimmed))
        return std::nullopt;
    return std::string(trimmed);
}

boundary::CodexAccountFacts unavailableQuotaFacts(const SeatID& seatID, const ZudoRerazAccount& account,
                                                  const UnavailableQuotaError& error,
                                                  const std::optional<boundary::CodexAccountFacts>& cached,
                                                  const std::optional<MembershipObservation>& observation) {
    const std::optional<boundary::CodexAccountFacts> none;
    const auto observedPlan = [&]() -> std::optional<std::string> {
        if (observation) return observation->plan;
        return std::nullopt;
    };
    if (error.transient && cached) {
        boundary::CodexAccountFacts facts = *cached;
        facts.id = seatID;
        if (observation) {
            facts.membership = observation->plan;
            facts.membershipObservedAt = swiftDate(observation->observedAt);
        }
        facts.quotaIsStale = true;
        return facts;
    }

    boundary::CodexAccountFacts facts;
    facts.id = seatID;
    if (cached && cached->name)
        facts.name = cached->name;
    else if (ZudoRerazTokenClaims::matchesWorkspaceIdentity(account.idToken, account.accessToken, account.accountID,
                                                            account.userID))
        facts.name = ZudoRerazTokenClaims::standardProfileNameFromToken(account.idToken);
    if (cached) facts.email = cached->email;
    if (observation)
        facts.membership = observedPlan();
    else if (cached && cached->membership)
        facts.membership = cached->membership;
    else
        facts.membership = acceptablePlan(account.plan);
    if (cached) facts.profileObservedAt = cached->profileObservedAt;
    if (observation)
        facts.membershipObservedAt = swiftDate(observation->observedAt);
    else if (cached)
        facts.membershipObservedAt = cached->membershipObservedAt;
    facts.quotaIsStale = false;
    return facts;
}

} // namespace tessory::app
