// The accounts overview and the saved sign-ins as the user drives them: under
// a virtual X server of its own, the pages are shown over the real account
// controller (on its harness, three saved accounts) and xdotool clicks. A
// click on a card must expand it to three columns, its "Remove" must act only
// once its actions are ready and ask for the confirmation, the pointer leaving
// it must collapse it, "Manage" must open the saved sign-ins, and a row's
// "Remove" confirmed in the dialog must remove that account. The GUI runs in a
// child process. With TESSORY_SHELL_SCREENSHOTS set, each step is saved there.

#include "Surface/base/FittedTextSize.hpp"
#include "Surface/decisions/CodexAccountCardPacking.hpp"
#include "Surface/model/IconEnvironmentModel.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "Surface/panel/SurfaceAccessibleValues.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include "App/AccountController/support/HarnessController.hpp"
#include "App/AccountController/support/RuntimeFixture.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/Surface/support/AccountGridRoom.hpp"
#include "App/Surface/support/AccountHelpTip.hpp"
#include "App/Surface/support/KeyReleases.hpp"
#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QAccessible>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QMouseEvent>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::underXvfb;
using tessory::testing::onPath;

using namespace std::chrono_literals;

using tessory::testing::KeyReleases;

struct AccountViews {
    static constexpr double kPageWidth = 480;
    tessory::testing::ControllerHarness harness;
    std::vector<std::string> opened;
    std::vector<bool> reviews;
    std::unique_ptr<PreviewSurfaceModel> model;
    std::unique_ptr<PanelModel> panel;
    QQuickView view;

    // With `desktopReading`, the desktop application runs and no command-line
    // reader is given: the desktop's reading is what tells the login.
    // `adjustRuntime` sets what else the model's runtime holds.
    // `editAccounts` changes the three saved accounts before they are seeded.
    explicit AccountViews(bool desktopReading = false,
                          const std::function<void(PreviewRuntimeDependencies&)>& adjustRuntime = {},
                          const std::function<void(std::vector<ZudoRerazAccount>&)>& editAccounts = {}) {
        if (desktopReading) {
            harness.desktop->script.isRunning.returns(true);
            harness.cliReader.reset();
        }
        auto seeded = tessory::testing::savedAccounts(3);
        if (editAccounts) editAccounts(seeded);
        harness.seedAccounts(seeded);
        // Quota reads fail at once, so no refresh keeps the controller busy.
        harness.transport->answerAlways(
            tessory::testing::TransportCall::usage,
            tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
        harness.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
        PreviewRuntimeDependencies runtime;
        runtime.makeZudoReraz = [this] { return tessory::testing::makeHarnessController(harness); };
        runtime.scheduler = &harness.runtime.scheduler;
        if (adjustRuntime) adjustRuntime(runtime);
        model = std::make_unique<PreviewSurfaceModel>(boundary::PreviewSurfaceState::initial(), nullptr, nullptr,
                                                      std::move(runtime));
        model->setProductLanguage(product::ProductLanguage::english);
        PanelModel::Actions actions;
        actions.openPage = [this](const std::string& page) {
            opened.push_back(page);
            model->setProductPage(page);
        };
        // The reviews of a held account operation asked for (from the
        // diagnostics or not).
        actions.settings.reviewAccountRecovery = [this](bool fromDiagnostics) { reviews.push_back(fromDiagnostics); };
        panel = std::make_unique<PanelModel>(*model, std::move(actions));
        harness.drain();
        model->setProductPage("accountOverview");
        // The overview's page is as wide as the model's account grid on a
        // display that gives it 480 points.
        tessory::testing::giveAccountGridWidth(*model, kPageWidth, PreviewSurfaceModel::kInitialMaximumSurfaceHeight);
        // The panel is open and admits interaction.
        boundary::SurfaceRenderedMotionValue motion;
        motion.targetStage = boundary::SurfaceStage::controlCenter;
        motion.isVisible = true;
        motion.expansion = 1;
        model->renderedMotion().update(motion);
        panel->accounts()->refresh();

        view.setFlags(Qt::FramelessWindowHint);
        view.rootContext()->setContextProperty("panelModel", panel.get());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(static_cast<int>(model->workspaceAccountGridWidth()), 360);
        view.setColor(QColor(28, 28, 30));
        view.setPosition(0, 0);
    }

    AccountsModel& accounts() { return *panel->accounts(); }
    // Every account's quota read as `usage` from now on, all refreshed: the
    // seat of the account whose quota was read (empty: none).
    std::string readQuota(const ZudoRerazUsage& usage) {
        harness.transport->answerAlways(tessory::testing::TransportCall::usage,
                                        tessory::testing::TransportAnswer::usage(usage));
        accounts().refreshAll();
        harness.drain();
        accounts().refresh();
        std::string read;
        for (const auto& account : model->codexAccountsDisplay().savedAccounts())
            if (account.remainingQuota) read = account.id;
        return read;
    }
    std::string seat(int index) const { return model->codexAccountsDisplay().savedAccounts().at(index).id; }

    // Shows the page and waits until a frame of it is on the screen, so a
    // click finds the new page's items where they are drawn.
    void show(const char* source) {
        bool drawn = false;
        const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { drawn = true; });
        view.setSource(QUrl(source));
        for (const auto& error : view.errors()) expect(false, "QML: " + error.toString().toStdString());
        view.show();
        waitFor([&] { return view.isExposed() && drawn; }, std::string("shown: ") + source);
        QObject::disconnect(connection);
    }

    // Waits for two frames drawn from now: what changed is on the screen.
    void drawnAgain() {
        int frames = 0;
        const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++frames; });
        view.update();
        waitFor([&] {
            if (frames < 2) view.update();
            return frames >= 2;
        }, "two frames drawn");
        QObject::disconnect(connection);
    }

    // Pumps the GUI and the controller's manual runtime until the condition
    // holds; a generous bound only a broken view reaches.
    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what, [this] { harness.drain(); });
    }

    QQuickItem* item(const std::string& name) {
        QQuickItem* found = nullptr;
        waitFor(
            [&] {
                found = findItem(view.rootObject(), QString::fromStdString(name));
                return found != nullptr && found->isVisible() && found->width() > 0;
            },
            "item " + name);
        return found;
    }

    void pointAt(int x, int y, bool click) {
        const std::string command =
            "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + (click ? " click 1" : "");
        expect(std::system(command.c_str()) == 0, "xdotool: " + command);
    }

    // Clicks the item once it has held its place over the frames drawn after
    // it was found there. A question that appears moves the buttons below it,
    // and new buttons are laid out only when the next frame is prepared: a
    // count of passes says nothing of that (a fast build makes several before
    // the next frame), so a place is trusted only once frames have shown it.
    // A card that expands or collapses eases to its place over 0.22 s (about
    // fourteen frames of the animation's clock), and its first frames may show
    // it still where it was: the place must hold over more frames than that.
    static constexpr int kSettledFrames = 16;
    void click(const std::string& name) {
        if (const auto point = settledPlace(name)) pointAt(point->x(), point->y(), true);
    }
    // Where the item's centre stands on the screen once it has held there
    // over the frames above; none if it never settles.
    std::optional<QPoint> settledPlace(const std::string& name) {
        int frames = 0;
        const auto counting = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++frames; });
        std::optional<QPoint> settled;
        int seenAtFrame = 0;
        const bool placed = waitFor(
            [&] {
                view.update(); // frames keep coming while nothing else changes
                QQuickItem* target = findItem(view.rootObject(), QString::fromStdString(name));
                if (target == nullptr || !target->isVisible() || target->width() <= 0) {
                    settled.reset();
                    return false;
                }
                const QPoint point =
                    view.mapToGlobal(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
                if (settled != point) {
                    settled = point;
                    seenAtFrame = frames;
                    return false;
                }
                return frames >= seenAtFrame + kSettledFrames;
            },
            "item " + name + " in place");
        QObject::disconnect(counting);
        return placed ? settled : std::nullopt;
    }

    // Presses a key with xdotool over the page (the pointer rests on an empty
    // spot, where no card is) and waits until the page has the release.
    void key(const std::string& name) {
        bool released = false;
        KeyReleases releases(view, released);
        const std::string command = "xdotool key " + name;
        expect(std::system(command.c_str()) == 0, "xdotool: " + command);
        waitFor([&] { return released; }, "the page has the key " + name);
    }

    // The focused control: its identifier, or its label when it has none.
    QString focused() const {
        QQuickItem* item = view.activeFocusItem();
        if (item == nullptr) return {};
        return item->objectName().isEmpty() ? "label:" + item->property("text").toString() : item->objectName();
    }

    // What the accessibility tree says of the item.
    static QString description(QQuickItem* item) {
        QAccessibleInterface* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return face ? face->text(QAccessible::Description) : QString();
    }

    // Whether the accessibility tree, walked down from the window, holds
    // the item: an item hidden from assistive technology is not in it.
    bool spoken(QQuickItem* target) {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&view);
        std::function<bool(QAccessibleInterface*, int)> holds = [&](QAccessibleInterface* face, int depth) {
            if (face == nullptr || depth > 40) return false;
            if (face->object() == target) return true;
            for (int index = 0; index < face->childCount(); ++index) {
                if (holds(face->child(index), depth + 1)) return true;
            }
            return false;
        };
        return holds(root, 0);
    }

    // The panel as the page sees it: open and visible, admitting the
    // pointer or not yet.
    void panelShows(bool visible, bool admitsInteraction) {
        boundary::SurfaceRenderedMotionValue motion;
        motion.targetStage = boundary::SurfaceStage::controlCenter;
        motion.isVisible = visible;
        motion.expansion = admitsInteraction ? 1 : 0.3;
        model->renderedMotion().update(motion);
        panel->accounts()->refresh();
    }

    void save(const std::string& name) {
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        QCoreApplication::processEvents();
        const auto file = std::filesystem::path(folder) / (name + ".png");
        expect(view.grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
    }
};

int driveAccountViews(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-views";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    // The shell's own types, which the views' icons draw with.
    SurfaceShellShapeItem::registerType();
    QAccessible::setActive(true);
    // The panel's values reach the accessibility interface as they do in the shell.
    SurfaceAccessibleValues::install();
    {
        AccountViews views;
        auto& operations = views.accounts().operations();
        views.show("qrc:/tessory/Views/pages/AccountOverviewPage.qml");
        const auto first = views.seat(0);
        // Looked up afresh each time: the views may rebuild their items.
        const auto card = [&] {
            return findItem(views.view.rootObject(), QString::fromStdString("tessory.account.card." + first));
        };
        views.waitFor([&] { return card() && card()->width() > 0 && card()->width() < 100; }, "the collapsed card");
        const double collapsed = card() ? card()->width() : 0;
        // The quota reads failed: each small tile says "Unavailable" whole.
        for (int index = 0; index < 3; ++index) {
            auto* tile = findItem(views.view.rootObject(), QString::fromStdString("tessory.account.card." + views.seat(index)));
            auto* quota = tile ? findItem(tile, QStringLiteral("quota")) : nullptr;
            expect(quota && quota->property("text").toString() == QStringLiteral("Unavailable"),
                   "tile " + std::to_string(index) + " says its quota is unavailable");
            expect(quota && !quota->property("truncated").toBool(),
                   "tile " + std::to_string(index) + " shows \"Unavailable\" whole at " +
                       std::to_string(quota ? quota->width() : 0) + " wide");
            // ... on the dark glass, not over the frame round it (8.5 points
            // wide on the overview's faces).
            if (quota && tile) {
                const double drawn = std::min(quota->property("contentWidth").toDouble(), quota->width());
                const double left = quota->x() + (quota->width() - drawn) / 2;
                const double side = tile->width();
                expect(left >= 8.5 - 0.5 && left + drawn <= side - 8.5 + 0.5,
                       "tile " + std::to_string(index) + " draws \"Unavailable\" on its glass: " + std::to_string(left) +
                           " to " + std::to_string(left + drawn) + " of " + std::to_string(side));
            }
            // ... and never smaller than the reset line under it.
            auto* resets = tile ? findItem(tile, QStringLiteral("resets")) : nullptr;
            if (quota && resets) {
                const int word = quota->property("font").value<QFont>().pixelSize();
                const int line = resets->property("font").value<QFont>().pixelSize();
                expect(word >= line, "tile " + std::to_string(index) + " draws \"Unavailable\" at " +
                                         std::to_string(word) + " pixels, under its reset line's " + std::to_string(line));
            }
            // The card speaks what its lamp says (its quota read failed).
            const auto lamp = views.accounts().cards().value(index).toMap().value("lampText").toString();
            expect(!lamp.isEmpty() && AccountViews::description(tile) == lamp,
                   "tile " + std::to_string(index) + " speaks its lamp: " +
                       AccountViews::description(tile).toStdString() + " for " + lamp.toStdString());
        }
        // The grid takes the model's width at the page's leading edge.
        auto* grid = findItem(views.view.rootObject(), QStringLiteral("tessory.account.overview-grid"));
        expect(grid && grid->width() == views.model->workspaceAccountGridWidth() && grid->x() == 0,
               "the grid is the model's account grid width: " + std::to_string(grid ? grid->width() : 0));
        views.save("account-overview-en");
        // The collapsed cards' buttons are off, take no click and are not
        // spoken while the panel does not admit the pointer (its expansion
        // below 0.55) or does not show the page; once it does, they are back.
        {
            const auto expandOf = [&](int index) {
                return findItem(views.view.rootObject(), QString::fromStdString("tessory.account.expand." + views.seat(index)));
            };
            const auto all = [&](const std::function<bool(QQuickItem*)>& holds) {
                for (int index = 0; index < 3; ++index)
                    if (!expandOf(index) || !holds(expandOf(index))) return false;
                return true;
            };
            expect(all([&](QQuickItem* button) { return button->isEnabled() && views.spoken(button); }),
                   "the interactive page's collapsed cards are buttons that are spoken");
            const struct {
                bool visible;
                bool admits;
                const char* what;
            } closed[] = {{true, false, "an expansion below 0.55"}, {false, false, "a panel that does not show"}};
            for (const auto& row : closed) {
                views.panelShows(row.visible, row.admits);
                views.waitFor([&] { return all([](QQuickItem* button) { return !button->isEnabled(); }); },
                              std::string("the collapsed cards turn off with ") + row.what);
                expect(all([&](QQuickItem* button) { return !views.spoken(button); }),
                       std::string("with ") + row.what + " the collapsed cards are not spoken");
            }
            views.panelShows(true, true);
            views.waitFor([&] { return all([](QQuickItem* button) { return button->isEnabled(); }); },
                          "the collapsed cards turn on again");
            expect(all([&](QQuickItem* button) { return views.spoken(button); }),
                   "once the panel admits the pointer the collapsed cards are spoken again");
        }

        // The second card's place, drawn and given.
        const auto secondCard = [&] {
            return findItem(views.view.rootObject(), QString::fromStdString("tessory.account.card." + views.seat(1)));
        };
        const auto givenPlace = [&] {
            const auto frame = views.accounts().overviewTiles()->item(1).value("frame").toMap();
            return QPointF(frame.value("x").toDouble(), frame.value("y").toDouble());
        };
        const auto drawnPlace = [&] { return secondCard() ? secondCard()->position() : QPointF(); };
        // A new width of the grid places the cards at once: no card slides
        // (over the add tile, say) to its new place.
        {
            tessory::testing::giveAccountGridWidth(*views.model, 300, PreviewSurfaceModel::kInitialMaximumSurfaceHeight);
            views.accounts().refresh();
            QCoreApplication::processEvents();
            expect(givenPlace() == drawnPlace(), "a new grid width places the cards at once");
            tessory::testing::giveAccountGridWidth(*views.model, AccountViews::kPageWidth,
                                                   PreviewSurfaceModel::kInitialMaximumSurfaceHeight);
            views.accounts().refresh();
            QCoreApplication::processEvents();
            expect(givenPlace() == drawnPlace(), "and back at once");
            views.drawnAgain();
        }
        // The collapsed card's button gives its facts as its value.
        {
            auto* button = findItem(views.view.rootObject(), QString::fromStdString("tessory.account.expand." + first));
            auto* face = button ? QAccessible::queryAccessibleInterface(button) : nullptr;
            const auto facts = views.accounts().overviewTiles()->item(0).value("expandValue").toString();
            expect(!facts.isEmpty() && face && face->text(QAccessible::Value) == facts,
                   "the expand button's value is its facts: " +
                       (face ? face->text(QAccessible::Value).toStdString() : std::string("no element")) + " for " +
                       facts.toStdString());
            expect(face && face->text(QAccessible::Description).startsWith(facts),
                   "and its description begins with them");
        }
        const QPointF before = drawnPlace();
        views.click("tessory.account.expand." + first);
        // The expansion moves the second card aside, easing: it is drawn on
        // its way between its two places before it reaches the new one.
        std::vector<QPointF> drawn;
        std::vector<double> grown;
        views.waitFor([&] {
            drawn.push_back(drawnPlace());
            grown.push_back(card() ? card()->width() : 0);
            return operations.expandedAccountID() == first && drawn.back() == givenPlace() && card() &&
                   !card()->property("easing").toBool();
        }, "the second card reaches its place beside the expanded one");
        {
            // The expanded card grows with them: drawn between its two sizes
            // on its way, as its face.
            const double final = card() ? card()->width() : 0;
            const bool growing = std::any_of(grown.begin(), grown.end(), [&](double width) {
                return width > collapsed + 1 && width < final - 1;
            });
            expect(growing, "the expanded card eases to its size (" + std::to_string(grown.size()) + " widths seen, " +
                                std::to_string(collapsed) + " to " + std::to_string(final) + ")");
            auto* face = card() ? findItem(card(), QStringLiteral("face")) : nullptr;
            expect(face && std::abs(face->mapRectToItem(card(), QRectF(0, 0, face->width(), face->height())).width() -
                                    final) < 0.5,
                   "at rest its face is drawn at the card's width");
        }
        {
            const QPointF after = givenPlace();
            const auto distance = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
            const bool onItsWay = std::any_of(drawn.begin(), drawn.end(), [&](QPointF place) {
                return distance(place, before) > 1 && distance(place, after) > 1;
            });
            expect(distance(before, after) > 10, "the expansion moves the second card");
            expect(onItsWay, "the second card eases to its new place (" + std::to_string(drawn.size()) + " places seen)");
        }
        views.waitFor([&] { return operations.expandedAccountID() == first; }, "the card expands");
        views.waitFor([&] { return card() && card()->width() > 2.5 * collapsed; }, "the card spans three columns");
        // Its actions act once they are ready, a quarter second after expanding.
        views.waitFor([&] { return card() && card()->property("actionsReady").toBool(); }, "the actions are ready");
        // A refresh that changes every text keeps the card's items: the
        // expanded card stays ready, under the pointer, with its new texts.
        {
            QQuickItem* const before = card();
            const auto quota = [&] { return findItem(before, QStringLiteral("quota"))->property("text").toString(); };
            const auto english = quota();
            views.model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
            views.accounts().refresh();
            views.waitFor([&] { return quota() != english; }, "the card shows the new language");
            expect(card() == before, "the card keeps its item across a refresh");
            expect(before->property("actionsReady").toBool(), "the expanded card stays ready");
            expect(before->property("pointerWasInside").toBool(), "the card keeps the pointer's visit");
            views.model->setProductLanguage(product::ProductLanguage::english);
            views.accounts().refresh();
            views.waitFor([&] { return quota() == english; }, "the card shows English again");
            expect(card() == before && operations.expandedAccountID() == first, "the card is still the expanded one");
        }
        // Both rows of actions lie whole in the actions' area, their labels
        // whole and readable.
        {
            auto* area = card() ? findItem(card(), QStringLiteral("actions")) : nullptr;
            for (const auto& id : {"tessory.account.switch.", "tessory.account.refresh-status-",
                                   "tessory.account.update-login-", "tessory.account.remove."}) {
                auto* button = views.item(id + first);
                if (!button || !area) continue;
                const QRectF box = button->mapRectToItem(area, QRectF(0, 0, button->width(), button->height()));
                expect(box.top() >= 0 && box.bottom() <= area->height() + 0.5,
                       std::string(id) + " lies whole in the actions' area (" + std::to_string(box.bottom()) +
                           " of " + std::to_string(area->height()) + ")");
                // Each label follows its icon of 9 points and is 18 high, on
                // every tile.
                const auto* icon = findItem(button, QStringLiteral("icon"));
                expect(icon && std::abs(icon->width() - 9) < 0.01 && std::abs(icon->height() - 9) < 0.01 &&
                           std::abs(button->height() - 18) < 0.01,
                       std::string(id) + "'s icon is 9 points and the button 18 high (" +
                           std::to_string(icon ? icon->width() : 0) + ", " + std::to_string(button->height()) + ")");
            }
        }
        // The actions open only while the page is live and admits the
        // pointer: drawn whenever the card is expanded, but deaf, out of the
        // keyboard's reach and unspoken while the panel does not admit the
        // pointer; a panel that stops showing takes their readiness and the
        // pointer's visit, and they are ready again a quarter second after it
        // shows once more.
        {
            const auto removeID = "tessory.account.remove." + first;
            QQuickItem* remove = views.item(removeID);
            expect(remove && remove->property("live").toBool() && views.spoken(remove),
                   "the ready actions take the pointer and are spoken");
            views.panelShows(true, false);
            views.waitFor([&] { return card() && !card()->property("actionsOpen").toBool(); },
                          "the actions close while the pointer is not admitted");
            remove = findItem(card(), QString::fromStdString(removeID));
            expect(remove && remove->isVisible() && remove->opacity() == 1 && remove->isEnabled(),
                   "the closed actions are still drawn as they are");
            expect(remove && !remove->property("live").toBool() && !remove->property("activeFocusOnTab").toBool(),
                   "the closed actions take neither the pointer nor the keyboard");
            expect(remove && !views.spoken(remove), "the closed actions are not spoken");
            expect(card()->property("actionsReady").toBool(), "not admitting the pointer leaves them ready");
            views.panelShows(true, true);
            views.waitFor([&] { return card() && card()->property("actionsOpen").toBool(); },
                          "the actions open as soon as the pointer is admitted");
            views.panelShows(false, false);
            views.waitFor([&] { return card() && !card()->property("actionsReady").toBool(); },
                          "a panel that no longer shows takes the actions' readiness");
            expect(!card()->property("pointerWasInside").toBool(), "and the pointer's visit");
            expect(operations.expandedAccountID() == first, "the hidden card stays expanded");
            views.panelShows(true, true);
            const auto shown = std::chrono::steady_clock::now();
            views.waitFor([&] { return card() && card()->property("actionsReady").toBool(); },
                          "the actions are ready again once the panel shows");
            expect(std::chrono::steady_clock::now() - shown >= 200ms, "a quarter second after it shows");
            // The pointer is still over the card: it arms the boundary again.
            const QPoint inside = views.view.mapToGlobal(
                card()->mapToScene(QPointF(card()->width() / 2, card()->height() / 2)).toPoint());
            views.pointAt(inside.x() + 1, inside.y() + 1, false);
            views.waitFor([&] { return card() && card()->property("pointerWasInside").toBool(); },
                          "the pointer inside arms the card again");
        }
        views.click("tessory.account.remove." + first);
        views.waitFor([&] { return operations.accountToRemove() == first; }, "the removal is asked");
        QQuickItem* question = views.item("tessory.account.remove.confirmation");
        expect(question && !question->property("text").toString().isEmpty(), "the card asks the question");
        // The question belongs to the action row: spoken while it is open only.
        expect(question && views.spoken(question), "the open row's question is spoken");
        views.panelShows(true, false);
        views.waitFor([&] { return card() && !card()->property("actionsOpen").toBool(); },
                      "the actions close while the pointer is not admitted");
        expect(question && !views.spoken(question), "the closed row's question is not spoken");
        views.panelShows(true, true);
        views.waitFor([&] { return card() && card()->property("actionsOpen").toBool(); }, "the actions open again");
        std::vector<std::pair<double, QString>> drawnLabels;
        for (const auto* id : {"tessory.account.remove.confirm", "tessory.account.remove.cancel"}) {
            QQuickItem* button = views.item(id);
            QQuickItem* label = nullptr;
            if (button) {
                for (auto* child : button->findChildren<QQuickItem*>()) {
                    if (child->property("truncated").isValid() && !child->property("text").toString().isEmpty()) label = child;
                }
            }
            const auto info = label ? label->property("fontInfo").value<QJSValue>() : QJSValue();
            const double shown = label ? info.property("pixelSize").toNumber() : 0;
            expect(label && !label->property("truncated").toBool(), std::string(id) + ": its label whole");
            expect(shown >= 9, std::string(id) + ": its label at " + std::to_string(shown) + " px, never under 9");
            drawnLabels.emplace_back(shown, label ? info.property("family").toString() : QString());
        }
        // The two answers read alike: "Confirm removal" takes the room
        // "Cancel" leaves rather than a condensed face at a smaller size.
        if (drawnLabels.size() == 2) {
            expect(drawnLabels[0].first == drawnLabels[1].first && drawnLabels[0].second == drawnLabels[1].second,
                   "Confirm removal at " + std::to_string(drawnLabels[0].first) + " px in " +
                       drawnLabels[0].second.toStdString() + ", Cancel at " + std::to_string(drawnLabels[1].first) +
                       " px in " + drawnLabels[1].second.toStdString());
        }
        views.save("account-overview-expanded-en");
        views.click("tessory.account.remove.cancel");
        views.waitFor([&] { return !operations.accountToRemove(); }, "the removal is cancelled");

        // The pointer leaves the expanded card: it collapses.
        const QPoint outside = views.view.mapToGlobal(QPoint(470, 350));
        views.pointAt(outside.x(), outside.y(), false);
        // On the way its actions fade out (at once, no delay) and the card
        // shrinks back to its tile, easing.
        {
            const double wide = card() ? card()->width() : 0;
            std::vector<std::pair<double, bool>> fading;
            std::vector<double> shrinking;
            views.waitFor([&] {
                auto* area = card() ? findItem(card(), QStringLiteral("actions")) : nullptr;
                if (!operations.expandedAccountID() && area) {
                    fading.emplace_back(area->opacity(), area->isVisible());
                    shrinking.push_back(card()->width());
                }
                return !operations.expandedAccountID() && area && !area->isVisible() && !card()->property("easing").toBool();
            }, "the card collapses when left");
            const bool faded = std::any_of(fading.begin(), fading.end(), [](const auto& sample) {
                return sample.second && sample.first > 0 && sample.first < 1;
            });
            expect(faded, "the collapsed card's actions fade out (" + std::to_string(fading.size()) + " frames seen)");
            const bool eased = std::any_of(shrinking.begin(), shrinking.end(), [&](double width) {
                return width > collapsed + 1 && width < wide - 1;
            });
            expect(eased, "the collapsing card eases back to its tile");
            expect(card() && std::abs(card()->width() - collapsed) < 0.5, "and rests at its tile's width");
        }
        // Expanded again under the pointer and left at once, while it
        // settles: it collapses when the settle time is over, not left open.
        views.click("tessory.account.expand." + first);
        views.waitFor([&] { return operations.expandedAccountID() == first; }, "the card expands again");
        views.pointAt(outside.x(), outside.y(), false);
        views.waitFor([&] { return !operations.expandedAccountID(); }, "the card left while settling collapses");

        // A running and a standby lamp light the tube; the face draws them
        // without a script error.
        std::vector<std::string> warnings;
        QObject::connect(views.view.engine(), &QQmlEngine::warnings, [&](const QList<QQmlError>& errors) {
            for (const auto& error : errors) warnings.push_back(error.toString().toStdString());
        });
        const auto faces = views.accounts().overviewFaces();
        expect(!faces.isEmpty(), "the overview names its faces");
        for (const char* lamp : {"running", "standby"}) {
            QQmlComponent component(views.view.engine(), QUrl("qrc:/tessory/Views/accounts/MonitorFace.qml"));
            std::unique_ptr<QObject> made(
                component.createWithInitialProperties({{"monitor", faces.first()},
                                                       {"lamp", QString::fromLatin1(lamp)},
                                                       {"lit", true},
                                                       {"animatesRunningLamp", std::string_view(lamp) == "running"},
                                                       {"width", 72},
                                                       {"height", 72}},
                                                      views.view.rootContext()));
            auto* face = qobject_cast<QQuickItem*>(made.get());
            expect(face != nullptr, std::string("the face is made for ") + lamp);
            if (!face) continue;
            face->setParentItem(views.view.rootObject());
            face->setPosition(QPointF(400, 280));
            const auto until = std::chrono::steady_clock::now() + 300ms;
            views.waitFor([&] { return std::chrono::steady_clock::now() > until; }, "the face draws a few frames");
            views.save(std::string("account-monitor-face-") + lamp);
        }
        // A running face scrolled out of its list rests; scrolled back into
        // view, its light turns again.
        {
            QQmlComponent scroller(views.view.engine());
            scroller.setData("import QtQuick\nFlickable { x: 300; width: 120; height: 100; clip: true;"
                             " contentWidth: 120; contentHeight: 800 }",
                             QUrl());
            std::unique_ptr<QObject> list(scroller.create(views.view.rootContext()));
            auto* flickable = qobject_cast<QQuickItem*>(list.get());
            expect(flickable != nullptr, "the list is made");
            if (flickable) {
                flickable->setParentItem(views.view.rootObject());
                auto* content = flickable->property("contentItem").value<QQuickItem*>();
                QQmlComponent component(views.view.engine(), QUrl("qrc:/tessory/Views/accounts/MonitorFace.qml"));
                std::unique_ptr<QObject> made(component.createWithInitialProperties(
                    {{"monitor", faces.first()},
                     {"lamp", QStringLiteral("running")},
                     {"lit", true},
                     {"animatesRunningLamp", true},
                     {"width", 72},
                     {"height", 72},
                     {"y", 400},
                     {"parent", QVariant::fromValue(content)}},
                    views.view.rootContext()));
                auto* face = qobject_cast<QQuickItem*>(made.get());
                expect(face != nullptr, "the face is made in the list");
                if (face) {
                    const auto moving = [&] { return face->property("runningLight").toBool(); };
                    expect(!moving(), "a face below the list's view rests");
                    flickable->setProperty("contentY", 380);
                    views.waitFor(moving, "the face scrolled into view turns");
                    flickable->setProperty("contentY", 0);
                    views.waitFor([&] { return !moving(); }, "the face scrolled out rests again");
                }
            }
        }
        for (const auto& warning : warnings) expect(false, "QML: " + warning);

        // The header's Manage is a plain button, and its open and refresh
        // buttons show a plate only under the pointer: none draws one at rest.
        if (QQuickItem* manage = views.item("tessory.account.manage")) {
            QQuickItem* row = manage->parentItem();
            QQuickItem* refresh = row && !row->childItems().isEmpty() ? row->childItems().last() : nullptr;
            for (QQuickItem* button : {manage, views.item("tessory.chatgpt.open-app"), refresh}) {
                expect(button != nullptr, "a header button");
                if (!button) continue;
                expect(button->property("color").value<QColor>().alphaF() == 0,
                       "no plate at rest under " + button->property("text").toString().toStdString());
            }
        }

        views.click("tessory.account.manage");
        views.waitFor([&] { return !views.opened.empty(); }, "Manage opens a page");
        expect(!views.opened.empty() && views.opened.back() == "accounts", "Manage opens the saved sign-ins");

        views.show("qrc:/tessory/Views/pages/AccountsPage.qml");
        const auto second = views.seat(1);
        views.save("account-saved-sign-ins-en");
        views.click("tessory.account.remove." + second);
        views.waitFor([&] { return operations.accountToRemove() == second; }, "the row asks for the removal");
        views.show("qrc:/tessory/Views/accounts/AccountInteractionContent.qml");
        views.save("account-removal-confirmation-en");
        // Cancel and confirm stand at the two edges of the card's text, far
        // from each other, in either language.
        for (const auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
            views.model->setProductLanguage(language);
            views.accounts().refresh();
            QQuickItem* column = views.item("tessory.account.remove.confirmation");
            QQuickItem* cancel = views.item("tessory.account.remove.cancel");
            QQuickItem* confirmButton = views.item("tessory.account.remove.confirm");
            if (!column || !cancel || !confirmButton) continue;
            const QRectF area = column->mapRectToScene(QRectF(0, 0, column->width(), column->height()));
            const QRectF left = cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height()));
            const QRectF right = confirmButton->mapRectToScene(QRectF(0, 0, confirmButton->width(), confirmButton->height()));
            expect(std::abs(left.left() - area.left()) < 1, "cancel stands at the leading edge");
            expect(std::abs(right.right() - area.right()) < 1, "confirm stands at the trailing edge");
            // The question keeps 20 clear above and below, as on its sides.
            const double asked = views.view.rootObject()->implicitHeight();
            expect(std::abs(asked - column->implicitHeight() - 40) < 1, "the question keeps 20 above and below");
            // Asked in the headline the other account dialogs' titles have.
            QQuickItem* questionText = views.item("tessory.account.remove.title");
            const int questionSize = questionText ? questionText->property("font").value<QFont>().pixelSize() : 0;
            expect(questionSize == AccountInteractionChoice::kHeadlinePixelSize,
                   "the question is set at " + std::to_string(questionSize) + " pixels");
            if (language == product::ProductLanguage::simplifiedChinese) views.save("account-removal-confirmation-zh");
        }
        // Confirmed once the controller would take it (no refresh running).
        QQuickItem* confirm = views.item("tessory.account.remove.confirm");
        views.waitFor(
            [&] {
                return confirm && confirm->isEnabled() &&
                    views.model->zudoRerazState().phase == ZudoRerazSurfaceState::Phase::idle;
            },
            "the removal can be confirmed");
        views.click("tessory.account.remove.confirm");
        views.waitFor([&] { return views.model->codexAccountsDisplay().savedAccounts().size() == 2; },
                      "the account is removed");
        for (const auto& account : views.model->codexAccountsDisplay().savedAccounts())
            expect(account.id != second, "the confirmed account is the one removed");
    }
    return tessory::testing::xvfbChildFailures();
}


// Whether a focus ring shows in the item's subtree.
bool showsRing(QQuickItem* root) {
    if (root == nullptr) return false;
    if (root->objectName() == QStringLiteral("focusRing") && root->isVisible()) return true;
    const auto children = root->childItems();
    return std::any_of(children.begin(), children.end(), showsRing);
}

// The overview by keyboard alone: Tab walks the header's buttons, every card
// and the add tile in order, each drawing its focus ring; Space expands the
// focused card and moves on to its actions, Return removes through the
// focused action, and Space on the add tile opens the add choice. A disabled
// action says why on hover and to the accessibility tree, and a grid whose
// tiles leave an expanded card no room keeps its cards collapsed and says so.
int driveAccountKeyboard(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-keyboard";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    QAccessible::setActive(true);
    {
        AccountViews views;
        auto& operations = views.accounts().operations();
        views.show("qrc:/tessory/Views/pages/AccountOverviewPage.qml");
        views.view.requestActivate();
        views.waitFor([&] { return views.view.isActive(); }, "the page's window is active");
        const QPoint rest = views.view.mapToGlobal(QPoint(470, 350));
        views.pointAt(rest.x(), rest.y(), false);

        // Tab reaches the cards and then the add tile, one after the other,
        // after the header's buttons.
        std::vector<QString> order;
        for (int step = 0; step < 12; ++step) {
            views.key("Tab");
            order.push_back(views.focused());
            auto* ring = views.view.activeFocusItem()
                ? findItem(views.view.activeFocusItem()->parentItem(), QStringLiteral("focusRing")) : nullptr;
            if (order.back().startsWith("tessory.account.expand.") || order.back() == "tessory.account.add-tail")
                expect(ring && ring->isVisible(), "a focus ring shows on " + order.back().toStdString());
        }
        // In the tree's order, round and round: the header's buttons (the
        // status refresh has no identifier, so its label names it), each card
        // and the add tile.
        const std::vector<QString> cycle = {
            "tessory.account.manage", "tessory.chatgpt.open-app", "label:Update status",
            QString::fromStdString("tessory.account.expand." + views.seat(0)),
            QString::fromStdString("tessory.account.expand." + views.seat(1)),
            QString::fromStdString("tessory.account.expand." + views.seat(2)), "tessory.account.add-tail"};
        for (std::size_t step = 0; step < order.size(); ++step) {
            expect(order[step] == cycle[step % cycle.size()],
                   "Tab " + std::to_string(step + 1) + " lands on " + cycle[step % cycle.size()].toStdString() +
                       ", not " + order[step].toStdString());
        }

        // Space on the add tile opens the add choice once.
        while (views.focused() != "tessory.account.add-tail" && order.size() < 40) {
            views.key("Tab");
            order.push_back(views.focused());
        }
        views.key("space");
        views.waitFor([&] { return operations.addPresented(); }, "Space on the add tile opens the add choice");
        operations.setAddPresented(false);

        // Space on the second card expands it and moves on to its actions.
        const auto second = views.seat(1);
        const auto expand = QString::fromStdString("tessory.account.expand." + second);
        while (views.focused() != expand && order.size() < 60) {
            views.key("Tab");
            order.push_back(views.focused());
        }
        expect(views.focused() == expand, "Tab comes back to the second card");
        views.key("space");
        views.waitFor([&] { return operations.expandedAccountID() == second; }, "Space expands the focused card");
        const auto card = QString::fromStdString("tessory.account.card." + second);
        views.waitFor([&] {
            auto* expanded = findItem(views.view.rootObject(), card);
            return expanded && expanded->property("actionsReady").toBool();
        }, "the expanded card's actions are ready");
        views.waitFor([&] { return views.focused() == QString::fromStdString("tessory.account.switch." + second); },
                      "the focus moves on to the card's first action");
        views.save("account-overview-keyboard-en");
        const auto remove = QString::fromStdString("tessory.account.remove." + second);
        for (int step = 0; step < 6 && views.focused() != remove; ++step) views.key("Tab");
        expect(views.focused() == remove, "Tab walks the card's actions to Remove");
        // A refresh that changes every text keeps the focus where it was.
        QQuickItem* const removeButton = views.view.activeFocusItem();
        views.model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
        views.accounts().refresh();
        views.waitFor([&] { return removeButton->property("text").toString() == "移除"; }, "Remove in Chinese");
        views.model->setProductLanguage(product::ProductLanguage::english);
        views.accounts().refresh();
        views.waitFor([&] { return removeButton->property("text").toString() == "Remove"; }, "Remove in English");
        expect(views.view.activeFocusItem() == removeButton, "the refreshed card keeps the focus on Remove");
        views.key("Return");
        views.waitFor([&] { return operations.accountToRemove() == second; }, "Return on Remove asks for the removal");
        operations.cancelAccountRemoval();
        views.waitFor([&] { return !operations.accountToRemove(); }, "the removal is cancelled");

        // An installing update takes the panel as it stands: the expanded card
        // collapses, and no card expands while it installs.
        views.model->setUpdateInstallationLocked(true);
        views.accounts().refresh();
        views.waitFor([&] { return !operations.expandedAccountID(); }, "the installation collapses the expanded card");
        operations.expandOverviewCard(second);
        views.accounts().refresh();
        views.harness.drain();
        expect(!operations.expandedAccountID(), "no card expands while the update installs");
        views.model->setUpdateInstallationLocked(false);
        operations.collapseAccount(second);
        views.accounts().refresh();

        // A display too narrow for an expanded card: its grid is 50 wide,
        // the cards stay collapsed, their buttons are off and say there is
        // no room. The page keeps the room its header and the card's tip
        // need to be read; the grid takes its own width at its leading edge.
        tessory::testing::giveAccountGridWidth(*views.model, 50, PreviewSurfaceModel::kInitialMaximumSurfaceHeight);
        views.accounts().refresh();
        views.view.resize(340, 360);
        const auto first = QString::fromStdString("tessory.account.expand." + views.seat(0));
        QQuickItem* narrow = nullptr;
        // Once the card has eased to its narrow tile.
        views.waitFor([&] {
            narrow = findItem(views.view.rootObject(), first);
            const auto frame = views.accounts().overviewTiles()->item(0).value("frame").toMap();
            auto* card = narrow ? narrow->parentItem() : nullptr;
            return narrow && card && !narrow->isEnabled() && narrow->width() < 55 &&
                   std::abs(card->x() - frame.value("x").toDouble()) < 0.01 &&
                   std::abs(card->width() - frame.value("width").toDouble()) < 0.01;
        }, "the narrow page's cards may not expand");
        expect(AccountViews::description(narrow).endsWith("There is not enough room to expand this card right now."),
               "the card says there is no room: " + AccountViews::description(narrow).toStdString());
        // The small tile's readout shows its own texts (the quota's word and
        // "Reset " with the count) at the readable floor or larger, each in
        // its box on the screen, never over the frame; a text is cut only at
        // the floor in its narrowest face.
        const auto smallTileReadout = [&](const std::string& code) {
            auto* card = narrow ? narrow->parentItem() : nullptr;
            if (!card) return;
            auto* quota = findItem(card, QStringLiteral("quota"));
            auto* reset = findItem(card, QStringLiteral("resetLine"));
            auto* count = findItem(card, QStringLiteral("resets"));
            auto* time = findItem(card, QStringLiteral("reset"));
            expect(quota && reset && count && time, "the small tile draws its quota and its reset line (" + code + ")");
            if (!quota || !reset || !count || !time) return;
            const auto tile = views.accounts().overviewTiles()->item(0);
            const auto screen = tile.value("screen").toMap();
            const double left = screen.value("x").toDouble();
            const double right = left + screen.value("width").toDouble();
            const double floor = card->property("textFloor").toDouble();
            const auto onScreen = [&](QQuickItem* item) {
                const QPointF at = item->mapToItem(quota->parentItem(), QPointF(0, 0));
                return at.x() >= left - 0.01 && at.x() + item->width() <= right + 0.01;
            };
            const QString word = tile.value("quota").toString();
            views.waitFor([&] { return quota->property("text").toString() == word; }, "the quota's own text");
            expect(quota->property("text").toString() == word,
                   "the small tile shows its quota's own text \"" + word.toStdString() + "\", not \"" +
                       quota->property("text").toString().toStdString() + "\" (" + code + ")");
            const QString resetWord = views.accounts().overview().value("resetWord").toString();
            expect(!resetWord.isEmpty() && count->property("text").toString() ==
                                               resetWord + tile.value("resetCount").toString(),
                   "the small tile's reset line keeps its word: \"" + count->property("text").toString().toStdString() +
                       "\" (" + code + ")");
            for (auto* item : {quota, reset, count, time}) {
                expect(onScreen(item), "the small tile's " + item->objectName().toStdString() +
                                           " stays on its screen, " + std::to_string(left) + " to " +
                                           std::to_string(right) + " (" + code + ")");
            }
            const QFont quotaFont = quota->property("font").value<QFont>();
            const QFont countFont = count->property("font").value<QFont>();
            expect(quotaFont.pixelSize() >= floor && countFont.pixelSize() >= floor,
                   "the small tile's texts, at " + std::to_string(quotaFont.pixelSize()) + " and " +
                       std::to_string(countFont.pixelSize()) + " pixels, are no smaller than the readable floor " +
                       std::to_string(floor) + " (" + code + ")");
            if (quota->property("truncated").toBool()) {
                const QVariantMap face = views.accounts().quotaWordFace(word, quota->width(), quotaFont.pixelSize());
                expect(quotaFont.pixelSize() == static_cast<int>(floor) && !face.isEmpty(),
                       "a quota cut only at the floor, in its condensed face: \"" + word.toStdString() + "\" at " +
                           std::to_string(quotaFont.pixelSize()) + " in " + quotaFont.family().toStdString() + " " +
                           std::to_string(quota->width()) + " wide (" + code + ")");
            }
        };
        smallTileReadout("en");
        operations.expandOverviewCard(views.seat(0));
        expect(!operations.expandedAccountID(), "the grid refuses to expand a card it has no room for");
        if (narrow) {
            const QPoint centre = views.view.mapToGlobal(narrow->mapToScene(QPointF(narrow->width() / 2, 40)).toPoint());
            tessory::testing::clickDelivered(views.view, centre, 1, "the click on the narrow card",
                                             [&] { views.harness.drain(); });
            views.waitFor([&] {
                return tessory::testing::shownAccountHelpTip(views.view.contentItem()) == "There is not enough room to expand this card right now.";
            }, "the card's tip says there is no room");
            views.save("account-overview-no-room-en");
            views.model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
            views.accounts().refresh();
            views.waitFor([&] { return tessory::testing::shownAccountHelpTip(views.view.contentItem()) == "当前空间不足，暂时无法展开。"; },
                          "the tip says it in Chinese");
            smallTileReadout("zh");
            views.save("account-overview-no-room-zh");
        }
        expect(!operations.expandedAccountID(), "a card with no room refuses to expand");
    }
    return tessory::testing::xvfbChildFailures();
}

// The workspace's compact cards by keyboard: Tab reaches each card in the
// grid's order and rings its monitor; Return switches to the focused card as a
// click does; the pointer resting on a card shows its help.
int driveCompactCardsKeyboard(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-compact-keyboard";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    QAccessible::setActive(true);
    {
        AccountViews views;
        auto& operations = views.accounts().operations();
        views.model->setProductPage("home");
        views.accounts().refresh();
        views.show("qrc:/tessory/Views/accounts/AccountsPage.qml");
        views.view.requestActivate();
        views.waitFor([&] { return views.view.isActive(); }, "the page's window is active");
        const QPoint rest = views.view.mapToGlobal(QPoint(470, 350));
        views.pointAt(rest.x(), rest.y(), false);

        // The keyboard focus is on each card's button, named by the switch
        // to its account; its card rings its monitor.
        std::vector<QString> cards;
        for (int step = 0; step < 16 && cards.size() < 4; ++step) {
            views.key("Tab");
            const auto now = views.focused();
            if (!now.startsWith("tessory.account.switch.")) continue;
            cards.push_back(now);
            QQuickItem* button = views.view.activeFocusItem();
            expect(button && showsRing(button->parentItem()), "a focus ring shows on " + now.toStdString());
        }
        // Round the page and back to the first card.
        const std::vector<QString> expected = {QString::fromStdString("tessory.account.switch." + views.seat(0)),
                                               QString::fromStdString("tessory.account.switch." + views.seat(1)),
                                               QString::fromStdString("tessory.account.switch." + views.seat(2)),
                                               QString::fromStdString("tessory.account.switch." + views.seat(0))};
        expect(cards == expected, "Tab walks the cards in the grid's order");
        views.save("account-compact-keyboard-en");

        // Return on the second card switches to it.
        const auto second = views.seat(1);
        const auto secondButton = QString::fromStdString("tessory.account.switch." + second);
        for (int step = 0; step < 16 && views.focused() != secondButton; ++step) views.key("Tab");
        expect(views.focused() == secondButton, "Tab comes to the second card");
        QQuickItem* focusedButton = views.view.activeFocusItem();
        auto* focusedCard = focusedButton ? focusedButton->parentItem() : nullptr;
        expect(focusedCard && focusedCard->objectName() == QString::fromStdString("tessory.account.card." + second),
               "the focused button is its card's");
        expect(focusedButton && !AccountViews::description(focusedButton).isEmpty(), "the card's button speaks its value");
        views.key("Return");
        views.waitFor([&] { return operations.switchTarget() == second; }, "Return switches to the focused card");

        // Its help shows while the pointer rests on it.
        if (focusedCard) {
            const auto help = focusedCard->property("account").toMap().value("help").toString();
            expect(!help.isEmpty(), "the card has a help text");
            const QPoint over =
                views.view.mapToGlobal(focusedCard->mapToScene(QPointF(focusedCard->width() / 2, 10)).toPoint());
            views.pointAt(over.x(), over.y(), false);
            views.waitFor([&] { return tessory::testing::shownAccountHelpTip(views.view.contentItem()) == help; }, "the card's tip shows its help");
            views.save("account-compact-help-en");
            views.model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
            views.accounts().refresh();
            views.waitFor([&] {
                const auto chinese = focusedCard->property("account").toMap().value("help").toString();
                return chinese != help && tessory::testing::shownAccountHelpTip(views.view.contentItem()) == chinese;
            }, "the card's help in Chinese");
            views.save("account-compact-help-zh");
            // "重置 —" (Chinese glyphs, the taller line) and the time to the
            // next reset stand on one baseline.
            auto* count = findItem(focusedCard, QStringLiteral("resets"));
            auto* time = findItem(focusedCard, QStringLiteral("reset"));
            const auto baseline = [](QQuickItem* text) {
                return text ? text->mapToScene(QPointF(0, text->baselineOffset())).y() : 0.0;
            };
            expect(count && time && std::abs(baseline(count) - baseline(time)) < 0.5,
                   "the reset line stands on one baseline: " + std::to_string(baseline(count)) + " and " +
                       std::to_string(baseline(time)));
        }

        // The actions of a card's right-button menu are its button's named
        // actions, in the page's language; the removal among them asks the
        // card's confirmation.
        const auto third = views.seat(2);
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            views.model->setProductLanguage(language);
            views.accounts().refresh();
            QQuickItem* button = views.item("tessory.account.switch." + third);
            expect(button != nullptr, "the third card's button");
            if (!button) continue;
            QStringList titles;
            QString removal;
            // Once no switch or refresh holds the account's actions.
            views.waitFor([&] {
                titles.clear();
                removal.clear();
                for (const auto& action : button->parentItem()->property("account").toMap().value("actions").toList()) {
                    const auto map = action.toMap();
                    if (map.value("disabled").toBool()) continue;
                    titles.push_back(map.value("title").toString());
                    if (map.value("destructive").toBool()) removal = map.value("title").toString();
                }
                return !removal.isEmpty();
            }, "the card's removal may be asked");
            const auto named = button->property("accessibleActionNames").toStringList();
            expect(!titles.isEmpty() && named == titles,
                   "the card's button names its menu's actions: " + named.join(", ").toStdString());
            if (language == product::ProductLanguage::english) {
                expect(!named.join("").contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))),
                       "in English the actions' names hold no Chinese");
            }
            expect(!removal.isEmpty(), "the menu holds the removal");
            if (removal.isEmpty()) continue;
            QMetaObject::invokeMethod(button, "accessibleActionTriggered", Q_ARG(QString, removal));
            views.waitFor([&] { return operations.accountToRemove() == third; }, "the named removal asks for it");

            // The confirmation's two buttons: delete on a red plate of 0.13
            // and cancel on a white one of 0.12, both at least 15 high with
            // corners of 3, side by side.
            QQuickItem* confirm = views.item("tessory.account.remove.confirm");
            QQuickItem* cancel = views.item("tessory.account.remove.cancel");
            QQuickItem* column = views.item("tessory.account.card.confirmation");
            expect(confirm && cancel && column, "the card's confirmation");
            if (confirm && cancel && column) {
                for (QQuickItem* each : {confirm, cancel}) {
                    expect(each->property("radius").toDouble() == 3, "the buttons' corners are 3");
                    expect(each->height() >= 15, "the buttons are at least 15 high");
                    expect(each->property("fontSize").toDouble() >= 9, "the buttons' labels are readable");
                }
                const auto plate = confirm->property("color").value<QColor>();
                expect(std::abs(plate.alphaF() - 0.13) < 0.01 && plate.redF() > 0.9 && plate.greenF() < 0.5,
                       "delete stands on a red plate of 0.13");
                const auto ink = confirm->property("ink").value<QColor>();
                expect(std::abs(ink.alphaF() - 0.9) < 0.01 && ink.redF() > 0.9 && ink.greenF() < 0.5,
                       "delete is written in red at 0.9");
                const auto white = cancel->property("color").value<QColor>();
                expect(std::abs(white.alphaF() - 0.12) < 0.01 && white.redF() == 1 && white.greenF() == 1,
                       "cancel stands on a white plate of 0.12");
                const QRectF area = column->mapRectToScene(QRectF(0, 0, column->width(), column->height()));
                const QRectF left = confirm->mapRectToScene(QRectF(0, 0, confirm->width(), confirm->height()));
                const QRectF right = cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height()));
                // Side by side and centred on the confirmation: at the
                // readable floor the two labels may need more than its width.
                expect(left.right() <= right.left() &&
                           std::abs((left.left() + right.right()) / 2 - area.center().x()) < 1 &&
                           std::abs(left.center().y() - right.center().y()) < 0.5,
                       "delete and cancel stand side by side, centred on the confirmation");
            }
            views.save(std::string("account-compact-removal-") +
                       (language == product::ProductLanguage::english ? "en" : "zh"));
            views.accounts().cancelRemoval(QString::fromStdString(third));
            views.waitFor([&] { return !operations.accountToRemove(); }, "the removal is cancelled");
        }
    }
    return tessory::testing::xvfbChildFailures();
}

// Under reduced motion the overview moves at once: a collapsed card's hover
// frame shows at full opacity as the pointer arrives, and a clicked card is
// drawn at its expanded size from the first frame after the expansion, its
// neighbour at its new place, with no frame between.
int driveReducedMotion(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-reduced-motion";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    {
        AccountViews views;
        auto& operations = views.accounts().operations();
        views.model->setProductAnimation(product::ProductAnimationPreference::reduced);
        views.accounts().refresh();
        expect(views.accounts().overview().value("reduceMotion").toBool(), "the overview reduces motion");
        views.show("qrc:/tessory/Views/pages/AccountOverviewPage.qml");
        const auto first = views.seat(0);
        const auto cardOf = [&](int index) {
            return findItem(views.view.rootObject(), QString::fromStdString("tessory.account.card." + views.seat(index)));
        };
        const auto hoverFrameOf = [&](int index) {
            QQuickItem* card = cardOf(index);
            return card ? findItem(card, QStringLiteral("hoverFrame")) : nullptr;
        };
        // Frames keep coming while a wait looks; each look is counted with
        // the frames drawn before it.
        int frames = 0;
        const auto counting = QObject::connect(&views.view, &QQuickWindow::frameSwapped, [&] { ++frames; });

        // The pointer rests on an empty spot below the cards: no frame shows.
        const QPoint rest = views.view.mapToGlobal(QPoint(views.view.width() - 5, views.view.height() - 5));
        views.pointAt(rest.x(), rest.y(), false);
        views.waitFor([&] {
            for (int index = 0; index < 3; ++index)
                if (!hoverFrameOf(index) || hoverFrameOf(index)->opacity() != 0) return false;
            return true;
        }, "no card shows its hover frame");
        if (const auto centre = views.settledPlace("tessory.account.card." + views.seat(1))) {
            views.pointAt(centre->x(), centre->y(), false);
            std::vector<double> opacities;
            views.waitFor([&] {
                views.view.update();
                QQuickItem* frame = hoverFrameOf(1);
                opacities.push_back(frame ? frame->opacity() : -1);
                return cardOf(1) && cardOf(1)->property("hovered").toBool();
            }, "the pointer hovers the second card");
            expect(!opacities.empty() && opacities.back() == 1,
                   "its hover frame shows at full opacity as the pointer arrives (" +
                       std::to_string(opacities.empty() ? -1 : opacities.back()) + ")");
            const int hoveredAt = frames;
            views.waitFor([&] {
                views.view.update();
                QQuickItem* frame = hoverFrameOf(1);
                opacities.push_back(frame ? frame->opacity() : -1);
                return frames >= hoveredAt + AccountViews::kSettledFrames;
            }, "frames under the pointer");
            expect(std::all_of(opacities.begin(), opacities.end(), [](double opacity) { return opacity == 0 || opacity == 1; }),
                   "and no frame shows it fading in (" + std::to_string(opacities.size()) + " looks)");
            expect(opacities.back() == 1 && hoverFrameOf(1) && hoverFrameOf(1)->isVisible(), "it stays shown");
        } else {
            expect(false, "the second card settles");
        }

        views.waitFor([&] { return cardOf(0) && cardOf(0)->width() > 0 && cardOf(0)->width() < 100; }, "the collapsed card");
        const double collapsed = cardOf(0) ? cardOf(0)->width() : 0;
        const auto givenPlace = [&] {
            const auto frame = views.accounts().overviewTiles()->item(1).value("frame").toMap();
            return QPointF(frame.value("x").toDouble(), frame.value("y").toDouble());
        };
        const auto drawnPlace = [&] { return cardOf(1) ? cardOf(1)->position() : QPointF(); };
        const QPointF before = drawnPlace();
        struct Look {
            int frame;
            bool expanded;
            double width;
            QPointF place;
            bool easing;
        };
        std::vector<Look> looks;
        std::optional<int> expandedAt;
        double expandedWidth = 0;
        views.click("tessory.account.expand." + first);
        views.waitFor([&] {
            views.view.update();
            const bool expanded = operations.expandedAccountID() == first;
            QQuickItem* card = cardOf(0);
            looks.push_back({frames, expanded, card ? card->width() : 0, drawnPlace(),
                             card && card->property("easing").toBool()});
            if (expanded && !expandedAt) {
                expandedAt = frames;
                expandedWidth = views.accounts().overviewTiles()->item(0).value("cardWidth").toDouble();
            }
            return expandedAt && frames >= *expandedAt + AccountViews::kSettledFrames;
        }, "frames after the card expands");
        const QPointF after = givenPlace();
        expect(expandedWidth > 2.5 * collapsed, "the card expands to three columns (" + std::to_string(expandedWidth) + ")");
        expect(std::hypot(before.x() - after.x(), before.y() - after.y()) > 10, "the expansion moves the second card");
        const auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
        // Each rule names the first look that breaks it.
        const auto holds = [&](const std::function<bool(const Look&)>& rule, const std::string& what) {
            const auto broken = std::find_if(looks.begin(), looks.end(), [&](const Look& look) {
                return look.expanded && !rule(look);
            });
            expect(broken == looks.end(),
                   what + (broken == looks.end() ? std::string()
                                                 : " (width " + std::to_string(broken->width) + ", frame " +
                                                       std::to_string(broken->frame - *expandedAt) +
                                                       " after the expansion)"));
        };
        holds([&](const Look& look) { return look.frame == *expandedAt || near(look.width, expandedWidth); },
              "from the first frame after the expansion the card is drawn at its expanded size");
        holds([&](const Look& look) { return look.frame == *expandedAt || look.place == after; },
              "and the second card at its new place");
        holds([&](const Look& look) { return near(look.width, collapsed) || near(look.width, expandedWidth); },
              "no look finds the card between its sizes");
        holds([&](const Look& look) { return look.place == before || look.place == after; },
              "no look finds the second card on its way");
        holds([](const Look& look) { return !look.easing; }, "the card never eases");
        QObject::disconnect(counting);
    }
    return tessory::testing::xvfbChildFailures();
}

// Under the pointer a compact card's whole label, its caption with its
// monitor square, grows and lifts, and its brightness springs with the hover
// to +0.042 and with the press to -0.07 rather than jumping there.
int driveCompactCardMotion(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-compact-motion";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    {
        AccountViews views;
        views.model->setProductPage("home");
        views.accounts().refresh();
        views.show("qrc:/tessory/Views/accounts/AccountsPage.qml");
        const QPoint rest = views.view.mapToGlobal(QPoint(470, 350));
        views.pointAt(rest.x(), rest.y(), false);
        QQuickItem* card = views.item("tessory.account.card." + views.seat(0));
        QQuickItem* label = card ? findItem(card, QStringLiteral("label")) : nullptr;
        QQuickItem* caption = card ? findItem(card, QStringLiteral("name")) : nullptr;
        QQuickItem* readout = card ? findItem(card, QStringLiteral("readout")) : nullptr;
        auto* motion = card ? card->property("motion").value<QObject*>() : nullptr;
        expect(label && caption && readout && motion, "the card's label, caption, readout and motion");
        if (!label || !caption || !readout || !motion) return tessory::testing::xvfbChildFailures();
        expect(label->isAncestorOf(caption) && label->isAncestorOf(readout),
               "the caption and the monitor square are both the label's");
        QQmlListReference transforms(label, "transform");
        expect(transforms.count() == 4, "the label tilts twice, scales and lifts");
        if (transforms.count() != 4) return tessory::testing::xvfbChildFailures();
        const auto value = [&](const char* key) { return motion->property(key).toDouble(); };
        const auto scale = [&] { return transforms.at(2)->property("xScale").toDouble(); };
        const auto captionTop = [&] { return caption->mapToScene(QPointF(0, 0)).y() - card->mapToScene(QPointF(0, 0)).y(); };
        expect(value("brightness") == 0 && scale() == 1 && captionTop() == 0, "the card rests");

        // Each look is reached along its spring: values between the rest and
        // the look are seen on the way.
        const auto springsTo = [&](double brightness, double toScale, const std::string& what) {
            bool between = false;
            const double fromBrightness = value("brightness");
            const double fromScale = scale();
            views.waitFor([&] {
                const double b = value("brightness");
                const double s = scale();
                between = between || (std::min(fromBrightness, brightness) + 1e-4 < b &&
                                      b < std::max(fromBrightness, brightness) - 1e-4 &&
                                      std::min(fromScale, toScale) + 1e-4 < s && s < std::max(fromScale, toScale) - 1e-4);
                return std::abs(b - brightness) < 1e-9 && std::abs(s - toScale) < 1e-9;
            }, what + "'s brightness and scale arrive");
            expect(between, what + "'s brightness and scale move there, never jump");
        };
        const QPoint centre = views.view.mapToGlobal(
            card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
        views.pointAt(centre.x(), centre.y(), false);
        springsTo(0.042, 1.025, "the hover");
        expect(card->property("hovered").toBool(), "the pointer hovers the card");
        expect(captionTop() < -1, "the caption grows and lifts with the monitor square (" +
                                      std::to_string(captionTop()) + ")");
        expect(std::system("xdotool mousedown 1") == 0, "xdotool presses");
        springsTo(-0.07, 0.975, "the press");
        // Let go away from the card: no switch.
        views.pointAt(rest.x(), rest.y(), false);
        expect(std::system("xdotool mouseup 1") == 0, "xdotool lets go");
        views.waitFor([&] { return value("brightness") == 0 && scale() == 1; }, "the card comes back to rest");
    }
    return tessory::testing::xvfbChildFailures();
}

// The overview's header is one line 26 high whatever its texts: a
// recognition too long for the page (the command line's login file cannot be
// read) keeps its place on the line, whole, and the line scrolls sideways
// under a real wheel and a real drag, a fade over the edge beyond which more
// lies; a control the keyboard reaches off the line's view scrolls into it.
int driveOverviewHeaderScroll(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "account-overview-header";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    {
        // A folder where the login file should be: it cannot be read.
        std::filesystem::create_directories(folder / "auth.json");
        AccountViews views(false, [&](PreviewRuntimeDependencies& runtime) {
            runtime.commandLineHost = true;
            runtime.codexLoginFile = folder / "auth.json";
        });
        views.show("qrc:/tessory/Views/pages/AccountOverviewPage.qml");
        auto* header = qobject_cast<QQuickItem*>(views.item("tessory.account.overview-header"));
        auto* cue = findItem(views.view.rootObject(), QStringLiteral("tessory.account.overview-header-cue"));
        auto* grid = views.item("tessory.account.overview-grid");
        if (!header || !cue || !grid) return tessory::testing::xvfbChildFailures();
        const auto within = [&](QQuickItem* item) {
            const QRectF box = item->mapRectToItem(header, QRectF(0, 0, item->width(), item->height()));
            return box.left() >= -0.5 && box.right() <= header->width() + 0.5;
        };
        const auto fade = [&](const char* edge) {
            auto* item = findItem(cue, QString::fromLatin1(edge));
            return item && item->isVisible() && cue->isVisible() && item->width() > 0;
        };
        const auto contentX = [&] { return header->property("contentX").toDouble(); };
        const auto atRest = [&] { return !header->property("moving").toBool(); };
        const auto wheelRight = [&] {
            const QPointF centre = header->mapToScene(QPointF(header->width() / 2, header->height() / 2));
            const QPoint at = views.view.mapToGlobal(centre.toPoint());
            const std::string command = "xdotool mousemove " + std::to_string(at.x()) + " " +
                                        std::to_string(at.y()) + " click --repeat 3 7";
            expect(std::system(command.c_str()) == 0, "xdotool: " + command);
        };
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            const bool english = language == product::ProductLanguage::english;
            const std::string code = english ? "en" : "zh";
            views.model->setProductLanguage(language);
            views.accounts().refresh();
            header->setProperty("contentX", 0);
            auto* recognition = views.item("tessory.account.gui-display-status");
            auto* summary = views.item("tessory.account.overview-summary");
            if (!recognition || !summary) continue;
            const QString long_ = english ? QStringLiteral("~/.codex/auth.json cannot be read (not a regular file)")
                                          : QStringLiteral("无法读取 ~/.codex/auth.json（不是普通文件）");
            expect(views.waitFor([&] { return recognition->property("text").toString() == long_; },
                                 "the long recognition in " + code),
                   "the recognition says the login file cannot be read (" + code + ")");
            views.drawnAgain();
            expect(std::abs(header->height() - 26) < 0.01, "the header is 26 high (" + code + ")");
            // Both texts on the header's one line, whole.
            for (QQuickItem* text : {summary, recognition}) {
                const QRectF box = text->mapRectToItem(header, QRectF(0, 0, text->width(), text->height()));
                expect(box.top() >= -0.5 && box.bottom() <= 26.5,
                       text->objectName().toStdString() + " on the header's line (" + code + ")");
                expect(text->property("lineCount").toInt() == 1 && !text->property("truncated").toBool() &&
                           text->width() + 0.5 >= text->property("implicitWidth").toDouble(),
                       text->objectName().toStdString() + " whole on one line (" + code + ")");
            }
            const QRectF cards = grid->mapRectToItem(header, QRectF(0, 0, grid->width(), grid->height()));
            expect(cards.top() >= 26, "the cards start under the header's one line (" + code + ")");
            // The line runs past the page: it scrolls, its far edge fades.
            expect(header->property("contentWidth").toDouble() > header->width() + 1,
                   "the header's content is wider than the page (" + code + ")");
            expect(fade("scrollCueTrailing") && !fade("scrollCueLeading"),
                   "at its start the header fades over its trailing edge only (" + code + ")");
            QQuickItem* refresh = nullptr;
            // The command line's host shows no open button; the status update is the last.
            if (QQuickItem* open = findItem(header, QStringLiteral("tessory.chatgpt.open-app")); open && open->parentItem())
                refresh = open->parentItem()->childItems().last();
            expect(refresh && !within(refresh), "the status update lies past the page's edge (" + code + ")");
            // The buttons are one row with the texts: the header's spacing of 8 between each two shown.
            if (refresh) {
                QQuickItem* previous = nullptr;
                for (QQuickItem* button : refresh->parentItem()->childItems()) {
                    if (!button->isVisible() || button->width() <= 0) continue;
                    if (previous)
                        expect(std::abs(button->x() - (previous->x() + previous->width()) - 8) < 0.5,
                               button->objectName().toStdString() + " 8 after the button before it (" + code + ")");
                    previous = button;
                }
            }
            // The recognition stays where a screen reader finds it, with its help.
            const QString help = views.accounts().overview().value("header").toMap().value("help").toString();
            auto* face = QAccessible::queryAccessibleInterface(recognition);
            expect(face && face->role() == QAccessible::StaticText && face->text(QAccessible::Name) == long_ &&
                       !help.isEmpty() && face->text(QAccessible::Description) == help && views.spoken(recognition),
                   "the recognition is spoken with its help (" + code + ")");
            views.save("account-overview-header-start-" + code);

            // A real sideways wheel over the header scrolls it to its end.
            for (int turn = 0; turn < 20 && !header->property("atXEnd").toBool(); ++turn) {
                const double before = contentX();
                wheelRight();
                views.waitFor([&] { return contentX() > before + 0.5 || header->property("atXEnd").toBool(); },
                              "the wheel scrolls the header");
                views.waitFor(atRest, "the header rests");
            }
            expect(header->property("atXEnd").toBool(), "the wheel brings the header to its end (" + code + ")");
            expect(std::abs(header->height() - 26) < 0.01, "still 26 high once scrolled (" + code + ")");
            const auto where = [&] {
                const QRectF box = refresh ? refresh->mapRectToItem(header, QRectF(0, 0, refresh->width(), 1)) : QRectF();
                return " at " + std::to_string(contentX()) + " of " +
                       std::to_string(header->property("contentWidth").toDouble()) + " in " +
                       std::to_string(header->width()) + ", the button " + std::to_string(box.left()) + "…" +
                       std::to_string(box.right());
            };
            expect(refresh && within(refresh), "the status update shows at the header's end (" + code + ")" + where());
            expect(views.waitFor([&] { return fade("scrollCueLeading") && !fade("scrollCueTrailing"); },
                                 "the cue at the end"),
                   "at its end the header fades over its leading edge only (" + code + ")");
            views.save("account-overview-header-end-" + code);

            // A real drag rightwards brings its start back.
            const QPointF from = header->mapToScene(QPointF(header->width() * 0.3, 13));
            const QPoint at = views.view.mapToGlobal(from.toPoint());
            const double scrolled = contentX();
            {
                // Each step waits for its motion to reach the window.
                tessory::testing::MouseDeliveries pointer(views.view);
                const auto pump = [&] { views.harness.drain(); };
                pointer.moveTo(at, "the drag's start", pump);
                pointer.press(1, "the drag's press", pump);
                for (int step = 1; step <= 12; ++step)
                    pointer.moveTo(at + QPoint(step * 30, 0), "the drag's step " + std::to_string(step), pump);
                pointer.release(1, "the drag's release", pump);
            }
            expect(views.waitFor([&] { return contentX() < scrolled - 0.5 && atRest(); }, "the drag scrolls back") &&
                       header->property("atXBeginning").toBool(),
                   "a drag longer than the scroll brings the header's start back (" + code + ")" + where());
            views.pointAt(5, 300, false);
        }
        // Tab onto the status update, off the line's view, scrolls it into view.
        header->setProperty("contentX", 0);
        QQuickItem* refresh = nullptr;
        if (QQuickItem* open = findItem(header, QStringLiteral("tessory.chatgpt.open-app")); open && open->parentItem())
            refresh = open->parentItem()->childItems().last();
        for (int step = 0; step < 6 && views.focused() != QStringLiteral("label:更新状态"); ++step) views.key("Tab");
        expect(views.focused() == QStringLiteral("label:更新状态"), "Tab reaches the status update");
        expect(refresh && views.waitFor([&] { return within(refresh); }, "the focused button in view"),
               "the focused status update scrolls into the header's view");
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(AccountOverviewXvfbTests, TheHeaderStaysOneLineTwentySixHighAndScrollsSidewaysWhereItsTextsDoNotFit) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-overview-header");
    EXPECT_TRUE(underXvfb(driveOverviewHeaderScroll, folder.path())) << "see the failures above";
}

// A browser sign-in running from the overview: its line under the header,
// and under that line its cancel button, both centred, in either language.
int driveRunningSignInPrompt(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-sign-in-prompt";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    {
        AccountViews views;
        views.show("qrc:/tessory/Views/pages/AccountOverviewPage.qml");
        views.accounts().openOverviewAdd();
        views.accounts().signInWithBrowser();
        views.accounts().refresh();
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            views.model->setProductLanguage(language);
            views.accounts().refresh();
            auto* prompt = views.item("tessory.account.overview.cancel-prompt");
            if (!prompt) return tessory::testing::xvfbChildFailures();
            QQuickItem* line = nullptr;
            QQuickItem* cancel = nullptr;
            for (auto* child : prompt->childItems()) {
                if (!child->isVisible()) continue;
                if (child->property("textFormat").isValid()) line = child;
                else cancel = child;
            }
            expect(line && cancel, "the running sign-in's line and its cancel");
            if (!line || !cancel) continue;
            const auto code = language == product::ProductLanguage::english ? std::string("en") : std::string("zh");
            // Once the column has laid both out.
            expect(views.waitFor([&] { return line->height() > 0 && line->y() + line->height() <= cancel->y(); },
                                 "the cancel under the line"),
                   "the cancel stands under the line (" + code + ")");
            const double lineCentre = line->x() + line->width() / 2;
            const double cancelCentre = cancel->x() + cancel->width() / 2;
            expect(std::abs(lineCentre - cancelCentre) < 1, "both centred (" + code + ")");
            views.save("account-overview-sign-in-" + code);
        }
        views.accounts().cancelOperation();
        views.harness.drain();
    }
    return tessory::testing::xvfbChildFailures();
}

// The expanded card's readout: the plan and the quota carry how fresh they
// are as help under a resting pointer and as their description, and a quota
// never read draws its bar as a dashed outline with no track.
// Shows the overview with its first card expanded and eased to its size (the
// pointer then rests on its texts where they stay); that card's seat.
std::string showOverviewWithFirstCardAtRest(AccountViews& views) {
    auto& operations = views.accounts().operations();
    views.show("qrc:/tessory/Views/pages/AccountOverviewPage.qml");
    const auto first = views.seat(0);
    operations.expandOverviewCard(first);
    views.accounts().refresh();
    views.waitFor([&] { return operations.expandedAccountID() == first; }, "the card expands");
    views.waitFor([&] {
        auto* card = findItem(views.view.rootObject(), QString::fromStdString("tessory.account.card." + first));
        return card && !card->property("easing").toBool();
    }, "the card rests at its size");
    return first;
}

int driveExpandedReadout(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-readout";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    QAccessible::setActive(true);
    {
        AccountViews views;
        const auto first = showOverviewWithFirstCardAtRest(views);
        QQuickItem* bar = views.item("tessory.account.quota-bar." + first);
        if (!bar) return tessory::testing::xvfbChildFailures();
        QQuickItem* dashed = findItem(bar, QStringLiteral("quotaUnmeasured"));
        QQuickItem* track = findItem(bar, QStringLiteral("quotaTrack"));
        expect(dashed && dashed->isVisible(), "an unread quota draws the dashed outline");
        expect(track && !track->isVisible(), "and no track");
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            const auto code = language == product::ProductLanguage::english ? std::string("en") : std::string("zh");
            views.model->setProductLanguage(language);
            views.accounts().refresh();
            QQuickItem* card = views.item("tessory.account.card." + first);
            if (!card) continue;
            // The unread quota's word ("未获取" at 22 in Chinese) stands
            // whole in its frame, below the plan's box.
            if (QQuickItem* plan = findItem(card, QStringLiteral("plan")), *quota = findItem(card, QStringLiteral("quota"));
                plan && quota) {
                const QString word = views.accounts().overviewTiles()->item(0).value("quota").toString();
                views.waitFor([&] { return quota->property("text").toString() == word; }, "the quota's word");
                views.drawnAgain();
                expect(quota->y() >= plan->y() + plan->height() - 0.01,
                       "the quota's frame from " + std::to_string(quota->y()) + " stays below the plan's box to " +
                           std::to_string(plan->y() + plan->height()) + " (" + code + ")");
                expect(!quota->property("truncated").toBool() &&
                           quota->property("contentHeight").toDouble() <= quota->height() + 0.5 &&
                           quota->property("contentWidth").toDouble() <= quota->width() + 0.5,
                       "the quota \"" + word.toStdString() + "\" shows whole: " +
                           std::to_string(quota->property("contentHeight").toDouble()) + " high in " +
                           std::to_string(quota->height()) + " (" + code + ")");
            } else {
                expect(false, "the expanded card draws its plan and quota (" + code + ")");
            }
            for (const char* element : {"title", "plan", "quota"}) {
                QQuickItem* item = findItem(card, QString::fromLatin1(element));
                if (!item) { expect(false, std::string("the readout's ") + element); continue; }
                const QString description = AccountViews::description(item);
                expect(!description.isEmpty(), std::string(element) + " carries its freshness as its description (" + code + ")");
                if (language == product::ProductLanguage::english)
                    expect(!description.contains(QChar(0x3002)), std::string(element) + "'s English help has no Chinese stop: " +
                                                                     description.toStdString());
                // From the empty middle of the face (the tube, inside the
                // card, over no text) to the element.
                QQuickItem* bar = findItem(card, QString::fromStdString("tessory.account.quota-bar." + first));
                if (bar) {
                    const QPoint rest = views.view.mapToGlobal(bar->mapToScene(QPointF(bar->width() / 2, 8)).toPoint());
                    views.pointAt(rest.x(), rest.y(), false);
                    views.waitFor([&] { return tessory::testing::shownAccountHelpTip(views.view.contentItem()).isEmpty(); },
                                  "no tip over the face");
                }
                const QPoint over = views.view.mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
                views.pointAt(over.x(), over.y(), false);
                // The tip and the description, both of the language now shown.
                expect(views.waitFor([&] {
                           const auto shown = tessory::testing::shownAccountHelpTip(views.view.contentItem());
                           return !shown.isEmpty() && shown == AccountViews::description(item);
                       },
                                     std::string("the help of ") + element),
                       std::string(element) + "'s help shows under the resting pointer (" + code + ")");
                if (std::string(element) == "plan") views.save("account-overview-readout-help-" + code);
            }
        }
        // A read quota draws its track; all used leaves only the track, none
        // used fills it whole.
        const auto login = tessory::testing::savedLogin(1);
        const double now = std::chrono::duration<double>(tessory::testing::RuntimeFixture::kStart).count();
        for (const auto& [used, share] : std::vector<std::pair<double, double>>{{100, 0}, {0, 1}}) {
            const auto usage = tessory::testing::plusUsage(login, used, now + 3600);
            views.harness.transport->answerAlways(tessory::testing::TransportCall::profileName,
                                                  tessory::testing::TransportAnswer::text(std::nullopt));
            // The card of the account the reading is for.
            const std::string read = views.readQuota(usage);
            if (read.empty()) { expect(false, "a quota is read"); break; }
            views.accounts().operations().expandOverviewCard(read);
            views.accounts().refresh();
            QQuickItem* readBar = views.item("tessory.account.quota-bar." + read);
            QQuickItem* readTrack = readBar ? findItem(readBar, QStringLiteral("quotaTrack")) : nullptr;
            QQuickItem* fill = readBar ? findItem(readBar, QStringLiteral("quotaFill")) : nullptr;
            expect(views.waitFor([&] { return readTrack && readTrack->isVisible() && fill &&
                                              std::abs(fill->width() - share * readBar->width()) < 0.01; },
                                 "the bar's fill"),
                   "at " + std::to_string(used) + "% used the fill is " + std::to_string(share) + " of the track (" +
                       std::to_string(fill ? fill->width() : -1) + " of " + std::to_string(readBar ? readBar->width() : -1) + ")");
            expect(!findItem(readBar, QStringLiteral("quotaUnmeasured"))->isVisible(), "no dashed outline once read");
        }
    }
    return tessory::testing::xvfbChildFailures();
}

// An expanded card whose quota was read and is no longer current: its
// freshness line names the time of the last update, the longest text the
// readout draws at the readable floor. On a 64-point tile, where it takes
// two lines, and on the wider tile of the test's page, in both languages,
// it shows whole, and the layout check finds nothing cut in the card.
int driveStaleFreshness(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-stale-freshness";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    {
        AccountViews views;
        // Read with its reset already past: the quota is stale at once.
        const double start = std::chrono::duration<double>(tessory::testing::RuntimeFixture::kStart).count();
        const std::string read =
            views.readQuota(tessory::testing::plusUsage(tessory::testing::savedLogin(1), 40, start - 60));
        if (read.empty()) {
            expect(false, "a quota is read");
            return tessory::testing::xvfbChildFailures();
        }
        views.show("qrc:/tessory/Views/pages/AccountOverviewPage.qml");
        // The widest page whose tiles are 64 points at most.
        double narrow = AccountViews::kPageWidth;
        while (narrow > 200 && CodexAccountGridLayout::tileSize(narrow) > 64) narrow -= 1;
        for (const double width : {AccountViews::kPageWidth, narrow}) {
            tessory::testing::giveAccountGridWidth(*views.model, width, PreviewSurfaceModel::kInitialMaximumSurfaceHeight);
            views.view.resize(static_cast<int>(views.model->workspaceAccountGridWidth()), 360);
            views.accounts().operations().expandOverviewCard(read);
            views.accounts().refresh();
            views.waitFor([&] {
                auto* card = findItem(views.view.rootObject(), QString::fromStdString("tessory.account.card." + read));
                return card && card->property("expanded").toBool() && !card->property("easing").toBool();
            }, "the card rests expanded");
            for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
                const bool english = language == product::ProductLanguage::english;
                const std::string where = std::string(english ? "en" : "zh") + " on a " + std::to_string(width) + " wide page";
                views.model->setProductLanguage(language);
                views.accounts().refresh();
                QQuickItem* card = views.item("tessory.account.card." + read);
                QQuickItem* freshness = card ? findItem(card, QStringLiteral("freshness")) : nullptr;
                const QString stale = english ? QStringLiteral("Quota not refreshed; last update")
                                              : QStringLiteral("额度暂未更新；上次更新");
                expect(views.waitFor([&] {
                           return freshness && freshness->property("plainText").toString().startsWith(stale);
                       }, "the stale freshness line"),
                       "the card says its quota is not current (" + where + ")");
                views.drawnAgain();
                if (!card || !freshness) continue;
                const QString shown = freshness->property("plainText").toString();
                expect(!freshness->property("truncated").toBool() &&
                           freshness->property("contentHeight").toDouble() <= freshness->height() + 0.5,
                       "the freshness line \"" + shown.toStdString() + "\" shows whole in its " +
                           std::to_string(freshness->property("lineCount").toInt()) + " lines, " +
                           std::to_string(freshness->property("contentHeight").toDouble()) + " of " +
                           std::to_string(freshness->height()) + " high (" + where + ")");
                if (width == narrow && english)
                    expect(freshness->property("lineCount").toInt() == 2, "on the 64-point tile it takes two lines");
                tessory::app::testing::LayoutAuditOptions options;
                const auto findings = tessory::app::testing::auditLayout(card, options);
                expect(findings.empty(), tessory::app::testing::formatFindings("the expanded stale card " + where, findings));
                views.save("account-overview-stale-" + std::string(english ? "en" : "zh") +
                           (width == narrow ? "-64" : ""));
            }
            views.model->setProductLanguage(product::ProductLanguage::english);
        }
    }
    return tessory::testing::xvfbChildFailures();
}

// The expanded card's quota figure and reset line keep their digits one
// width, so a figure that counts down does not shift: each digit 0-9 has the
// same advance in the very face each line is drawn in, and in each narrower
// face the quota may take when its text is too wide.
int driveReadoutDigits(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-readout-digits";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    {
        AccountViews views;
        const auto first = showOverviewWithFirstCardAtRest(views);
        QQuickItem* card = views.item("tessory.account.card." + first);
        if (!card) return tessory::testing::xvfbChildFailures();
        const auto digitAdvances = [](const QFont& font) {
            const QFontMetricsF metrics(font);
            std::vector<double> advances;
            for (char digit = '0'; digit <= '9'; ++digit) advances.push_back(metrics.horizontalAdvance(QChar(digit)));
            return advances;
        };
        const auto expectTabular = [&](const QFont& font, const std::string& what) {
            const auto advances = digitAdvances(font);
            const auto [narrowest, widest] = std::minmax_element(advances.begin(), advances.end());
            expect(*widest - *narrowest < 1e-6, what + ": the digits of " + QFontInfo(font).family().toStdString() + " " +
                                                    QFontInfo(font).styleName().toStdString() + " at " +
                                                    std::to_string(font.pixelSize()) + " px run from " +
                                                    std::to_string(*narrowest) + " to " + std::to_string(*widest));
        };
        QFont quotaFont;
        for (const char* element : {"quota", "resets", "reset"}) {
            QQuickItem* item = findItem(card, QString::fromLatin1(element));
            if (!item) { expect(false, std::string("the readout's ") + element); continue; }
            const QFont font = item->property("font").value<QFont>();
            expect(font.pixelSize() > 0, std::string(element) + " is drawn at a pixel size");
            expectTabular(font, element);
            if (std::string(element) == "quota") quotaFont = font;
        }
        // The condensed faces a too wide quota takes, bold and regular.
        for (const QString text : {QStringLiteral("100%"), QStringLiteral("1234567890")}) {
            const QVariantMap face = views.accounts().quotaWordFace(text, 1, std::max(quotaFont.pixelSize(), 1));
            for (const int weight : {int(QFont::Bold), int(QFont::Normal)}) {
                QFont condensed = quotaFont;
                if (!face.isEmpty()) {
                    condensed.setFamily(face.value("family").toString());
                    condensed.setStyleName(face.value("style").toString());
                }
                condensed.setWeight(static_cast<QFont::Weight>(weight));
                expectTabular(condensed, "the quota's narrower face for " + text.toStdString());
            }
        }
        for (const QString& family : FittedTextSize::narrowFamilies()) {
            for (const int weight : {int(QFont::Bold), int(QFont::Normal)}) {
                QFont narrow = quotaFont;
                narrow.setFamily(family);
                narrow.setStyleName({});
                narrow.setWeight(static_cast<QFont::Weight>(weight));
                expectTabular(narrow, "a narrow family the quota may take");
            }
        }
    }
    return tessory::testing::xvfbChildFailures();
}

// The import form: its title, hints, editor, results and buttons 12 apart,
// its result lines 8 apart, and the results scroll with their cue.
int driveImportFormLayout(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-import-form";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    {
        AccountViews views;
        views.view.resize(480, 420);
        views.accounts().openOverviewAdd();
        views.accounts().openImport();
        views.accounts().refresh();
        views.show("qrc:/tessory/Views/accounts/AccountInteractionContent.qml");
        // Two items of which the harness's controller refuses each: a
        // notice and one line per item.
        views.waitFor([&] { return views.model->zudoRerazState().phase == ZudoRerazSurfaceState::Phase::idle; },
                      "the controller is idle");
        // Refused (no item holds a login), so the text stays; each item
        // has its line. The text is in the editor, as a user's paste puts it.
        const QString refused = QStringLiteral("[{\"tokens\": {}}, {\"tokens\": {}}]");
        if (QQuickItem* editor = views.item("tessory.account.json-input")) editor->setProperty("text", refused);
        QCoreApplication::processEvents();
        views.accounts().submitImport(refused);
        views.waitFor([&] { return !views.model->zudoRerazState().importRows.empty(); }, "the items' results");
        views.accounts().refresh();
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            const auto code = language == product::ProductLanguage::english ? std::string("en") : std::string("zh");
            views.model->setProductLanguage(language);
            views.accounts().refresh();
            QQuickItem* panel = views.item("tessory.account.json-panel");
            QQuickItem* title = views.item("tessory.account.json-title");
            QQuickItem* subtitle = views.item("tessory.account.json-subtitle");
            QQuickItem* hint = views.item("tessory.account.json-hint");
            QQuickItem* input = views.item("tessory.account.json-input");
            QQuickItem* results = views.item("tessory.account.json-results");
            QQuickItem* cancel = views.item("tessory.account.json-cancel");
            if (!panel || !title || !subtitle || !hint || !input || !results || !cancel) continue;
            const auto box = [&](QQuickItem* item) { return item->mapRectToItem(panel, QRectF(0, 0, item->width(), item->height())); };
            const auto gap = [&](QQuickItem* upper, QQuickItem* lower) { return box(lower).top() - box(upper).bottom(); };
            // Once the column has laid out the texts of the new language.
            const auto apart = [&](QQuickItem* upper, QQuickItem* lower, double expected, const std::string& what) {
                views.waitFor([&] { return std::abs(gap(upper, lower) - expected) < 0.5; }, what);
                const double measured = gap(upper, lower);
                expect(std::abs(measured - expected) < 0.5,
                       what + " (" + code + "): " + std::to_string(measured) + " for " + std::to_string(expected));
            };
            // The headline, its two captions and the results in the form's own size.
            const auto font = [](QQuickItem* text) { return text->property("font").value<QFont>(); };
            expect(font(title).pixelSize() == 13 && font(title).weight() == QFont::Bold, "the title is a headline");
            expect(font(subtitle).pixelSize() == 11 && font(hint).pixelSize() == 11, "the hints are captions");
            apart(title, subtitle, 12, "title and subtitle 12 apart");
            apart(subtitle, hint, 12, "subtitle and hint 12 apart");
            // The editor's frame holds the text 6 inside it.
            apart(hint, input, 12 + 6, "hint and editor 12 apart");
            apart(results, cancel, 12, "results and buttons 12 apart");
            // The lines of the other language are gone once their deletion ran.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickItem* first = findItem(panel, QStringLiteral("tessory.account.json-row-1"));
            QQuickItem* second = findItem(panel, QStringLiteral("tessory.account.json-row-2"));
            expect(first && second, "a line for each item of the refused document");
            if (first && second) apart(first, second, 8, "result lines 8 apart");
            if (first) expect(font(first).pixelSize() == 13, "the result lines in the form's 13");
            expect(findItem(panel, QStringLiteral("scrollCueBar")) != nullptr, "the results have their scroll cue");
            views.save("account-import-form-" + code);
        }
        // A pasted document longer than the editor: its long lines break
        // between words, never leaving a quote or a comma alone on a line,
        // and the editor shows that more lies below.
        {
            QQuickItem* input = views.item("tessory.account.json-input");
            QQuickItem* editor = input && input->parentItem() && input->parentItem()->parentItem()
                                     ? input->parentItem()->parentItem()->parentItem() : nullptr;
            expect(editor != nullptr, "the editor's frame");
            if (input && editor) {
                QString pasted = QStringLiteral("[\n  {\n");
                // Lines of every length about the editor's width, each value
                // shorter than a line (a longer one can only break inside).
                const double advance = QFontMetricsF(input->property("font").value<QFont>()).horizontalAdvance(QLatin1Char('x'));
                const int columns = advance > 0 ? static_cast<int>(input->width() / advance) : 40;
                for (int length = 4; length <= columns - 4; ++length)
                    pasted += QStringLiteral("    \"k%1\": \"%2\",\n").arg(length).arg(QString(length, QLatin1Char('x')));
                pasted += QStringLiteral("  }\n]");
                input->setProperty("text", pasted);
                QCoreApplication::processEvents();
                views.view.grabWindow();
                // Each line the editor wraps on to, by where its first character is drawn.
                const QString shown = input->property("text").toString();
                QString line;
                bool continued = false;
                double lineTop = -1;
                QStringList alone;
                const auto finish = [&] {
                    const QString kept = line.trimmed();
                    if (continued && !kept.isEmpty() &&
                        std::all_of(kept.begin(), kept.end(), [](QChar c) { return QStringLiteral("\",:{}[]").contains(c); }))
                        alone.append(kept);
                };
                for (int at = 0; at < shown.size(); ++at) {
                    QRectF where;
                    QMetaObject::invokeMethod(input, "positionToRectangle", Q_RETURN_ARG(QRectF, where), Q_ARG(int, at));
                    if (where.top() > lineTop + 0.5) {
                        finish();
                        continued = at > 0 && shown[at - 1] != QLatin1Char('\n');
                        line.clear();
                        lineTop = where.top();
                    }
                    if (shown[at] != QLatin1Char('\n')) line += shown[at];
                }
                finish();
                expect(alone.isEmpty(), "a wrapped line holds only " + alone.join(QStringLiteral(" | ")).toStdString());
                expect(findItem(editor, QStringLiteral("scrollCueBar")) != nullptr &&
                           findItem(editor, QStringLiteral("scrollCueBar"))->isVisible(),
                       "the editor shows its text runs on below");
                views.save("account-import-form-pasted");
                input->setProperty("text", QString());
            }
        }
        views.accounts().closeImport();
        views.harness.drain();
    }
    return tessory::testing::xvfbChildFailures();
}

// The recovery review's button is the icon buttons' plain text button: no
// plate at rest, a corner of 5, and the plate of the panel's standard look
// under the pointer (0.18) and pressed (0.24), as the icon environment
// works it out for it.
int driveRecoveryReviewButton(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-recovery-review";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    {
        AccountViews views;
        views.model->setProductPage("home");
        views.accounts().operations().setRecoveryReviewPresented(true);
        views.accounts().refresh();
        views.show("qrc:/tessory/Views/accounts/AccountsPage.qml");
        QQuickItem* review = nullptr;
        views.waitFor([&] {
            review = findItem(views.view.rootObject(), QStringLiteral("tessory.update.account-recovery.review"));
            return review != nullptr;
        }, "the review button");
        if (!review) return tessory::testing::xvfbChildFailures();
        QQuickItem* plate = findItem(review, QStringLiteral("shellTextButtonPlate"));
        expect(review->property("baseOpacity").toDouble() == 0, "the review button has no plate at rest");
        expect(plate && plate->opacity() == 0 && plate->property("radius").toDouble() == 5,
               "its plate is clear at rest, radius 5: " + std::to_string(plate ? plate->opacity() : -1));
        IconEnvironmentModel* icons = views.panel->icons();
        const auto plateOf = [&](bool hovered, bool pressed) {
            return icons->buttonLook(true, true, true, true, hovered, pressed, false,
                                     review->property("baseOpacity").toDouble(), 0)
                .value("plateOpacity")
                .toDouble();
        };
        expect(plateOf(false, false) == 0 && plateOf(true, false) == 0.18 && plateOf(true, true) == 0.24,
               "rest 0, hover 0.18, press 0.24: " + std::to_string(plateOf(true, false)) + ", " +
                   std::to_string(plateOf(true, true)));
        // An update waits for the held operation: the button shows, takes
        // the plate under the pointer and asks for the review (not the
        // diagnostics' own).
        views.model->noteUpdateWaitedForAccountRecovery();
        views.panel->settings()->refresh();
        views.waitFor([&] { return review->isVisible() && review->width() > 0; }, "the review button shows");
        // Pointed at only once its place has held over frames: before the
        // first frames the window's place on the screen is not yet known.
        const auto place = views.settledPlace("tessory.update.account-recovery.review");
        if (!place) return tessory::testing::xvfbChildFailures();
        const QPoint over = *place;
        views.pointAt(over.x(), over.y(), false);
        expect(views.waitFor([&] { return plate && std::abs(plate->opacity() - 0.18) < 1e-6; }, "the hover plate"),
               "under the pointer its plate is 0.18: " + std::to_string(plate ? plate->opacity() : -1));
        views.pointAt(over.x(), over.y(), true);
        expect(views.waitFor([&] { return views.reviews == std::vector<bool>{false}; }, "the review asked for"),
               "a click asks for the review from the accounts card");
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(AccountOverviewXvfbTests, TheRecoveryReviewButtonHasNoPlateAtRestAndTheStandardPlateUnderThePointer) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-recovery-review");
    EXPECT_TRUE(underXvfb(driveRecoveryReviewButton, folder.path())) << "see the failures above";
}

// A card without a name shows and speaks "Username unavailable"; a card
// whose saved data waits for a pending save to be checked shows "Check
// pending save" instead of its facts, as high as its face collapsed and 70
// high expanded, and its actions still show under it.
int driveObscuredAndNamelessCards(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "account-obscured";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    QAccessible::setActive(true);
    {
        AccountViews views(false, {}, [](std::vector<ZudoRerazAccount>& accounts) {
            accounts.front().name.reset();
            accounts.front().idToken = "e30.e30.e30"; // claims without a name
        });
        auto& operations = views.accounts().operations();
        views.show("qrc:/tessory/Views/pages/AccountOverviewPage.qml");
        std::string nameless;
        for (const auto& account : views.model->codexAccountsDisplay().savedAccounts())
            if (!account.name) nameless = account.id;
        expect(!nameless.empty(), "an account without a name is saved");
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            const bool english = language == product::ProductLanguage::english;
            const QString unavailable = english ? QStringLiteral("Username unavailable") : QStringLiteral("用户名未获取");
            views.model->setProductLanguage(language);
            views.accounts().refresh();
            QQuickItem* card = nullptr;
            QQuickItem* title = nullptr;
            views.waitFor([&] {
                card = findItem(views.view.rootObject(), QString::fromStdString("tessory.account.card." + nameless));
                title = card ? findItem(card, QStringLiteral("title")) : nullptr;
                return title && title->property("plainText").toString() == unavailable;
            }, "the nameless card's title");
            expect(title && title->property("plainText").toString() == unavailable,
                   std::string("the card without a name shows it has none (") + (english ? "en" : "zh") + ")");
            QAccessibleInterface* cardFace = card ? QAccessible::queryAccessibleInterface(card) : nullptr;
            expect(cardFace && cardFace->text(QAccessible::Name) == unavailable, "and the card speaks it");
            QQuickItem* expand = findItem(views.view.rootObject(), QString::fromStdString("tessory.account.expand." + nameless));
            QAccessibleInterface* expandFace = expand ? QAccessible::queryAccessibleInterface(expand) : nullptr;
            expect(expandFace && expandFace->text(QAccessible::Name) == unavailable, "and its expand button");
            views.save(std::string("account-overview-nameless-") + (english ? "en" : "zh"));
        }

        // A card of the overview fed the values of an obscured account.
        const auto file = folder / "ObscuredCard.qml";
        {
            std::ofstream out(file);
            out << "import QtQuick\nimport \"qrc:/tessory/Views/accounts\"\n"
                   "Rectangle {\n    color: \"#1c1c1e\"\n    property var tile: ({})\n"
                   "    ExpandableAccountCard { objectName: \"obscured\"; x: 10; y: 10; tile: parent.tile; readinessDelay: 0; reduceMotion: true }\n"
                   "}\n";
        }
        QQuickView shown;
        shown.setFlags(Qt::FramelessWindowHint);
        shown.rootContext()->setContextProperty("panelModel", views.panel.get());
        shown.setResizeMode(QQuickView::SizeRootObjectToView);
        shown.resize(static_cast<int>(views.model->workspaceAccountGridWidth()) + 20, 400);
        shown.setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        for (const auto& error : shown.errors()) expect(false, "QML: " + error.toString().toStdString());
        shown.setPosition(0, 420);
        shown.show();
        views.waitFor([&] { return shown.isExposed(); }, "the obscured card is shown");
        const auto second = views.seat(1);
        const auto obscuredTile = [&] {
            for (int row = 0; row < views.accounts().overviewTiles()->count(); ++row) {
                auto tile = views.accounts().overviewTiles()->item(row);
                if (tile.value("id").toString().toStdString() != second) continue;
                tile.insert(QStringLiteral("obscured"), true);
                return tile;
            }
            return QVariantMap{};
        };
        for (const bool expanded : {false, true}) {
            if (expanded) {
                operations.expandOverviewCard(second);
                views.accounts().refresh();
                views.waitFor([&] { return operations.expandedAccountID() == second; }, "the card expands");
            }
            for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
                const bool english = language == product::ProductLanguage::english;
                const std::string where = std::string(expanded ? "expanded" : "collapsed") + (english ? ", en" : ", zh");
                views.model->setProductLanguage(language);
                views.accounts().refresh();
                const QVariantMap tile = obscuredTile();
                expect(!tile.isEmpty() && tile.value("expanded").toBool() == expanded, "the tile (" + where + ")");
                shown.rootObject()->setProperty("tile", tile);
                QQuickItem* card = findItem(shown.rootObject(), QStringLiteral("obscured"));
                QQuickItem* notice = card ? findItem(card, QStringLiteral("obscuredNotice")) : nullptr;
                QQuickItem* readout = card ? findItem(card, QStringLiteral("readout")) : nullptr;
                views.waitFor([&] { return notice && notice->isVisible(); }, "the notice (" + where + ")");
                expect(notice && notice->isVisible() &&
                           notice->property("text").toString() ==
                               (english ? QStringLiteral("Check pending save") : QStringLiteral("待核对保存")),
                       "the face says the save is pending (" + where + ")");
                expect(readout && !readout->isVisible(), "instead of the facts (" + where + ")");
                const double high = expanded ? 70 : tile.value("faceHeight").toDouble();
                expect(notice && std::abs(notice->height() - high) < 0.5,
                       "the notice is " + std::to_string(high) + " high (" + where + "): " +
                           std::to_string(notice ? notice->height() : -1));
                if (expanded) {
                    QQuickItem* layer = findItem(card, QStringLiteral("actions"));
                    const auto actions = tile.value("actions").toList();
                    expect(layer && layer->isVisible() && !actions.isEmpty(), "the actions layer shows (" + where + ")");
                    for (const auto& action : actions) {
                        const auto id = action.toMap().value("id").toString();
                        QQuickItem* button = card ? findItem(card, id) : nullptr;
                        views.waitFor([&] { return button && button->isVisible() && layer->opacity() > 0.99; },
                                      "the action " + id.toStdString());
                        expect(button && button->isVisible(), "the action " + id.toStdString() + " shows (" + where + ")");
                    }
                }
                if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
                    shown.grabWindow().save(QString::fromUtf8(keep) + "/account-overview-obscured-" +
                                            (expanded ? "expanded-" : "collapsed-") + (english ? "en" : "zh") + ".png");
                }
            }
        }
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(AccountOverviewXvfbTests, ANamelessCardSaysSoAndAnObscuredCardShowsThePendingSaveOverItsActions) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-obscured");
    EXPECT_TRUE(underXvfb(driveObscuredAndNamelessCards, folder.path())) << "see the failures above";
}

TEST(AccountOverviewXvfbTests, AnExpandedCardsPlanAndQuotaShowTheirFreshnessAndAnUnreadBarIsDashed) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-readout");
    EXPECT_TRUE(underXvfb(driveExpandedReadout, folder.path())) << "see the failures above";
}

TEST(AccountOverviewXvfbTests, AStaleQuotasFreshnessLineShowsWholeOnItsTwoLinesOnASixtyFourPointTile) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-stale-freshness");
    EXPECT_TRUE(underXvfb(driveStaleFreshness, folder.path())) << "see the failures above";
}

TEST(AccountOverviewXvfbTests, TheExpandedQuotaAndResetLineDrawEveryDigitOneWidth) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-readout-digits");
    EXPECT_TRUE(underXvfb(driveReadoutDigits, folder.path())) << "see the failures above";
}

TEST(AccountOverviewXvfbTests, TheImportFormStandsTwelveApartAndItsResultsScroll) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-import-form");
    EXPECT_TRUE(underXvfb(driveImportFormLayout, folder.path())) << "see the failures above";
}

// The home's accounts card in a card of full width and in one under 200
// points: the header is as wide as one card of the grid, and in the narrow
// card its items stand a point apart in their smaller frames.
int driveHomeHeaderForms(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-home-header";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    {
        AccountViews views;
        views.model->setProductPage("home");
        views.accounts().refresh();
        views.show("qrc:/tessory/Views/accounts/AccountsPage.qml");
        struct Form {
            int width;
            double header, logo, add, more, spacing;
            const char* picture;
        };
        double markShape = -1;
        for (const auto& form : {Form{480, 224, 16, 18, 20, 8, "account-home-header-wide"},
                                 Form{170, 170, 12, 14, 16, 1, "account-home-header-narrow"}}) {
            views.view.resize(form.width, 360);
            const std::string size = std::to_string(form.width) + " wide";
            auto* add = views.item("tessory.account.add-header");
            auto* refresh = views.item("tessory.account.update-status");
            auto* more = views.item("tessory.account.workspace-more");
            auto* logo = views.item("tessory.account.header-logo");
            if (!add || !refresh || !more || !logo) return tessory::testing::xvfbChildFailures();
            auto* header = add->parentItem() ? add->parentItem()->parentItem() : nullptr;
            expect(views.waitFor([&] { return header && std::abs(header->width() - form.header) < 0.5; },
                                 "the header's width at " + size),
                   "the header is " + std::to_string(form.header) + " wide in a card " + size);
            expect(std::abs(logo->width() - form.logo) < 0.5, "the logo's frame at " + size);
            expect(std::abs(add->width() - form.add) < 0.5, "the add button's frame at " + size);
            expect(std::abs(more->width() - form.more) < 0.5, "the more button's frame at " + size);
            // The row places its items at its next polish.
            expect(views.waitFor([&] { return std::abs(more->x() - (refresh->x() + refresh->width()) - form.spacing) < 0.5; },
                                 "the row laid out at " + size),
                   "the items stand " + std::to_string(form.spacing) + " apart at " + size + ", not " +
                       std::to_string(more->x() - (refresh->x() + refresh->width())));
            expect(add->x() + add->parentItem()->x() >= 0 && header->width() <= form.width,
                   "the header inside the card at " + size);
            views.drawnAgain();
            // The mark is scaled to fit its frame (16 high in both forms):
            // as tall as it is wide, centred, never stretched to 16 high in
            // the narrow frame of 12.
            {
                const QImage drawn = views.view.grabWindow();
                const QRectF frame = logo->mapRectToScene(QRectF(0, 0, logo->width(), logo->height()));
                const double ratio = drawn.width() / static_cast<double>(views.view.width());
                int top = drawn.height(), bottom = -1, left = drawn.width(), right = -1;
                for (int y = static_cast<int>(frame.top() * ratio); y < static_cast<int>(frame.bottom() * ratio); ++y)
                    for (int x = static_cast<int>(frame.left() * ratio); x < static_cast<int>(frame.right() * ratio); ++x)
                        if (qGray(drawn.pixel(x, y)) > 150) {
                            top = std::min(top, y);
                            bottom = std::max(bottom, y);
                            left = std::min(left, x);
                            right = std::max(right, x);
                        }
                const double inkHeight = (bottom - top + 1) / ratio;
                const double inkWidth = (right - left + 1) / ratio;
                // The glyph's own shape, as the wide (square) frame draws it.
                if (markShape < 0 && bottom >= 0) markShape = inkHeight / inkWidth;
                expect(bottom >= 0 && inkHeight <= form.logo + 0.5 && std::abs(inkHeight / inkWidth - markShape) <= 0.25,
                       "the mark is " + std::to_string(inkWidth) + " x " + std::to_string(inkHeight) + " at " + size);
                const double above = top / ratio - frame.top();
                const double below = frame.bottom() - (bottom + 1) / ratio;
                expect(std::abs(above - below) <= 1.5, "the mark is centred in its frame at " + size);
            }
            // "More" is a menu button whose help (the recognition state and
            // how the login is observed) stays while its menu is open.
            {
                QAccessible::setActive(true);
                auto* accessible = QAccessible::queryAccessibleInterface(more);
                const QString help = views.accounts().header().value("moreHelp").toString();
                expect(accessible && accessible->role() == QAccessible::ButtonMenu, "more is a menu button at " + size);
                expect(!help.isEmpty() && help.contains(QLatin1Char('\n')) && accessible &&
                           accessible->text(QAccessible::Description) == help,
                       "more carries its help at " + size);
                auto* actions = accessible ? accessible->actionInterface() : nullptr;
                expect(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
                       "more opens its menu on a screen reader's press at " + size);
                if (actions) actions->doAction(QAccessibleActionInterface::pressAction());
                auto* menu = findItem(views.view.rootObject(), QStringLiteral("tessory.account.workspace-more.menu"));
                expect(menu != nullptr, "the menu opened at " + size);
                expect(accessible && accessible->text(QAccessible::Description) == help,
                       "more keeps its help while its menu is open at " + size);
                if (actions) actions->doAction(QAccessibleActionInterface::pressAction());
                expect(findItem(views.view.rootObject(), QStringLiteral("tessory.account.workspace-more.menu")) == nullptr,
                       "the menu closed at " + size);
                views.drawnAgain();
            }
            views.save(std::string(form.picture) + "-en");
            views.model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
            views.accounts().refresh();
            views.drawnAgain();
            // The status text stands the row's spacing from the mark, in the
            // narrow form too.
            auto* status = findItem(views.view.rootObject(), QStringLiteral("tessory.account.gui-display-status"));
            expect(status && status->isVisible(), "the status text stands beside the mark at " + size);
            if (status && status->isVisible()) {
                const double gap = status->mapToItem(header, QPointF(0, 0)).x() -
                                   logo->mapToItem(header, QPointF(logo->width(), 0)).x();
                expect(gap >= form.spacing - 0.5,
                       "the status text stands " + std::to_string(gap) + " from the mark at " + size);
            }
            // The line's help (the switch target and the notice, else how the
            // login is observed) reaches a screen reader.
            if (status) {
                const QString help = views.accounts().header().value("statusHelp").toString();
                auto* accessible = QAccessible::queryAccessibleInterface(status);
                expect(!help.isEmpty() && accessible && accessible->text(QAccessible::Description) == help,
                       "the recognition line carries its help at " + size);
            }
            views.save(std::string(form.picture) + "-zh");
            views.model->setProductLanguage(product::ProductLanguage::english);
            views.accounts().refresh();
        }
        // A recognition line too long for the row is shown whole below it:
        // the whole line is the one "gui-display-status" and carries the help.
        if (auto* add = views.item("tessory.account.add-header"); add && add->parentItem()) {
            auto* header = add->parentItem()->parentItem();
            header->setWidth(60);
            const auto named = [&](const QString& objectName) {
                std::vector<QQuickItem*> found;
                std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                    if (item->objectName() == objectName) found.push_back(item);
                    for (auto* child : item->childItems()) walk(child);
                };
                walk(header);
                return found;
            };
            expect(views.waitFor([&] {
                       const auto lines = named(QStringLiteral("tessory.account.gui-display-status"));
                       return lines.size() == 1 && lines.front()->isVisible() && lines.front()->y() > 18;
                   }, "the recognition line shown whole"),
                   "one recognition line, shown whole below the row");
            const auto lines = named(QStringLiteral("tessory.account.gui-display-status"));
            if (lines.size() == 1) {
                const QString help = views.accounts().header().value("statusHelp").toString();
                auto* accessible = QAccessible::queryAccessibleInterface(lines.front());
                expect(!help.isEmpty() && accessible && accessible->text(QAccessible::Description) == help,
                       "the whole recognition line carries its help");
            }
            views.drawnAgain();
            views.save("account-home-header-recognition-whole-en");
            // A running sign-in's status cut the same way: its identifier
            // goes with the whole line that shows, not the hidden cut one.
            views.accounts().signInWithBrowser();
            views.accounts().refresh();
            expect(views.waitFor([&] {
                       const auto lines = named(QStringLiteral("tessory.account.operation.status"));
                       return lines.size() == 1 && lines.front()->isVisible() && lines.front()->y() > 18;
                   }, "the operation's status shown whole"),
                   "one operation status, the whole one shown below the row");
            views.accounts().cancelOperation();
            views.harness.drain();
            views.accounts().refresh();
        }
        // Retrying a save is an entry of the "more" menu only.
        expect(findItem(views.view.rootObject(), QStringLiteral("tessory.account.pending-retry")) == nullptr,
               "the home's header has no retry button of its own");
        // With the pool off the notice stands over the command line's row.
        expect(views.model->setLivePluginEnabled(false), "the pool is switched off");
        views.accounts().refresh();
        auto* row = views.item("tessory.account.cli-row");
        expect(row && row->isVisible(), "the command line's row shows under the pool's notice");
        views.drawnAgain();
        views.save("account-home-pool-off-en");
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(AccountOverviewXvfbTests, TheHomesAccountHeaderTakesItsNarrowFormInACardUnderTwoHundredPoints) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-home-header");
    EXPECT_TRUE(underXvfb(driveHomeHeaderForms, folder.path())) << "see the failures above";
}

TEST(AccountOverviewXvfbTests, ARunningSignInShowsItsLineAndUnderItItsCancel) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-sign-in-prompt");
    EXPECT_TRUE(underXvfb(driveRunningSignInPrompt, folder.path())) << "see the failures above";
}

// The home's header during a running sign-in: its cancel is its words alone,
// with no plate; it stays a button whose press action cancels the sign-in.
int driveHomeSignInCancel(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-home-sign-in";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    QAccessible::setActive(true);
    {
        AccountViews views;
        views.model->setProductPage("home");
        views.accounts().refresh();
        views.show("qrc:/tessory/Views/accounts/AccountsPage.qml");
        const QPoint rest = views.view.mapToGlobal(QPoint(470, 350));
        views.pointAt(rest.x(), rest.y(), false);
        views.accounts().openOverviewAdd();
        views.accounts().signInWithBrowser();
        views.accounts().refresh();
        expect(views.waitFor([&] { return views.model->zudoRerazState().phase == ZudoRerazSurfaceState::Phase::authorizing; },
                             "a sign-in runs"),
               "a sign-in runs");
        QQuickItem* cancel = views.item("tessory.account.operation.cancel");
        QQuickItem* label = cancel ? findItem(cancel, QStringLiteral("label")) : nullptr;
        expect(cancel && label, "the running sign-in's cancel and its words");
        if (!cancel || !label) return tessory::testing::xvfbChildFailures();
        const QVariant plate = cancel->property("color");
        expect(!plate.isValid() || plate.value<QColor>().alpha() == 0, "the cancel draws no plate");
        for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
            views.model->setProductLanguage(language);
            views.accounts().refresh();
            views.drawnAgain();
            views.save(std::string("account-home-sign-in-") +
                       (language == product::ProductLanguage::english ? "en" : "zh"));
        }
        views.model->setProductLanguage(product::ProductLanguage::english);
        views.accounts().refresh();
        auto* accessible = QAccessible::queryAccessibleInterface(cancel);
        expect(accessible && accessible->role() == QAccessible::Button &&
                   accessible->text(QAccessible::Name) == QStringLiteral("Cancel sign-in") &&
                   accessible->actionInterface() &&
                   accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
               "the cancel is a button named by its words, with a press action");
        if (accessible && accessible->actionInterface())
            accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        expect(views.waitFor([&] { return views.model->zudoRerazState().phase == ZudoRerazSurfaceState::Phase::idle; },
                             "the sign-in is cancelled"),
               "its press action cancels the sign-in");
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(AccountOverviewXvfbTests, TheHomesRunningSignInCancelsWithItsWordsAlone) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-home-sign-in");
    EXPECT_TRUE(underXvfb(driveHomeSignInCancel, folder.path())) << "see the failures above";
}

// The desktop's reading lacks its permission: the overview's recognition is
// a button, spoken as one, with the recognition's words; its help shows on hover.
int driveGUIDisplayPermission(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "account-permission";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    {
        AccountViews views(true);
        views.show("qrc:/tessory/Views/pages/AccountOverviewPage.qml");
        views.item("tessory.account.gui-display-status");
        views.waitFor([&] { return views.harness.displayObserver->observations.pendingCount() >= 1; },
                      "the desktop is read");
        views.harness.displayObserver->observations.complete(
            app::ChatGPTDisplayRead{app::ChatGPTDisplayUnavailable::permissionRequired});
        // The title stands beside the service's 18-point mark; the open
        // button leads with its person symbol.
        QQuickItem* mark = views.item("tessory.account.overview-logo");
        expect(mark && std::abs(mark->width() - 18) < 0.5 && std::abs(mark->height() - 18) < 0.5,
               "the mark is 18 by 18 beside the title");
        QQuickItem* open = views.item("tessory.chatgpt.open-app");
        expect(open && open->property("icon").toString() == QStringLiteral("circle-user-round") &&
                   std::abs(open->property("iconSize").toDouble() - 14) < 0.01,
               "the open button shows its 14-point person symbol");
        // The refresh button, last of the header's buttons, draws its
        // refresh symbol 14 points across, as the open button does.
        QQuickItem* buttonRow = open ? open->parentItem() : nullptr;
        QQuickItem* refresh = buttonRow && !buttonRow->childItems().isEmpty() ? buttonRow->childItems().last() : nullptr;
        const QQuickItem* refreshIcon = refresh ? findItem(refresh, QStringLiteral("icon")) : nullptr;
        expect(refresh && refresh->property("icon").toString() == QStringLiteral("refresh-cw") && refreshIcon &&
                   std::abs(refreshIcon->width() - 14) < 0.01 && std::abs(refreshIcon->height() - 14) < 0.01,
               "the refresh button shows its 14-point refresh symbol (" +
                   std::to_string(refreshIcon ? refreshIcon->width() : 0) + ")");
        QQuickItem* button = views.item("tessory.account.gui-display-permission");
        if (button) {
            expect(button->property("text").toString() == QStringLiteral("Desktop account unconfirmed"),
                   "the button reads the recognition");
            auto* accessible = QAccessible::queryAccessibleInterface(button);
            expect(accessible && accessible->role() == QAccessible::Button, "spoken as a button");
            expect(findItem(views.view.rootObject(), QStringLiteral("tessory.account.gui-display-status")) == nullptr,
                   "the plain line gives way to the button");
            const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            views.pointAt(static_cast<int>(centre.x()), static_cast<int>(centre.y()), false);
            views.waitFor([&] { return !tessory::testing::shownAccountHelpTip(views.view.contentItem()).isEmpty(); },
                          "the button's help");
            views.save("account-overview-permission-en");
            views.model->setProductLanguage(product::ProductLanguage::simplifiedChinese);
            views.accounts().refresh();
            views.waitFor([&] { return button->property("text").toString() == QStringLiteral("桌面账号待确认"); },
                          "the button in Chinese");
            views.save("account-overview-permission-zh");
        }
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(AccountOverviewXvfbTests, TheRecognitionAsksForTheDesktopReadingsPermissionWhileItIsMissing) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-permission");
    EXPECT_TRUE(underXvfb(driveGUIDisplayPermission, folder.path())) << "see the failures above";
}

TEST(AccountOverviewXvfbTests, TheKeyboardWalksTheCompactCardsAndReturnSwitchesToTheFocusedOne) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-compact-keyboard");
    EXPECT_TRUE(underXvfb(driveCompactCardsKeyboard, folder.path())) << "see the failures above";
}

TEST(AccountOverviewXvfbTests, ACompactCardsWholeLabelMovesAndBrightensOnTheHoverAndPressSprings) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-compact-motion");
    EXPECT_TRUE(underXvfb(driveCompactCardMotion, folder.path())) << "see the failures above";
}

TEST(AccountOverviewXvfbTests, UnderReducedMotionACardExpandsAndItsHoverFrameShowsAtOnce) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-reduced-motion");
    EXPECT_TRUE(underXvfb(driveReducedMotion, folder.path())) << "see the failures above";
}

TEST(AccountOverviewXvfbTests, TheKeyboardReachesEveryCardActionAndTheAddTileAndANarrowGridRefusesToExpand) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-keyboard");
    EXPECT_TRUE(underXvfb(driveAccountKeyboard, folder.path())) << "see the failures above";
}

TEST(AccountOverviewXvfbTests, ACardExpandsActsCollapsesAndManageLeadsToARemovalOfTheChosenAccount) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-account-views");
    EXPECT_TRUE(underXvfb(driveAccountViews, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
