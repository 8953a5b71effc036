#pragma once
// One quota reading of a Codex account from the ChatGPT backend, decoded
// tolerantly: a malformed window or count becomes "none" with a verdict of why,
// while identifiers that break their rules refuse the whole reading. The rules
// for what may be shown (the display window, its verdict, the facts of an
// account card) are pure functions of the reading.
//
// Values only; made by decoding, never encoded or stored; thread-safe to share.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tessory::app {

struct ZudoRerazUsage {
    enum class DisplayDiagnostic { notObserved, missing, invalid, limitedConflict, displayable };

    struct Window {
        std::optional<double> used_percent;
        std::optional<double> reset_at;
        std::optional<std::int64_t> limit_window_seconds;
        bool validForDisplay = false;
        DisplayDiagnostic displayDiagnostic = DisplayDiagnostic::missing;
    };

    struct Limits {
        std::optional<Window> primary_window;
        std::optional<Window> secondary_window;
        std::optional<bool> allowed;
        std::optional<bool> limit_reached;
        DisplayDiagnostic noWindowDiagnostic = DisplayDiagnostic::missing;
    };

    struct Resets {
        std::optional<std::int64_t> available_count;
    };

    std::optional<std::string> account_id;
    std::optional<std::string> user_id;
    std::optional<std::string> plan_type;
    std::optional<Limits> rate_limit;
    std::optional<Resets> rate_limit_reset_credits;
    DisplayDiagnostic noLimitsDiagnostic = DisplayDiagnostic::missing;

    // Throws ZudoRerazError(invalidResponse) for an identifier that breaks its
    // rules, and std::invalid_argument for a value that is not an object or an
    // identifier that is not text.
    static ZudoRerazUsage fromJson(const nlohmann::json& object);

    bool isLimited() const noexcept;
    DisplayDiagnostic displayDiagnostic() const noexcept;
    // Throws ZudoRerazReadFailure(malformedQuota) when the reading is not
    // limited and its verdict is invalid.
    void validateQuotaPayload() const;
    boundary::CodexAccountFacts facts(const ZudoRerazAccount& account) const;

    // The window the display uses and its name ("primary", "secondary").
    std::optional<std::pair<const Window*, const char*>> chosenWindow() const noexcept;
};

// A reading paired with the account it was read for.
struct ZudoRerazQuotaObservation {
    ZudoRerazUsage usage;
    bool identityVerified = false;

    // Throws ZudoRerazError(invalidResponse) for an empty identifier in the
    // reading, identityMismatch for one that names another account or user.
    ZudoRerazQuotaObservation(const ZudoRerazAccount& account, ZudoRerazUsage usage);
};

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::ZudoRerazUsage::DisplayDiagnostic> {
    using Case = tessory::app::ZudoRerazUsage::DisplayDiagnostic;
    static constexpr std::array<std::pair<Case, std::string_view>, 5> entries{{
        {Case::notObserved, "notObserved"},
        {Case::missing, "missing"},
        {Case::invalid, "invalid"},
        {Case::limitedConflict, "limitedConflict"},
        {Case::displayable, "displayable"},
    }};
};
