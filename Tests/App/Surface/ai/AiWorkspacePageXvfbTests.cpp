// The AI page as the user drives it: under a virtual X server of its own,
// AiWorkspacePage.qml is shown over a real panel model and AI controller with
// its store (manual runtime, no notifications), and xdotool switches to the
// free offers, clicks a row and follows the offer. Over a long OpenRouter
// directory, a row chosen in the scrolled list leaves the list where it was,
// and the rows and the offer-alert check box answer a screen reader's press
// and toggle. The GUI runs in a child process, so the test process never
// holds an application object.

#include "App/Surface/ai/OfflineWorkspaceAI.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/panel/SurfaceAccessibleValues.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QAccessible>
#include <QColor>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::underXvfb;
using tessory::testing::onPath;
using namespace std::chrono_literals;

struct PageStart {
    explicit PageStart(const std::filesystem::path& folder, tessory::testing::OfflineWorkspaceAIOptions options = {})
        : defaults(std::make_shared<platform::UserDefaults>(folder / "config", "tessory.test")),
          model(boundary::PreviewSurfaceState::initial(), nullptr, nullptr) {
        rt.clock.setWall(platform::wallTime(*catalogueUtcDate("2026-11-22T00:00:00Z")));
        controller = tessory::testing::offlineWorkspaceAI(defaults, rt, std::move(options));
        PanelModel::Actions actions;
        actions.ai.controller = controller;
        actions.ai.now = [this] { return platform::swiftDate(rt.clock.wallNow()); };
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        tessory::testing::showPage(view, panel.get(), QUrl("qrc:/tessory/Views/pages/AiWorkspacePage.qml"), 760, 520);
        waitFor([this] { return view.isExposed(); }, "the page is shown");
    }
    ~PageStart() {
        view.setSource({});
        panel.reset();
        controller.reset();
    }

    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what, [this] { rt.runUntilIdle(); });
    }

    QQuickItem* item(const QString& name) {
        QQuickItem* found = nullptr;
        waitFor([&] {
            found = findItem(view.rootObject(), name);
            return found != nullptr && found->isVisible() && found->width() > 0;
        }, "item " + name.toStdString());
        return found;
    }

    void click(QQuickItem* target, QPointF at) {
        if (!target) return;
        QCoreApplication::processEvents();
        const QPoint global = view.mapToGlobal(target->mapToScene(at).toPoint());
        const std::string command =
            "xdotool mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click 1";
        expect(std::system(command.c_str()) == 0, "xdotool ran");
    }
    void click(const QString& name) {
        QQuickItem* target = item(name);
        if (target) click(target, QPointF(target->width() / 2, target->height() / 2));
    }

    std::shared_ptr<platform::UserDefaults> defaults;
    platform::ManualTaskRuntime rt;
    PreviewSurfaceModel model;
    std::shared_ptr<WorkspaceAI> controller;
    std::unique_ptr<PanelModel> panel;
    QQuickView view;
};

// The child's application, the panel's accessible values installed.
struct PageApplication {
    int argc = 1;
    char name[8] = "ai-page";
    char* argv[2] = {name, nullptr};
    QGuiApplication application{argc, argv};
    PageApplication() { SurfaceAccessibleValues::install(); }
};

int driveThePage(const std::filesystem::path& folder) {
    PageApplication application;
    PageStart start(folder);
    // With TESSORY_SHELL_SCREENSHOTS, the page as it stands in each language,
    // as STEM-en.png and STEM-zh.png; it is left in English.
    const auto savePictures = [&](const std::string& stem) {
        const char* pictures = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (pictures == nullptr || *pictures == '\0') return;
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            start.controller->setLanguage(language);
            start.waitFor([] { return true; }, "the page is drawn again");
            QCoreApplication::processEvents();
            const auto file = std::filesystem::path(pictures) /
                (stem + (language == product::ProductLanguage::english ? "-en.png" : "-zh.png"));
            expect(start.view.grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
        }
        start.controller->setLanguage(product::ProductLanguage::english);
    };
    start.waitFor([&] { return start.controller->navigation().visible; }, "the page says it is shown");
    start.item("tessory.ai.capabilities");

    // The header's texts (the back button's name and tooltip, the switch's
    // hidden label and its options) follow the panel's language.
    {
        const auto headerTexts = [&] {
            QStringList texts;
            if (QQuickItem* back = start.item("tessory.ai.back"))
                if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(back))
                    texts << face->text(QAccessible::Name) << face->text(QAccessible::Description);
            if (QQuickItem* pages = start.item("tessory.ai.pages")) {
                if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(pages))
                    texts << face->text(QAccessible::Name);
                for (QQuickItem* option : pages->childItems())
                    for (QObject* child : option->children())
                        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
                            texts << child->property("name").toString();
            }
            return texts;
        };
        const QStringList english{"Back", "Back", "AI section", "AI Capabilities", "AI Freebies"};
        const QStringList chinese{QStringLiteral("返回"), QStringLiteral("返回"), QStringLiteral("AI 页面"),
                                  QStringLiteral("AI 能力"), QStringLiteral("薅羊毛")};
        expect(headerTexts() == english, "the header is English: " + headerTexts().join(" | ").toStdString());
        start.controller->setLanguage(product::ProductLanguage::simplifiedChinese);
        start.waitFor([&] { return headerTexts() == chinese; }, "the header follows the language to Chinese");
        start.controller->setLanguage(product::ProductLanguage::english);
        start.waitFor([&] { return headerTexts() == english; }, "and back to English");
    }

    // The switch's second half opens the free offers, through the controller.
    QQuickItem* pages = start.item("tessory.ai.pages");
    if (pages) start.click(pages, QPointF(pages->width() * 0.75, pages->height() / 2));
    start.waitFor([&] { return start.controller->navigation().page == WorkspaceAI::Page::offers; }, "the offers open");
    start.item("tessory.ai.offers");
    start.item("tessory.ai.offers.detail");
    // Without system notifications neither alert control is offered.
    for (const char* alertControl : {"tessory.ai.offers.notifications", "tessory.ai.offers.alert-sources"}) {
        QQuickItem* control = findItem(start.view.rootObject(), alertControl);
        expect(control && !control->isVisible(), std::string(alertControl) + " is hidden without notifications");
    }
    // The switch's options carry the selected trait of the page shown.
    if (pages) {
        QStringList selected;
        for (QQuickItem* option : pages->childItems())
            for (QObject* child : option->children())
                if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0 &&
                    child->property("selected").toBool())
                    selected << child->property("name").toString();
        expect(selected == QStringList{QStringLiteral("AI Freebies")}, "only the offers option is selected");
    }
    // Side by side on the 760-wide page: the list at its ideal width.
    if (QQuickItem* list = start.item("tessory.ai.offers.list")) {
        expect(list->width() == 278, "the offer list is 278 wide beside the detail (" + std::to_string(list->width()) + ")");
    }
    // A divider parts the list from the detail: upright beside it; below
    // 552 wide a line under the list, which is then 0.4 of the room but at
    // most 126 high.
    {
        QQuickItem* list = start.item("tessory.ai.offers.list");
        QQuickItem* divider = start.item("tessory.ai.offers.split-divider");
        QQuickItem* detail = start.item("tessory.ai.offers.detail");
        const auto splitIs = [&](bool sideBySide) {
            if (!list || !divider || !detail) return false;
            const QRectF line = divider->mapRectToScene(divider->boundingRect());
            const QRectF listBox = list->mapRectToScene(list->boundingRect());
            const QRectF detailBox = detail->mapRectToScene(detail->boundingRect());
            return sideBySide ? line.width() == 1 && line.left() == listBox.right() && detailBox.left() >= line.right() &&
                                    line.height() == list->height()
                              : line.height() == 1 && line.top() == listBox.bottom() && detailBox.top() >= line.bottom() &&
                                    line.width() == list->width();
        };
        expect(splitIs(true), "an upright divider stands between the list and the detail");
        for (const int width : {552, 551}) {
            start.view.resize(width, 520);
            start.waitFor([&] { return list && list->width() == (width >= 552 ? 211 : width); },
                          "the page lays out " + std::to_string(width) + " wide");
            expect(splitIs(width >= 552), "the divider follows the layout at " + std::to_string(width));
            const double room = list ? list->parentItem()->height() : 0;
            const double listHeight = width >= 552 ? room : std::min(0.4 * room, 126.0);
            expect(list && list->height() == listHeight,
                   "the list is " + std::to_string(listHeight) + " high at " + std::to_string(width) + " wide (" +
                       std::to_string(list ? list->height() : -1) + ")");
        }
        savePictures("ai-offers-stacked");
        start.view.resize(760, 520);
        start.waitFor([&] { return list && list->width() == 278; }, "the page is wide again");

        // The divider drags: the list widens with it and stops at 350.
        if (list && divider) {
            QCoreApplication::processEvents();
            const QPoint grab = start.view.mapToGlobal(
                divider->mapToScene(QPointF(0.5, divider->height() / 2)).toPoint());
            const auto run = [](const std::string& command) {
                expect(std::system(command.c_str()) == 0, "xdotool ran: " + command);
            };
            const auto at = [](QPoint point, int dx) {
                return std::to_string(point.x() + dx) + " " + std::to_string(point.y());
            };
            run("xdotool mousemove " + at(grab, 0) + " mousedown 1 mousemove " + at(grab, 10) +
                " mousemove " + at(grab, 40));
            start.waitFor([&] { return list->width() == 318; },
                          "a drag of 40 widens the list to 318 (" + std::to_string(list->width()) + ")");
            expect(splitIs(true), "the divider and the detail follow the dragged list");
            run("xdotool mousemove " + at(grab, 200));
            start.waitFor([&] { return list->width() == 350; },
                          "the list stops at 350 (" + std::to_string(list->width()) + ")");
            run("xdotool mousemove " + at(grab, -200));
            start.waitFor([&] { return list->width() == 198; },
                          "and at 198 the other way (" + std::to_string(list->width()) + ")");
            run("xdotool mousemove " + at(grab, 0) + " mouseup 1");
            start.waitFor([&] { return list->width() == 278; }, "dropped where it was taken, the list is 278 again");
        }
    }
    // The first row's 26-high search field and 24-high buttons share one centre line.
    {
        QQuickItem* field = start.item("tessory.ai.offers.search-field");
        QQuickItem* provider = start.item("tessory.ai.offers.provider");
        QQuickItem* refresh = start.item("tessory.ai.offers.refresh");
        const auto centre = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height() / 2)).y(); };
        expect(field && provider && refresh && field->height() == 26 && provider->height() == 24 &&
                   centre(field) == centre(provider) && centre(field) == centre(refresh),
               "the search field and the buttons of the first row are centred on one line");
    }
    // A row's label stands 3 below its top and 3 above its bottom.
    if (QQuickItem* row = start.item("tessory.ai.offer.gemini:developer-api-free-tier")) {
        QQuickItem* label = findItem(row, "tessory.ai.offer.label");
        expect(label && label->y() == 3 && row->height() - label->y() - label->height() == 3,
               "the row's label is padded 3 at top and bottom (" +
                   std::to_string(label ? label->y() : -1) + ")");
    }
    savePictures("ai-offers");

    // The filters are a menu under the "Filters" button: its switches set
    // the page's filters and stay open for the next one.
    const auto save = [&](const char* name) {
        QCoreApplication::processEvents();
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"))
            start.view.grabWindow().save(QStringLiteral("%1/%2.png").arg(folder, name));
    };
    QQuickItem* filters = start.item("tessory.ai.offers.filters");
    expect(filters && filters->property("label").toString() == "Filters" &&
               filters->property("role").toString() == "list-filter",
           "the filters menu's button is titled Filters and draws the filter symbol");
    start.click("tessory.ai.offers.filters");
    QQuickItem* followed = start.item("tessory.ai.offers.filter.onlyFollowed");
    expect(followed && followed->property("label").toString() == "Followed only", "the menu lists its switches");
    save("ai-offers-filters-menu");
    start.click("tessory.ai.offers.filter.onlyFollowed");
    start.waitFor([&] { return followed && followed->property("on").toBool(); }, "the switch turns the filter on");
    start.waitFor([&] { return start.panel->ai()->rows().isEmpty(); },
                  "with nothing followed no offer is listed");
    // No offer to show: the empty state draws the parcel above its title.
    if (QQuickItem* empty = start.item("tessory.ai.offers.empty-symbol"))
        expect(empty->property("role").toString() == "gift", "the empty state draws the gift symbol");
    save("ai-offers-empty");
    start.click("tessory.ai.offers.filter.onlyFollowed");
    start.waitFor([&] { return !start.panel->ai()->rows().isEmpty(); }, "and off again");
    start.click("tessory.ai.offers.filters");
    start.waitFor([&] { return !followed->isVisible(); }, "the button closes its menu");

    // The provider picker is named by its title and gives the chosen
    // option as its value; the check in progress stands 14 before the status.
    {
        QQuickItem* provider = start.item("tessory.ai.offers.provider");
        QAccessibleInterface* face = provider ? QAccessible::queryAccessibleInterface(provider) : nullptr;
        expect(face && face->text(QAccessible::Name) == QStringLiteral("Provider") &&
                   face->text(QAccessible::Value) == QStringLiteral("All providers"),
               "the provider picker is Provider with its choice as value: " +
                   (face ? (face->text(QAccessible::Name) + " / " + face->text(QAccessible::Value)).toStdString()
                         : std::string("no element")));
        QQuickItem* checking = findItem(start.view.rootObject(), "tessory.ai.offers.checking");
        QQuickItem* trailing = checking ? checking->parentItem() : nullptr;
        expect(trailing && trailing->property("spacing").toDouble() == 14,
               "the check in progress and the status menu stand 14 apart");
    }

    // The directory's status is a menu too: its one-line label with the
    // list symbol, and the whole line with the source checks inside.
    QQuickItem* status = start.item("tessory.ai.offers.directory-status");
    expect(status && status->property("role").toString() == "list-rectangle", "the status menu draws the list symbol");
    start.click("tessory.ai.offers.directory-status");
    start.item("tessory.ai.offers.directory-status-menu");
    save("ai-offers-status-menu");
    start.click("tessory.ai.offers.directory-status");

    // The same menus in Chinese.
    start.controller->setLanguage(product::ProductLanguage::simplifiedChinese);
    start.waitFor([&] { return filters && filters->property("label").toString() == QStringLiteral("筛选"); },
                  "the filters button follows the language");
    start.click("tessory.ai.offers.filters");
    start.waitFor([&] { return followed->isVisible() && followed->property("label").toString() == QStringLiteral("只看关注"); },
                  "the menu's switches are Chinese");
    save("ai-offers-filters-menu-zh");
    start.click("tessory.ai.offers.filters");
    start.waitFor([&] { return !followed->isVisible(); }, "the Chinese menu closes");
    start.click("tessory.ai.offers.directory-status");
    start.item("tessory.ai.offers.directory-status-menu");
    save("ai-offers-status-menu-zh");
    start.click("tessory.ai.offers.directory-status");
    start.controller->setLanguage(product::ProductLanguage::english);

    // A click on the Gemini row chooses it; the follow button follows it.
    start.click("tessory.ai.offer.gemini:developer-api-free-tier");
    start.waitFor([&] { return start.controller->navigation().offerID == "gemini:developer-api-free-tier"; },
                  "the row is chosen");
    QQuickItem* star = start.item("tessory.ai.offer.follow.symbol");
    expect(star && star->property("role").toString() == "star" && !star->property("solid").toBool(),
           "an offer not followed shows the outlined star");
    start.click("tessory.ai.offer.follow");
    start.waitFor([&] { return start.controller->offers().followed().contains("gemini:developer-api-free-tier"); },
                  "the offer is followed");
    start.waitFor([&] { return star && star->property("solid").toBool(); }, "a followed offer shows the filled star");
    save("ai-offers-followed");
    start.controller->setLanguage(product::ProductLanguage::simplifiedChinese);
    start.waitFor([&] { return start.panel->ai()->property("detail").toMap().value("followLabel") == QStringLiteral("已关注"); },
                  "the follow button follows the language");
    save("ai-offers-followed-zh");

    // The claimed mark is a check box named by its label, drawn as a box that
    // is ticked once it marks the offer.
    start.click("tessory.ai.offer.tencent:tokenhub-trial");
    QQuickItem* claimed = start.item("tessory.ai.offer.claimed");
    QObject* access = nullptr;
    if (claimed)
        for (QObject* child : claimed->children())
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) access = child;
    expect(access && access->property("name").toString() == QStringLiteral("我已领取（本机标记）") &&
               !access->property("checked").toBool(),
           "the claimed mark is an unchecked check box with its label as name");
    // The detail runs below the test's window, so the mark is toggled the way
    // assistive technology toggles it.
    if (QAccessibleInterface* face = claimed ? QAccessible::queryAccessibleInterface(claimed) : nullptr;
        face && face->actionInterface())
        face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    else
        expect(false, "the claimed mark takes the toggle action");
    start.waitFor([&] { return start.controller->offers().marked().contains("tencent:tokenhub-trial"); },
                  "the toggle marks the offer claimed");
    start.waitFor([&] { return access && access->property("checked").toBool(); }, "the check box is checked");
    save("ai-offers-claimed-zh");

    // While the catalogue refreshes, the refresh button is off and the check
    // in progress shows; both return once it is done.
    {
        QQuickItem* refresh = start.item("tessory.ai.offers.refresh");
        QQuickItem* checking = findItem(start.view.rootObject(), "tessory.ai.offers.checking");
        expect(refresh && refresh->isEnabled() && checking && !checking->isVisible(), "no refresh runs at first");
        start.controller->offers().refresh();
        QCoreApplication::processEvents();
        expect(start.controller->offers().refreshing(), "the refresh runs");
        expect(refresh && !refresh->isEnabled(), "the refresh button is off while the catalogue refreshes");
        expect(checking && checking->isVisible(), "the check in progress shows while the catalogue refreshes");
        start.waitFor([&] { return !start.controller->offers().refreshing() && refresh && refresh->isEnabled(); },
                      "the refresh ends and its button is on again");
        expect(checking && !checking->isVisible(), "the check in progress is gone");
    }

    // Leaving the page says so to the controller.
    expect(start.controller->navigation().visible, "the page is shown");
    start.view.setSource({});
    expect(!start.controller->navigation().visible, "the page that left reports it is no longer shown");
    return tessory::testing::xvfbChildFailures();
}

// Offer alerts whose permission is granted when asked.
class GrantingNotificationCenter final : public platform::DesktopNotificationCenter {
public:
    Authorization authorization() override { return Authorization::authorized; }
    bool requestAuthorization() override { return true; }
    void add(const platform::DesktopNotificationRequest&) override {}
    void setResponseHandler(std::function<void(platform::DesktopNotificationResponse)>) override {}
};

// The directory of OpenRouter's free models a refresh reads: enough to run
// far past the list's foot.
PublicFreeOfferSnapshot longDirectory(platform::SwiftDate checkedAt) {
    PublicFreeOfferSnapshot snapshot{{}, checkedAt, {}};
    for (int index = 10; index < 50; ++index) {
        const auto number = std::to_string(index);
        snapshot.models.push_back({"vendor/model-" + number + ":free", "Free model " + number});
    }
    return snapshot;
}

int driveTheLongList(const std::filesystem::path& folder) {
    PageApplication application;
    const auto checkedAt = *catalogueUtcDate("2026-11-21T00:00:00Z");
    PageStart start(folder, {.directory = longDirectory(checkedAt),
                             .notifications = std::make_shared<GrantingNotificationCenter>()});
    start.controller->startNotifications();
    start.panel->ai()->selectPage(QStringLiteral("offers"));
    start.controller->offers().refresh();
    start.waitFor([&] { return !start.controller->offers().refreshing(); }, "the directory is read");
    start.waitFor([&] { return start.panel->ai()->rows().size() == 46; }, "the 6 built-in and 40 OpenRouter offers are listed");
    QQuickItem* list = start.item("tessory.ai.offers.list");
    if (!list) return tessory::testing::xvfbChildFailures();

    // A place of the list holds once the list has stopped and its offset has
    // stayed the same over three frames drawn.
    int frames = 0;
    QObject::connect(&start.view, &QQuickWindow::frameSwapped, [&] { ++frames; });
    const auto offset = [&] { return list->property("contentY").toDouble(); };
    const auto settled = [&](const std::string& what) {
        double held = offset();
        int since = frames;
        start.waitFor([&] {
            start.view.update();
            if (list->property("moving").toBool() || offset() != held) {
                held = offset();
                since = frames;
                return false;
            }
            return frames >= since + 3;
        }, what);
        return held;
    };
    const auto centreOf = [&](QQuickItem* item) {
        return start.view.mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    };
    // The row of `id` when it lies whole inside the list's clip.
    const auto rowInView = [&](const std::string& id) -> QQuickItem* {
        QQuickItem* row = findItem(list, QString::fromStdString("tessory.ai.offer." + id));
        if (!row || !row->isVisible()) return nullptr;
        const QRectF box = row->mapRectToItem(list, row->boundingRect());
        return box.top() >= 0 && box.bottom() <= list->height() ? row : nullptr;
    };

    // The wheel over the list carries it well down.
    settled("the list is laid out");
    const QPoint over = centreOf(list);
    expect(std::system(("xdotool mousemove " + std::to_string(over.x()) + " " + std::to_string(over.y()) +
                        " click --repeat 6 --delay 30 5").c_str()) == 0,
           "xdotool turned the wheel");
    start.waitFor([&] { return offset() > 200; }, "the wheel scrolls the list down");
    const double scrolled = settled("the scrolled list comes to rest");

    // A row low in the view, chosen with a click: the list stays put.
    std::string lower;
    for (int index = 49; index >= 10 && lower.empty(); --index) {
        const std::string id = "openrouter:vendor/model-" + std::to_string(index) + ":free";
        if (QQuickItem* row = rowInView(id); row && row->mapRectToItem(list, row->boundingRect()).top() > list->height() / 2)
            lower = id;
    }
    expect(!lower.empty(), "a row stands whole in the lower half of the scrolled list");
    if (QQuickItem* row = rowInView(lower))
        tessory::testing::clickDelivered(start.view, centreOf(row), 1, "the click on " + lower,
                                         [&] { start.rt.runUntilIdle(); });
    start.waitFor([&] { return start.controller->navigation().offerID == lower; }, "the click chooses " + lower);
    const double afterClick = settled("the list after the choice");
    expect(afterClick == scrolled, "the list stays where it was scrolled when a row is chosen (" +
                                       std::to_string(scrolled) + " then " + std::to_string(afterClick) + ")");
    QQuickItem* chosen = rowInView(lower);
    QAccessibleInterface* chosenFace = chosen ? QAccessible::queryAccessibleInterface(chosen) : nullptr;
    expect(chosenFace && chosenFace->state().selected, "the chosen row reads as selected");
    expect(chosen && chosen->property("color").value<QColor>() == AIWorkspaceModel::selectedRowColor(),
           "the chosen row wears the selection's background");

    // Pressed as a screen reader presses it, a row higher up is chosen, the
    // list still in its place.
    std::string higher;
    for (int index = 10; index <= 49 && higher.empty(); ++index) {
        const std::string id = "openrouter:vendor/model-" + std::to_string(index) + ":free";
        if (id != lower && rowInView(id)) higher = id;
    }
    QQuickItem* higherRow = higher.empty() ? nullptr : rowInView(higher);
    QAccessibleInterface* face = higherRow ? QAccessible::queryAccessibleInterface(higherRow) : nullptr;
    expect(face && face->role() == QAccessible::ListItem && face->actionInterface() &&
               face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
           "a row is a list item a screen reader presses");
    if (face && face->actionInterface()) face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    start.waitFor([&] { return start.controller->navigation().offerID == higher; }, "the press chooses " + higher);
    expect(settled("the list after the press") == scrolled, "the list stays where it was after the press");
    start.waitFor([&] {
        QQuickItem* row = rowInView(higher);
        QAccessibleInterface* read = row ? QAccessible::queryAccessibleInterface(row) : nullptr;
        QQuickItem* before = rowInView(lower);
        QAccessibleInterface* was = before ? QAccessible::queryAccessibleInterface(before) : nullptr;
        return read && read->state().selected && was && !was->state().selected;
    }, "the pressed row reads as selected, the one before no longer");

    // The offer-alert check box, toggled as a screen reader toggles it.
    QQuickItem* alerts = start.item("tessory.ai.offers.notifications");
    QAccessibleInterface* box = alerts ? QAccessible::queryAccessibleInterface(alerts) : nullptr;
    expect(box && box->role() == QAccessible::CheckBox && box->state().checkable && !box->state().checked &&
               box->text(QAccessible::Name) == QStringLiteral("Offer alerts") && box->actionInterface() &&
               box->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()),
           "the offer alerts are an unchecked check box a screen reader toggles");
    if (box && box->actionInterface()) box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    start.waitFor([&] {
        const auto& navigation = start.controller->navigation();
        return navigation.notificationsRequested && !navigation.requestingNotifications;
    }, "the toggle switches the offer alerts on");
    start.waitFor([&] { return box && box->state().checked; }, "the check box reads as checked");
    start.item("tessory.ai.offers.alert-sources");
    if (box && box->actionInterface()) box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    start.waitFor([&] { return !start.controller->navigation().notificationsRequested; }, "toggled again, they are off");
    start.waitFor([&] { return box && !box->state().checked; }, "and the check box reads as unchecked");
    expect(settled("the list after the alerts") == scrolled, "the list stays where it was through the alert switch");
    // With TESSORY_SHELL_SCREENSHOTS, the scrolled list with its chosen row in each language.
    if (const char* pictures = std::getenv("TESSORY_SHELL_SCREENSHOTS"); pictures && *pictures) {
        for (const auto& [language, code] : {std::pair{product::ProductLanguage::english, "en"},
                                             std::pair{product::ProductLanguage::simplifiedChinese, "zh"}}) {
            start.controller->setLanguage(language);
            settled("the list in the other language");
            start.view.grabWindow().save(QStringLiteral("%1/ai-offers-long-list-%2.png").arg(pictures, code));
        }
    }
    return tessory::testing::xvfbChildFailures();
}


TEST(AiWorkspacePageXvfbTests, TheSwitchOpensTheOffersWhereARowIsChosenAndFollowed) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    // In a run of its own: it uses the switch's and the mark's accessible
    // interfaces, which Qt Quick no longer gives once an earlier test's
    // application has ended.
    tessory::app::testing::inAFreshRun([] {
        const tessory::testing::TemporaryDirectory folder("tessory-ai-page");
        EXPECT_TRUE(underXvfb(driveThePage, folder.path())) << "see the failures above";
    });
}

TEST(AiWorkspacePageXvfbTests, AChoiceInTheScrolledListKeepsItsPlaceAndTheRowsAndAlertsAnswerAScreenReader) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    // In a run of its own, for the rows' and the check box's accessible interfaces.
    tessory::app::testing::inAFreshRun([] {
        const tessory::testing::TemporaryDirectory folder("tessory-ai-long-list");
        EXPECT_TRUE(underXvfb(driveTheLongList, folder.path())) << "see the failures above";
    });
}

} // namespace
} // namespace tessory::app

