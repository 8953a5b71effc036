#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"

#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cmath>
#include <ctime>

namespace tessory::boundary {

namespace {

constexpr double kStaleQuotaSeconds = 300;
constexpr double kSecondsPerDay = 86'400;
constexpr double kSecondsPerHour = 3'600;
// 2^63: the first double a signed 64-bit integer cannot hold.
constexpr double kInt64Limit = 9'223'372'036'854'775'808.0;

bool blank(const std::optional<std::string>& text) {
    if (!text) return true;
    if (!platform::isValidUtf8(*text)) return text->empty();
    return platform::trimWhitespaceAndNewlines(*text).empty();
}

std::string observedDescription(std::string_view label, const std::optional<platform::SwiftDate>& at, bool retained) {
    std::string text(label);
    const auto formatted = at ? codexMonthDayTime(*at) : std::nullopt;
    if (!formatted) {
        text += "更新时间未获取";
        return text;
    }
    text += retained ? "暂未更新；上次更新" : "上次更新";
    text += ' ';
    text += *formatted;
    return text;
}

std::optional<std::string> optionalString(platform::JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    if (!value) return std::nullopt;
    return value->readString();
}

std::optional<platform::SwiftDate> optionalDate(platform::JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    if (!value) return std::nullopt;
    return value->readSwiftDate();
}

} // namespace

std::optional<std::string> codexMonthDayTime(platform::SwiftDate date) {
    const double unix = std::floor(date.unixSeconds());
    if (!std::isfinite(unix) || unix < -6.2e10 || unix > 2.5e11) return std::nullopt;
    const auto seconds = static_cast<std::time_t>(unix);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    char buffer[32];
    const std::size_t written = std::strftime(buffer, sizeof buffer, "%m-%d %H:%M", &local);
    if (written == 0) return std::nullopt;
    return std::string(buffer, written);
}

std::string codexRoundedPercentText(double percent) {
    return std::to_string(static_cast<std::int64_t>(std::round(percent))) + "%";
}

bool CodexAccountFacts::hasStaleQuota(platform::SwiftDate now) const {
    if (quotaIsStale) return true;
    if (resetsAt && *resetsAt <= now) return true;
    if (quotaObservedAt && now.secondsSinceReferenceDate - quotaObservedAt->secondsSinceReferenceDate > kStaleQuotaSeconds) {
        return true;
    }
    return false;
}

std::string CodexAccountFacts::profileFreshnessDescription() const {
    return observedDescription("名称", profileObservedAt, false);
}

std::string CodexAccountFacts::membershipFreshnessDescription() const {
    const bool retained = membershipObservedAt && quotaObservedAt && *membershipObservedAt < *quotaObservedAt;
    return observedDescription("套餐", membershipObservedAt, retained);
}

std::string CodexAccountFacts::quotaFreshnessDescription(platform::SwiftDate now) const {
    return observedDescription("额度", quotaObservedAt, hasStaleQuota(now));
}

std::optional<std::string> CodexAccountFacts::freshnessDescription(platform::SwiftDate now) const {
    std::string joined;
    const auto append = [&joined](const std::string& part) {
        if (!joined.empty()) joined += "；";
        joined += part;
    };
    if (name) append(profileFreshnessDescription());
    if (membership) append(membershipFreshnessDescription());
    if (quotaObservedAt) append(quotaFreshnessDescription(now));
    if (joined.empty()) return std::nullopt;
    return joined;
}

std::string CodexAccountFacts::resetLabel(platform::SwiftDate now) const {
    if (!resetsAt) return "未获取";
    const double remaining = resetsAt->secondsSinceReferenceDate - now.secondsSinceReferenceDate;
    if (!std::isfinite(remaining)) return "未获取";
    if (remaining <= 0) return "等待更新";
    if (remaining >= kSecondsPerDay) {
        const double days = std::ceil(remaining / kSecondsPerDay);
        if (days >= kInt64Limit) return "未获取";
        return std::to_string(static_cast<std::int64_t>(days)) + " 天后";
    }
    if (remaining >= kSecondsPerHour) {
        return std::to_string(static_cast<std::int64_t>(std::ceil(remaining / kSecondsPerHour))) + " 小时后";
    }
    const auto minutes = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(remaining / 60.0)), 1);
    return std::to_string(minutes) + " 分钟后";
}

bool CodexAccountFacts::hasRequiredCardInformation() const {
    return !blank(name) && !blank(membership) && !blank(remainingQuota);
}

std::optional<CodexPlanPresentation> CodexAccountFacts::membershipPresentation() const {
    return CodexPlanPresentation::resolve(membership);
}

std::optional<std::string> CodexAccountFacts::membershipLabel() const {
    auto presentation = membershipPresentation();
    if (!presentation) return std::nullopt;
    return std::move(presentation->fullName);
}

CodexAccountFacts CodexAccountFacts::markingQuotaStale() const {
    auto copy = *this;
    copy.quotaIsStale = true;
    return copy;
}

CodexAccountFacts CodexAccountFacts::discardingLegacyIdentity() const {
    auto copy = *this;
    copy.name.reset();
    copy.email.reset();
    copy.profileObservedAt.reset();
    return copy;
}

nlohmann::ordered_json CodexAccountFacts::toOrderedJson() const {
    nlohmann::ordered_json object = {{"id", id}};
    const auto setText = [&object](const char* key, const std::optional<std::string>& text) {
        if (text) object[key] = *text;
    };
    const auto setDate = [&object](const char* key, const std::optional<platform::SwiftDate>& date) {
        if (date) object[key] = nlohmann::ordered_json(platform::swiftDateJson(*date));
    };
    setText("name", name);
    setText("email", email);
    setText("membership", membership);
    setText("remainingQuota", remainingQuota);
    if (quotaRefreshCount) object["quotaRefreshCount"] = *quotaRefreshCount;
    setDate("resetsAt", resetsAt);
    setDate("profileObservedAt", profileObservedAt);
    setDate("membershipObservedAt", membershipObservedAt);
    setDate("quotaObservedAt", quotaObservedAt);
    setText("quotaWindow", quotaWindow);
    object["quotaIsStale"] = quotaIsStale;
    return object;
}

nlohmann::json CodexAccountFacts::toJson() const { return platform::byteOrderedJson(toOrderedJson()); }

CodexAccountFacts CodexAccountFacts::fromJson(const platform::JsonValueReader& value) {
    auto object = value.object();
    CodexAccountFacts facts;
    facts.id = object.required("id").readString();
    facts.name = optionalString(object, "name");
    facts.email = optionalString(object, "email");
    facts.membership = optionalString(object, "membership");
    facts.remainingQuota = optionalString(object, "remainingQuota");
    if (const auto count = object.optional("quotaRefreshCount")) facts.quotaRefreshCount = count->readInt64();
    facts.resetsAt = optionalDate(object, "resetsAt");
    facts.profileObservedAt = optionalDate(object, "profileObservedAt");
    facts.membershipObservedAt = optionalDate(object, "membershipObservedAt");
    facts.quotaObservedAt = optionalDate(object, "quotaObservedAt");
    facts.quotaWindow = optionalString(object, "quotaWindow");
    facts.quotaIsStale = object.required("quotaIsStale").readBool();
    return facts;
}

} // namespace tessory::boundary
