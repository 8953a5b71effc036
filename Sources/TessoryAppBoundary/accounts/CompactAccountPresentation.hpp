#pragma once
// The compact account line next to the avatar: five facts (account, plan,
// quota, reset credits, reset time) in the requested language, their notch
// version, and the moment the line must be rebuilt because its countdown
// changes. A namespace of pure functions of the snapshot and a caller-given
// time (never the clock); any thread.
//
// Unlike the other presentation values these texts come out in the requested
// language directly: the line mixes its own English and Chinese wordings
// ("Resets in 3 days", "3 天后重置") that are not keys of the string table.

#include "TessoryAppBoundary/accounts/CodexAccountsDisplaySnapshot.hpp"
#include "TessoryAppBoundary/accounts/CodexPlanPresentation.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessory::boundary {

enum class CompactAccountLanguage { chinese, english };

struct CompactAccountFact {
    // How the value is coloured: the plan badge, an explicit colour, or neither.
    struct Ink {
        std::variant<std::monostate, CodexPlanStyle, CodexAccountMetricColor> colouring;

        static Ink neutral() { return {}; }
        static Ink plan(CodexPlanStyle style) { return {style}; }
        static Ink metric(CodexAccountMetricColor colour) { return {colour}; }
        bool isNeutral() const noexcept { return std::holds_alternative<std::monostate>(colouring); }

        friend bool operator==(const Ink&, const Ink&) = default;
    };

    std::string id;
    std::string title;
    std::string value;
    std::string detail;
    std::optional<std::string> symbol;
    std::string notchValue;
    Ink ink;
    bool isAvailable = false;

    // An absent notch value is the value.
    static CompactAccountFact make(std::string id, std::string title, std::string value, std::string detail,
                                   std::optional<std::string> symbol, std::optional<std::string> notchValue, Ink ink,
                                   bool isAvailable);

    friend bool operator==(const CompactAccountFact&, const CompactAccountFact&) = default;
};

namespace CompactAccountPresentation {

// (value, user-provided account name) -> the identity text for the notch.
using LocalizeIdentity = std::function<std::string(const std::string&, const std::optional<std::string>&)>;

// Always five facts, in the order account, membership, quota, count, reset.
std::vector<CompactAccountFact> facts(const CodexAccountsDisplaySnapshot& snapshot, platform::SwiftDate at,
                                      CompactAccountLanguage language);
// The facts adapted to the notch strip: the compact identity first, pending
// marks carried over, and at most one kind of unavailable fact.
std::vector<CompactAccountFact> notchFacts(std::vector<CompactAccountFact> facts,
                                           const CodexAccountsDisplaySnapshot& snapshot, platform::SwiftDate at,
                                           const LocalizeIdentity& localizeIdentity);
// When the countdown's number or unit next changes: never after the reset,
// never less than a millisecond ahead; nothing without a future reset time.
std::optional<platform::SwiftDate> nextRefreshDate(const CodexAccountsDisplaySnapshot& snapshot,
                                                   platform::SwiftDate after);

} // namespace CompactAccountPresentation

} // namespace tessory::boundary
