#pragma once
// What the views show of one Codex account: identity, plan, quota and when
// each was observed. Built by the readers (a usage reading fills the quota
// fields); never holds a token. A plain value; thread-compatible.
//
// The texts derived here are the product's Chinese source texts; the views
// translate them through the product string table. Everything that depends on
// time takes the current time as an argument; nothing reads the clock. The
// read-time descriptions format in the system's current time zone.
//
// JSON form (the account controller's display cache): one object keyed by the
// field names, written in their declared order; "id" and "quotaIsStale" always written and required, every other
// key written only when present and read as absent when missing or null;
// timestamps are numbers of seconds since 2001-01-01 00:00:00 UTC.

#include "TessoryAppBoundary/accounts/CodexPlanPresentation.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::boundary {

struct CodexAccountFacts {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> membership;
    std::optional<std::string> remainingQuota;
    std::optional<std::int64_t> quotaRefreshCount;
    std::optional<platform::SwiftDate> resetsAt;
    std::optional<platform::SwiftDate> profileObservedAt;
    std::optional<platform::SwiftDate> membershipObservedAt;
    std::optional<platform::SwiftDate> quotaObservedAt;
    std::optional<std::string> quotaWindow;
    bool quotaIsStale = false;

    // Appended after a blank to a value whose refresh is still pending (U+27F3).
    static constexpr std::string_view pendingRefreshSymbol = "\u27F3";
    // The blank and the symbol together, as displays append them.
    static constexpr std::string_view pendingRefreshMark = " \u27F3";

    // The quota is marked stale, the window has reset (resetsAt <= now), or it
    // was read more than 300 seconds before now.
    bool hasStaleQuota(platform::SwiftDate now) const;

    std::string profileFreshnessDescription() const;
    std::string membershipFreshnessDescription() const;
    std::string quotaFreshnessDescription(platform::SwiftDate now) const;
    // The present descriptions joined with "；"; nothing when none is present.
    std::optional<std::string> freshnessDescription(platform::SwiftDate now) const;
    // "未获取", "等待更新", or the time to the reset counted up in days, hours or minutes.
    std::string resetLabel(platform::SwiftDate now) const;

    // Name, plan and remaining quota all present and not blank.
    bool hasRequiredCardInformation() const;
    std::optional<CodexPlanPresentation> membershipPresentation() const;
    std::optional<std::string> membershipLabel() const;

    CodexAccountFacts markingQuotaStale() const;
    // Name, e-mail address and profile read time dropped.
    CodexAccountFacts discardingLegacyIdentity() const;

    // The members in their declared order, as the display cache writes them.
    nlohmann::ordered_json toOrderedJson() const;
    // The same members in byte order.
    nlohmann::json toJson() const;
    // Throws platform::JsonReadError: "id" or "quotaIsStale" missing or null, or
    // a present key holding a value of the wrong type. Unknown keys are ignored.
    static CodexAccountFacts fromJson(const platform::JsonValueReader& value);

    friend bool operator==(const CodexAccountFacts&, const CodexAccountFacts&) = default;
};

// "MM-dd HH:mm" in the system's current time zone, as the read-time
// descriptions show it; nothing for a time the calendar cannot hold.
std::optional<std::string> codexMonthDayTime(platform::SwiftDate date);

// A percentage rounded to the nearest integer, halves away from zero, followed
// by "%" ("42.5" gives "43%"). Requires: finite.
std::string codexRoundedPercentText(double percent);

} // namespace tessory::boundary
