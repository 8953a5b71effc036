// The rail of global controls: each control's words and enabling by the
// facts, the language toggle, the update item's kinds, and the rail model's
// presses (which ask the rules again).

#include "Surface/panel/PanelModel.hpp"
#include "Surface/shell/WorkspaceGlobalControls.hpp"
#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using product::ProductLanguage;
using WorkspaceGlobalControlsID = WorkspaceGlobalControlID;

// Returns a reference into the `rail` passed in, so callers keep that vector in a named local.
// Called on the temporary that `controls()` returns, it would leave a dangling reference once the
// statement ends.
const WorkspaceGlobalControl& control(const std::vector<WorkspaceGlobalControl>& rail, WorkspaceGlobalControlsID id) {
    for (const auto& entry : rail)
        if (entry.id == id) return entry;
    // Throwing fails the test that asked, with a readable reason, and there is no entry a
    // reference could fall back on.
    throw std::logic_error("no such control");
}

TEST(WorkspaceGlobalControlsTests, TheRailIsInOrderWithQuitAtTheBottom) {
    // Default facts describe a rail with no update item and with Chinese words, which the quit
    // label checked at the end relies on.
    const auto rail = WorkspaceGlobalControls::controls({});
    std::vector<std::string> identifiers;
    for (const auto& entry : rail) identifiers.push_back(entry.identifier);
    // Comparing the whole list pins order and count together, so a control added, dropped or moved
    // fails here until this list follows.
    EXPECT_EQ(identifiers, (std::vector<std::string>{"tessory.settings.open", "tessory.workspace.language-toggle",
                                                     "tessory.workspace.ai.open", "tessory.workspace.chatgpt-plugins",
                                                     "tessory.workspace.arrangement-toggle", "tessory.quit.request"}));
    EXPECT_TRUE(rail.back().spacerBefore);
    // Every icon the rail names is one the catalogue draws.
    for (const auto& entry : rail) {
        if (!entry.iconRole.empty()) {
            // A role is plain text in the rail. Turning it back into the catalogue's enum catches
            // a misspelt role, and the message prints the role that failed.
            EXPECT_TRUE(platform::fromRaw<boundary::TessoryIconRole>(entry.iconRole)) << entry.iconRole;
        }
    }
    EXPECT_EQ(control(rail, WorkspaceGlobalControlsID::quit).label, "退出 Tessory");
}

// Each button's symbol in its accent: the arrangement's lock is blue open
// or shut.
TEST(WorkspaceGlobalControlsTests, EachButtonDrawsItsOwnSymbol) {
    // The arrangement appears twice because its role follows the lock: `lock` while locked,
    // `lock-open` while unlocked. The other rows run with the arrangement locked.
    const struct {
        bool unlocked;
        WorkspaceGlobalControlsID id;
        const char* role;
        const char* accent;
    } rows[] = {
        {false, WorkspaceGlobalControlsID::settings, "settings", "blue"},
        {false, WorkspaceGlobalControlsID::language, "languages", "blue"},
        {false, WorkspaceGlobalControlsID::ai, "sparkles", "purple"},
        {false, WorkspaceGlobalControlsID::chatGPTPlugins, "chatgpt", "white"},
        {false, WorkspaceGlobalControlsID::arrangement, "lock", "blue"},
        {true, WorkspaceGlobalControlsID::arrangement, "lock-open", "blue"},
        {false, WorkspaceGlobalControlsID::quit, "power", "red"},
    };
    for (const auto& row : rows) {
        WorkspaceGlobalControlFacts facts;
        facts.arrangementUnlocked = row.unlocked;
        // The rail is held in a local because `entry` refers into it for the rest of the loop
        // body.
        const auto all = WorkspaceGlobalControls::controls(facts);
        const auto& entry = control(all, row.id);
        EXPECT_EQ(entry.iconRole, row.role) << entry.identifier;
        EXPECT_EQ(entry.accent, row.accent) << entry.identifier;
        // These buttons are drawn from their icon role, so the text glyph has to stay empty.
        EXPECT_EQ(entry.glyph, "") << entry.identifier;
    }
}

// Untouched facts let the page open, and each later row raises a single flag. That proves each
// flag refuses on its own, without help from another.
TEST(WorkspaceGlobalControlsTests, ThePluginsPageOpensOnlyWhenNothingHoldsThePanel) {
    const struct {
        const char* name;
        std::function<void(WorkspaceGlobalControls::ChatGPTPluginsPageFacts&)> set;
        bool opens;
    } rows[] = {
        {"nothing", [](auto&) {}, true},
        {"an account dialog", [](auto& f) { f.accountInteractionPresented = true; }, false},
        {"a blocked departure", [](auto& f) { f.departureBlocked = true; }, false},
        {"an update installing", [](auto& f) { f.updateInstallationLocked = true; }, false},
        {"a quit in progress", [](auto& f) { f.quitConfirmationActive = true; }, false},
        {"the launch-at-login choice", [](auto& f) { f.offersLaunchAtLoginChoice = true; }, false},
    };
    for (const auto& row : rows) {
        // Fresh facts for each row keep a flag raised by one row from leaking into the next.
        WorkspaceGlobalControls::ChatGPTPluginsPageFacts facts;
        row.set(facts);
        EXPECT_EQ(WorkspaceGlobalControls::canOpenChatGPTPlugins(facts), row.opens) << row.name;
    }
}

// AI, plugins and arrangement start disabled because the facts that offer them default to false,
// so they are listed even in the "nothing" row. Against that baseline an account dialog adds
// settings, and a blocked departure adds settings and quit. The language toggle stays enabled in
// all of these rows.
TEST(WorkspaceGlobalControlsTests, EachControlIsDisabledByItsOwnFacts) {
    const struct {
        const char* name;
        std::function<void(WorkspaceGlobalControlFacts&)> set;
        std::vector<WorkspaceGlobalControlsID> disabled;
    } rows[] = {
        {"nothing", [](auto&) {}, {WorkspaceGlobalControlsID::ai, WorkspaceGlobalControlsID::chatGPTPlugins, WorkspaceGlobalControlsID::arrangement}},
        {"an account dialog", [](auto& f) { f.accountInteractionPresented = true; },
         {WorkspaceGlobalControlsID::settings, WorkspaceGlobalControlsID::ai, WorkspaceGlobalControlsID::chatGPTPlugins, WorkspaceGlobalControlsID::arrangement}},
        {"a blocked departure", [](auto& f) { f.departureBlocked = true; },
         {WorkspaceGlobalControlsID::settings, WorkspaceGlobalControlsID::ai, WorkspaceGlobalControlsID::chatGPTPlugins, WorkspaceGlobalControlsID::arrangement, WorkspaceGlobalControlsID::quit}},
        {"everything offered",
         [](auto& f) {
             // These three facts each switch on one of the controls that are off by default. With
             // all of them set and nothing blocking, the disabled list is empty.
             f.aiRevealAvailable = true;
             f.canOpenChatGPTPlugins = true;
             f.canChangeArrangement = true;
         },
         {}},
        {"AI while typing",
         [](auto& f) {
             // AI is offered here, so its place in the disabled list comes from the typing alone.
             // Plugins and arrangement are listed because their own facts are still false.
             f.aiRevealAvailable = true;
             f.textEntryActive = true;
         },
         {WorkspaceGlobalControlsID::ai, WorkspaceGlobalControlsID::chatGPTPlugins, WorkspaceGlobalControlsID::arrangement}},
        {"AI beside the add choice",
         [](auto& f) {
             // Same arrangement as the typing row: the reveal is available, and the add choice on
             // screen is what disables AI.
             f.aiRevealAvailable = true;
             f.accountAddPresented = true;
         },
         {WorkspaceGlobalControlsID::ai, WorkspaceGlobalControlsID::chatGPTPlugins, WorkspaceGlobalControlsID::arrangement}},
    };
    for (const auto& row : rows) {
        WorkspaceGlobalControlFacts facts;
        row.set(facts);
        std::vector<WorkspaceGlobalControlsID> disabled;
        for (const auto& entry : WorkspaceGlobalControls::controls(facts))
            if (!entry.enabled) disabled.push_back(entry.id);
        // The disabled identifiers are collected in rail order and compared as a list, so a row's
        // expected list must be written in rail order too.
        EXPECT_EQ(disabled, row.disabled) << row.name;
    }
}

TEST(WorkspaceGlobalControlsTests, LanguageAndArrangementWords) {
    WorkspaceGlobalControlFacts facts;
    // The resolved language and the preference are set apart on purpose. The label is worded in
    // the resolved language and names the one a press leads to, while the value reports the
    // preference, here the system's.
    facts.resolvedLanguage = ProductLanguage::english;
    facts.languagePreference = ProductLanguage::system;
    auto rail = WorkspaceGlobalControls::controls(facts);
    EXPECT_EQ(control(rail, WorkspaceGlobalControlsID::language).label, "Switch to Simplified Chinese");
    EXPECT_EQ(control(rail, WorkspaceGlobalControlsID::language).value, "跟随系统");
    EXPECT_EQ(control(rail, WorkspaceGlobalControlsID::ai).help, "Show AI pages");
    EXPECT_EQ(control(rail, WorkspaceGlobalControlsID::arrangement).label, "Arrange cards");
    facts.arrangementUnlocked = true;
    facts.resolvedLanguage = ProductLanguage::simplifiedChinese;
    facts.languagePreference = ProductLanguage::simplifiedChinese;
    // The rail is a snapshot of the facts it was built from, so changed facts show up only after
    // it is built again.
    rail = WorkspaceGlobalControls::controls(facts);
    EXPECT_EQ(control(rail, WorkspaceGlobalControlsID::language).label, "切换到英文");
    EXPECT_EQ(control(rail, WorkspaceGlobalControlsID::language).value, "简体中文");
    EXPECT_EQ(control(rail, WorkspaceGlobalControlsID::arrangement).label, "锁定排列");
    EXPECT_EQ(control(rail, WorkspaceGlobalControlsID::arrangement).help, "锁定排列以恢复卡片操作。");
    EXPECT_EQ(control(rail, WorkspaceGlobalControlsID::arrangement).value, "排列已解锁");

    EXPECT_EQ(WorkspaceGlobalControls::toggledLanguage(ProductLanguage::english), ProductLanguage::simplifiedChinese);
    EXPECT_EQ(WorkspaceGlobalControls::toggledLanguage(ProductLanguage::simplifiedChinese), ProductLanguage::english);
}

// Unconfigured, idle and checking give no item at all, an available update gives an offer, and the
// phases in the table give a status item.
TEST(WorkspaceGlobalControlsTests, TheUpdateItemByPhase) {
    using Phase = ProductUpdatePhase;
    const auto snapshot = [](Phase phase, std::uint64_t expected = 0, std::uint64_t received = 0) {
        ProductUpdateSnapshot s;
        s.phase = phase;
        s.expectedBytes = expected;
        s.receivedBytes = received;
        s.detail = "正在下载更新…";
        return s;
    };
    const auto language = ProductLanguage::simplifiedChinese;
    EXPECT_FALSE(WorkspaceGlobalControls::updateItem(unconfiguredUpdateSnapshot(), language));
    EXPECT_FALSE(WorkspaceGlobalControls::updateItem(snapshot(Phase::idle), language));
    EXPECT_FALSE(WorkspaceGlobalControls::updateItem(snapshot(Phase::checking), language));

    auto offered = snapshot(Phase::available);
    // The offer's version is the candidate's first field, "1.2", and not the second, "12".
    offered.candidate = ProductUpdateCandidate{"1.2", "12", "https://example.invalid/u"};
    const auto offer = WorkspaceGlobalControls::updateItem(offered, language);
    // Asserted rather than expected, because the lines below dereference the optional.
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->kind, WorkspaceUpdateRailItem::Kind::offer);
    EXPECT_EQ(offer->version, "1.2");

    // A percentage needs a known total that the received bytes do not exceed. 101 of 200 is 50.5
    // and shows as "50%". With a total of 0, or 11 received of 10, the percentage is empty and a
    // symbol takes its place.
    const struct {
        ProductUpdateSnapshot update;
        std::string percent, symbol, color;
    } rows[] = {
        {snapshot(Phase::downloading, 200, 101), "50%", "", "mint"},
        {snapshot(Phase::downloading, 0, 5), "", "arrow.clockwise.circle", "mint"},
        {snapshot(Phase::downloading, 10, 11), "", "arrow.clockwise.circle", "mint"},
        {snapshot(Phase::waiting), "", "clock", "mint"},
        {snapshot(Phase::failed), "", "exclamationmark.circle", "orange"},
        {snapshot(Phase::relaunching), "", "arrow.clockwise.circle", "mint"},
    };
    for (const auto& row : rows) {
        const auto item = WorkspaceGlobalControls::updateItem(row.update, language);
        ASSERT_TRUE(item) << static_cast<int>(row.update.phase);
        EXPECT_EQ(item->kind, WorkspaceUpdateRailItem::Kind::status);
        EXPECT_EQ(item->percent, row.percent);
        EXPECT_EQ(item->symbol, row.symbol);
        EXPECT_EQ(item->color, row.color);
        // The help is the label alone, or the label followed by the percentage when there is one,
        // as in " · 50%".
        EXPECT_EQ(item->help, row.percent.empty() ? item->label : item->label + " · " + row.percent);
    }
}

class RailModelTests : public ::testing::Test {
protected:
    // Declared before `panel`, which is built on it. Members are destroyed in reverse order, so
    // the panel goes first, while the model and the records its actions write to still exist.
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    std::vector<std::string> opened;
    int quitRequests = 0;
    std::unique_ptr<PanelModel> panel;

    void SetUp() override {
        PanelModel::Actions actions;
        actions.openPage = [this](const std::string& page) { opened.push_back(page); };
        // Quitting is merely counted, so a press can be checked without ending the test process.
        actions.quit.request = [this] { ++quitRequests; };
        panel = std::make_unique<PanelModel>(model, std::move(actions));
    }
    // The rail belongs to the panel, so this is usable once `SetUp` has built it.
    RailModel& rail() { return *panel->rail(); }
};

TEST_F(RailModelTests, PressesOpenSettingsToggleTheLanguageAndAskToQuit) {
    // A fixed starting language makes both toggles predictable, since the model's own starting
    // preference is the system's.
    model.setProductLanguage(ProductLanguage::english);
    rail().activate("tessory.workspace.language-toggle");
    EXPECT_EQ(model.productLanguage(), ProductLanguage::simplifiedChinese);
    rail().activate("tessory.workspace.language-toggle");
    EXPECT_EQ(model.productLanguage(), ProductLanguage::english);

    rail().activate("tessory.settings.open");
    EXPECT_EQ(opened, std::vector<std::string>{"settings"});
    rail().activate("tessory.quit.request");
    EXPECT_EQ(quitRequests, 1);
    // The AI page is not offered yet: its press does nothing.
    rail().activate("tessory.workspace.ai.open");
    EXPECT_EQ(opened.size(), 1u);
    rail().activate("tessory.workspace.chatgpt-plugins");
    EXPECT_EQ(opened, (std::vector<std::string>{"settings", "plugins"}));
}

TEST_F(RailModelTests, ABlockedDepartureRefusesSettingsAndQuitAndTheLockedRailTakesNothing) {
    // An unlocked arrangement (through its rail button) holds the workspace.
    rail().activate("tessory.workspace.arrangement-toggle");
    // The refusals below mean nothing unless the departure really is blocked, so the test stops
    // here otherwise.
    ASSERT_TRUE(model.workspaceDepartureBlocked());
    EXPECT_TRUE(model.workspaceFacts().arrangementUnlocked);
    rail().activate("tessory.settings.open");
    rail().activate("tessory.quit.request");
    rail().activate("tessory.workspace.chatgpt-plugins");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(quitRequests, 0);
    EXPECT_TRUE(model.productNotice()) << "the refusal says why";

    // The arrangement button must keep working while the departure is blocked, since pressing it
    // again is what lifts the block.
    rail().activate("tessory.workspace.arrangement-toggle");
    ASSERT_FALSE(model.workspaceDepartureBlocked());
    // The lock is set after the block is gone, so what follows is due to the lock alone.
    model.setUpdateInstallationLocked(true);
    EXPECT_TRUE(rail().disabled());
    rail().activate("tessory.workspace.language-toggle");
    // The preference is still the starting one. A toggle that got through would have left English
    // or Simplified Chinese.
    EXPECT_EQ(model.productLanguage(), ProductLanguage::system);
}

} // namespace
} // namespace tessory::app
