// The user's own profile over the home page: when it may open or resume,
// which text entries count as open, and when a dragged file is an avatar.

#include "Surface/decisions/WorkspaceProfileEntry.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Rules = WorkspaceProfileRules;

// The same value serves as the current authority and as the one that entries carry. The pointer
// exit test compares it with one that differs only in the last number, 3 instead of 4, and expects
// that one to count as an earlier session.
const ProfileEditAuthority kAuthority{"user-1", "controller-1", 4};

// Everything in place for opening the profile and taking an avatar.
WorkspaceProfileFacts ready() {
    // The profile is left closed and the page at its default, which the rules take as the home.
    // Tests that need an open profile, a sign-in phase or editor facts set them on their own copy.
    WorkspaceProfileFacts facts;
    facts.controlCenter = true;
    facts.userAccountsPresent = true;
    facts.profilePresentationAuthenticated = true;
    facts.currentAuthority = kAuthority;
    facts.profileEditorViewingIdle = true;
    return facts;
}

struct Change {
    const char* name;
    // The change is applied to a fresh set of permitting facts, so a refusal can be put down to
    // this change alone.
    std::function<void(WorkspaceProfileFacts&)> apply;
};

TEST(WorkspaceProfileEntryTests, OpeningIsRefusedByEachHold) {
    EXPECT_TRUE(Rules::canOpen(ready()));
    // Some facts lie directly in the profile's structure and others in its navigation part, which
    // the navigation gates read as well. A row has to set the one that the rule under test looks
    // at.
    const Change refusals[] = {
        {"user module disabled", [](auto& f) { f.navigation.enabledModules.erase(WorkspaceModule::user); }},
        {"departure blocked", [](auto& f) { f.navigation.notesBlocksDeparture = true; }},
        {"account controller busy", [](auto& f) { f.accountControllerIdle = false; }},
        {"update installing", [](auto& f) { f.navigation.updateInstallationLocked = true; }},
        {"quit confirmation", [](auto& f) { f.quitConfirmationInactive = false; }},
        {"first launch choice", [](auto& f) { f.navigation.loginItemOffersFirstChoice = true; }},
        {"protected page", [](auto& f) { f.productPage = "friends"; }},
        {"add-account overlay", [](auto& f) { f.navigation.accountAddPresented = true; }},
        {"arrangement", [](auto& f) { f.navigation.arrangementUnlocked = true; }},
        {"icon colour editor", [](auto& f) { f.iconColorEditorPresented = true; }},
    };
    for (const auto& refusal : refusals) {
        auto facts = ready();
        refusal.apply(facts);
        EXPECT_FALSE(Rules::canOpen(facts)) << refusal.name;
    }

    // The own sign-in waiting for its code keeps an open profile openable
    // over the add-account overlay.
    auto waiting = ready();
    // The overlay refuses by itself, as its row above shows. It is let through here because the
    // profile is already open and the sign-in allows a passive collapse.
    waiting.navigation.accountAddPresented = true;
    waiting.navigation.userProfilePresented = true;
    waiting.accountLoginAllowsPassiveCollapse = true;
    EXPECT_TRUE(Rules::canOpen(waiting));
    // The sign-in flag is still true, but with the profile closed the exception is gone and the
    // overlay refuses again.
    waiting.navigation.userProfilePresented = false;
    EXPECT_FALSE(Rules::canOpen(waiting));
}

TEST(WorkspaceProfileEntryTests, APassiveCollapseWaitsForTheOwnSignInAndNothingElse) {
    // Builds new facts on each call, so the changes of one row or phase do not carry over to the
    // next.
    const auto waiting = [] {
        auto facts = ready();
        facts.navigation.userProfilePresented = true;
        facts.userAccountPhase = UserAccountPhase::awaitingCode;
        return facts;
    };
    EXPECT_TRUE(Rules::accountLoginAllowsPassiveCollapse(waiting()));
    // This is the second way to qualify: the profile is closed, but the page is the account's own.
    // Either place will do, while a closed profile on the default page is refused below.
    auto page = waiting();
    page.navigation.userProfilePresented = false;
    page.productPage = "myTessory";
    EXPECT_TRUE(Rules::accountLoginAllowsPassiveCollapse(page)) << "the account's own page";
    // Together with awaitingCode these are the phases of a sign-in under way. Signed out,
    // restoring and signed in are refused in the table below, so a new phase needs a decision on
    // which side it belongs.
    for (const auto phase : {UserAccountPhase::starting, UserAccountPhase::startUnconfirmed, UserAccountPhase::verifying,
                             UserAccountPhase::verificationUnconfirmed}) {
        auto facts = waiting();
        facts.userAccountPhase = phase;
        EXPECT_TRUE(Rules::accountLoginAllowsPassiveCollapse(facts)) << static_cast<int>(phase);
    }
    // The icon colour editor is set in the navigation part here, while the opening test sets a
    // field of the same name directly on the profile's facts. They are two fields, and setting one
    // does not set the other.
    const Change refusals[] = {
        {"signed out", [](auto& f) { f.userAccountPhase = UserAccountPhase::signedOut; }},
        {"restoring", [](auto& f) { f.userAccountPhase = UserAccountPhase::restoring; }},
        {"signed in", [](auto& f) { f.userAccountPhase = UserAccountPhase::signedIn; }},
        {"no own accounts", [](auto& f) { f.userAccountsPresent = false; }},
        {"profile closed", [](auto& f) { f.navigation.userProfilePresented = false; }},
        {"another page", [](auto& f) { f.productPage = "settings"; }},
        {"icon colour editor", [](auto& f) { f.navigation.iconColorEditorPresented = true; }},
        {"first launch choice", [](auto& f) { f.navigation.loginItemOffersFirstChoice = true; }},
        {"configuration picker", [](auto& f) { f.navigation.externalConfigurationPickerInFlight = true; }},
        {"diagnostics export", [](auto& f) { f.navigation.diagnosticExportInFlight = true; }},
        {"JSON import", [](auto& f) { f.navigation.accountImportPresented = true; }},
        {"add account", [](auto& f) { f.navigation.accountAddPresented = true; }},
        {"removal pending", [](auto& f) { f.navigation.accountRemovalPending = true; }},
        {"update installing", [](auto& f) { f.navigation.updateInstallationLocked = true; }},
        {"departure blocked", [](auto& f) { f.navigation.notesBlocksDeparture = true; }},
        {"notes expanded", [](auto& f) { f.navigation.expandedModule = WorkspaceModule::notes; }},
        {"permission request", [](auto& f) { f.navigation.permissionRequestInFlight = true; }},
    };
    for (const auto& refusal : refusals) {
        auto facts = waiting();
        refusal.apply(facts);
        EXPECT_FALSE(Rules::accountLoginAllowsPassiveCollapse(facts)) << refusal.name;
    }
    // The account's own page qualifies only while no module is open over it: page alone was
    // accepted above, and expanding music is the one difference.
    auto pageWithModule = page;
    pageWithModule.navigation.expandedModule = WorkspaceModule::music;
    EXPECT_FALSE(Rules::accountLoginAllowsPassiveCollapse(pageWithModule)) << "a module open over the page";
}

TEST(WorkspaceProfileEntryTests, ResumingNeedsTheOpenProfileOnAQuietHome) {
    auto open = ready();
    // ready() leaves the profile closed, so it has to be opened before the first expectation; the
    // first row of the table closes it again.
    open.navigation.userProfilePresented = true;
    EXPECT_TRUE(Rules::canResume(open));
    const Change refusals[] = {
        {"closed", [](auto& f) { f.navigation.userProfilePresented = false; }},
        {"another page", [](auto& f) { f.productPage = "settings"; }},
        {"a card expanded", [](auto& f) { f.navigation.expandedModule = WorkspaceModule::notes; }},
        {"a detail open", [](auto& f) { f.workspaceDetailPresented = true; }},
        {"notes text entry", [](auto& f) { f.notesTextEntryPresented = true; }},
        {"add-account overlay", [](auto& f) { f.navigation.accountAddPresented = true; }},
        {"module drag", [](auto& f) { f.navigation.moduleDragInFlight = true; }},
    };
    for (const auto& refusal : refusals) {
        // Each row starts from the open profile that was just accepted, not from ready(), which
        // would be refused anyway.
        auto facts = open;
        refusal.apply(facts);
        EXPECT_FALSE(Rules::canResume(facts)) << refusal.name;
    }
}

TEST(WorkspaceProfileEntryTests, APointerExitLeavesTheProfileOnlyWhenNothingOfItIsUnderWay) {
    using Mode = UserProfileEditorFacts::Mode;
    // An open profile of a signed-in account whose editor shows it idle.
    auto open = ready();
    open.navigation.userProfilePresented = true;
    open.userAccountPhase = UserAccountPhase::signedIn;
    // Default editor facts stand for an editor that is present and idle. Rows reach through the
    // pointer syntax to change them, so the value must exist before a row runs; one row removes it
    // and expects the exit to be allowed.
    open.profileEditor = UserProfileEditorFacts{};
    // User and controller are the same as in kAuthority and only the number differs. An entry or a
    // sign-out left over from it must not hold the profile, although the same one with kAuthority
    // does.
    const ProfileEditAuthority earlier{"user-1", "controller-1", 3};
    const struct {
        const char* name;
        std::function<void(WorkspaceProfileFacts&)> apply;
        bool allows;
    } rows[] = {
        {"idle editor", [](auto&) {}, true},
        {"not resumable: a detail open", [](auto& f) { f.workspaceDetailPresented = true; }, false},
        {"not resumable: notes text entry", [](auto& f) { f.notesTextEntryPresented = true; }, false},
        {"no own account, editor busy",
         [](auto& f) {
             // A busy editor refuses in the row "editor saving". Here it does not, because without
             // own accounts the editor's state is not counted.
             f.userAccountsPresent = false;
             f.profileEditor->busy = true;
         },
         true},
        {"an edit entry of the session", [](auto& f) { f.entryAuthority = kAuthority; }, false},
        {"an edit entry of an earlier session", [&](auto& f) { f.entryAuthority = earlier; }, true},
        {"a sign-out authority of the session", [](auto& f) { f.signOutAuthority = kAuthority; }, false},
        {"a sign-out authority of an earlier session", [&](auto& f) { f.signOutAuthority = earlier; }, true},
        {"editor saving", [](auto& f) { f.profileEditor->busy = true; }, false},
        {"editor holds a change", [](auto& f) { f.profileEditor->hasPending = true; }, false},
        {"editing, nothing held", [](auto& f) { f.profileEditor->mode = Mode::editing; }, true},
        {"editing, a change held",
         [](auto& f) {
             // Editing alone still allows the exit, and a held change refuses it with or without
             // editing. It is the change that decides, not the mode.
             f.profileEditor->mode = Mode::editing;
             f.profileEditor->hasPending = true;
         },
         false},
        {"confirming an address", [](auto& f) { f.profileEditor->mode = Mode::other; }, false},
        {"no editor", [](auto& f) { f.profileEditor.reset(); }, true},
        {"session to be validated, editor busy",
         [](auto& f) {
             // The editor is made busy on purpose. The exit is allowed all the same, so a session
             // that has yet to be validated takes the editor out of account.
             f.sessionValidationRequired = true;
             f.profileEditor->busy = true;
         },
         true},
        {"signing in, editor busy",
         [](auto& f) {
             // As with the row before, busy would refuse for a signed-in account; during a sign-in
             // the editor does not count.
             f.userAccountPhase = UserAccountPhase::awaitingCode;
             f.profileEditor->busy = true;
         },
         true},
    };
    for (const auto& row : rows) {
        auto facts = open;
        row.apply(facts);
        EXPECT_EQ(Rules::userProfileAllowsHoverCollapse(facts), row.allows) << row.name;
        // An open profile that does not let the pointer go holds the panel.
        EXPECT_EQ(WorkspaceNavigationGates::hoverExitTransactionInFlight(
                      [&] {
                          // The gate only reads the flag and does not work it out, so the answer
                          // of the profile's rule has to be written into the navigation facts
                          // first. It goes into a copy, which leaves the row's own facts as they
                          // were.
                          auto navigation = facts.navigation;
                          navigation.userProfileAllowsHoverCollapse = Rules::userProfileAllowsHoverCollapse(facts);
                          return navigation;
                      }()),
                  !row.allows)
            << row.name;
    }
}

TEST(WorkspaceProfileEntryTests, TextEntryQueriesNestAndNotesCountOnlyWhenAsked) {
    // The three expected answers widen from left to right: whenever protectedOutside is true, so
    // is surfaceOutside, and whenever that is true, so is exceptAddChoice. A new row should keep
    // to this order. An unlocked arrangement, for example, is missed by the first query and found
    // by the other two.
    const struct {
        const char* name;
        std::function<void(WorkspaceProfileFacts&)> apply;
        // This is passed to all three queries and takes out only the notes. The import, the user
        // card and the diagnostics export are found although it is false, while the same notes
        // entry gives true or false with it.
        bool includingNotes;
        bool protectedOutside;
        bool surfaceOutside;
        bool exceptAddChoice;
    } cases[] = {
        {"nothing open", [](auto&) {}, true, false, false, false},
        {"notes, counted", [](auto& f) { f.notesTextEntryPresented = true; }, true, true, true, true},
        {"notes, not counted", [](auto& f) { f.notesTextEntryPresented = true; }, false, false, false, false},
        {"arrangement", [](auto& f) { f.navigation.arrangementUnlocked = true; }, true, false, true, true},
        {"account file import", [](auto& f) { f.accountJSONPresented = true; }, false, true, true, true},
        {"user card expanded", [](auto& f) { f.navigation.expandedModule = WorkspaceModule::user; }, false, true, true,
         true},
        {"profile open in the control centre", [](auto& f) { f.navigation.userProfilePresented = true; }, true, false,
         false, true},
        {"profile open, collapsed",
         [](auto& f) {
             // An open profile counts only for the widest query, and only in the control centre.
             // ready() sets controlCenter, so the row above finds the profile, and clearing it
             // here turns the answer to false.
             f.navigation.userProfilePresented = true;
             f.controlCenter = false;
         },
         true, false, false, false},
        {"diagnostics export", [](auto& f) { f.navigation.diagnosticExportInFlight = true; }, false, true, true, true},
    };
    for (const auto& entry : cases) {
        auto facts = ready();
        entry.apply(facts);
        EXPECT_EQ(Rules::protectedTextEntryOutsideProfile(facts, entry.includingNotes), entry.protectedOutside)
            << entry.name;
        EXPECT_EQ(Rules::surfaceTextEntryOutsideProfile(facts, entry.includingNotes), entry.surfaceOutside)
            << entry.name;
        EXPECT_EQ(Rules::surfaceTextEntryExceptAccountAddChoice(facts, entry.includingNotes), entry.exceptAddChoice)
            << entry.name;
    }
}

TEST(WorkspaceProfileEntryTests, OnlyOneImageFileOnAQuietUserCardIsAnAvatar) {
    // The extension is compared without regard to case, so ME.JPEG is accepted. In /home/u/.png
    // the dot starts a hidden name and not an extension. A trailing slash marks a folder even if
    // its name ends in .png, and the path must be absolute and the only one.
    const struct {
        const char* name;
        std::vector<std::string> paths;
        bool accepted;
    } files[] = {
        {"png", {"/home/u/me.png"}, true},
        {"upper-case jpeg", {"/home/u/ME.JPEG"}, true},
        {"jpg", {"/home/u/me.jpg"}, true},
        {"gif", {"/home/u/me.gif"}, false},
        {"no extension", {"/home/u/png"}, false},
        {"hidden name only", {"/home/u/.png"}, false},
        {"folder", {"/home/u/pictures.png/"}, false},
        {"relative", {"me.png"}, false},
        {"two files", {"/a.png", "/b.png"}, false},
        {"none", {}, false},
    };
    for (const auto& entry : files) {
        const auto drop = Rules::avatarDrop(ready(), entry.paths);
        EXPECT_EQ(drop.has_value(), entry.accepted) << entry.name;
        // Rejected rows have no value, so the drop may be read only after this check. An accepted
        // drop gives the path back unchanged and takes its authority from currentAuthority in the
        // facts.
        if (drop) {
            EXPECT_EQ(drop->path, entry.paths.front()) << entry.name;
            EXPECT_EQ(drop->authority, kAuthority) << entry.name;
        }
    }

    // The path stays the accepted me.png throughout, so each refusal comes from the facts. Without
    // a current authority there is nothing for the drop to carry, and that row is refused as well.
    const Change refusals[] = {
        {"another page", [](auto& f) { f.productPage = "clipboard"; }},
        {"card expanded", [](auto& f) { f.navigation.expandedModule = WorkspaceModule::files; }},
        {"profile already open", [](auto& f) { f.navigation.userProfilePresented = true; }},
        {"modal shown", [](auto& f) { f.naturalModalShown = true; }},
        {"no user accounts", [](auto& f) { f.userAccountsPresent = false; }},
        {"not authenticated", [](auto& f) { f.profilePresentationAuthenticated = false; }},
        {"no authority", [](auto& f) { f.currentAuthority.reset(); }},
        {"editor busy", [](auto& f) { f.profileEditorViewingIdle = false; }},
        {"quit confirmation", [](auto& f) { f.quitConfirmationInactive = false; }},
    };
    for (const auto& refusal : refusals) {
        auto facts = ready();
        refusal.apply(facts);
        EXPECT_FALSE(Rules::avatarDrop(facts, {"/home/u/me.png"})) << refusal.name;
    }
}

TEST(WorkspaceProfileEntryTests, EntriesCarryTheirAuthority) {
    EXPECT_EQ(WorkspaceProfileEntry::edit(kAuthority).authority, kAuthority);
    EXPECT_EQ(WorkspaceProfileEntry::chooseAvatar(kAuthority).kind, WorkspaceProfileEntry::Kind::chooseAvatar);
    // The path and the authority are handed over together, and both must arrive in the entry: the
    // first as droppedPath, the second as authority.
    const auto dropped = WorkspaceProfileEntry::droppedAvatar({"/p.png", kAuthority});
    EXPECT_EQ(dropped.droppedPath, "/p.png");
    EXPECT_EQ(dropped.authority, kAuthority);
    // Opening the profile or the account carries no authority, so code that reads it from an entry
    // must be ready to find none.
    EXPECT_FALSE(WorkspaceProfileEntry::profile().authority);
    EXPECT_FALSE(WorkspaceProfileEntry::account().authority);
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

TEST(AvatarChooserPlacementTests, FromTheCardTheDialogIsTheVisiblePanelsOneSheetOrNothing) {
    using Kind = AvatarChooserPlacement::Kind;
    const std::string panel = "TessoryNextPreview";
    const ChooserWindow shownPanel{panel, true};
    // It has the same name as the visible panel, so the rows that use it show that a matching name
    // is not enough.
    const ChooserWindow hiddenPanel{panel, false};
    const ChooserWindow other{"tessory.tip", true};
    struct Case {
        const char* name;
        bool inCard;
        // The order matters, because the placement names its window by the index in this list.
        std::vector<ChooserWindow> windows;
        bool sheetAttached;
        // An empty value is the answer that opens no dialog. For a sheet the number is the index
        // of the window it belongs to: with {other, shownPanel} it is 1.
        AvatarChooserPlacement placement;
    };
    // With {hiddenPanel, shownPanel, shownPanel} the result is 1: the hidden panel at 0 is passed
    // over and the search stops before 2. Outside the card neither the windows nor their
    // visibility matter, and the 0 there refers to no window, as the list may be empty.
    const std::vector<Case> cases{
        {"the visible panel", true, {other, shownPanel}, false, {Kind::sheet, 1}},
        {"the first visible panel", true, {hiddenPanel, shownPanel, shownPanel}, false, {Kind::sheet, 1}},
        {"the panel hidden", true, {hiddenPanel, other}, false, {}},
        {"no panel", true, {other}, false, {}},
        {"no window", true, {}, false, {}},
        {"a sheet already attached", true, {shownPanel}, true, {}},
        {"outside the card", false, {hiddenPanel}, false, {Kind::onItsOwn, 0}},
        {"outside the card, no window", false, {}, false, {Kind::onItsOwn, 0}},
    };
    for (const auto& c : cases) {
        // The comparison below does not name its row, so the trace adds the name to a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(avatarChooserPlacement(c.inCard, c.windows, panel, c.sheetAttached), c.placement);
    }
}

} // namespace
} // namespace tessory::app
