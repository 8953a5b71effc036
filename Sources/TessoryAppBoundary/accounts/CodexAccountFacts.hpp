#pragma once
// What the views show of one Codex account: identity, plan, quota and when
// each was observed. Built by the readers (a usage reading fills the quota
// fields); never holds a token. A plain value; thread-compatible.

#include "TessoryPlatform/json/JsonDate.hpp"

#include <cstdint>
#include <optional>
#include <string>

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

    friend bool operator==(const CodexAccountFacts&, const CodexAccountFacts&) = default;
};

} // namespace tessory::boundary
