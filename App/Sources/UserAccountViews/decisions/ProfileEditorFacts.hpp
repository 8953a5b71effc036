#pragma once
// What the profile views read of the profile editor's published state: the
// page it is on, whether an operation runs, whether a change is pending, the
// last failures and the notice of a finished change. The views decide from
// these alone. Pure values.

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"

#include <optional>

namespace tessory::app::profileviews {

enum class EditorMode { viewing, editing, confirmCurrent, sendNew, confirmNew, unconfirmed, recoveryRequired };
enum class EditorNotice { saved, cancelled, savedNeedsLogin, localCleanupPending };

struct EditorFacts {
    EditorMode mode = EditorMode::viewing;
    bool busy = false;
    bool hasPending = false;
    std::optional<useraccounts::ProfileServiceErrorCase> error{};
    std::optional<useraccounts::ProfileServiceErrorCase> readError{};
    std::optional<EditorNotice> notice{};

    friend bool operator==(const EditorFacts&, const EditorFacts&) = default;
};

inline bool isConfirmMode(EditorMode mode) {
    return mode == EditorMode::confirmCurrent || mode == EditorMode::sendNew || mode == EditorMode::confirmNew;
}

} // namespace tessory::app::profileviews
