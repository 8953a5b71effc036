#pragma once
// What an account tile shows (plan badge, quota text, fraction and tint,
// refresh count, a short reset countdown, whether it is the current login and
// whether its quota is stale, and the read-time texts), derived once from the
// account's facts, the current login and the current time; and the lamp on each
// card with its four states. Texts are Chinese source texts except the plan
// names, the dash and the D/H/M countdowns, which are shown as they are.
// Immutable values; pure; any thread.

#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryAppBoundary/accounts/CodexCurrentLogin.hpp"
#include "TessoryAppBoundary/accounts/CodexPlanPresentation.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::boundary {

enum class CodexAccountLampState { running, standby, connectionFailed, unknown };

// First match wins: a failed connection; the host running signed in with this
// account; a healthy binding; otherwise unknown. An absent running state counts
// as not running.
CodexAccountLampState resolveCodexAccountLampState(std::string_view accountID, std::optional<bool> hostRunning,
                                                   const CodexCurrentLogin& desktopLogin, bool connectionFailed,
                                                   bool bindingHealthy);
bool emitsLight(CodexAccountLampState state) noexcept;
std::string_view label(CodexAccountLampState state) noexcept;

struct CodexAccountTilePresentation {
    std::string membership;
    std::string membershipShortLabel;
    CodexPlanStyle membershipStyle = CodexPlanStyle::unknown;
    std::string resetCountdown;
    std::string quota;
    std::optional<double> remainingFraction;
    std::string resetCount;
    bool isCurrent = false;
    bool isStale = false;
    std::optional<std::string> freshnessDescription;
    std::string profileFreshnessDescription;
    std::string membershipFreshnessDescription;
    std::string quotaFreshnessDescription;

    CodexAccountTilePresentation(const CodexAccountFacts& account, const CodexCurrentLogin& current,
                                 platform::SwiftDate now);

    // The tint of `quota`, whether stale or not.
    std::optional<CodexAccountMetricColor> quotaColor() const;
    // The tint of `resetCount` read back as a signed decimal integer.
    std::optional<CodexAccountMetricColor> resetColor() const;

    friend bool operator==(const CodexAccountTilePresentation&, const CodexAccountTilePresentation&) = default;
};

} // namespace tessory::boundary
