// The row of controls each card carries: which groups show for which module
// and expansion, what disables them, their identifiers, and the concealed
// copy of the quick note.

#include "Dashboard/cards/WorkspaceCardActions.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using foundation::WorkspaceModule;

// Checks the rows of controls that workspaceCardActions returns for a module and a set of facts,
// along with module titles and the quick note's clipboard copy. The identifiers helper flattens a
// row into strings, so one vector comparison covers which controls are present, their order and
// whether they are disabled. Controls without an identifier appear as their symbol after
// "status:". Actions, targets and words are not part of those strings and have a test of their
// own.
std::vector<std::string> identifiers(const std::vector<WorkspaceCardControl>& row) {
    std::vector<std::string> found;
    for (const auto& control : row) {
        found.push_back((control.identifier.empty() ? "status:" + control.symbol : control.identifier) +
                        (control.disabled ? " (disabled)" : ""));
    }
    return found;
}

TEST(WorkspaceCardActionsTests, EachModuleShowsItsGroupsForTheExpansionInForce) {
    struct Case {
        WorkspaceModule module;
        // The expansion is kept apart from the facts so that one set of facts can serve several
        // rows; the loop writes it in before the call.
        std::optional<WorkspaceModule> expanded;
        WorkspaceCardActionFacts facts;
        std::vector<std::string> row;
    };
    // The defaults matter to the table: no pinned apps, no official plugins and an empty draft.
    // Hence the plain apps row has just its status, the plugins row is empty and the quick copy is
    // disabled.
    const WorkspaceCardActionFacts plain;
    WorkspaceCardActionFacts withApps;
    withApps.pinnedAppsEmpty = false;
    // The pinned apps remain empty here, yet the show-all control is expected, so a configuration
    // needing recovery can still be reached from the card.
    WorkspaceCardActionFacts recovering;
    recovering.pinnedConfigurationNeedsRecovery = true;
    WorkspaceCardActionFacts withPlugins;
    withPlugins.officialPluginCount = 2;
    // The two facts act on different controls: a draft with text enables the quick copy, while
    // busy notes disable the history.
    WorkspaceCardActionFacts draft;
    draft.quickDraftEmpty = false;
    draft.notesBusy = true;
    // The plugin count is needed because without a plugin the plugins card has no control at all,
    // and there would be nothing to see disabled. The blocking facts below set it for the same
    // reason.
    WorkspaceCardActionFacts disabled;
    disabled.utilityActionsDisabled = true;
    disabled.officialPluginCount = 1;
    WorkspaceCardActionFacts dragging;
    dragging.dragInFlight = true;
    WorkspaceCardActionFacts blocking;
    blocking.notesBlockDeparture = true;
    blocking.officialPluginCount = 1;

    // Another card's expansion is not treated alike by each module: files and weather keep their
    // controls, while apps and notes lose theirs. A module that is itself expanded shows a single
    // collapse control, and that too is disabled during a drag or while a note edit blocks
    // leaving.
    const std::vector<Case> cases{
        {WorkspaceModule::user, std::nullopt, plain, {}},
        {WorkspaceModule::music, std::nullopt, plain, {}},
        {WorkspaceModule::files, std::nullopt, plain, {"tessory.workspace.files.show-all"}},
        {WorkspaceModule::files, WorkspaceModule::clipboard, plain, {"tessory.workspace.files.show-all"}},
        {WorkspaceModule::clipboard, std::nullopt, disabled, {"tessory.workspace.clipboard.show-all (disabled)"}},
        {WorkspaceModule::clipboard, WorkspaceModule::clipboard, plain, {"tessory.workspace.collapse.clipboard"}},
        {WorkspaceModule::apps, std::nullopt, plain, {"status:apps-state"}},
        {WorkspaceModule::apps, std::nullopt, withApps, {"status:apps-state", "tessory.workspace.apps.show-all"}},
        {WorkspaceModule::apps, std::nullopt, recovering, {"status:apps-state", "tessory.workspace.apps.show-all"}},
        {WorkspaceModule::apps, WorkspaceModule::files, withApps, {}},
        {WorkspaceModule::plugins, std::nullopt, plain, {}},
        {WorkspaceModule::plugins, std::nullopt, withPlugins, {"tessory.workspace.plugins.show-all"}},
        {WorkspaceModule::plugins, std::nullopt, disabled, {"tessory.workspace.plugins.show-all (disabled)"}},
        {WorkspaceModule::plugins, std::nullopt, blocking, {"tessory.workspace.plugins.show-all (disabled)"}},
        {WorkspaceModule::notes, std::nullopt, plain,
         {"tessory.workspace.notes.quick-copy (disabled)", "tessory.workspace.notes.history"}},
        {WorkspaceModule::notes, std::nullopt, draft,
         {"tessory.workspace.notes.quick-copy", "tessory.workspace.notes.history (disabled)"}},
        {WorkspaceModule::notes, WorkspaceModule::apps, draft, {}},
        {WorkspaceModule::weather, std::nullopt, plain, {"status:weather-state", "tessory.workspace.weather.show-all"}},
        {WorkspaceModule::weather, WorkspaceModule::music, plain,
         {"status:weather-state", "tessory.workspace.weather.show-all"}},
        {WorkspaceModule::weather, WorkspaceModule::weather, plain, {"tessory.workspace.collapse.weather"}},
        {WorkspaceModule::accounts, WorkspaceModule::accounts, dragging,
         {"tessory.workspace.collapse.accounts (disabled)"}},
        {WorkspaceModule::notes, WorkspaceModule::notes, blocking, {"tessory.workspace.collapse.notes (disabled)"}},
    };
    for (const auto& item : cases) {
        // The table is const, so the expansion is set on a copy.
        auto facts = item.facts;
        facts.acceptedExpandedModule = item.expanded;
        EXPECT_EQ(identifiers(workspaceCardActions(item.module, facts)), item.row)
            << foundation::workspaceModuleRaw(item.module) << " expanded "
            << (item.expanded ? foundation::workspaceModuleRaw(*item.expanded) : "none");
    }
}

TEST(WorkspaceCardActionsTests, ControlsCarryTheirActionTargetAndWord) {
    WorkspaceCardActionFacts facts;
    facts.acceptedExpandedModule = WorkspaceModule::accounts;
    // at() throws on an empty row, which the framework reports as a failed test; operator[] would
    // be undefined there.
    const auto back = workspaceCardActions(WorkspaceModule::accounts, facts).at(0);
    EXPECT_EQ(back.text, "返回");
    // Collapsing has no action of its own: it is an expansion request whose target is empty, so
    // code handling the request must accept a missing module.
    EXPECT_EQ(back.action, WorkspaceCardAction::requestExpansion);
    EXPECT_FALSE(back.target.has_value()); // a collapse
    facts.acceptedExpandedModule = WorkspaceModule::music;
    EXPECT_EQ(workspaceCardActions(WorkspaceModule::music, facts).at(0).text, "收起");

    // The expansion has to be cleared first, because the notes card has no controls while another
    // card is expanded and at(0) would throw.
    facts.acceptedExpandedModule.reset();
    facts.quickDraftEmpty = false;
    const auto notes = workspaceCardActions(WorkspaceModule::notes, facts);
    EXPECT_EQ(notes.at(0).action, WorkspaceCardAction::quickCopy);
    EXPECT_EQ(notes.at(1).action, WorkspaceCardAction::openNotesList);
    EXPECT_EQ(notes.at(1).target, WorkspaceModule::notes);
    EXPECT_EQ(workspaceCardActions(WorkspaceModule::files, facts).at(0).action, WorkspaceCardAction::presentDetail);
}

// A title shown as it stands is a brand's name; every other title is a
// source text of the table, so Chinese mode shows no English word.
TEST(WorkspaceCardActionsTests, OnlyBrandTitlesAreShownUntranslated) {
    // Walking the modules by number relies on the enumerators running from 0 without gaps up to
    // the count. A module added within that range is then checked without an edit here.
    for (std::size_t index = 0; index < foundation::kWorkspaceModuleCount; ++index) {
        const auto module = static_cast<WorkspaceModule>(index);
        for (const bool installed : {false, true}) {
            const auto title = workspaceModuleTitle(module, installed);
            if (!title.translated) {
                EXPECT_EQ(title.text, "ChatGPT Plugin");
            }
        }
    }
    EXPECT_EQ(workspaceModuleTitle(WorkspaceModule::notes, false), (WorkspaceModuleTitle{"备忘录", true}));
    EXPECT_EQ(workspaceModuleTitle(WorkspaceModule::music, false), (WorkspaceModuleTitle{"音乐", true}));
}

TEST(WorkspaceQuickNoteCopyTests, CopiesTheDraftUnchangedAndMarkedConcealed) {
    // An empty draft gives no copy at all, which callers must check for before using the result.
    EXPECT_FALSE(workspaceQuickNoteCopy("").has_value());
    const auto copy = workspaceQuickNoteCopy("  spaces kept  \n");
    // This assertion ends the test when there is no copy, so the dereferences below can't touch an
    // empty optional.
    ASSERT_TRUE(copy);
    // Leading and trailing spaces and the final newline must survive: trimming would change what
    // the user wrote.
    EXPECT_EQ(copy->text, "  spaces kept  \n");
    // Both markers are conventions that clipboard managers can read as a request to keep the text
    // out of their history, the first on macOS and the second on KDE. The comparison covers names,
    // values and order.
    EXPECT_EQ(copy->markers, (std::vector<std::pair<std::string, std::string>>{
                                 {"org.nspasteboard.ConcealedType", ""}, {"x-kde-passwordManagerHint", "secret"}}));
}

} // namespace
} // namespace tessory::app
