// The settings sub-model over a real defaults suite: every control writes its
// preference and the next start (a new suite object and panel model on the
// same file) reads it back; a failed flush keeps the old value, in memory and
// on disk, and says so until a write succeeds; section keys carry the
// System attention; values are announced only when they change.

#include "App/AccountController/support/HarnessController.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/settings/SettingsLayout.hpp"
#include "TessoryFoundation/workspace/WorkspaceLayout.hpp"
#include "App/Surface/support/MemoryLaunchAtLoginDefaults.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/WorkerPoolManual.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/DiagnosticTestEnvironment.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace tessory::app {
namespace {

using product::ProductPreferenceStore;

// Builds the whole settings stack over one folder: defaults file, preference store, surface model,
// panel. Constructing a second world on the same folder plays a restart, since the file is what
// the two share. The members are initialised in declaration order, and each is built from the ones
// before it, so reordering the fields would hand a null pointer or an unbuilt object to the next
// constructor.
struct SettingsWorld {
    explicit SettingsWorld(const std::filesystem::path& folder, PreviewRuntimeDependencies runtime = {})
        : defaults(std::make_shared<platform::UserDefaults>(folder, "tessory.mac.stable")),
          preferences(std::make_shared<ProductPreferenceStore>(defaults)),
          model(boundary::PreviewSurfaceState::initial(), preferences, nullptr, std::move(runtime)) {
        // The panel gets the same preference store as the surface model. With a store of its own,
        // a control could write one while the test reads the other.
        PanelModel::Actions actions;
        actions.settings.preferences = preferences;
        // The panel is made here because it needs the finished actions and a live model. Being the
        // last member, it is also destroyed first, before the model it was built over.
        panel = std::make_unique<PanelModel>(model, std::move(actions));
    }
    SettingsModel& settings() { return *panel->settings(); }
    // A key that is absent gives an invalid QVariant, which reads as false and as empty text.
    // Where that would hide a wrong key, check isValid() or also expect a set value somewhere in
    // the test.
    QVariant value(const char* name) { return settings().values().value(QString::fromLatin1(name)); }

    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<ProductPreferenceStore> preferences;
    PreviewSurfaceModel model;
    std::unique_ptr<PanelModel> panel;
};

// One settings control as a table row: how a user changes it, and how to tell from the preference
// store that the change was kept. The second check must be false on an empty folder and true after
// one change, so a row has to pick something other than the default.
struct Control {
    const char* name;
    std::function<void(SettingsModel&)> change;
    std::function<bool(const ProductPreferenceStore&)> stored;
};

// Shared by the restart test and the failed-flush test, so a row added here is tried both ways.
// The lambdas capture nothing, which lets one static table serve many worlds without carrying
// state between them.
const std::vector<Control>& controls() {
    using namespace product;
    // The choosers take the position of a choice, and the second lambda names the value that
    // position must store. Two rows go further. The panel width asks for 1234 and expects 1250, so
    // the width is snapped to a step before it is stored. The motion row presses the key once and
    // expects 0.55, a result that depends on the value it started from.
    static const std::vector<Control> table = {
        {"language", [](SettingsModel& s) { s.chooseLanguage(2); },
         [](const ProductPreferenceStore& p) { return p.language() == ProductLanguage::english; }},
        {"animation", [](SettingsModel& s) { s.chooseAnimation(1); },
         [](const ProductPreferenceStore& p) { return p.animation() == ProductAnimationPreference::reduced; }},
        {"symbol style", [](SettingsModel& s) { s.chooseSymbolFill(1); },
         [](const ProductPreferenceStore& p) { return p.symbolAppearance().fill == ProductSymbolFill::outline; }},
        {"symbol rendering", [](SettingsModel& s) { s.chooseSymbolRendering(3); },
         [](const ProductPreferenceStore& p) {
             return p.symbolAppearance().rendering == ProductSymbolRendering::monochrome;
         }},
        {"symbol weight", [](SettingsModel& s) { s.chooseSymbolWeight(8); },
         [](const ProductPreferenceStore& p) { return p.symbolAppearance().weight == ProductSymbolWeight::black; }},
        {"symbol animation keeps the rest", [](SettingsModel& s) { s.chooseSymbolAnimation(1); },
         [](const ProductPreferenceStore& p) {
             // Fill, weight and animation are stored as one appearance. Choosing an animation
             // rewrites that record, so the row also checks that the fill and weight still have
             // the values of an untouched store.
             const auto appearance = p.symbolAppearance();
             return appearance.animation == ProductSymbolAnimation::none &&
                    appearance.fill == ProductSymbolFill::filled && appearance.weight == ProductSymbolWeight::regular;
         }},
        {"panel width", [](SettingsModel& s) { s.setPanelWidth(1234); },
         [](const ProductPreferenceStore& p) { return p.workspacePreferredWidth() == 1250; }},
        {"collapse delay", [](SettingsModel& s) { s.setHoverExitDelay(0.35); },
         [](const ProductPreferenceStore& p) { return std::abs(p.hoverExitDelaySeconds() - 0.35) < 1e-9; }},
        {"motion by arrow key", [](SettingsModel& s) { s.stepFader("motion", true); },
         [](const ProductPreferenceStore& p) { return std::abs(p.motionDurationSeconds() - 0.55) < 1e-9; }},
    };
    return table;
}

TEST(SettingsModelTests, EachControlWritesItsPreferenceAndTheNextStartReadsItBack) {
    for (const auto& control : controls()) {
        // A new folder for each row keeps one control's write from satisfying or spoiling the
        // check of the next.
        const tessory::testing::TemporaryDirectory folder("tessory-settings");
        {
            // The braces end this world before the restart below, so nothing held in memory can
            // stand in for what the file says.
            SettingsWorld world(folder.path());
            // Guards the row itself: if the value it chooses were already the default, the checks
            // after it would pass without anything being written. A failure here ends the whole
            // test, later rows included.
            ASSERT_FALSE(control.stored(*world.preferences)) << control.name << ": already set";
            control.change(world.settings());
            EXPECT_TRUE(control.stored(*world.preferences)) << control.name;
            // A write that succeeded must leave no notice behind. The failed-flush test covers the
            // opposite case.
            EXPECT_TRUE(world.value("preferenceNotice").toString().isEmpty()) << control.name;
        }
        // This world has a new defaults object on the same folder, so the value can come only from
        // the disk.
        SettingsWorld restarted(folder.path());
        EXPECT_TRUE(control.stored(*restarted.preferences)) << control.name << ": lost at restart";
    }
}

// The panel width's detail line gives the home's width on this display as
// the fader sets it, not the width of the settings page it is read on.
TEST(SettingsModelTests, ThePanelWidthLineFollowsTheFaderOnThisDisplay) {
    const tessory::testing::TemporaryDirectory folder("tessory-settings");
    SettingsWorld world(folder.path());
    // The available width must match the 1600 given to WorkspaceLayout below. With different
    // widths, the model and the expected line would describe two displays.
    world.model.updateWorkspaceAvailableSize(1600, 900);
    // The settings are made the current page on purpose: a detail line that took its width from
    // the page being shown would then differ from the expected one.
    world.model.setProductPage("settings");
    world.settings().selectSection("panel");
    // The last width, 2000, is wider than the 1600 available, so the line is also checked where
    // the request cannot fit the display.
    for (const double width : {1000.0, 1400.0, 2000.0}) {
        world.settings().setPanelWidth(width);
        // The layout is computed from the width the model holds after the call, not from the
        // loop's value, because the setter may snap or limit what it is given.
        const double shown = foundation::WorkspaceLayout(1600, world.model.workspacePreferredWidth(), true).panelWidth;
        EXPECT_EQ(world.value("panelWidthDetail").toString().toStdString(),
                  SettingsReadings::panelWidthDetail(shown, world.model.resolvedLanguage()))
            << width;
    }
    // Keeps the loop meaningful: if 1000 and 1400 laid out to the same panel width, a detail line
    // that ignored the fader could pass both rounds.
    EXPECT_NE(foundation::WorkspaceLayout(1600, 1000, true).panelWidth,
              foundation::WorkspaceLayout(1600, 1400, true).panelWidth)
        << "the widths tried give two lines";
}

// Another symbol fill, rendering or weight can change what the views
// measure: the panel's content revision moves and its facts are announced.
TEST(SettingsModelTests, ASymbolChoiceTellsThePanelItsContentChanged) {
    // The same three choices as in the controls table, here checked for their effect on the panel
    // and not for what they store.
    const std::vector<std::pair<const char*, std::function<void(SettingsModel&)>>> choices{
        {"fill", [](SettingsModel& s) { s.chooseSymbolFill(1); }},
        {"rendering", [](SettingsModel& s) { s.chooseSymbolRendering(3); }},
        {"weight", [](SettingsModel& s) { s.chooseSymbolWeight(8); }},
    };
    for (const auto& [name, choose] : choices) {
        const tessory::testing::TemporaryDirectory folder("tessory-settings");
        SettingsWorld world(folder.path());
        int announced = 0;
        // The callback is set after the world is built, so announcements made during start-up are
        // not counted as an answer to the choice.
        world.model.onProductFactsChanged = [&] { ++announced; };
        const auto revision = world.model.productContentRevision();
        choose(world.settings());
        // Revisions are compared by order alone. How far one choice moves the number is left open,
        // and so is the number of announcements, as long as there is one.
        EXPECT_GT(world.model.productContentRevision(), revision) << name;
        EXPECT_GE(announced, 1) << name;
    }
}

TEST(SettingsModelTests, AFailedFlushKeepsTheOldValueAndSaysSo) {
    for (const auto& control : controls()) {
        const tessory::testing::TemporaryDirectory folder("tessory-settings");
        {
            SettingsWorld world(folder.path());
            // Taken before flushes fail, this snapshot of the readings is what the console must
            // still show after the refused change.
            const auto before = world.settings().values();
            // From here on writes do not reach the file. The switch belongs to this defaults
            // object, so the restarted world below writes and reads normally.
            world.defaults->failFlushesForTesting(true);
            control.change(world.settings());
            EXPECT_FALSE(control.stored(*world.preferences)) << control.name << ": the new value shows";
            // The Chinese text is expected in the language row too: the refused choice of English
            // must not change the language of the notice that reports it.
            EXPECT_EQ(world.settings().preferenceNotice(), "设置未能保存，已保留原设置。") << control.name;
            auto after = world.settings().values();
            // The notice is the one reading allowed to differ, so it is taken out of both maps.
            // Any other difference means a control moved although its value was not saved.
            after.remove("preferenceNotice");
            auto expected = before;
            expected.remove("preferenceNotice");
            EXPECT_EQ(after, expected) << control.name << ": the console moved";
            // The next write that reaches the disk clears the notice.
            world.defaults->failFlushesForTesting(false);
            // The same change is made again. For the motion row this shows that the failed key
            // press did not shift the starting point: one step from the old value gives 0.55,
            // while a step from an already moved value would miss it.
            control.change(world.settings());
            EXPECT_TRUE(control.stored(*world.preferences)) << control.name;
            // The notice is an optional, and no value means there is nothing to say.
            EXPECT_FALSE(world.settings().preferenceNotice().has_value()) << control.name;
            // Flushes fail again before the world is destroyed. A write made during teardown could
            // not reach the file, so what the restart finds was saved by the control's own call.
            world.defaults->failFlushesForTesting(true);
        }
        SettingsWorld restarted(folder.path());
        // The successful retry must be what was kept, not the old value that the failed attempt
        // left in place.
        EXPECT_TRUE(control.stored(*restarted.preferences)) << control.name;
    }
    // Nothing of a failed write reaches the next start.
    const tessory::testing::TemporaryDirectory folder("tessory-settings");
    {
        SettingsWorld world(folder.path());
        world.defaults->failFlushesForTesting(true);
        // No retry follows this time. The world ends while flushes still fail, which leaves the
        // refused English choice no later chance of being written.
        world.settings().chooseLanguage(2);
    }
    SettingsWorld restarted(folder.path());
    // On an empty folder the language is the system's, so that value after the restart proves that
    // the refused choice left no trace.
    EXPECT_EQ(restarted.preferences->language(), product::ProductLanguage::system);
}

TEST(SettingsModelTests, TheIconColourResetsToAdaptive) {
    const tessory::testing::TemporaryDirectory folder("tessory-settings");
    {
        // A separate world seeds the colour through the store and is gone before the next one
        // opens the folder. The model under test thus meets a stored colour at start, not one set
        // while it runs.
        SettingsWorld seed(folder.path());
        seed.preferences->setIconColor(product::ProductIconSRGB{255, 0, 0});
    }
    SettingsWorld world(folder.path());
    // The reading is the stored colour as six upper-case hex digits: 255, 0, 0 becomes #FF0000.
    EXPECT_EQ(world.value("iconColorReading").toString(), "#FF0000");
    EXPECT_TRUE(world.value("iconColorSet").toBool());
    world.settings().resetIconColor();
    // The expected word goes through text(), which puts it in the panel's language, so the check
    // holds whichever language the system gives.
    EXPECT_EQ(world.value("iconColorReading").toString(), world.settings().text("自动"));
    EXPECT_FALSE(world.value("iconColorSet").toBool());
    // A reset removes the stored colour and does not write a default one. That absence is what
    // lets the icon adapt.
    EXPECT_FALSE(world.preferences->iconColor().has_value());
}

TEST(SettingsModelTests, TheIconColourWellWritesWhatIsPickedOrTypedAndClosesWithThePage) {
    const tessory::testing::TemporaryDirectory folder("tessory-settings");
    {
        SettingsWorld world(folder.path());
        auto& settings = world.settings();
        // The editor is asked for before the settings are the current page, and the request must
        // be dropped: it may neither open now nor wait for the page to appear.
        settings.openIconColorEditor();
        EXPECT_FALSE(world.value("iconColorEditorOpen").toBool()) << "opened off the settings page";

        // The surface is made visible, brought to the control centre and put on the settings page
        // before the second request. The first attempt, made without these steps, was refused.
        world.model.setProductSurfaceVisible(true);
        world.model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                          boundary::SurfaceMotionPreference::standard, world.model.presentation());
        world.model.setProductPage("settings");
        settings.openIconColorEditor();
        // An assertion and not an expectation, because picking and typing below make sense only
        // with an open editor.
        ASSERT_TRUE(world.value("iconColorEditorOpen").toBool());
        EXPECT_TRUE(world.model.productIconColorEditorPresented());
        // With no colour stored, the hex field starts at white. This is only what the editor
        // shows: opening it is not a choice of white.
        EXPECT_EQ(world.value("iconColorHex").toString(), "#FFFFFF");

        // A pick is stored at once. There is no confirming step between the well and the
        // preference.
        settings.pickIconColor("#00FF00");
        EXPECT_EQ(world.preferences->iconColor(), (product::ProductIconSRGB{0, 255, 0}));
        EXPECT_EQ(world.value("iconColorWell").toString(), "#00FF00");

        // The three calls follow one edit of a field: focus, typing, leaving. 300 lies outside
        // 0–255, so leaving the field gives the message in place of a colour.
        settings.beginIconColorField("blue");
        settings.typeIconColorField("blue", "300");
        settings.endIconColorField("blue");
        EXPECT_EQ(world.value("iconColorStatus").toString(), settings.text("请输入六位 HEX 或 0–255 的 RGB。"));
        // Lower-case hex is accepted. This valid entry clears the message left by the blue field
        // and is stored while typing, without the field being left first.
        settings.typeIconColorField("hex", "#0000ff");
        EXPECT_EQ(world.preferences->iconColor(), (product::ProductIconSRGB{0, 0, 255}));
        EXPECT_TRUE(world.value("iconColorStatus").toString().isEmpty());
        // The surface model must follow the store, since the icon's colour is read from there too.
        EXPECT_EQ(world.model.productIconColor(), (product::ProductIconSRGB{0, 0, 255}));

        // A failed flush keeps the stored colour, in the well too.
        world.defaults->failFlushesForTesting(true);
        // The editor is still open while the write fails. The well must go back to the stored blue
        // and not keep the red that was picked.
        settings.pickIconColor("#FF0000");
        EXPECT_EQ(world.preferences->iconColor(), (product::ProductIconSRGB{0, 0, 255}));
        EXPECT_EQ(world.value("iconColorWell").toString(), "#0000FF");
        EXPECT_EQ(settings.preferenceNotice(), "设置未能保存，已保留原设置。");
        // Saving works again before the section changes, so the checks of the closing editor do
        // not depend on a failed write.
        world.defaults->failFlushesForTesting(false);

        // Another section cancels the editor; the well follows the panel.
        settings.selectSection("system");
        EXPECT_FALSE(world.value("iconColorEditorOpen").toBool());
        EXPECT_FALSE(world.model.productIconColorEditorPresented());
        // The generation counts cancellations. Exactly 1 means the refused opening, the picks and
        // the failed write did not cancel anything; only the change of section did.
        EXPECT_EQ(world.model.productIconColorEditorCancellationGeneration(), 1u);
    }
    SettingsWorld restarted(folder.path());
    // The blue typed last is what returns. The red of the failed write must not be found on disk.
    EXPECT_EQ(restarted.model.productIconColor(), (product::ProductIconSRGB{0, 0, 255}));
    EXPECT_EQ(restarted.value("iconColorReading").toString(), "#0000FF");
}

TEST(SettingsModelTests, SectionKeysFollowTheSelectionAndSystemCountsItsRequests) {
    const tessory::testing::TemporaryDirectory folder("tessory-settings");
    SettingsWorld world(folder.path());
    int changes = 0;
    // Connected after the world is built, so the counter starts at zero whatever was announced
    // during construction.
    QObject::connect(&world.settings(), &SettingsModel::changed, [&] { ++changes; });
    EXPECT_EQ(world.value("section").toString(), "panel");
    world.settings().selectSection("system");
    world.settings().selectSection("system");
    // Two requests for System give 2 although the second did not change the section. The number
    // tells the view about a repeated press, which the section's name alone could not show.
    EXPECT_EQ(world.model.settingsSystemSelection(), 2);
    EXPECT_EQ(world.value("section").toString(), "system");
    const auto keys = world.value("sectionKeys").toList();
    // The list is indexed directly below, so a shorter one must stop the test here.
    ASSERT_EQ(keys.size(), 4);
    // The keys have a fixed order, with Panel at 0 and System at 3. The glyph names further down
    // follow the same order.
    EXPECT_TRUE(keys[3].toMap().value("selectedDot").toBool());
    EXPECT_FALSE(keys[0].toMap().value("selected").toBool());
    // Each key draws its glyph from the icon catalogue.
    const char* const glyphs[] = {"sliders-horizontal", "contrast", "layout-grid", "settings"};
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(keys[index].toMap().value("glyphRole").toString(), glyphs[index]) << index;
    // A name that matches no section is ignored: the selection stays on System and does not fall
    // back to the first section.
    world.settings().selectSection("nonsense");
    EXPECT_EQ(world.value("section").toString(), "system");
    // The count is taken just before a refresh with nothing new to read. An announcement there
    // would make the views redraw for no reason.
    const int before = changes;
    world.settings().refresh();
    EXPECT_EQ(changes, before) << "nothing changed, nothing announced";
    // A language choice changes the texts, so it must be announced. The key's title is then read
    // in English to show that the list was rebuilt.
    world.settings().chooseLanguage(2);
    EXPECT_GT(changes, before);
    EXPECT_EQ(world.value("sectionKeys").toList()[0].toMap().value("title").toString(), "Panel");
}

TEST(SettingsModelTests, WithoutAnUpdateEngineTheAboutGroupDrawsNoButtons) {
    const tessory::testing::TemporaryDirectory folder("tessory-settings");
    // This world supplies the preferences and no other settings action: no update engine, no
    // diagnostics flow and no account review. The buttons that depend on them must therefore stay
    // away or be disabled.
    SettingsWorld world(folder.path());
    EXPECT_FALSE(world.value("updateCheckShown").toBool());
    EXPECT_FALSE(world.value("updateAutomaticChecksShown").toBool());
    EXPECT_FALSE(world.value("updateInstall").toBool());
    EXPECT_EQ(world.value("updateStatusLine").toString(), world.settings().text("更新配置未就绪。"));
    EXPECT_FALSE(world.value("repairEnabled").toBool());
    EXPECT_FALSE(world.value("exportEnabled").toBool()) << "no export without a diagnostics log";
    // No earlier candidate is kept: preparing a rollback changes nothing.
    EXPECT_FALSE(world.value("baselineRollbackEnabled").toBool());
    const auto lines = world.value("baselineLines").toStringList();
    // The count is asserted because the last line is read by index next.
    ASSERT_EQ(lines.size(), 5);
    // In the panel's language.
    EXPECT_TRUE(lines[4] == QStringLiteral("无上一有效产物，回退不可用") ||
                lines[4] == QStringLiteral("No previous valid build; rollback unavailable"))
        << lines[4].toStdString();
    // Calling the action although its button is disabled checks that the model refuses by itself
    // and does not rely on the view.
    world.settings().prepareDevBaselineRollback();
    EXPECT_EQ(world.value("baselineLines").toStringList(), lines);
}

TEST(SettingsModelTests, AnIsolatedRuntimeStartsNoExport) {
    // No preference store is given. The settings have to work without one here, and this test
    // writes no file.
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), nullptr, nullptr);
    // Turns an unwanted dialog into a test failure at the moment it is presented, rather than
    // leaving it to be noticed by its effects.
    struct NeverDialog final : DiagnosticSaveDialog {
        void present(const Request&, Reply) override { ADD_FAILURE() << "no dialog in an isolated runtime"; }
        void dismiss() override {}
        void raise() override {}
    } dialog;
    // Runs each job inside post(), so an export that did start would do its work before the call
    // returned. No queue has to be drained before the checks.
    struct Inline final : platform::Executor {
        void post(Job job) override { job(); }
    } inlineExecutor;
    // The flow holds plain pointers to the dialog and the executor. Both are declared earlier in
    // the test and so outlive it.
    auto flow = std::make_shared<DiagnosticExportFlow>(DiagnosticExportFlow::Dependencies{
        .main = &inlineExecutor, .workers = &inlineExecutor, .dialog = &dialog});
    PanelModel::Actions actions;
    actions.settings.diagnosticExport = flow;
    // The flow is supplied, so this flag is what tells the settings not to use it.
    actions.settings.isolated = true;
    PanelModel panel(model, std::move(actions));
    EXPECT_FALSE(panel.settings()->values().value("exportEnabled").toBool());
    // The export is asked for directly, past the disabled button. The flow must still be idle with
    // nothing in flight.
    panel.settings()->exportDiagnostics();
    EXPECT_EQ(flow->phase(), ProductDiagnosticExportPhase::idle);
    EXPECT_FALSE(flow->inFlight());
}

// The account records may be reviewed from the diagnostics section only
// while nothing holds the panel: an update installing, a configuration file
// being chosen, the quit question.
TEST(SettingsModelTests, TheAccountReviewWaitsForEachHoldOfThePanel) {
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), nullptr, nullptr);
    PanelModel::Actions actions;
    // The callback does nothing, but it has to be there: a world that gives none reads
    // repairEnabled as false, and then the holds could not be told apart from its absence.
    actions.settings.reviewAccountRecovery = [](bool) {};
    PanelModel panel(model, std::move(actions));
    // Refreshes before each reading, so the answer reflects the hold that was just set or ended.
    const auto reviewable = [&] {
        panel.settings()->refresh();
        return panel.settings()->values().value("repairEnabled").toBool();
    };
    // The starting point must be true. Otherwise the false readings in the loop would prove
    // nothing about the holds.
    EXPECT_TRUE(reviewable()) << "nothing holds the panel";
    // Each row can raise and end one hold through the model, so a new kind of hold is covered by
    // adding a row.
    const struct {
        const char* hold;
        std::function<void(bool)> set;
    } holds[] = {
        {"an update installs", [&](bool on) { model.setUpdateInstallationLocked(on); }},
        {"a configuration file is chosen",
         [&](bool on) {
             model.updateWorkspaceFacts([on](WorkspaceNavigationFacts& facts) { facts.externalConfigurationPickerInFlight = on; });
         }},
        {"the quit question is asked",
         [&](bool on) {
             // A fresh confirmation has no question open. Setting it without request() therefore
             // ends the hold, and with request() it raises the question.
             UserQuitConfirmation quit;
             if (on) quit.request();
             model.setUserQuitConfirmation(quit);
         }},
    };
    // One hold is ended before the next is raised, so each false reading has a single cause.
    for (const auto& row : holds) {
        row.set(true);
        EXPECT_FALSE(reviewable()) << row.hold;
        row.set(false);
        EXPECT_TRUE(reviewable()) << row.hold << " ended";
    }
}

// Every text is as wide as its bytes; the texts measured are kept.
class RecordedWidths final : public boundary::CompactTextMeasure {
public:
    // Size and weight are ignored and the length is in UTF-8 bytes, so a Chinese character counts
    // as three. The method is const, yet it can record because the list is reached through a
    // pointer.
    double width(std::string_view text, double, Weight) const override {
        measured->emplace_back(text);
        return static_cast<double>(text.size());
    }
    // Shared so that the test can keep its own handle to the list after the measure has been
    // handed to the runtime.
    std::shared_ptr<std::vector<std::string>> measured = std::make_shared<std::vector<std::string>>();
};

// The pop-ups share the width of the widest language or motion choice in the
// language shown, measured only once a view reads it: the choices name
// Chinese in its own script, whose face the strip's first frame does not need.
TEST(SettingsModelTests, ThePopUpsTakeTheWidthOfTheWidestChoiceOnceAViewReadsIt) {
    tessory::testing::TemporaryDirectory folder;
    const auto widths = std::make_shared<RecordedWidths>();
    const auto measured = widths->measured;
    PreviewRuntimeDependencies runtime;
    runtime.compactTextMeasure = widths;
    // The runtime is moved into the world, so the measure is in place before the model is built
    // and start-up measurements are recorded too.
    SettingsWorld world(folder.path(), std::move(runtime));
    const auto measuredChinese = [&] { return std::ranges::count(*measured, std::string("简体中文")); };
    world.settings().refresh();
    // Neither building the world nor refreshing the settings may measure the Chinese language
    // name.
    EXPECT_EQ(measuredChinese(), 0);
    // The width is deliberately missing from the values map. Listing it there would force the
    // measurement whenever the map is built.
    EXPECT_FALSE(world.value("controlWidth").isValid());
    // Bytes + 36: "减少动态效果" (18) in Chinese; "Follow system" and "Reduce
    // motion" (13) in English.
    const struct {
        // Choice 1 is Chinese: six characters of three bytes make 18, plus 36 gives 54. Choice 2
        // is English: 13 plus 36 gives 49. Going back to 1 shows that the width is worked out
        // again for the language and not left at an earlier result.
        int choice;
        double width;
    } languages[] = {{1, 54}, {2, 49}, {1, 54}};
    for (const auto& language : languages) {
        world.settings().chooseLanguage(language.choice);
        EXPECT_DOUBLE_EQ(world.settings().controlWidth(), language.width) << language.choice;
        // A view reads the width as a Qt property, so that route must give the same number as the
        // direct call and as the model.
        EXPECT_DOUBLE_EQ(world.settings().property("controlWidth").toDouble(), language.width) << language.choice;
        EXPECT_DOUBLE_EQ(world.settings().controlWidth(), world.model.settingsControlNaturalWidth()) << language.choice;
    }
}

// The diagnostics section shows the log as it is when the settings are
// entered, not as it was at start-up; an update installing reads nothing.
TEST(SettingsModelTests, EnteringTheSettingsReadsTheDiagnosticsStatusAgain) {
    tessory::testing::TemporaryDirectory folder{"tessory-settings-status"};
    const auto diagnostics = storage::ProductDiagnostics::create(1024, 67'108'864);
    const auto environment = tessory::testing::diagnosticTestEnvironment();
    diagnostics->start(folder.path() / "ProductDiagnostics-v1", environment);
    const auto logEvent = [&] {
        diagnostics->event(storage::DiagnosticModule::panel, storage::DiagnosticOperation::navigation,
                           storage::DiagnosticPhase::applying, storage::DiagnosticOutcome::succeeded,
                           storage::DiagnosticFailure::none, storage::DiagnosticSource::user);
    };
    // Neither of these runs anything by itself. The status changes only when the test settles the
    // queues, which makes each reading visible as a separate step.
    platform::ManualExecutor main;
    platform::ManualWorkerPool workers;
    auto flow = std::make_shared<DiagnosticExportFlow>(
        DiagnosticExportFlow::Dependencies{.diagnostics = diagnostics, .main = &main, .workers = &workers});
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), nullptr, nullptr);
    PanelModel::Actions actions;
    actions.settings.diagnosticExport = flow;
    PanelModel panel(model, std::move(actions));
    // A job on one queue may post to the other, so both are run until a pass finds nothing left.
    // The plus sign matters: a logical "or" could skip the second queue.
    const auto settle = [&] { while (workers.runAll() + main.runUntilIdle() > 0) {} };
    // The reading made at start-up is finished first, so the count taken next is a settled base.
    settle();
    const auto before = flow->status().accepted;

    // Two events are logged while another page is shown. The flow does not know of them until the
    // settings are entered, and then its count is 2 higher.
    logEvent();
    logEvent();
    model.setProductPage("settings");
    settle();
    EXPECT_EQ(flow->status().accepted, before + 2);

    // Staying on the page reads nothing more; entering it again does.
    logEvent();
    // Setting the page that is already shown is not an entry. The third event is in the log, but
    // the count stays at 2 above the base.
    model.setProductPage("settings");
    settle();
    EXPECT_EQ(flow->status().accepted, before + 2);
    // Leaving and coming back is an entry, so the third event now appears in the count.
    model.setProductPage("friends");
    model.setProductPage("settings");
    settle();
    EXPECT_EQ(flow->status().accepted, before + 3);

    // An account-recovery review that ended has the counters read again.
    logEvent();
    // The callback must have been installed by now. Calling an empty function would throw, so its
    // presence is asserted first.
    ASSERT_TRUE(model.onAccountRecoveryReviewed);
    model.onAccountRecoveryReviewed();
    settle();
    EXPECT_EQ(flow->status().accepted, before + 4);
}

// A panel model in English whose account controller runs on the harness.
std::unique_ptr<PreviewSurfaceModel> modelOverHarness(tessory::testing::ControllerHarness& harness) {
    // The plug-in is switched on before the model exists, so the account controller finds it
    // enabled when it starts.
    harness.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
    PreviewRuntimeDependencies runtime;
    // The factory refers to the harness, as do the scheduler and task pointers below. The harness
    // must therefore outlive the returned model, so callers declare it first.
    runtime.makeZudoReraz = [&harness] { return tessory::testing::makeHarnessController(harness); };
    runtime.scheduler = &harness.runtime.scheduler;
    runtime.tasks = &harness.runtime.runtime;
    auto model = std::make_unique<PreviewSurfaceModel>(boundary::PreviewSurfaceState::initial(), nullptr, nullptr,
                                                       std::move(runtime));
    model->setProductLanguage(product::ProductLanguage::english);
    // Start-up work is finished before the model is handed over, so a test's own drain covers just
    // what that test began.
    harness.drain();
    return model;
}

// A review's outcome is shown with the diagnostics log's status as the review
// ends, not the one read before it: the log began recording since, so the
// first drawing of the outcome carries no "diagnostics are off" line, even
// before the log's queue is written.
TEST(SettingsModelTests, AReviewsOutcomeComesWithTheLogsStatusAsTheReviewEnds) {
    tessory::testing::TemporaryDirectory folder{"tessory-settings-review-status"};
    tessory::testing::ControllerHarness harness;
    // Declared after the harness and so destroyed before it, which the references inside the model
    // need.
    const auto made = modelOverHarness(harness);
    PreviewSurfaceModel& model = *made;
    const auto diagnostics = storage::ProductDiagnostics::create(1024, 67'108'864);
    platform::ManualExecutor main;
    platform::ManualWorkerPool workers;
    // The flow is created before the log starts, so its first status says the log is off. That
    // stale reading is what the outcome must not be shown with.
    auto flow = std::make_shared<DiagnosticExportFlow>(
        DiagnosticExportFlow::Dependencies{.diagnostics = diagnostics, .main = &main, .workers = &workers});
    PanelModel::Actions actions;
    actions.settings.diagnosticExport = flow;
    // Passes the request to the real model, so the review runs through the account controller and
    // not through a stub.
    actions.settings.reviewAccountRecovery = [&](bool fromDiagnostics) {
        model.reviewUpdateAccountRecovery(fromDiagnostics);
    };
    PanelModel panel(model, std::move(actions));
    // Confirms the stale status. Without it the final check could pass with no new reading made.
    ASSERT_FALSE(flow->status().enabled) << "the log recorded nothing when it was read";
    // The log starts now, but this test runs neither the manual executor nor the worker pool. The
    // new status has to reach the settings without waiting for either.
    diagnostics->start(folder.path() / "ProductDiagnostics-v1", tessory::testing::diagnosticTestEnvironment());

    // What stands under the outcome the first time the settings show it.
    std::optional<QString> firstLine;
    // Looks at the readings on each change of the model and keeps the first that shows an outcome.
    // Reading once at the end would miss a wrong line that was drawn briefly and then corrected.
    const auto observer = model.addChangeObserver([&] {
        const auto values = panel.settings()->values();
        if (!firstLine && !values.value("accountReviewResult").toStringList().isEmpty())
            firstLine = values.value("accountReviewDiagnostics").toString();
    });
    panel.settings()->refresh();
    ASSERT_TRUE(panel.settings()->values().value("repairEnabled").toBool());
    panel.settings()->reviewAccountRecovery();
    harness.drain();
    // The observer refers to the panel and to firstLine, which are destroyed before the model, so
    // it is taken off while they still exist.
    model.removeChangeObserver(observer);
    // Must hold before the value is used. An outcome that was not shown at all would otherwise
    // look the same as an empty line.
    ASSERT_TRUE(firstLine) << "the review's outcome is shown";
    EXPECT_EQ(firstLine->toStdString(), "") << "the log records now, without gaps";
}

// A review that finds nothing held ends the offer: the accounts card's review
// button goes, also when the same outcome stands on the card from an earlier
// review (a second waiting update, reviewed again).
TEST(SettingsModelTests, AReviewThatEndsTheOfferTakesTheButtonAwayEvenWithTheSameOutcome) {
    tessory::testing::ControllerHarness harness;
    const auto made = modelOverHarness(harness);
    PreviewSurfaceModel& model = *made;
    PanelModel::Actions actions;
    actions.settings.reviewAccountRecovery = [&](bool fromDiagnostics) {
        model.reviewUpdateAccountRecovery(fromDiagnostics);
    };
    PanelModel panel(model, std::move(actions));
    // The second pass starts with the first outcome still on the card. It would fail if the button
    // were updated only when the outcome's text changed.
    for (const int pass : {1, 2}) {
        SCOPED_TRACE(pass);
        // Raises the offer again. The first pass ended it, so the button has to come back before
        // it can go.
        model.noteUpdateWaitedForAccountRecovery();
        panel.settings()->refresh();
        ASSERT_TRUE(panel.settings()->values().value("accountReviewShown").toBool());
        panel.settings()->reviewAccountRecoveryFromAccounts();
        harness.drain();
        ASSERT_TRUE(model.updateAccountRecoveryReview());
        EXPECT_EQ(model.updateAccountRecoveryReview()->kind(), UpdateAccountRecoveryReview::Kind::noHold);
        // The model is asked as well as the panel, which tells an offer that did not end from a
        // panel that failed to follow.
        EXPECT_FALSE(model.showsUpdateAccountRecoveryReview());
        // Read without a refresh() after the review, so the settings must have followed the model
        // by themselves.
        EXPECT_FALSE(panel.settings()->values().value("accountReviewShown").toBool()) << "the button is gone";
        EXPECT_FALSE(panel.settings()->values().value("accountReviewResult").toStringList().isEmpty())
            << "the outcome stays";
    }
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// A settings file found damaged at start is said in the console for the run,
// in the panel's language, until a failed save has something newer to say.
TEST(SettingsDamagedFileNotice, SaysWhereTheFileWentAndWhatWasKept) {
    // The record carries the name the damaged file was kept under and the number of settings saved
    // from it, here 3. Both must appear in the text.
    const platform::DamagedSettingsFile recovery{"tessory.mac.stable.defaults.json.corrupt-2", 3};
    EXPECT_EQ(damagedSettingsNotice(recovery, product::ProductLanguage::english),
              "The settings file was damaged and is kept as tessory.mac.stable.defaults.json.corrupt-2. Settings kept "
              "from it: 3; the others are back to their defaults.");
    EXPECT_EQ(damagedSettingsNotice(recovery, product::ProductLanguage::simplifiedChinese),
              "设置文件已损坏，原文件另存为 tessory.mac.stable.defaults.json.corrupt-2；从中保留 3 项设置，其余恢复默认。");

    tessory::testing::TemporaryDirectory folder;
    // This settings file is intact. The damage is described through the action below, so the test
    // covers the notice and not the recovery of a file.
    auto defaults = std::make_shared<platform::UserDefaults>(folder.path(), "tessory.mac.stable");
    auto preferences = std::make_shared<product::ProductPreferenceStore>(defaults);
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), preferences, nullptr);
    PanelModel::Actions actions;
    actions.settings.preferences = preferences;
    actions.settings.damagedSettings = recovery;
    PanelModel panel(model, std::move(actions));
    const auto notice = [&] { return panel.settings()->values().value("preferenceNotice").toString().toStdString(); };
    // Compared in the language the model resolved, because this model follows the system and the
    // test does not set one.
    EXPECT_EQ(notice(), damagedSettingsNotice(recovery, model.resolvedLanguage()));
    defaults->failFlushesForTesting(true);
    // The refused save replaces the damage notice. There is one notice to show, and the newer
    // failure takes it.
    panel.settings()->chooseAnimation(1);
    EXPECT_EQ(notice(), panel.settings()->text("设置未能保存，已保留原设置。").toStdString());
}

// An update that waited for a held account operation offers its review on
// the accounts card and marks it in the diagnostics group; either asks the
// controller as the update's own review (not from the diagnostics); an
// installing update hides the card's review.
TEST(SettingsModelTests, AnUpdateWaitingForAnAccountOperationOffersItsReviewFromBothPlaces) {
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), nullptr, nullptr);
    // Fixed to Chinese because the status line below is compared with its literal text.
    model.setProductLanguage(product::ProductLanguage::simplifiedChinese);
    // Records the flag of each request in order, which shows both how many were made and on whose
    // behalf.
    std::vector<bool> asked;
    PanelModel::Actions actions;
    actions.settings.reviewAccountRecovery = [&](bool fromDiagnostics) { asked.push_back(fromDiagnostics); };
    PanelModel panel(model, std::move(actions));
    auto& settings = *panel.settings();
    // Refreshes first, so each reading includes what the test has just told the model.
    const auto value = [&](const char* name) {
        settings.refresh();
        return settings.values().value(QString::fromLatin1(name));
    };
    EXPECT_FALSE(value("accountReviewShown").toBool()) << "nothing waits";
    EXPECT_EQ(value("systemAttention").toString(), QString()) << "nothing needs the user";
    // Without a waiting update the card's action asks nothing, even when called directly. The
    // diagnostics action may still ask, and it does so with true.
    settings.reviewAccountRecoveryFromAccounts();
    EXPECT_TRUE(asked.empty());
    settings.reviewAccountRecovery();
    EXPECT_EQ(asked, std::vector<bool>{true}) << "the diagnostics' own review";

    model.noteUpdateWaitedForAccountRecovery();
    // The System key's badge and its scroll point at the account recovery.
    EXPECT_EQ(value("systemAttention").toString(), QStringLiteral("accountRecovery"));
    EXPECT_TRUE(value("accountReviewShown").toBool());
    EXPECT_TRUE(value("accountReviewEnabled").toBool());
    EXPECT_TRUE(value("accountReviewResult").toStringList().isEmpty()) << "no review yet";
    EXPECT_EQ(value("repairStatus").toStringList(), QStringList{QStringLiteral("有账号操作需要核对。")});
    // Cleared so that the next comparison covers exactly the two requests that follow.
    asked.clear();
    settings.reviewAccountRecoveryFromAccounts();
    settings.reviewAccountRecovery();
    // The diagnostics button asked with true before and asks with false now. The waiting update
    // decides the flag, not the button that was pressed.
    EXPECT_EQ(asked, (std::vector<bool>{false, false})) << "both ask as the waiting update's review";

    model.setUpdateInstallationLocked(true);
    EXPECT_FALSE(value("accountReviewShown").toBool()) << "an installation hides the review";
    asked.clear();
    // The offer is hidden during the installation, and calling its action must not get round that.
    settings.reviewAccountRecoveryFromAccounts();
    EXPECT_TRUE(asked.empty());
}


// The first-launch question's "Allow" that leaves a notice hands the user to
// the settings' system section, and only once the settings are the page: a
// refused page change leaves the section the user had.
struct FirstChoiceLoginItem final : boundary::LaunchAtLoginService {
    bool failRegister = false;
    boundary::LaunchAtLoginStatus current = boundary::LaunchAtLoginStatus::notRegistered;
    boundary::LaunchAtLoginStatus status() const override { return current; }
    boundary::LaunchAtLoginStatus registerItem() override {
        // The exception leaves the current status untouched, so after a failed registration the
        // item still reads as not registered.
        if (failRegister) {
            throw boundary::LaunchAtLoginServiceError(boundary::LaunchAtLoginServiceError::Case::writeFailed);
        }
        return current = boundary::LaunchAtLoginStatus::enabled;
    }
    boundary::LaunchAtLoginStatus unregisterItem() override {
        return current = boundary::LaunchAtLoginStatus::notRegistered;
    }
};

TEST(SettingsModelTests, AllowingAtFirstLaunchWithANoticeOpensTheSystemSectionOnlyOnTheSettings) {
    struct Row {
        const char* name;
        bool registerFails;
        bool pageOpens;
        const char* page;
        const char* section;
    };
    // The three rows separate the two conditions. A registration that succeeds leaves the user at
    // home. A failed one leads to System if the page opens, and must leave the Panel section
    // selected if it does not.
    const Row rows[] = {
        {"enabled outright: stays", false, true, "home", "panel"},
        {"notice, page opens", true, true, "settings", "system"},
        {"notice, page change refused", true, false, "home", "panel"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const tessory::testing::TemporaryDirectory folder("tessory-settings");
        auto defaults = std::make_shared<platform::UserDefaults>(folder.path(), "tessory.mac.stable");
        auto preferences = std::make_shared<ProductPreferenceStore>(defaults);
        PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), preferences, nullptr);
        auto service = std::make_shared<FirstChoiceLoginItem>();
        service->failRegister = row.registerFails;
        // The login defaults live in memory and are new for each row, so an answer given in one
        // row cannot withdraw the question from the next.
        auto login = std::make_shared<LaunchAtLoginController>(service, std::make_shared<tessory::testing::MemoryLaunchAtLoginDefaults>());
        login->prepareFirstChoice();
        // The question must be on offer before it is answered, or the choice below would have
        // nothing to act on.
        ASSERT_TRUE(login->shouldOfferFirstChoice());
        PanelModel::Actions actions;
        actions.settings.preferences = preferences;
        actions.settings.launchAtLogin = login;
        // A refused page change is played by doing nothing. The settings get no error back and
        // have to look at the page itself to learn whether it opened.
        actions.settings.openPage = [&model, &row](const std::string& page) {
            if (row.pageOpens) model.setProductPage(page);
        };
        PanelModel panel(model, std::move(actions));
        // Home must be the starting page, because two rows expect to find it unchanged.
        ASSERT_EQ(model.productPage(), "home");
        panel.settings()->chooseFirstLaunch(true);
        EXPECT_EQ(model.productPage(), row.page);
        EXPECT_EQ(panel.settings()->values().value("section").toString().toStdString(), row.section);
    }
}

// The start-at-login row comes into view with the System section: selecting
// it reads the login item again, so a change made outside shows at once;
// staying on System or choosing another section reads nothing.
TEST(SettingsModelTests, SelectingTheSystemSectionReadsTheLoginItemAgain) {
    struct CountingLoginItem final : boundary::LaunchAtLoginService {
        boundary::LaunchAtLoginStatus current = boundary::LaunchAtLoginStatus::notRegistered;
        // Mutable because status() is const. Registering and unregistering do not count, so the
        // number stands for reads of the status alone.
        mutable int reads = 0;
        boundary::LaunchAtLoginStatus status() const override {
            ++reads;
            return current;
        }
        boundary::LaunchAtLoginStatus registerItem() override { return current = boundary::LaunchAtLoginStatus::enabled; }
        boundary::LaunchAtLoginStatus unregisterItem() override {
            return current = boundary::LaunchAtLoginStatus::notRegistered;
        }
    };
    const tessory::testing::TemporaryDirectory folder("tessory-settings");
    auto defaults = std::make_shared<platform::UserDefaults>(folder.path(), "tessory.mac.stable");
    auto preferences = std::make_shared<ProductPreferenceStore>(defaults);
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), preferences, nullptr);
    auto service = std::make_shared<CountingLoginItem>();
    auto login = std::make_shared<LaunchAtLoginController>(service, nullptr);
    // Reads the item once before the panel exists, so the steps start from a known state of not
    // registered.
    login->refresh();
    PanelModel::Actions actions;
    actions.settings.preferences = preferences;
    actions.settings.launchAtLogin = login;
    PanelModel panel(model, std::move(actions));
    SettingsModel& settings = *panel.settings();
    // Takes the readings as they stand, with no refresh() that could update the row by another way
    // than the selection.
    const auto on = [&] { return settings.values().value("launchAtLoginOn").toBool(); };

    struct Step {
        const char* name;
        boundary::LaunchAtLoginStatus outside; // the login item as changed elsewhere before the step
        const char* section;
        bool readsAgain;
        bool shownOn;
    };
    using enum boundary::LaunchAtLoginStatus;
    // The steps build on each other, and a difference between outside and shown is intended. In
    // the second the item is already removed, yet the row stays on because System was chosen
    // before. The fourth comes from another section, reads again and shows off.
    const Step steps[] = {
        {"written elsewhere, System chosen", enabled, "system", true, true},
        {"removed elsewhere, System chosen again", notRegistered, "system", false, true},
        {"another section", notRegistered, "appearance", false, true},
        {"System chosen from another section", notRegistered, "system", true, false},
        {"written elsewhere, a section other than System", enabled, "modules", false, false},
        {"back to System", enabled, "system", true, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Changes the item behind the controller's back, as another program would, so a new read
        // is the one way to learn of it.
        service->current = step.outside;
        const int before = service->reads;
        settings.selectSection(step.section);
        // Checks whether the item was read, not how often: one selection may read it more than
        // once.
        EXPECT_EQ(service->reads > before, step.readsAgain);
        EXPECT_EQ(on(), step.shownOn);
    }
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

// The Panel section's control details: opening and closing them redraws the
// content (the panel's content revision moves), a repeat of the same state
// does not; they stay as left across sections and pages, and the next start
// finds them closed (they are never stored).
TEST(SettingsModelTests, TheControlDetailsRaiseTheContentRevisionAndOutliveSectionsButNotTheStart) {
    const tessory::testing::TemporaryDirectory folder("tessory-settings");
    {
        SettingsWorld world(folder.path());
        world.model.setProductPage("settings");
        world.settings().selectSection("panel");
        EXPECT_FALSE(world.value("panelDetailsExpanded").toBool()) << "closed at first";
        // The details start closed, so each of these three values is a real change and must raise
        // the revision. A repeated value is tried separately below.
        for (const bool open : {true, false, true}) {
            const auto revision = world.model.productContentRevision();
            // The state is checked in the settings' values and in the surface model, since both
            // must agree on what is drawn.
            world.settings().setPanelDetailsExpanded(open);
            EXPECT_EQ(world.value("panelDetailsExpanded").toBool(), open);
            EXPECT_EQ(world.model.settingsPanelDetailsExpanded(), open);
            EXPECT_GT(world.model.productContentRevision(), revision) << (open ? "opening" : "closing");
        }
        // Taken while the details are open. Opening them again must leave this number exactly as
        // it is.
        const auto revision = world.model.productContentRevision();
        world.settings().setPanelDetailsExpanded(true);
        EXPECT_EQ(world.model.productContentRevision(), revision) << "already open: nothing to redraw";
        // Leaves the Panel section first and then the settings page, so both kinds of absence are
        // tried before the state is read again.
        world.settings().selectSection("modules");
        world.model.setProductPage("moduleSettings");
        world.model.setProductPage("settings");
        world.settings().selectSection("panel");
        // The world ends with the details open, which is what gives the closed reading after the
        // restart its meaning.
        EXPECT_TRUE(world.value("panelDetailsExpanded").toBool()) << "kept across sections and pages";
    }
    SettingsWorld restarted(folder.path());
    EXPECT_FALSE(restarted.value("panelDetailsExpanded").toBool()) << "never stored";
}

// With the account-pool plug-in off the modules entry counts the other
// enabled modules only, and the accounts switch is off.
TEST(SettingsModelTests, WithTheAccountPoolOffTheModulesEntryCountsTheOtherModules) {
    const tessory::testing::TemporaryDirectory folder("tessory-settings");
    SettingsWorld world(folder.path());
    // An untouched store must have the plug-in off. If that default changed, the counts below
    // would no longer describe this case.
    ASSERT_NE(world.model.codexAccountPoolPluginState(), CodexAccountPoolPluginInstallState::enabled);
    world.model.setProductLanguage(product::ProductLanguage::english);
    world.settings().refresh();
    int on = 0;
    // Counts the switches the dashboard shows as on, so the summary is checked against the same
    // list the user sees.
    for (const auto& entry : world.panel->dashboard()->moduleSwitches()) {
        const auto row = entry.toMap();
        // The accounts row is checked for being off and kept out of the count.
        if (row.value("module").toString() == "accounts") {
            EXPECT_FALSE(row.value("on").toBool()) << "the accounts switch is off";
        } else if (row.value("on").toBool()) {
            ++on;
        }
    }
    // Adding or removing a module that is on by default changes this number and both summary texts
    // below.
    EXPECT_EQ(on, 8) << "every other module is on";
    EXPECT_EQ(world.value("modulesEnabledSummary").toString().toStdString(), "8 modules enabled");
    // The same count is read in the second language after a refresh, which shows that the sentence
    // is built anew and not kept from the English reading.
    world.model.setProductLanguage(product::ProductLanguage::simplifiedChinese);
    world.settings().refresh();
    EXPECT_EQ(world.value("modulesEnabledSummary").toString().toStdString(), "已启用 8 个模块");
}

} // namespace
} // namespace tessory::app
