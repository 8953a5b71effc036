// The dock's and the ChatGPT card's sub-models over given facts: where the
// icons sit and what they are called, the hover followed only while the
// services are visible and published only when the hovered icon changes, no
// hover look on a disabled dock, the guarded removal from the dock, and the
// card state the dashboard clears.

#include "Surface/dashboard/DashboardChatGPTCardModel.hpp"
#include "Surface/dashboard/DashboardDockSuggestionCount.hpp"
#include "Surface/dashboard/DashboardDockModel.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

WorkspacePinnedApp pinned(const char* uuid, const char* identifier, const char* name) {
    WorkspacePinnedApp app;
    app.id = *platform::Uuid::parse(uuid);
    app.bundleIdentifier = identifier;
    app.name = name;
    return app;
}

class DashboardDockModelTests : public ::testing::Test {
protected:
    DashboardDockModelTests() {
        facts.pinned = {pinned("11111111-1111-1111-1111-111111111111", "editor.desktop", "Editor"),
                        pinned("22222222-2222-2222-2222-222222222222", "viewer.desktop", "Viewer")};
        facts.suggestions = {{"/apps/terminal.desktop", "Terminal", "terminal.desktop", true}};
        facts.running = {"22222222-2222-2222-2222-222222222222"};
        facts.appsEnabled = true;
        facts.servicesVisible = true;
        facts.remove = [this](const platform::Uuid& id) { removed.push_back(id.uuidString()); };
        dock.layout(800, 400);
    }

    QVariantList icons() const { return dock.values().value("icons").toList(); }
    double scale(int index) const { return icons().value(index).toMap().value("scale").toDouble(); }

    int argc = 1;
    char name[5] = "dock";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    DashboardDockFacts facts;
    std::vector<std::string> removed;
    DashboardDockModel dock{[this] { return facts; }};
};

TEST_F(DashboardDockModelTests, PinnedIconsThenSuggestionsSitInTheirCellsWithTheirNames) {
    const auto list = icons();
    ASSERT_EQ(list.size(), 3);
    struct Expected {
        const char* objectName;
        const char* kind;
        double x;
        bool running;
        const char* help;
    };
    const Expected expected[] = {
        {"tessory.workspace.apps.pinned.editor.desktop", "pinned", 4, false, "Editor"},
        {"tessory.workspace.apps.pinned.viewer.desktop", "pinned", 64, true, "Viewer · 运行中"},
        {"tessory.workspace.apps.suggestion.terminal.desktop", "suggested", 124, false, "添加 App · Terminal"},
    };
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const auto icon = list.value(index).toMap();
        EXPECT_EQ(icon.value("objectName").toString(), expected[index].objectName);
        EXPECT_EQ(icon.value("kind").toString(), expected[index].kind);
        EXPECT_DOUBLE_EQ(icon.value("x").toDouble(), expected[index].x);
        EXPECT_DOUBLE_EQ(icon.value("y").toDouble(), 6);
        EXPECT_EQ(icon.value("running").toBool(), expected[index].running);
        EXPECT_EQ(icon.value("help").toString(), QString::fromUtf8(expected[index].help));
        EXPECT_EQ(icon.value("image").toString(), "") << "no image known: the placeholder";
    }
    EXPECT_EQ(list.value(2).toMap().value("opacity").toDouble(), 0.5);
    EXPECT_TRUE(list.value(2).toMap().value("showsBadge").toBool());
    // The suggestion's badge is the "plus" symbol at 9 points.
    EXPECT_EQ(list.value(2).toMap().value("badgeSymbol").toString(), "plus");
    EXPECT_DOUBLE_EQ(list.value(2).toMap().value("badgeSymbolSize").toDouble(), 9);
    EXPECT_DOUBLE_EQ(dock.values().value("width").toDouble(), 4 * 60);
    EXPECT_DOUBLE_EQ(dock.values().value("addButton").toMap().value("x").toDouble(), 184);
}

// The strip clips once it scrolls beside the add button; the entry row's
// add button asks the model for its disc.
TEST_F(DashboardDockModelTests, TheStripClipsOnlyOnceItScrollsAndARoundButtonAsksForItsDisc) {
    EXPECT_FALSE(dock.values().value("scrolls").toBool());
    EXPECT_FALSE(dock.values().value("stripClips").toBool()) << "three icons fit: nothing is clipped";
    dock.layout(150, 400);
    ASSERT_TRUE(dock.values().value("scrolls").toBool());
    ASSERT_TRUE(dock.values().value("showsAddButton").toBool());
    EXPECT_TRUE(dock.values().value("stripClips").toBool());
    EXPECT_TRUE(dock.discContains(24, 24, 12, 12));
    EXPECT_FALSE(dock.discContains(24, 24, 1.5, 1.5)) << "the frame's corner is outside the disc";
}

TEST_F(DashboardDockModelTests, TheHoverIsPublishedOnlyWhenItChangesAndOnlyWhileVisible) {
    int changes = 0;
    QObject::connect(&dock, &DashboardDockModel::changed, [&] { ++changes; });
    struct Step {
        const char* name;
        double x;
        double y;
        int changes;
        std::vector<double> scales;
    };
    const Step steps[] = {
        {"over the first icon", 30, 32, 1, {1.15, 1, 1}},
        {"still over it", 35, 30, 1, {1.15, 1, 1}},
        {"over the suggestion", 150, 32, 2, {1, 1, 1.15}},
        {"the add button is outside the hover", 210, 32, 3, {1, 1, 1}},
        {"again over the add button", 212, 30, 3, {1, 1, 1}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        dock.pointerMoved(step.x, step.y, 0);
        EXPECT_EQ(changes, step.changes);
        for (int index = 0; index < 3; ++index) EXPECT_DOUBLE_EQ(scale(index), step.scales[index]) << index;
    }

    dock.pointerMoved(30, 32, 0);
    ASSERT_EQ(dock.values().value("hoveredID").toString(), "11111111-1111-1111-1111-111111111111");
    facts.servicesVisible = false;
    changes = 0;
    dock.pointerMoved(90, 32, 0);
    EXPECT_EQ(dock.values().value("hoveredID").toString(), "") << "a hidden panel drops the hover";
    EXPECT_EQ(changes, 1);
    dock.pointerMoved(150, 32, 0);
    dock.pointerMoved(30, 32, 0);
    EXPECT_EQ(changes, 1) << "and follows no pointer";
    EXPECT_EQ(dock.pointer().hoveredID(), std::nullopt);

    // Hiding the panel under a resting pointer drops the hover at once.
    facts.servicesVisible = true;
    dock.pointerMoved(30, 32, 0);
    ASSERT_DOUBLE_EQ(scale(0), 1.15);
    facts.servicesVisible = false;
    dock.refresh();
    EXPECT_DOUBLE_EQ(scale(0), 1);
    EXPECT_EQ(dock.pointer().hoveredID(), std::nullopt);
}

// The panel's rule for the dock holds the hover too: while it refuses, a
// movement clears the hover and follows nothing, and a refusal under a
// resting pointer drops the hover at once.
TEST_F(DashboardDockModelTests, TheHoverWaitsForThePanelToLetTheDockReact) {
    dock.pointerMoved(30, 32, 0);
    ASSERT_DOUBLE_EQ(scale(0), 1.15);
    facts.followsPointer = false;
    dock.pointerMoved(35, 30, 0);
    EXPECT_EQ(dock.pointer().hoveredID(), std::nullopt);
    EXPECT_DOUBLE_EQ(scale(0), 1);
    dock.pointerMoved(150, 32, 0);
    EXPECT_DOUBLE_EQ(scale(2), 1) << "and follows no pointer";
    facts.followsPointer = true;
    dock.pointerMoved(30, 32, 0);
    ASSERT_DOUBLE_EQ(scale(0), 1.15);
    facts.followsPointer = false;
    dock.refresh();
    EXPECT_DOUBLE_EQ(scale(0), 1);
    EXPECT_EQ(dock.pointer().hoveredID(), std::nullopt);
}

TEST_F(DashboardDockModelTests, ADisabledDockShowsNoHoverLookAndItsIconsCannotBeUsed) {
    facts.enabled = false;
    dock.refresh();
    dock.pointerMoved(30, 32, 0);
    EXPECT_DOUBLE_EQ(scale(0), 1);
    EXPECT_DOUBLE_EQ(icons().value(0).toMap().value("glossOpacity").toDouble(), 0);
    for (const auto& icon : icons()) EXPECT_FALSE(icon.toMap().value("enabled").toBool());

    facts.enabled = true;
    facts.opening = {facts.pinned[0].id};
    facts.pinned[1].bundleIdentifier = "";
    facts.configurationNeedsRecovery = true;
    dock.refresh();
    const auto list = icons();
    EXPECT_FALSE(list.value(0).toMap().value("enabled").toBool()) << "being opened";
    EXPECT_FALSE(list.value(1).toMap().value("enabled").toBool()) << "an identifier that is not allowed";
    EXPECT_FALSE(list.value(2).toMap().value("enabled").toBool()) << "no pinning while the list needs recovery";
}

// A pinned list that needs recovery takes no suggestion, so the dock offers
// none: only the pinned icons stand, and the dock is as wide as they are.
// The dock (and the pinned list's open buttons) may be used only while
// nothing holds the workspace: not while the modules are rearranged, an
// update installs or a note's edit blocks leaving.
TEST(DashboardDockUseTests, TheDockIsUsableOnlyWhileNothingHoldsTheWorkspace) {
    struct Case {
        const char* name;
        DashboardDockUseFacts facts;
        bool usable;
    };
    const Case cases[] = {
        {"nothing holds it", {}, true},
        {"the modules are rearranged", {.arrangementUnlocked = true}, false},
        {"an update installs", {.updateInstallationLocked = true}, false},
        {"a note's edit blocks leaving", {.departureBlocked = true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(dashboardDockUsable(c.facts), c.usable) << c.name;
}

// The picker stands over the dock only while the dashboard lets the dock
// change (whatever holds it: a quit question, a dialog, a half-open panel),
// and the entry row's add button is held only by an installing update or a
// note's edit, not by what keeps the picker shut.
TEST_F(DashboardDockModelTests, ThePickerFollowsTheDashboardAndTheEntryButtonOnlyItsOwnHolds) {
    struct Case {
        const char* name;
        void (*set)(DashboardDockFacts&);
        bool pickerAllowed;
        bool entryAddEnabled;
    };
    const Case cases[] = {
        {"nothing holds it", [](DashboardDockFacts&) {}, true, true},
        {"the dashboard forbids changes", [](DashboardDockFacts& f) { f.canAddSuggestedApp = false; }, false, true},
        {"the dock itself is off, the dashboard allows", [](DashboardDockFacts& f) { f.enabled = false; }, true, true},
        {"32 pinned", [](DashboardDockFacts& f) { f.pinned.resize(32, f.pinned[0]); }, true, true},
        {"the list needs recovery", [](DashboardDockFacts& f) { f.configurationNeedsRecovery = true; }, true, true},
        {"an update installs", [](DashboardDockFacts& f) { f.utilityActionsDisabled = true; }, true, false},
        {"a note's edit blocks leaving", [](DashboardDockFacts& f) { f.departureBlocked = true; }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept = facts;
        c.set(facts);
        dock.refresh();
        EXPECT_EQ(dock.values().value("pickerAllowed").toBool(), c.pickerAllowed);
        EXPECT_EQ(dock.values().value("entryAddEnabled").toBool(), c.entryAddEnabled);
        facts = kept;
    }
}

// The open picker is drawn while the dock has its add button and the
// dashboard lets the dock change; a moment that holds the dock hides it and
// keeps it open, and it is drawn again once that moment ends.
TEST_F(DashboardDockModelTests, AnOpenPickerHiddenWhileTheDockIsHeldStaysOpenAndShowsAgain) {
    struct Step {
        const char* name;
        void (*set)(DashboardDockFacts&);
        bool open;
        bool shown;
    };
    const Step steps[] = {
        {"closed", [](DashboardDockFacts& f) { f.pickerOpen = false; }, false, false},
        {"opened", [](DashboardDockFacts& f) { f.pickerOpen = true; }, true, true},
        {"the dashboard holds the dock", [](DashboardDockFacts& f) { f.canAddSuggestedApp = false; }, true, false},
        {"the dock may change again", [](DashboardDockFacts& f) { f.canAddSuggestedApp = true; }, true, true},
        {"the applications module is off", [](DashboardDockFacts& f) { f.appsEnabled = false; }, true, false},
        {"and on again", [](DashboardDockFacts& f) { f.appsEnabled = true; }, true, true},
        {"closed again", [](DashboardDockFacts& f) { f.pickerOpen = false; }, false, false},
        {"held while closed", [](DashboardDockFacts& f) { f.canAddSuggestedApp = false; }, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.set(facts);
        dock.refresh();
        EXPECT_EQ(dock.values().value("pickerOpen").toBool(), step.open);
        EXPECT_EQ(dock.values().value("pickerShown").toBool(), step.shown);
    }
}

TEST_F(DashboardDockModelTests, APinnedListThatNeedsRecoveryShowsNoSuggestions) {
    EXPECT_EQ(dashboardDockSuggestionCount(facts), 1);
    facts.configurationNeedsRecovery = true;
    EXPECT_EQ(dashboardDockSuggestionCount(facts), 0);
    dock.refresh();
    const auto list = icons();
    ASSERT_EQ(list.size(), 2);
    for (const auto& icon : list) EXPECT_EQ(icon.toMap().value("kind").toString(), "pinned");
    EXPECT_DOUBLE_EQ(dock.values().value("width").toDouble(), 3 * 60);
}

// The applications detail's pinned rows: each with its dock icon's picture,
// open refused while it opens or for an identifier the dock refuses, and
// allowed though the dock itself is not shown.
TEST_F(DashboardDockModelTests, ThePinnedRowsOpenOnTheDockIconsConditionsWithTheirPictures) {
    facts.iconURL = [](const std::filesystem::path& file) { return QString::fromStdString("file://" + file.string()); };
    facts.enabled = false;
    facts.opening = {facts.pinned[0].id};
    auto third = pinned("33333333-3333-3333-3333-333333333333", "", "Nameless");
    facts.pinned.push_back(third);
    dock.refresh();
    const auto rows = dock.values().value("pinnedRows").toList();
    ASSERT_EQ(rows.size(), 3);
    const struct {
        const char* what;
        bool opening;
        bool openEnabled;
    } expected[] = {{"being opened", true, false}, {"an ordinary one, the dock hidden", false, true},
                    {"an identifier that is not allowed", false, false}};
    for (int index = 0; index < 3; ++index) {
        const auto row = rows[index].toMap();
        EXPECT_EQ(row.value("id").toString().toStdString(), facts.pinned[index].id.uuidString()) << expected[index].what;
        EXPECT_EQ(row.value("opening").toBool(), expected[index].opening) << expected[index].what;
        EXPECT_EQ(row.value("openEnabled").toBool(), expected[index].openEnabled) << expected[index].what;
        EXPECT_EQ(row.value("image"), icons().value(index).toMap().value("image")) << "the dock icon's picture";
    }
}

TEST_F(DashboardDockModelTests, RemovalFromTheDockIsRefusedUnlessTheDockMayChange) {
    const QString editor = "11111111-1111-1111-1111-111111111111";
    struct Case {
        const char* name;
        void (*set)(DashboardDockFacts&);
        QString id;
        bool removes;
    };
    const Case cases[] = {
        {"the dashboard forbids changes", [](DashboardDockFacts& f) { f.canAddSuggestedApp = false; }, editor, false},
        {"the list needs recovery", [](DashboardDockFacts& f) { f.configurationNeedsRecovery = true; }, editor, false},
        {"no longer pinned", [](DashboardDockFacts&) {}, "33333333-3333-3333-3333-333333333333", false},
        {"not an identifier", [](DashboardDockFacts&) {}, "editor", false},
        {"allowed", [](DashboardDockFacts&) {}, editor, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept = facts;
        c.set(facts);
        removed.clear();
        EXPECT_EQ(dock.removeFromDock(c.id), c.removes);
        EXPECT_EQ(removed.size(), c.removes ? 1U : 0U);
        facts = kept;
    }
}

TEST_F(DashboardDockModelTests, OpeningThePickerRescansOnlyWhileAnApplicationCanBeAdded) {
    ASSERT_TRUE(dock.values().value("showsAddButton").toBool());
    const auto rescans = [&] {
        EXPECT_TRUE(dock.pick().opensPicker);
        return dock.pick().rescans;
    };
    EXPECT_TRUE(rescans());
    facts.configurationNeedsRecovery = true;
    EXPECT_FALSE(rescans()) << "the list needs recovery";
    facts.configurationNeedsRecovery = false;
    facts.pinned.resize(31, facts.pinned[0]);
    EXPECT_TRUE(rescans()) << "31 pinned: one more fits";
    facts.pinned.resize(32, facts.pinned[0]);
    EXPECT_FALSE(rescans()) << "32 pinned: the picker opens, nothing is scanned";
}

TEST(DashboardChatGPTCardModelTests, TheCardStateLastsUntilTheExpansionChangesOrThePluginsGoOff) {
    int argc = 1;
    char name[5] = "card";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    DashboardChatGPTCardModel card([] { return WorkspaceChatGPTCardFacts{}; });
    int changes = 0;
    QObject::connect(&card, &DashboardChatGPTCardModel::changed, [&] { ++changes; });
    card.setShowsChatGPTPlugins(true);
    card.selectChatGPTPlugin("calvessa");
    EXPECT_EQ(changes, 2);
    card.observe(std::nullopt, true);
    EXPECT_EQ(card.state().value("selectedChatGPTPluginID").toString(), "calvessa") << "nothing moved";
    const auto layout = card.layout("accounts", true, 524, 210);
    EXPECT_FALSE(layout.value("showsAccountsColumn").toBool()) << "a selection keeps the plugins in place";
    EXPECT_DOUBLE_EQ(layout.value("innerWidth").toDouble(), 500);
    EXPECT_DOUBLE_EQ(layout.value("innerHeight").toDouble(), 200);
    card.observe(foundation::WorkspaceModule::music, true);
    EXPECT_FALSE(card.state().value("showsChatGPTPlugins").toBool());
    EXPECT_EQ(card.state().value("selectedChatGPTPluginID").toString(), "");
    EXPECT_EQ(changes, 3);

    card.setShowsChatGPTPlugins(true);
    card.observe(foundation::WorkspaceModule::music, false);
    EXPECT_FALSE(card.state().value("showsChatGPTPlugins").toBool()) << "the plugins were switched off";
}

} // namespace
} // namespace tessory::app
