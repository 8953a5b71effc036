/*
 * Turns a usage answer into a typed reading and derives from it what an account card may show.
 * Decoding goes from the top object through the limits to the windows, and stores a verdict beside
 * the values it had to drop. The display rules pick a window first and fall back on the stored
 * verdicts only when no window can be shown. Absent or null values are kept apart from malformed
 * ones throughout, because validation refuses malformed quota data but lets missing data pass.
 */
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cmath>
#include <stdexcept>

namespace tessory::app {

namespace {

using Json = nlohmann::json;
using Diagnostic = ZudoRerazUsage::DisplayDiagnostic;

// Inclusive upper bound for reset_at; a larger value is dropped and makes the window invalid.
constexpr double kUsageLatestDateSeconds = 253'402'300'799.0;

// The pointer refers into the object and lasts only as long as it does. A key holding JSON null
// still gives a non-null pointer, so callers test for null themselves.
const Json* member(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

bool presentWithValue(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value != nullptr && !value->is_null();
}

std::optional<double> number(const Json* value) {
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

// Takes whole numbers in either JSON form: 3600 and 3600.0 both give 3600, while 3600.5 gives
// nothing.
std::optional<std::int64_t> integer(const Json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number_integer()) {
        // Unsigned values above INT64_MAX have no int64 equivalent, so they are refused before the
        // conversion.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // The bound sits just under the int64 maximum of about 9.223e18, because casting a double
        // outside that range is undefined behaviour.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.2e18) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

std::optional<bool> boolean(const Json* value) {
    if (value == nullptr || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

// Unlike the quota fields, a malformed identifier throws instead of becoming empty, since the
// reading is later matched to an account by it.
std::optional<std::string> identifier(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) throw std::invalid_argument("identifier is not text");
    const auto& text = value->get_ref<const std::string&>();
    // Surrounding whitespace is refused rather than trimmed: a trimmed size that differs from the
    // full size fails the test. The 1024 limit counts bytes.
    const bool sound = !text.empty() && text.size() <= 1024 && platform::isValidUtf8(text) &&
        platform::trimWhitespaceAndNewlines(text).size() == text.size() && !platform::containsControl(text);
    if (!sound) throw ZudoRerazError(ZudoRerazError::Case::invalidResponse);
    return text;
}

// An unusable plan name costs only this field, never the reading. Whitespace is trimmed before the
// limit of 128 characters is applied.
std::optional<std::string> planType(const Json& object) {
    const Json* value = member(object, "plan_type");
    if (value == nullptr || !value->is_string()) return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    if (!platform::isValidUtf8(text)) return std::nullopt;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(text);
    if (trimmed.empty() || platform::characterCount(trimmed) > 128 || platform::containsControl(trimmed)) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// Each field is range-checked on its own, so one bad value leaves the others in place. The verdict
// rests on used_percent and reset_at alone; a bad limit_window_seconds is dropped without
// affecting it.
ZudoRerazUsage::Window window(const Json& object) {
    ZudoRerazUsage::Window result;
    if (auto used = number(member(object, "used_percent"));
        used && std::isfinite(*used) && *used >= 0 && *used <= 100) {
        result.used_percent = used;
    }
    if (auto reset = number(member(object, "reset_at"));
        reset && std::isfinite(*reset) && *reset > 0 && *reset <= kUsageLatestDateSeconds) {
        result.reset_at = reset;
    }
    if (auto seconds = integer(member(object, "limit_window_seconds")); seconds && *seconds >= 1) {
        result.limit_window_seconds = seconds;
    }
    const bool usedPresent = presentWithValue(object, "used_percent");
    const bool resetPresent = presentWithValue(object, "reset_at");
    // An absent reset time does not block display, but a malformed one does. With used_percent 40
    // and reset_at -5, the 40 is kept, the reset is dropped and the verdict is invalid; without
    // reset_at the same window is displayable.
    result.validForDisplay = result.used_percent && (result.reset_at || !resetPresent);
    if (result.validForDisplay) {
        result.displayDiagnostic = Diagnostic::displayable;
    } else if ((usedPresent && !result.used_percent) || (resetPresent && !result.reset_at)) {
        result.displayDiagnostic = Diagnostic::invalid;
    } else {
        result.displayDiagnostic = Diagnostic::missing;
    }
    return result;
}

// A window that is not an object is skipped and marks the limits invalid, while the other window
// is still decoded.
ZudoRerazUsage::Limits limits(const Json& object) {
    ZudoRerazUsage::Limits result;
    bool invalid = false;
    for (const auto& [key, field] : {std::pair{"primary_window", &result.primary_window},
                                     std::pair{"secondary_window", &result.secondary_window}}) {
        const Json* value = member(object, key);
        if (value == nullptr || value->is_null()) continue;
        if (!value->is_object()) {
            invalid = true;
            continue;
        }
        *field = window(*value);
        invalid = invalid || (*field)->displayDiagnostic == Diagnostic::invalid;
    }
    result.allowed = boolean(member(object, "allowed"));
    result.limit_reached = boolean(member(object, "limit_reached"));
    // Consulted only when neither window can be displayed, so one malformed window does not spoil
    // a reading whose other window is good.
    result.noWindowDiagnostic = invalid ? Diagnostic::invalid : Diagnostic::missing;
    return result;
}

} // namespace

ZudoRerazUsage ZudoRerazUsage::fromJson(const Json& object) {
    if (!object.is_object()) throw std::invalid_argument("usage is not an object");
    ZudoRerazUsage usage;
    usage.account_id = identifier(object, "account_id");
    usage.user_id = identifier(object, "user_id");
    usage.plan_type = planType(object);
    // Null counts as absent and keeps the default verdict of missing; any other non-object value
    // is recorded as invalid.
    if (const Json* value = member(object, "rate_limit"); value != nullptr && !value->is_null()) {
        if (value->is_object()) {
            usage.rate_limit = limits(*value);
        } else {
            usage.noLimitsDiagnostic = Diagnostic::invalid;
        }
    }
    if (const Json* value = member(object, "rate_limit_reset_credits"); value != nullptr && value->is_object()) {
        Resets resets;
        // A negative or malformed count leaves the credits present with an empty count.
        if (auto count = integer(member(*value, "available_count")); count && *count >= 0)
            resets.available_count = count;
        usage.rate_limit_reset_credits = resets;
    }
    return usage;
}

// An empty optional equals neither true nor false, so an absent or malformed flag never makes the
// reading limited.
bool ZudoRerazUsage::isLimited() const noexcept {
    return rate_limit && (rate_limit->allowed == false || rate_limit->limit_reached == true);
}

// Picks the fuller of the displayable windows: 30 primary against 80 secondary gives secondary,
// and a tie gives primary. validForDisplay implies that used_percent has a value, which the
// dereferences here and in the callers rely on. The returned pointer refers into this reading and
// must not outlive it.
std::optional<std::pair<const ZudoRerazUsage::Window*, const char*>> ZudoRerazUsage::chosenWindow() const noexcept {
    if (!rate_limit) return std::nullopt;
    const Window* primary = rate_limit->primary_window && rate_limit->primary_window->validForDisplay
        ? &*rate_limit->primary_window
        : nullptr;
    const Window* secondary = rate_limit->secondary_window && rate_limit->secondary_window->validForDisplay
        ? &*rate_limit->secondary_window
        : nullptr;
    if (primary && secondary) {
        if (*secondary->used_percent > *primary->used_percent) return std::pair{secondary, "secondary"};
        return std::pair{primary, "primary"};
    }
    if (primary) return std::pair{primary, "primary"};
    if (secondary) return std::pair{secondary, "secondary"};
    return std::nullopt;
}

// Works from the outside in: no limits, then no displayable window, then whether the window agrees
// with the limit flags.
ZudoRerazUsage::DisplayDiagnostic ZudoRerazUsage::displayDiagnostic() const noexcept {
    if (!rate_limit) return noLimitsDiagnostic;
    const auto chosen = chosenWindow();
    if (!chosen) return rate_limit->noWindowDiagnostic;
    if (!isLimited()) return Diagnostic::displayable;
    // A limited account should show a full window. Limited at 100 is displayable; limited at 60 is
    // a conflict, because the percentage would suggest quota that the flags deny.
    return *chosen->first->used_percent == 100 ? Diagnostic::displayable : Diagnostic::limitedConflict;
}

// A limited reading passes even with malformed windows, since its flags already give an answer.
// Missing data passes too.
void ZudoRerazUsage::validateQuotaPayload() const {
    if (isLimited()) return;
    if (displayDiagnostic() == Diagnostic::invalid) {
        throw ZudoRerazReadFailure(ZudoRerazReadFailure::Kind::malformedQuota);
    }
}

boundary::CodexAccountFacts ZudoRerazUsage::facts(const ZudoRerazAccount& account) const {
    boundary::CodexAccountFacts facts;
    facts.id = account.seatID();
    // The name comes from the ID token, so it is used only when both tokens match the account's
    // workspace and user.
    if (ZudoRerazTokenClaims::matchesWorkspaceIdentity(account.idToken, account.accessToken, account.accountID,
                                                       account.userID)) {
        facts.name = ZudoRerazTokenClaims::standardProfileNameFromToken(account.idToken);
    }
    facts.membership = plan_type;
    const auto chosen = chosenWindow();
    if (chosen) {
        const double used = *chosen->first->used_percent;
        // Under a limited conflict the percentage is left out, but the reset time and window name
        // are still filled in. Rounding is to the nearest whole number: 37.5 used leaves 62.5,
        // shown as 63%.
        if (!isLimited() || used == 100) {
            facts.remainingQuota = std::to_string(static_cast<long long>(std::round(100.0 - used))) + "%";
        }
        if (chosen->first->reset_at) facts.resetsAt = platform::SwiftDate::fromUnixSeconds(*chosen->first->reset_at);
        facts.quotaWindow = chosen->second;
    }
    if (rate_limit_reset_credits) facts.quotaRefreshCount = rate_limit_reset_credits->available_count;
    facts.quotaIsStale = false;
    return facts;
}

ZudoRerazQuotaObservation::ZudoRerazQuotaObservation(const ZudoRerazAccount& account, ZudoRerazUsage reading)
    : usage(std::move(reading)) {
    for (const auto& [readingSide, accountSide] :
         {std::pair{&usage.account_id, &account.accountID}, std::pair{&usage.user_id, &account.userID}}) {
        // An absent identifier is no mismatch; it only keeps identityVerified false below.
        if (!*readingSide) continue;
        if ((*readingSide)->empty()) throw ZudoRerazError(ZudoRerazError::Case::invalidResponse);
        if (**readingSide != *accountSide) throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
    }
    identityVerified = usage.account_id.has_value() && usage.user_id.has_value();
}

} // namespace tessory::app
