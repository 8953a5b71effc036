/*
 * Supplies made-up seats, task bindings and a switch receipt whose parts refer to each other by id
 * strings rather than by pointers or indexes, so a set can be copied and compared freely.
 * initial() builds the starting set and leaves the manual switch task and the receipt unset. The
 * defaulted comparisons go field by field, which lets a holder tell whether two sets differ. The
 * tables at the end give the enumerators of the two enums their raw texts.
 */
#pragma once
// The local fixture seats, task bindings and switch receipt the seat pool's
// preview shows in place of real account seats, with the model's initial set.
// Plain values with their raw texts; any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

enum class CodexMockSeatState { unknown, disabled, expired, conflicted, unavailable };

struct CodexMockSeat {
    std::string id;
    std::string label;
    std::string tierLabel;
    std::string quotaLabel;
    std::string updatedLabel;
    CodexMockSeatState state = CodexMockSeatState::unknown;

    friend bool operator==(const CodexMockSeat&, const CodexMockSeat&) = default;
};

struct CodexMockTaskBinding {
    std::string id;
    std::string taskLabel;
    // Matches the id of a CodexMockSeat in the same set. Being text, the link survives a
    // reordering of the seats but not a renamed id.
    std::string seatID;

    friend bool operator==(const CodexMockTaskBinding&, const CodexMockTaskBinding&) = default;
};

struct CodexMockSeatSwitchReceipt {
    enum class Status { awaitingSelection, switched, rejected };
    Status status = Status::awaitingSelection;
    std::string taskID;
    std::string message;

    friend bool operator==(const CodexMockSeatSwitchReceipt&, const CodexMockSeatSwitchReceipt&) = default;
};

struct PreviewSeatFixtures {
    std::vector<CodexMockSeat> seats;
    std::vector<CodexMockTaskBinding> taskBindings;
    std::optional<std::string> newTaskSeatID;
    std::optional<std::string> manualSwitchTaskID;
    std::optional<CodexMockSeatSwitchReceipt> switchReceipt;

    friend bool operator==(const PreviewSeatFixtures&, const PreviewSeatFixtures&) = default;

    // Three seats (a: unknown, b: disabled, c: unknown) with placeholder
    // texts, one task on seat a, new tasks going to seat a.
    static PreviewSeatFixtures initial() {
        PreviewSeatFixtures fixtures;
        fixtures.seats = {
            {"local-preview-seat-a", "本地预览席位 A", "套餐待确认", "额度未读取", "未更新", CodexMockSeatState::unknown},
            {"local-preview-seat-b", "本地预览席位 B", "套餐待确认", "额度未读取", "未更新", CodexMockSeatState::disabled},
            {"local-preview-seat-c", "本地预览席位 C", "套餐待确认", "额度未读取", "未更新", CodexMockSeatState::unknown},
        };
        fixtures.taskBindings = {{"local-preview-task-existing", "本地预览任务", "local-preview-seat-a"}};
        // front() needs a non-empty vector, so this has to follow the assignment of seats. The id
        // is copied and does not follow later changes to the first seat.
        fixtures.newTaskSeatID = fixtures.seats.front().id;
        return fixtures;
    }
};

} // namespace tessory::app

namespace tessory::platform {

template <>
struct RawValueTable<app::CodexMockSeatState> {
    // The size counts the enumerators. A larger count than the rows listed would still compile and
    // fill the rest with pairs of unknown and an empty text, so raise it together with a new row.
    static constexpr std::array<std::pair<app::CodexMockSeatState, std::string_view>, 5> entries{{
        {app::CodexMockSeatState::unknown, "unknown"},
        {app::CodexMockSeatState::disabled, "disabled"},
        {app::CodexMockSeatState::expired, "expired"},
        {app::CodexMockSeatState::conflicted, "conflicted"},
        {app::CodexMockSeatState::unavailable, "unavailable"},
    }};
};

template <>
struct RawValueTable<app::CodexMockSeatSwitchReceipt::Status> {
    // Size and rows grow together here as well; a row left out would read as awaitingSelection
    // with an empty text.
    static constexpr std::array<std::pair<app::CodexMockSeatSwitchReceipt::Status, std::string_view>, 3> entries{{
        {app::CodexMockSeatSwitchReceipt::Status::awaitingSelection, "awaitingSelection"},
        {app::CodexMockSeatSwitchReceipt::Status::switched, "switched"},
        {app::CodexMockSeatSwitchReceipt::Status::rejected, "rejected"},
    }};
};

} // namespace tessory::platform
