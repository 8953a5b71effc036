/*
 * Turns counts or a parsed status board into the finished texts, states and short lists that the
 * console displays. The general reducer first clamps its input and then derives everything from
 * the clamped copy, while the status board route sorts the lanes, counts them by state and lists
 * the most urgent. Both routes build their four counts with fourCounts and pass them to the
 * priority functions, so the notice, the highest state and the counts agree. The unavailable
 * projection uses fixed texts and zero counts. Nothing is cached, so each call builds a new
 * projection.
 */
#include "CollaborationControlCenter/console/CollaborationConsoleProjection.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::collaboration {

namespace {

using State = CollaborationConsoleState;

constexpr std::string_view kConsoleTitle = "协作控制台";
constexpr std::string_view kCannotConfirmItems = "当前无法确认协作对象";

// Fixes the order that statusCounts promises and gives each state exactly one entry, which lets
// firstOf find the whole count for a state. Negative arguments become 0 in the entry's
// constructor.
std::vector<CollaborationConsoleStatusCount> fourCounts(std::int64_t active, std::int64_t awaiting,
                                                        std::int64_t blocked, std::int64_t stale) {
    return {{State::active, active}, {State::awaiting, awaiting}, {State::blocked, blocked}, {State::stale, stale}};
}

std::string notice(State state, std::int64_t count) {
    return std::string(label(state)) + " · " + consoleCountText(count) + " 项";
}

// The result points into the caller's vector, so it holds only while that vector lives unchanged.
// It is null when no entry has the state, as for State::empty in a list from fourCounts.
const CollaborationConsoleStatusCount* firstOf(const std::vector<CollaborationConsoleStatusCount>& counts,
                                               State state) {
    const auto found = std::ranges::find(counts, state, &CollaborationConsoleStatusCount::state);
    return found == counts.end() ? nullptr : &*found;
}

// Sort key for lanes, where a lower number comes first. The order repeats the one in
// highestPriorityState; if only one of them changes, the first listed object may no longer match
// the notice.
int urgency(State state) noexcept {
    switch (state) {
    case State::blocked: return 0;
    case State::awaiting: return 1;
    case State::stale: return 2;
    case State::active: return 3;
    default: return 4;
    }
}

} // namespace

std::string_view label(CollaborationConsoleSource source) noexcept {
    using Source = CollaborationConsoleSource;
    switch (source) {
    case Source::localPreview: return "本地预览";
    case Source::localStatusBoard: return "本地状态板";
    case Source::synthetic: return "Preview 示例";
    case Source::unavailable: return "来源不可用";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that check switches over enums can point out a newly added source.
    return "来源不可用";
}

std::string consoleCountText(std::int64_t count) {
    // 99 shows as "99" and 100 as "99+". A negative number skips this branch and is raised to 0
    // below.
    if (count > 99) return "99+";
    return std::to_string(std::max<std::int64_t>(count, 0));
}

// Works in one pass over code points, then measures the result in characters. A space is written
// only when a later visible code point arrives, so "  a \n b " becomes "a b" with nothing to trim
// afterwards.
std::string consoleNormalisedText(std::string_view text, std::size_t limit) {
    std::string collapsed;
    bool pendingSpace = false;
    platform::forEachCodePoint(text, [&](char32_t codePoint) {
        if (platform::isWhitespaceOrNewline(codePoint)) {
            // Stays false until something has been written, which drops leading white space.
            pendingSpace = !collapsed.empty();
        } else {
            if (pendingSpace) collapsed += ' ';
            pendingSpace = false;
            platform::appendUtf8(collapsed, codePoint);
        }
        return true;
    });
    // A limit of 0 means no cut, and returning here also keeps limit - 1 below from wrapping
    // round.
    if (limit == 0 || platform::characterCount(collapsed) <= limit) return collapsed;
    // The ellipsis takes one of the allowed characters: with a limit of 72, a text of 73
    // characters keeps its first 71 and ends in "…", 72 in all.
    return std::string(platform::characterPrefix(collapsed, limit - 1)) + "…";
}

CollaborationConsoleStatusCount::CollaborationConsoleStatusCount(CollaborationConsoleState state, std::int64_t count)
    : state(state), count(std::max<std::int64_t>(count, 0)) {}

CollaborationConsoleObject::CollaborationConsoleObject(std::string id, std::string_view title,
                                                       std::string_view subtitle, CollaborationConsoleState state)
    : id(std::move(id)), title(consoleNormalisedText(title, titleLimit)),
      subtitle(consoleNormalisedText(subtitle, subtitleLimit)), state(state) {}

// Takes its argument by value, so the clamping never touches the caller's input. A new count field
// has to be added to the list below, or negative values pass through.
CollaborationConsoleInput CollaborationConsoleInput::make(CollaborationConsoleInput input) {
    for (auto* count : {&input.includedResourceCount, &input.pendingActionCount, &input.activeCount,
                        &input.awaitingCount, &input.blockedCount, &input.staleCount, &input.receiptCount,
                        &input.manualFallbackCount, &input.validationIssueCount})
        *count = std::max<std::int64_t>(*count, 0);
    // Uses erase because resize would need a default constructor, which CollaborationConsoleObject
    // does not have.
    if (input.objects.size() > 4) input.objects.erase(input.objects.begin() + 4, input.objects.end());
    return input;
}

// The symbol is derived from the state once, at construction, so changing the state later leaves
// the old symbol in place. The call is qualified because the member of the same name hides the
// function here.
CollaborationConsoleMetric::CollaborationConsoleMetric(std::string id, std::string title, std::string value,
                                                       CollaborationConsoleState state)
    : id(std::move(id)), title(std::move(title)), value(std::move(value)), state(state),
      symbolName(collaboration::symbolName(state)) {}

std::string CollaborationConsoleProjection::userFacingText() const {
    // Holds views into this projection's strings, which stay valid because nothing is modified
    // before the text is joined. An absent additionalObjectSummary adds an empty part, so two
    // spaces stand between the empty state title and the first metric.
    std::vector<std::string_view> parts{title,
                                        presenceSummary,
                                        quickSummary,
                                        detailSummary,
                                        highestPriorityNotice,
                                        sourceLabel(),
                                        deliverySummary,
                                        statusCountQualifier,
                                        emptyStateTitle,
                                        additionalObjectSummary ? std::string_view(*additionalObjectSummary) : ""};
    for (const auto& metric : metrics) {
        parts.push_back(metric.title);
        parts.push_back(metric.value);
    }
    for (const auto& object : objects) {
        parts.push_back(object.title);
        parts.push_back(object.subtitle);
    }
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) text += ' ';
        text += parts[index];
    }
    return text;
}

namespace CollaborationConsolePriority {

CollaborationConsoleState highestPriorityState(const std::vector<CollaborationConsoleStatusCount>& counts) {
    // Tries the states from most to least urgent and ignores the size of the counts: one stale
    // item outranks five active ones. If no count is above 0, the result is State::empty.
    for (const auto state : {State::blocked, State::awaiting, State::stale, State::active}) {
        if (std::ranges::any_of(counts, [&](const auto& entry) { return entry.state == state && entry.count > 0; }))
            return state;
    }
    return State::empty;
}

std::string highestPriorityNotice(const std::vector<CollaborationConsoleStatusCount>& counts) {
    const auto state = highestPriorityState(counts);
    const auto* entry = firstOf(counts, state);
    // With counts from fourCounts, all zeros give State::empty, for which there is no entry, so
    // the null test yields the fallback text. The count test matters for lists that do hold an
    // entry for empty.
    if (entry == nullptr || entry->count < 1) return "暂无协作对象";
    return notice(state, entry->count);
}

std::string localHighestNotice(const std::vector<CollaborationConsoleStatusCount>& counts) {
    const auto state = highestPriorityState(counts);
    const auto* entry = firstOf(counts, state);
    // Differs from highestPriorityNotice only for a found entry with a count of 0: a list holding
    // just {empty, 0} gives a "0 项" notice here and the fallback text there.
    if (entry == nullptr) return "暂无协作对象";
    return notice(state, entry->count);
}

} // namespace CollaborationConsolePriority

CollaborationConsoleProjection CollaborationConsoleProjection::make(CollaborationConsoleSource source,
                                                                    const CollaborationConsoleInput& given) {
    const auto input = CollaborationConsoleInput::make(given);
    // Either a boundary that is not read-only or a single validation issue blocks the projection.
    // A negative issue count has already become 0 and does not.
    const bool boundaryProblem = !input.isReadOnlyBoundary || input.validationIssueCount > 0;
    const bool synthetic = source == CollaborationConsoleSource::synthetic;
    CollaborationConsoleProjection projection;
    projection.title = kConsoleTitle;
    projection.source = source;
    // This route never reports active: without a boundary problem the overall state is degraded,
    // however healthy the counts are.
    projection.state = boundaryProblem ? State::blocked : State::degraded;
    projection.statusCounts = fourCounts(input.activeCount, input.awaitingCount, input.blockedCount, input.staleCount);
    const auto installer = input.installerStatus;
    projection.metrics = {
        {"resources", "本地资源", consoleCountText(input.includedResourceCount),
         input.includedResourceCount == 0 ? State::empty : State::degraded},
        {"actions", "需处理", consoleCountText(input.pendingActionCount),
         input.pendingActionCount == 0 ? State::empty : State::awaiting},
        {"bridge", "Delivery", input.manualFallbackCount > 0 ? "需手动接力" : "无待发送",
         input.manualFallbackCount > 0 ? State::degraded
                                       : (input.pendingActionCount == 0 ? State::empty : State::awaiting)},
        {"boundary", "Live 操作", "未启用", boundaryProblem ? State::blocked : State::degraded},
        {"host", "Host", std::string(platform::toRaw(installer)),
         installer == HostIntegrationInstallerStatus::notInstalled || installer == HostIntegrationInstallerStatus::gated
             ? State::blocked
             : State::degraded},
    };
    projection.presenceSummary = std::string("协作只读 · ") + (synthetic ? "Preview 示例" : "本地预览");
    projection.quickSummary = consoleNormalisedText(input.activitySummary, 72);
    projection.detailSummary = synthetic ? "Preview 示例；本地只读投影，不代表真实协作状态"
                                         : "本地只读投影；仅 Host 回执可确认已发送";
    // Reads the finished statusCounts, so this line and the next must come after they are set.
    projection.highestPriorityNotice = CollaborationConsolePriority::highestPriorityNotice(projection.statusCounts);
    projection.highestPriorityState = CollaborationConsolePriority::highestPriorityState(projection.statusCounts);
    projection.objects = input.objects;
    projection.receiptCount = input.receiptCount;
    projection.manualFallbackCount = input.manualFallbackCount;
    projection.deliverySummary = input.pendingActionCount != 0 ? "等待 Host 回执" : "无待发送";
    projection.statusCountQualifier = label(source);
    projection.emptyStateTitle = kCannotConfirmItems;
    return projection;
}

CollaborationConsoleProjection CollaborationConsoleProjection::synthetic(const CollaborationConsoleInput& input) {
    return make(CollaborationConsoleSource::synthetic, input);
}

CollaborationConsoleProjection CollaborationConsoleProjection::unavailable() {
    CollaborationConsoleProjection projection;
    projection.title = kConsoleTitle;
    projection.source = CollaborationConsoleSource::unavailable;
    projection.state = State::unavailable;
    projection.presenceSummary = "协作只读 · 暂不可用";
    projection.quickSummary = "本地只读投影暂不可用";
    projection.detailSummary = "来源不可用；未读取任何真实协作状态";
    projection.highestPriorityNotice = "暂无可显示的协作对象";
    projection.highestPriorityState = State::unavailable;
    projection.statusCounts = fourCounts(0, 0, 0, 0);
    projection.metrics = {
        {"resources", "本地资源", "—", State::unavailable},
        {"actions", "需处理", "—", State::unavailable},
        {"bridge", "Delivery", "—", State::unavailable},
        {"boundary", "Live 操作", "未启用", State::unavailable},
    };
    projection.deliverySummary = "Unavailable";
    projection.freshness = CollaborationMetadataFreshness::unknown;
    projection.statusCountQualifier = "来源不可用";
    projection.emptyStateTitle = kCannotConfirmItems;
    return projection;
}

CollaborationConsoleProjection
CollaborationConsoleProjection::localStatusBoard(const CollaborationLocalStatusBoardMetadata& metadata) {
    using Freshness = CollaborationMetadataFreshness;
    struct Wording {
        std::string_view text;
        std::string_view qualifier;
        State state;
    };
    // An unknown freshness leaves the switch and shares the last return with values outside the
    // enumerators, so it can never read as up to date.
    const auto wording = [&]() -> Wording {
        switch (metadata.freshness) {
        case Freshness::fresh: return {"状态已更新", "状态已更新", State::active};
        case Freshness::degraded: return {"部分状态不可用", "部分状态不可用", State::degraded};
        case Freshness::stale: return {"状态已过期", "过期快照", State::stale};
        case Freshness::unknown: break;
        }
        return {"状态未知", "状态未知", State::unavailable};
    }();
    const bool outOfDate = metadata.freshness == Freshness::stale || metadata.freshness == Freshness::unknown;

    // Sorts a copy, since the metadata is const. The sort is stable, so lanes of equal urgency
    // keep the board's order: active A, blocked B, active C, stale D, blocked E become B, E, D, A,
    // C.
    auto lanes = metadata.lanes;
    std::ranges::stable_sort(lanes, {}, [](const CollaborationLocalMetadataLane& lane) { return urgency(lane.state); });
    const auto countOf = [&](State state) {
        return static_cast<std::int64_t>(std::ranges::count(lanes, state, &CollaborationLocalMetadataLane::state));
    };

    CollaborationConsoleProjection projection;
    projection.title = kConsoleTitle;
    projection.source = CollaborationConsoleSource::localStatusBoard;
    projection.state = wording.state;
    // Counts all lanes, not just the four listed. In the example of five lanes this gives active
    // 2, awaiting 0, blocked 2, stale 1.
    projection.statusCounts =
        fourCounts(countOf(State::active), countOf(State::awaiting), countOf(State::blocked), countOf(State::stale));
    for (std::size_t index = 0; index < lanes.size() && index < 4; ++index) {
        const auto& lane = lanes[index];
        // For a stale or unknown board the real title is replaced by a numbered placeholder
        // starting at 1, while the lane's state is still shown.
        const auto title = outOfDate ? "过期协作项 " + std::to_string(index + 1) : lane.title;
        // The id is the position after sorting, starting at 0, not an identity of the lane: the
        // same lane gets another id when its rank changes.
        projection.objects.emplace_back("local-metadata-" + std::to_string(index), title, label(lane.state),
                                        lane.state);
    }
    // Cannot wrap below zero, because the loop adds at most one object per lane. Five lanes with
    // four listed leave 1, shown as "另有 1 项".
    const auto hidden = static_cast<std::int64_t>(lanes.size() - projection.objects.size());
    projection.presenceSummary = "协作只读 · " + std::string(wording.text);
    projection.quickSummary = metadata.projectTitle + " · " + std::string(wording.text);
    projection.detailSummary = "数据质量：" + std::string(wording.text) + "；" + metadata.ageSummary;
    projection.highestPriorityNotice = CollaborationConsolePriority::localHighestNotice(projection.statusCounts);
    projection.highestPriorityState = CollaborationConsolePriority::highestPriorityState(projection.statusCounts);
    projection.deliverySummary = "只读元数据";
    projection.freshness = metadata.freshness;
    projection.statusCountQualifier = wording.qualifier;
    // Only a fresh board can state that there are no objects; with any other freshness an empty
    // list proves nothing, so the text says they cannot be confirmed.
    projection.emptyStateTitle = metadata.freshness == Freshness::fresh ? "暂无协作对象" : kCannotConfirmItems;
    if (hidden >= 1) projection.additionalObjectSummary = "另有 " + consoleCountText(hidden) + " 项";
    return projection;
}

} // namespace tessory::collaboration
