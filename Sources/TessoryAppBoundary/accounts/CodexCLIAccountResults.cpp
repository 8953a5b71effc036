// The two result objects of the command line's account answers: the account
// read and the rate-limit read, validated member by member. Every refusal is
// `malformed`; members not listed are ignored.

#include "TessoryAppBoundary/accounts/CodexCLIAccountProtocol.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tessory::boundary {

namespace {

using Failure = CodexCLIAccountReadFailure;
using Mode = CodexCLIAccountMetadata::Mode;

// The limits count UTF-8 bytes, not characters, and are inclusive: an e-mail of exactly 320 bytes
// passes, one of 321 is refused.
constexpr std::size_t kEmailBytes = 320;
constexpr std::size_t kPlanBytes = 80;
constexpr std::size_t kWorkspaceBytes = 256;
// 9999-12-31T23:59:59Z in seconds since 1970.
constexpr double kLatestResetUnixSeconds = 253'402'300'799;

// Being noreturn, a call ends the path it stands on, so the lines after a check may dereference
// the pointer just tested.
[[noreturn]] void malformed() { throw CodexCLIAccountReadError(Failure::malformed); }

// Gives nullptr both for a missing name and for a value that is no object, so lookups can be
// chained without type checks. A member holding JSON null still gives a pointer, which lets
// callers tell null from absent. The pointer refers into `object` and must not outlive it.
const nlohmann::json* memberCodexCLIAccountResults(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// Absent or null: nothing. Otherwise a string of 1 to `maximum` bytes that
// neither begins nor ends with white space or a line break and holds no
// control or format character.
std::optional<std::string> text(const nlohmann::json* value, std::size_t maximum) {
    if (value == nullptr || value->is_null()) return std::nullopt;
    if (!value->is_string()) malformed();
    const auto& string = value->get_ref<const std::string&>();
    // The order matters: an empty string is refused before front() and back() are taken below, and
    // the bytes are known to be valid UTF-8 before they are split into code points.
    if (string.empty() || string.size() > maximum || !platform::isValidUtf8(string)) malformed();
    const auto points = platform::codePoints(string);
    if (platform::isWhitespaceOrNewline(points.front()) || platform::isWhitespaceOrNewline(points.back())) malformed();
    for (const char32_t point : points) {
        if (platform::isControl(point)) malformed();
    }
    return string;
}

// Wants exactly one "@" with at least one byte on each side: "a@b" passes, while "@b", "a@" and
// "a@b@c" are malformed.
void requireEmailShape(const std::string& email) {
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == email.size() || email.find('@', at + 1) != std::string::npos) {
        malformed();
    }
    for (const char32_t point : platform::codePoints(email)) {
        // text() looks at white space only at the two ends, so inner white space is caught here.
        // U+2026 is the ellipsis character; an address shortened with it is refused.
        if (platform::isWhitespaceOrNewline(point) || point == U'\u2026') malformed();
    }
}

struct Window {
    double usedPercent;
    std::optional<double> resetsAt;
};

// Converts integers and floats alike. Call it only after is_number(): on another type the JSON
// library throws its own type error instead of `malformed`.
double number(const nlohmann::json& value) { return value.get<double>(); }

// Lenient where text() is strict: an unusable window becomes nothing instead of failing the read,
// so the other window can still be used.
std::optional<Window> window(const nlohmann::json* value) {
    if (value == nullptr || !value->is_object()) return std::nullopt;
    const auto* used = memberCodexCLIAccountResults(*value, "usedPercent");
    if (used == nullptr || !used->is_number()) return std::nullopt;
    const double usedPercent = number(*used);
    // The bounds keep the remaining share, computed later as 100 minus this value, between 0 and
    // 100.
    if (!std::isfinite(usedPercent) || usedPercent < 0 || usedPercent > 100) return std::nullopt;
    std::optional<double> resetsAt;
    if (const auto* reset = memberCodexCLIAccountResults(*value, "resetsAt"); reset != nullptr && !reset->is_null()) {
        // A reset time that is present but unusable drops the whole window, percentage included.
        // With usedPercent 40, a null resetsAt gives a window without a reset time, while the text
        // "soon" gives no window.
        if (!reset->is_number()) return std::nullopt;
        const double seconds = number(*reset);
        if (!std::isfinite(seconds) || seconds <= 0 || seconds > kLatestResetUnixSeconds) return std::nullopt;
        resetsAt = seconds;
    }
    return Window{usedPercent, resetsAt};
}

// An unusable count is reported as nothing and never fails the read.
std::optional<std::int64_t> availableCount(const nlohmann::json& result) {
    const auto* credits = memberCodexCLIAccountResults(result, "rateLimitResetCredits");
    const auto* count = credits != nullptr ? memberCodexCLIAccountResults(*credits, "availableCount") : nullptr;
    if (count == nullptr) return std::nullopt;
    // Tested first because is_number_integer() is true for unsigned values too; a value above
    // INT64_MAX must be caught before it is narrowed to the signed type.
    if (count->is_number_unsigned()) {
        const auto value = count->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (count->is_number_integer()) {
        const auto value = count->get<std::int64_t>();
        return value >= 0 ? std::optional(value) : std::nullopt;
    }
    if (count->is_number_float()) {
        const double value = count->get<double>();
        // Whole floats count, so 3.0 gives 3 and 2.5 gives nothing. The upper bound is 2^63 and
        // exclusive, because INT64_MAX has no exact double and converting 2^63 to int64 would
        // overflow.
        if (!std::isfinite(value) || std::trunc(value) != value || value < 0 || value >= 9'223'372'036'854'775'808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

} // namespace

CodexCLIAccountMetadata CodexCLIAccountProtocol::decodeAccount(const nlohmann::json& result, platform::Uuid instance,
                                                               platform::SwiftDate now) {
    const auto* requiresAuth = memberCodexCLIAccountResults(result, "requiresOpenaiAuth");
    if (requiresAuth == nullptr || !requiresAuth->is_boolean()) malformed();
    const auto* account = memberCodexCLIAccountResults(result, "account");
    // A missing member is malformed, but an explicit null is a valid answer meaning that no
    // account is present.
    if (account == nullptr) malformed();

    // Left unset on purpose: each path below either assigns it or throws.
    Mode mode;
    std::optional<std::string> email;
    std::optional<std::string> plan;
    std::optional<std::string> workspaceID;
    if (account->is_null()) {
        // Without an account the flag decides: true gives signedOut, false gives
        // authenticationNotRequired.
        mode = requiresAuth->get<bool>() ? Mode::signedOut : Mode::authenticationNotRequired;
    } else {
        const auto* type = memberCodexCLIAccountResults(*account, "type");
        if (type == nullptr || !type->is_string()) malformed();
        // The comparison is exact and case-sensitive. With any other type string the e-mail, plan
        // and workspace are not read, so bad values there cannot fail the answer.
        if (type->get_ref<const std::string&>() == "chatgpt") {
            mode = Mode::chatGPT;
            // A missing or null e-mail is accepted here and stays empty; only one that is present
            // must pass both checks.
            email = text(memberCodexCLIAccountResults(*account, "email"), kEmailBytes);
            if (email) requireEmailShape(*email);
            plan = text(memberCodexCLIAccountResults(*account, "planType"), kPlanBytes);
            // The routing object sits beside `account`, not inside it. A routing value that is no
            // object is ignored, but a bad identifier inside a routing object is malformed.
            if (const auto* routing = memberCodexCLIAccountResults(result, "workspaceRouting"); routing != nullptr && routing->is_object()) {
                workspaceID = text(memberCodexCLIAccountResults(*routing, "chatgptAccountId"), kWorkspaceBytes);
            }
        } else {
            mode = Mode::otherAuthentication;
        }
    }
    CodexCLIAccountMetadata reading;
    reading.mode = mode;
    reading.email = std::move(email);
    reading.plan = std::move(plan);
    reading.workspaceID = std::move(workspaceID);
    reading.sourceInstance = instance;
    reading.observedAt = now;
    reading.identitySource = CodexCLIAccountMetadata::IdentitySource::officialQuery;
    reading.workspaceVerified = true;
    return CodexCLIAccountMetadata::make(std::move(reading));
}

CodexCLIUsageMetadata CodexCLIAccountProtocol::decodeRateLimits(const nlohmann::json& result) {
    const nlohmann::json* snapshot = nullptr;
    const auto* byLimit = memberCodexCLIAccountResults(result, "rateLimitsByLimitId");
    // The mere presence of "codex" decides. If that entry is null or no object, the read is
    // malformed; it does not fall back to `rateLimits`.
    if (byLimit != nullptr && byLimit->is_object() && byLimit->contains("codex")) {
        snapshot = memberCodexCLIAccountResults(*byLimit, "codex");
    } else {
        snapshot = memberCodexCLIAccountResults(result, "rateLimits");
    }
    if (snapshot == nullptr || !snapshot->is_object()) malformed();

    const auto primary = window(memberCodexCLIAccountResults(*snapshot, "primary"));
    const auto secondary = window(memberCodexCLIAccountResults(*snapshot, "secondary"));
    std::optional<Window> chosen;
    if (primary && secondary) {
        // The window with more use is the tighter limit and wins; a tie keeps the primary one.
        // With primary at 30 and secondary at 80, the secondary is chosen and 20 percent is
        // reported as remaining, together with the secondary's reset time.
        chosen = secondary->usedPercent > primary->usedPercent ? secondary : primary;
    } else {
        chosen = primary ? primary : secondary;
    }
    // The plan is held to the strict rule: a bad text here fails the whole read, even when both
    // windows are usable.
    auto plan = text(memberCodexCLIAccountResults(*snapshot, "planType"), kPlanBytes);
    std::optional<platform::SwiftDate> resetsAt;
    if (chosen && chosen->resetsAt) resetsAt = platform::SwiftDate::fromUnixSeconds(*chosen->resetsAt);
    // With no usable window the percentage and reset time are empty, but plan and count are still
    // reported. The count is looked up in the whole result, not in the chosen snapshot.
    return CodexCLIUsageMetadata(std::move(plan), chosen ? std::optional(100 - chosen->usedPercent) : std::nullopt,
                                 availableCount(result), resetsAt);
}

} // namespace tessory::boundary
