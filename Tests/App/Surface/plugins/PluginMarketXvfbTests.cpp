// The plugin market card and grid as the user sees them, under a private X
// server and clicked with xdotool: the card's narrowest, middle and roomy
// layouts with their text or icon-only buttons and, for an installed plugin
// in the narrowest one, the actions menu holding "manage" and "check for
// updates"; the directory style's wide row and narrow menu; the grid's logos at their computed side, the single logo of the
// icon form, "Show all" from the secondary-click menu with the grid's own
// way back, or the host's when it has one; a logo tap that does nothing
// until the panel admits interaction; a logo's help on hover; and the
// install ring's arc for its fraction. With TESSORY_SHELL_SCREENSHOTS set, each form is saved there.

#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/panel/PanelModel.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <QAccessible>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <cstdlib>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using tessory::testing::expect;
using tessory::testing::findItem;
using Kind = CalvessaMarketplace::State::Case;

struct Market {
    platform::ManualTaskRuntime rt;
    Kind state = Kind::installed;
    std::vector<CalvessaMarketplace::Action> inspections;
    std::unique_ptr<PreviewSurfaceModel> surface;
    std::unique_ptr<PanelModel> panel;
    QQuickView view;

    Market() {
        PreviewRuntimeDependencies runtime;
        runtime.scheduler = &rt.scheduler;
        surface = std::make_unique<PreviewSurfaceModel>(boundary::PreviewSurfaceState::initial(), nullptr, nullptr,
                                                        std::move(runtime));
        surface->setProductLanguage(product::ProductLanguage::english);
        PanelModel::Actions actions;
        actions.plugins.english = [] { return true; };
        actions.plugins.makeCatalog = [this] {
            OfficialPluginCatalog::Collaborators collaborators;
            collaborators.resolveHost = [] { return std::optional<fs::path>("/opt/codex"); };
            collaborators.inspect = [this](fs::path, CalvessaMarketplace::Action action) {
                inspections.push_back(action);
                return answer(state);
            };
            collaborators.latestRelease = [] { return noRelease(); };
            collaborators.openDetails = [](fs::path, std::string, std::optional<DesktopBundleQualification::Generation>) {
                return nothing();
            };
            return OfficialPluginCatalog::create(rt.runtime, rt.clock, std::move(collaborators));
        };
        panel = std::make_unique<PanelModel>(*surface, std::move(actions));
        admit(true);
    }
    ~Market() {
        view.setSource({});
        panel.reset();
        surface.reset();
    }

    static platform::Task<CalvessaMarketplace::Observation> answer(Kind kind) {
        co_return CalvessaMarketplace::Observation{CalvessaMarketplace::State{kind, {}}, "codex://plugins/x", std::nullopt,
                                                   DesktopBundleQualification::Generation{{"", {}}}};
    }
    static platform::Task<std::optional<std::string>> noRelease() { co_return std::nullopt; }
    static platform::Task<void> nothing() { co_return; }

    // The panel open in the control centre (interaction admitted), or not yet.
    void admit(bool admitted) {
        boundary::SurfaceRenderedMotionValue motion;
        motion.targetStage = boundary::SurfaceStage::controlCenter;
        motion.isVisible = true;
        motion.expansion = admitted ? 1 : 0;
        surface->renderedMotion().update(motion);
        pump();
    }
    void pump() {
        rt.runUntilIdle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    QQuickItem* root() { return view.rootObject(); }
    void host(const QVariantMap& properties) {
        for (auto it = properties.begin(); it != properties.end(); ++it) root()->setProperty(it.key().toUtf8(), it.value());
        // A fresh view of the box.
        auto* box = findItem(root(), "host.box");
        box->setProperty("active", false);
        box->setProperty("active", true);
        pump();
    }
    // Menus open in the window's own content item, above the host.
    QQuickItem* find(const QString& name) { return findItem(view.contentItem(), name); }
    bool shows(const QString& name) {
        auto* found = find(name);
        return found && found->isVisible() && found->width() > 0;
    }
    bool becomes(const QString& name, bool shown) {
        return tessory::testing::waitUntil([&] { return shows(name) == shown; },
                                           name.toStdString() + (shown ? " shows" : " goes"), [this] { pump(); });
    }
    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what, [this] { pump(); });
    }
    // Returns once the view has been handed the click, so a check after it
    // sees what the click did, or that it did nothing.
    void click(const QString& name, int button = 1) {
        auto* target = find(name);
        expect(target && target->isVisible(), "clickable: " + name.toStdString());
        if (!target || !target->isVisible()) return;
        const QPoint global = view.mapToGlobal(target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
        tessory::testing::clickDelivered(view, global, button, name.toStdString(), [this] { pump(); });
    }
    void hover(const QString& name) {
        auto* target = find(name);
        if (!target) return;
        const QPoint global = view.mapToGlobal(target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
        const std::string command = "xdotool mousemove " + std::to_string(global.x() + 1) + " " + std::to_string(global.y());
        expect(std::system(command.c_str()) == 0, "xdotool: " + command);
    }
    void save(const std::string& name) {
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        for (int round = 0; round < 10; ++round) pump();
        view.grabWindow().copy(0, 0, 320, 200).save(QString::fromStdString((fs::path(folder) / (name + ".png")).string()));
    }
};

int driveMarket(const fs::path&) {
    const tessory::testing::ChildGuiApplication application("plugin-market");
    Market market;
    tessory::testing::showPage(market.view, market.panel.get(), QUrl("qrc:/tessory/Tests/PluginMarketHost.qml"), 420, 320);
    tessory::testing::waitUntil([&] { return market.view.isExposed(); }, "the host is shown", [&] { market.pump(); });
    market.panel->plugins()->refreshCatalog();
    market.waitFor([&] { return market.panel->plugins()->state() == QStringLiteral("installed"); },
                   "the catalogue reads the plugin installed");

    // The narrowest layout of an installed plugin: its actions behind one menu.
    market.host({{"view", "card"}, {"cardStyle", "dashboard"}, {"boxWidth", 93.9}, {"boxHeight", 120}});
    market.becomes("tessory.market.calvessa.actions", true);
    expect(market.shows("tessory.market.calvessa.back"), "the narrowest layout has its back button");
    expect(!market.shows("tessory.market.calvessa.manage"), "the actions wait behind the menu");
    market.save("market-card-narrowest-installed");
    market.click("tessory.market.calvessa.actions");
    market.becomes("tessory.market.calvessa.actions-menu", true);
    expect(market.shows("tessory.market.calvessa.manage") && market.shows("tessory.market.calvessa.refresh"),
           "the menu holds manage and check for updates");
    market.save("market-card-actions-menu");
    const auto before = market.inspections.size();
    market.click("tessory.market.calvessa.refresh");
    market.becomes("tessory.market.calvessa.actions-menu", false);
    market.waitFor([&] { return market.inspections.size() == before + 1; }, "check for updates reads the installation again");

    // Roomy: text buttons, the back button at the trailing end.
    market.host({{"boxWidth", 145}, {"boxHeight", 88}});
    market.becomes("tessory.market.calvessa.manage", true);
    expect(!market.shows("tessory.market.calvessa.actions"), "no menu where the buttons fit");
    auto* back = market.find("tessory.market.calvessa.back");
    auto* manage = market.find("tessory.market.calvessa.manage");
    expect(back && back->mapToScene({0, 0}).x() > 20 + 145 - 21 - 0.5, "the back button sits at the trailing end");
    expect(manage && manage->property("label").toString() == QStringLiteral("Manage in Codex"),
           "roomy buttons carry their titles");
    market.save("market-card-roomy");

    // Middle: icon-only buttons below 145, text buttons in compact at 145.
    market.host({{"boxWidth", 144.9}});
    market.becomes("tessory.market.calvessa.manage", true);
    manage = market.find("tessory.market.calvessa.manage");
    expect(manage && manage->property("symbol").toString() == QStringLiteral("arrow.up.right.square"),
           "the middle layout below 145 has icon-only buttons");
    market.save("market-card-middle-icons");
    market.host({{"cardStyle", "compact"}, {"boxWidth", 145}});
    market.becomes("tessory.market.calvessa.manage", true);
    manage = market.find("tessory.market.calvessa.manage");
    expect(manage && manage->property("label").toString() == QStringLiteral("Manage in Codex"),
           "compact at 145 is the middle layout with text buttons");
    market.save("market-card-compact-middle");

    // A plugin ready to install, narrowest: the icon-only install button.
    market.state = Kind::ready;
    market.panel->plugins()->refreshCatalog();
    market.pump();
    market.host({{"cardStyle", "dashboard"}, {"boxWidth", 90}, {"boxHeight", 120}});
    market.becomes("tessory.market.calvessa.install", true);
    expect(!market.shows("tessory.market.calvessa.actions"), "a ready plugin has no actions menu");
    if (QQuickItem* install = market.find("tessory.market.calvessa.install")) {
        expect(install->width() == 22 && install->height() == 20, "the icon-only install button is 22 by 20");
        expect(!install->property("help").toString().isEmpty() &&
                   install->property("help").toString() == install->property("name").toString(),
               "the icon-only install button's help is its title");
    }
    market.save("market-card-narrowest-ready");

    // Collapsed: the launcher tile; a tap expands it.
    market.host({{"cardExpanded", false}, {"boxWidth", 200}, {"boxHeight", 100}});
    market.becomes("tessory.market.calvessa", true);
    expect(!market.shows("tessory.market.calvessa.back"), "collapsed, there is no way back");
    market.click("tessory.market.calvessa");
    market.becomes("tessory.market.calvessa.back", true);
    market.save("market-card-expanded-from-tile");

    // The directory style: the wide row shows its buttons only once the logo
    // is tapped; below 100 wide, a menu holds the status and the buttons.
    market.host({{"cardStyle", "directory"}, {"cardExpanded", false}, {"boxWidth", 240}, {"boxHeight", 125}});
    market.becomes("tessory.market.calvessa.status", true);
    expect(!market.shows("tessory.market.calvessa.install"), "collapsed, the directory row has no buttons");
    market.click("tessory.market.calvessa");
    market.becomes("tessory.market.calvessa.install", true);
    market.save("market-card-directory-wide");
    // The status line is small (10) and tells itself again as help under a
    // resting pointer.
    auto* statusLine = market.find("tessory.market.calvessa.status");
    expect(statusLine && statusLine->property("font").value<QFont>().pixelSize() == 10, "the status line is 10 high");
    market.hover("tessory.market.calvessa.status");
    market.waitFor([&] {
        const std::function<bool(QQuickItem*)> shown = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("tessory.help-tip") && item->isVisible() &&
                item->property("text").toString().remove(QChar(0x2060)).remove(QChar(0x200B)) ==
                    market.panel->plugins()->status())
                return true;
            for (QQuickItem* child : item->childItems())
                if (shown(child)) return true;
            return false;
        };
        return !market.panel->plugins()->status().isEmpty() && shown(market.view.contentItem());
    }, "resting on the status shows it as help");
    market.host({{"boxWidth", 99.9}});
    market.becomes("tessory.market.calvessa", true);
    expect(!market.shows("tessory.market.calvessa.status"), "narrow, the status waits in the menu");
    market.click("tessory.market.calvessa");
    market.becomes("tessory.market.calvessa.menu", true);
    auto* statusEntry = market.find("tessory.market.calvessa.menu-status");
    expect(statusEntry && statusEntry->property("label").toString() ==
                              QStringLiteral("Dovrelle · ") + market.panel->plugins()->status(),
           "the menu opens with the name and the status");
    expect(market.shows("tessory.market.calvessa.install"), "and holds the buttons");
    market.save("market-card-directory-narrow-menu");
    market.click("tessory.market.calvessa.menu-status");
    market.becomes("tessory.market.calvessa.menu", false);

    // The grid: three columns of logos at most 36 across.
    market.host({{"view", "grid"}, {"presentation", "normal"}, {"cardStyle", "dashboard"}, {"boxWidth", 120}, {"boxHeight", 90}});
    market.becomes("tessory.market.calvessa", true);
    auto* logo = market.find("tessory.market.calvessa");
    expect(logo && logo->width() == 36, "a logo of 120 by 90 is 36 across");
    // Resting on a logo shows its help: the title and the card's status.
    market.hover("tessory.market.calvessa");
    market.becomes("tessory.market.help", true);
    // The help's label, read afresh: the help may still be filling in.
    market.waitFor([&] {
        auto* help = market.find("tessory.market.help");
        QQuickItem* label = help ? help->childItems().value(0) : nullptr;
        // The tip keeps each fact after a dot on its line with invisible
        // joiners and break marks; what it reads is the text without them.
        return label && label->property("text").toString().remove(QChar(0x2060)).remove(QChar(0x200B)) ==
                            QStringLiteral("Dovrelle · ") + market.panel->plugins()->status();
    }, "the help names the plugin and its status");
    market.save("plugin-grid-logos");
    // Not admitted, a tap does nothing; admitted, it opens the card.
    market.admit(false);
    market.waitFor([&] { return !market.panel->compact()->interactionAdmitted(); }, "the panel admits no interaction yet");
    market.click("tessory.market.calvessa");
    expect(!market.shows("tessory.market.calvessa.back"), "a tap while interaction is not admitted does nothing");
    market.admit(true);
    market.waitFor([&] { return market.panel->compact()->interactionAdmitted(); }, "the panel admits interaction again");
    market.click("tessory.market.calvessa");
    market.becomes("tessory.market.calvessa.back", true);
    market.click("tessory.market.calvessa.back");
    market.becomes("tessory.market.calvessa.back", false);
    expect(market.shows("tessory.market.calvessa"), "the back button returns to the logos");

    // "Show all" from the secondary-click menu: without a host the grid
    // shows every entry with its own way back.
    market.click("tessory.market.calvessa", 3);
    market.becomes("tessory.market.show-all", true);
    market.click("tessory.market.show-all");
    market.becomes("tessory.market.all-entries.back", true);
    market.save("plugin-grid-all-entries");
    market.click("tessory.market.all-entries.back");
    market.becomes("tessory.market.all-entries.back", false);
    // With a host that can show all, the normal grid asks it.
    market.host({{"showAllAvailable", true}});
    market.click("tessory.market.calvessa", 3);
    market.becomes("tessory.market.show-all", true);
    market.click("tessory.market.show-all");
    market.waitFor([&] { return market.root()->property("showAllRequests").toInt() == 1; }, "the host is asked to show all");
    expect(!market.shows("tessory.market.all-entries.back"), "and the grid stays as it is");
    // Expanded, the grid shows all entries, without a back button of its own.
    market.host({{"presentation", "expanded"}, {"boxWidth", 200}, {"boxHeight", 120}});
    market.becomes("tessory.market.calvessa", true);
    expect(!market.shows("tessory.market.all-entries.back"), "the host owns the way back");
    // The icon form: the first entry alone, 32 across.
    market.host({{"presentation", "icon"}, {"showAllAvailable", false}, {"boxWidth", 60}, {"boxHeight", 60}});
    market.becomes("tessory.market.calvessa", true);
    logo = market.find("tessory.market.calvessa");
    expect(logo && logo->width() == 32, "the icon form's logo is 32 across");
    // Assistive technology reaches "Show all" by that name; its press shows
    // every entry, as the menu's button does.
    QAccessible::setActive(true);
    auto* showAll = market.find("tessory.market.show-all-action");
    QAccessibleInterface* showAllAccess = showAll ? QAccessible::queryAccessibleInterface(showAll) : nullptr;
    expect(showAllAccess && showAllAccess->role() == QAccessible::Button &&
               showAllAccess->text(QAccessible::Name) == market.panel->plugins()->showAllTitle(),
           "the icon form offers Show all to assistive technology");
    QAccessibleActionInterface* showAllActions = showAllAccess ? showAllAccess->actionInterface() : nullptr;
    expect(showAllActions && showAllActions->actionNames().contains(QAccessibleActionInterface::pressAction()),
           "with a press action");
    if (showAllActions) showAllActions->doAction(QAccessibleActionInterface::pressAction());
    market.becomes("tessory.market.all-entries.back", true);
    market.click("tessory.market.all-entries.back");
    market.becomes("tessory.market.all-entries.back", false);
    // The combined list's icons: items 6 apart, rows 4.
    market.host({{"presentation", "normal"}, {"iconsOnly", true}, {"boxWidth", 30}, {"boxHeight", 30}});
    market.becomes("tessory.market.calvessa", true);
    auto* cells = market.find("tessory.market.icons-only-cells");
    expect(cells && cells->property("columnSpacing").toReal() == 6 && cells->property("rowSpacing").toReal() == 4,
           "the icons-only cells are 6 apart in a row and rows 4 apart");
    expect(!market.find("tessory.market.show-all-action"), "the icons-only form has no Show all");
    market.host({{"iconsOnly", false}});

    // The ring: a quarter arc from 12 o'clock to 3 o'clock.
    market.host({{"view", "ring"}, {"boxWidth", 44}, {"boxHeight", 44}, {"ringFraction", 0.25}});
    QImage ring;
    tessory::testing::waitUntil([&] {
        market.pump();
        ring = market.view.grabWindow();
        return ring.pixelColor(57, 27).blue() > 180;
    }, "the arc is drawn");
    const auto accent = [&ring](int x, int y) {
        const QColor color = ring.pixelColor(x, y);
        return color.blue() > 180 && color.red() < 120;
    };
    // The box is at (20, 20), 44 across: radius 21 around (42, 42).
    expect(accent(42 + 15, 42 - 15), "the arc covers one to two o'clock");
    expect(!accent(42 - 15, 42 + 15), "and not seven to eight o'clock");
    market.host({{"ringFraction", -0.5}});
    tessory::testing::waitUntil([&] {
        market.pump();
        const QImage now = market.view.grabWindow();
        return !(now.pixelColor(57, 27).blue() > 180 && now.pixelColor(57, 27).red() < 120);
    }, "a negative fraction draws no arc");
    return tessory::testing::xvfbChildFailures();
}

// The catalogue reporting again (the same entries) while an entry of the
// menu is pressed: the release still chooses it.
int driveMenuReport(const fs::path& folder) {
    const tessory::testing::ChildGuiApplication application("plugin-menu");
    const auto holder = folder / "Menu.qml";
    tessory::testing::writeViewFile(holder,
                                    "import QtQuick\nimport \"qrc:/tessory/Views/plugins\"\n"
                                    "Rectangle {\n"
                                    "    id: root\n"
                                    "    color: \"#1c1c1e\"\n"
                                    "    property int chosen: 0\n"
                                    "    function entries() { return [{title: \"Check\", identifier: \"test.check\", "
                                    "action: () => root.chosen += 1}] }\n"
                                    "    function report() { menu.entries = entries() }\n"
                                    "    Item { id: from; x: 20; y: 20; width: 20; height: 20 }\n"
                                    "    PluginMenu { id: menu; identifier: \"test.menu\"; entries: root.entries() }\n"
                                    "    Component.onCompleted: menu.open(from)\n"
                                    "}\n");
    QQuickView view;
    tessory::testing::showPage(view, nullptr, QUrl::fromLocalFile(QString::fromStdString(holder.string())), 300, 200);
    const auto shown = [&](const char* objectName) {
        auto* found = findItem(view.contentItem(), QString::fromLatin1(objectName));
        return found && found->isVisible() && found->width() > 0;
    };
    tessory::testing::waitUntil([&] { return view.isExposed() && shown("test.check"); }, "the menu shows its entry");
    auto* entry = findItem(view.contentItem(), QStringLiteral("test.check"));
    if (!entry) return tessory::testing::xvfbChildFailures();
    const QPoint at = view.mapToGlobal(entry->mapToScene({entry->width() / 2, entry->height() / 2}).toPoint());
    tessory::testing::MouseDeliveries mouse(view);
    mouse.moveTo(at, "the entry");
    mouse.press(1, "the entry");
    QMetaObject::invokeMethod(view.rootObject(), "report");
    mouse.release(1, "the entry");
    tessory::testing::waitUntil([&] { return view.rootObject()->property("chosen").toInt() == 1; },
                                "the pressed entry is chosen");
    expect(!shown("test.menu"), "and the menu closes");
    view.setSource({});
    return tessory::testing::xvfbChildFailures();
}

TEST(PluginMarketXvfbTests, AMenuEntryPressedWhileTheCatalogueReportsIsStillChosen) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveMenuReport, "tessory-plugin-menu", {"Xvfb", "xdotool"}));
}

TEST(PluginMarketXvfbTests, TheCardsLayoutsActionsMenuAndTheGridsFormsFollowTheirSizesAndTaps) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveMarket, "tessory-plugin-market", {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
