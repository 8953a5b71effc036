#pragma once
// The read-only collaboration console as the panel shows it: title, three
// summaries of growing length, the most urgent notice, four status counts,
// metrics, at most four objects, and the texts for the empty state and for
// objects left out. Built by the general reducer over counts (a synthetic
// preview), by the fixed unavailable projection, by the local preview of the
// shipped collaboration layers and by a project's status board. Texts are
// the system's Chinese; the views look them up for English. Counts of 100 or
// more show as "99+". Plain values built by pure functions; any thread.

#include "CollaborationControlCenter/console/CollaborationConsoleState.hpp"
#include "CollaborationControlCenter/console/CollaborationLocalStatusBoard.hpp"

#include "CollaborationHostIntegration/plans/HostReceipts.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

enum class CollaborationConsoleSource { localPreview, localStatusBoard, synthetic, unavailable };

std::string_view label(CollaborationConsoleSource source) noexcept;

// "99+" above 99, else the digits; a negative count shows as 0.
std::string consoleCountText(std::int64_t count);
// White space collapsed to single spaces and trimmed, then cut to `limit`
// characters with "…" as the last.
std::string consoleNormalisedText(std::string_view text, std::size_t limit);

struct CollaborationConsoleStatusCount {
    CollaborationConsoleState state = CollaborationConsoleState::empty;
    std::int64_t count = 0;

    // A negative count becomes 0.
    CollaborationConsoleStatusCount(CollaborationConsoleState state, std::int64_t count);

    std::string_view id() const noexcept { return platform::toRaw(state); }
    std::string displayCount() const { return consoleCountText(count); }

    friend bool operator==(const CollaborationConsoleStatusCount&, const CollaborationConsoleStatusCount&) = default;
};

struct CollaborationConsoleObject {
    static constexpr std::size_t titleLimit = 48;
    static constexpr std::size_t subtitleLimit = 72;

    std::string id;
    std::string title;
    std::string subtitle;
    CollaborationConsoleState state = CollaborationConsoleState::empty;

    // Normalises the title to 48 characters and the subtitle to 72.
    CollaborationConsoleObject(std::string id, std::string_view title, std::string_view subtitle,
                               CollaborationConsoleState state);

    friend bool operator==(const CollaborationConsoleObject&, const CollaborationConsoleObject&) = default;
};

struct CollaborationConsoleInput {
    std::int64_t includedResourceCount = 0;
    std::int64_t pendingActionCount = 0;
    std::int64_t activeCount = 0;
    std::int64_t awaitingCount = 0;
    std::int64_t blockedCount = 0;
    std::int64_t staleCount = 0;
    std::int64_t receiptCount = 0;
    std::int64_t manualFallbackCount = 0;
    HostIntegrationInstallerStatus installerStatus = HostIntegrationInstallerStatus::notInstalled;
    bool isReadOnlyBoundary = true;
    std::int64_t validationIssueCount = 0;
    std::string activitySummary;
    std::vector<CollaborationConsoleObject> objects;

    // Negative counts become 0; only the first four objects stay.
    static CollaborationConsoleInput make(CollaborationConsoleInput input);

    friend bool operator==(const CollaborationConsoleInput&, const CollaborationConsoleInput&) = default;
};

struct CollaborationConsoleMetric {
    std::string id;
    std::string title;
    std::string value;
    CollaborationConsoleState state = CollaborationConsoleState::empty;
    std::string symbolName;

    CollaborationConsoleMetric(std::string id, std::string title, std::string value, CollaborationConsoleState state);

    friend bool operator==(const CollaborationConsoleMetric&, const CollaborationConsoleMetric&) = default;
};

struct CollaborationConsoleProjection {
    std::string title;
    CollaborationConsoleSource source = CollaborationConsoleSource::unavailable;
    CollaborationConsoleState state = CollaborationConsoleState::unavailable;
    std::string presenceSummary;
    std::string quickSummary;
    std::string detailSummary;
    std::string highestPriorityNotice;
    CollaborationConsoleState highestPriorityState = CollaborationConsoleState::unavailable;
    // Always active, awaiting, blocked, stale, in this order.
    std::vector<CollaborationConsoleStatusCount> statusCounts;
    std::vector<CollaborationConsoleMetric> metrics;
    std::vector<CollaborationConsoleObject> objects;
    std::int64_t receiptCount = 0;
    std::int64_t manualFallbackCount = 0;
    std::string deliverySummary;
    // Absent where no status board was read.
    std::optional<CollaborationMetadataFreshness> freshness;
    std::string statusCountQualifier;
    std::string emptyStateTitle;
    std::optional<std::string> additionalObjectSummary;

    std::string_view sourceLabel() const noexcept { return label(source); }
    // Every text in one string, each joined by one space (an absent text keeps its place).
    std::string userFacingText() const;

    // The general reducer with the synthetic source.
    static CollaborationConsoleProjection synthetic(const CollaborationConsoleInput& input);
    // Shown when no source can be read.
    static CollaborationConsoleProjection unavailable();
    // A project's parsed status board: lanes by urgency, the first four
    // listed, their titles hidden when the board is out of date.
    static CollaborationConsoleProjection localStatusBoard(const CollaborationLocalStatusBoardMetadata& metadata);
    // The reducer itself, for the console's own constructors.
    static CollaborationConsoleProjection make(CollaborationConsoleSource source, const CollaborationConsoleInput& input);

    friend bool operator==(const CollaborationConsoleProjection&, const CollaborationConsoleProjection&) = default;
};

namespace CollaborationConsolePriority {

// blocked, then awaiting, stale and active with a count above 0; else empty.
CollaborationConsoleState highestPriorityState(const std::vector<CollaborationConsoleStatusCount>& counts);
// "<label> · <count> 项", or "暂无协作对象" when the winner has no items.
std::string highestPriorityNotice(const std::vector<CollaborationConsoleStatusCount>& counts);
// As above, but a found entry is always used (its count never below 0).
std::string localHighestNotice(const std::vector<CollaborationConsoleStatusCount>& counts);

} // namespace CollaborationConsolePriority

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CollaborationConsoleSource> {
    using Source = collaboration::CollaborationConsoleSource;
    static constexpr std::array<std::pair<Source, std::string_view>, 4> entries{{
        {Source::localPreview, "local_preview"},
        {Source::localStatusBoard, "local_status_board"},
        {Source::synthetic, "synthetic"},
        {Source::unavailable, "unavailable"},
    }};
};

} // namespace tessory::platform
