#pragma once
// The home's business card opens the profile through the panel: the entry it
// asks for (an edit, the avatar chooser, a dropped image, the account view)
// becomes the panel model's profile entry, and once the card's profile form
// stands, the entry the profile was opened with is opened there, bound to the
// session it was asked under. Pure conversions over values.

#include "Surface/decisions/WorkspaceProfileEntry.hpp"
#include "UserAccountViews/decisions/ProfilePageContent.hpp"

#include <optional>

namespace tessory::app {

class WorkspaceCardEntry {
public:
    WorkspaceCardEntry() = delete;

    // The panel model's entry for one the card asks for; none for an entry
    // that needs a session and has none, or a dropped file that is not a
    // local file.
    static std::optional<WorkspaceProfileEntry> fromCard(const profileviews::ProfileEntry& entry);
    // What the form opens for the panel model's entry under the session's
    // current authority: none for the plain profile (the form shows the
    // card), nor for an entry asked under another session.
    static std::optional<profileviews::ProfileEntry>
    forForm(const WorkspaceProfileEntry& entry, const std::optional<useraccounts::ProfileEditAuthority>& current);
};

} // namespace tessory::app
