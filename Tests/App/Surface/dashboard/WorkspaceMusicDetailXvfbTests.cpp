// The music detail against a real media player: a stand-in MPRIS player with
// a track list of 60 on a private session bus, the dashboard's home on a
// virtual X server, and xdotool as the user. The card connects to the player
// it finds; the card's library entry opens the detail on the list's first
// page; "load more" adds the rest and goes; a search typed into the field
// lists what matches; a row plays its song in the player. With TESSORY_SHELL_SCREENSHOTS
// set, the detail is saved there at each step. The GUI runs in a child
// process, so the test process never holds Qt's D-Bus thread.

#include "App/Surface/support/StandInNotes.hpp"
#include "App/Surface/support/DashboardCardsAtRest.hpp"
#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/ShownLanguage.hpp"
#include "App/Surface/support/StandInMusicPlayer.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "NativeModules/music/WorkspaceMusicController.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/music/MprisMusicProvider.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QColor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace tessory::app {
namespace {

using ::tessory::testing::expect;
using ::tessory::testing::findItem;
namespace xvfb = ::tessory::testing;
namespace process = ::tessory::testing::application;
using namespace std::chrono_literals;

int driveTheMusicDetail(const std::filesystem::path&) {
    const ::tessory::testing::ChildGuiApplication application("music-detail");
    PreviewSurfaceModel surface(boundary::PreviewSurfaceState::initial(), nullptr, nullptr);
    platform::ManualTaskRuntime tasks;
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(process::StandInMusicPlayer::busAddress()),
                                             QStringLiteral("music-detail"));
    auto provider = std::make_shared<MprisMusicProvider>(bus, WorkspaceNativeCapabilities::platformDefault());
    auto controller = WorkspaceMusicController::create(provider, tasks.runtime);
    PanelModel::Actions actions;
    // The notes module as the application always has one.
    testing::StandInNotes notes;
    notes.furnish(actions, tasks.runtime);
    actions.nativeModules.music = controller;
    actions.nativeModules.run = [&tasks](platform::Task<> task) {
        (void)platform::spawnDetached(tasks.runtime, std::move(task));
    };
    auto panel = std::make_unique<PanelModel>(surface, std::move(actions));
    // The home as the panel shows it: the control centre at rest, so the
    // promotion slot draws the built-in promotion (no store here).
    boundary::SurfaceRenderedMotionValue rest;
    rest.expansion = 1;
    rest.targetStage = boundary::SurfaceStage::controlCenter;
    rest.isVisible = true;
    surface.renderedMotion().update(rest);
    QQuickView view;
    xvfb::showPage(view, panel.get(), QUrl("qrc:/tessory/Views/pages/HomePage.qml"), 1200, 880);
    const auto pump = [&] { tasks.runUntilIdle(); };
    const auto waitFor = [&](const std::function<bool()>& condition, const std::string& what) {
        return xvfb::waitUntil(condition, what, pump);
    };
    waitFor([&] { return view.isExposed(); }, "the home is shown");
    // The cards glide to a new plan: what is checked is where they rest.
    const auto cardsRest = [&](const std::string& what) {
        waitFor([&] { return tessory::testing::dashboardCardsAtRest(view.rootObject()); }, "the cards rest before " + what);
    };
    waitFor([&] { return provider->service().library; }, "the player and its track list are found");
    waitFor([&] {
        QQuickItem* save = findItem(view.rootObject(), QStringLiteral("tessory.workspace.notes.quick-save"));
        return save && save->isVisible() && !save->property("label").toString().isEmpty();
    }, "the notes card beside the music offers its save button");

    const auto item = [&](const QString& objectName) -> QQuickItem* {
        QQuickItem* found = nullptr;
        waitFor([&] {
            found = findItem(view.rootObject(), objectName);
            return found && found->isVisible() && found->width() > 0;
        }, objectName.toStdString());
        return found;
    };
    // A click where the item is drawn once it has stopped moving (a change
    // of state lays the card out again over a few frames).
    // The item is found afresh at each look: a change of state may make it
    // again. The click returns once the view has it.
    const auto click = [&](const QString& objectName) {
        QQuickItem* shown = item(objectName);
        if (!shown) return;
        // Scrolled into view first, as a person scrolls to a row before
        // pressing it: the detail in the home's height holds fewer rows.
        for (auto* outer = shown->parentItem(); outer; outer = outer->parentItem()) {
            if (!outer->inherits("QQuickFlickable")) continue;
            auto* content = outer->property("contentItem").value<QQuickItem*>();
            if (!content) continue;
            const double top = shown->mapToItem(content, QPointF(0, 0)).y();
            const double viewTop = outer->property("contentY").toDouble();
            if (top >= viewTop && top + shown->height() <= viewTop + outer->height()) continue;
            const double end = std::max(outer->property("contentHeight").toDouble() - outer->height(), 0.0);
            outer->setProperty("contentY", std::clamp(top - 8, 0.0, end));
        }
        cardsRest(objectName.toStdString());
        QQuickItem* target = nullptr;
        QPointF last(-1, -1);
        waitFor([&] {
            for (int round = 0; round < 5; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            target = findItem(view.rootObject(), objectName);
            if (!target || !target->isVisible() || target->width() <= 0) {
                last = QPointF(-1, -1);
                return false;
            }
            const QPointF now = target->mapToScene(QPointF(0, 0));
            const bool still = now == last;
            last = now;
            return still;
        }, objectName.toStdString() + " stays in place");
        if (!target) return;
        const QPoint at = view.mapToGlobal(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        xvfb::clickDelivered(view, at, 1, objectName.toStdString(), pump);
    };
    // The detail as drawn, laid out whole: nothing cut without a cue, no
    // text too faint, no room of the canvas that nothing covers, and the list
    // taking the room the card leaves it (it was 150 high whatever the card's).
    const auto audit = [&](const std::string& shot) {
        cardsRest(shot);
        for (int round = 0; round < 10; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        app::testing::LayoutAuditOptions options;
        options.picture = view.grabWindow();
        if (auto* canvas = findItem(view.rootObject(), QStringLiteral("tessory.workspace.canvas")))
            options.holeArea = canvas->mapRectToScene(QRectF(0, 0, canvas->width(), canvas->height()));
        auto findings = app::testing::auditLayout(view.rootObject(), options);
        // The expanded music card keeps its content's 360 minimum and scrolls
        // in a smaller room, and its track list pages inside it: the one
        // scroll area within another the card is made of.
        std::erase_if(findings, [](const app::testing::LayoutFinding& finding) {
            return finding.kind == app::testing::LayoutFinding::Kind::nestedScroll &&
                   finding.item.contains(QStringLiteral("tessory.workspace.music.songs"));
        });
        expect(findings.empty(), app::testing::formatFindings(shot, findings));
    };
    const auto save = [&](const char* shot) {
        audit(shot);
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        for (int round = 0; round < 10; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        view.grabWindow().save(QString::fromStdString((std::filesystem::path(folder) / shot).string()));
    };
    const auto listed = [&] {
        auto* list = findItem(view.rootObject(), QStringLiteral("tessory.workspace.music.songs"));
        return list ? list->property("count").toInt() : -1;
    };

    // A player on the bus is its own authorisation: the card's poll, every
    // second, takes it as connected once it finds it, so "Connect" shows only
    // until then (a click on it raced that poll, which a busy machine lost).
    waitFor([&] { return controller->connected(); }, "the card connects to the player it found");
    // The card lays its caption row out again while the player's state
    // refreshes, which on a busy machine can take a click meant for the
    // entry: a click that opened nothing is made again where the entry now is.
    const auto expanded = [&] { return panel->dashboard()->values().value("expandedModule").toString() == "music"; };
    for (int attempt = 0; attempt < 3 && !expanded(); ++attempt) {
        click(QStringLiteral("tessory.workspace.music.library"));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!expanded() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pump();
        }
    }
    waitFor(expanded, "the library entry opens the detail");
    waitFor([&] { return listed() == 50; }, "the detail lists the first page");
    item(QStringLiteral("tessory.workspace.music.search-button"));
    expect(findItem(view.rootObject(), QStringLiteral("tessory.workspace.music.recommendations-button")) == nullptr ||
               !findItem(view.rootObject(), QStringLiteral("tessory.workspace.music.recommendations-button"))->isVisible(),
           "a player offers no recommendations");
    save("dashboard-music-detail-library-en.png");
    // The detail's order: the search row, the list, the line of what plays,
    // then previous, play or pause and next in the middle, 24 apart, the
    // skips at 14 and play at 30, in pink; no artwork row of the card.
    {
        const auto top = [&](const QString& name) {
            auto* found = findItem(view.rootObject(), name);
            return found ? found->mapToScene(QPointF(0, 0)).y() : -1.0;
        };
        auto* detailItem = item(QStringLiteral("tessory.workspace.music.detail"));
        expect(top(QStringLiteral("tessory.workspace.music.search-row")) < top(QStringLiteral("tessory.workspace.music.songs")) &&
                   top(QStringLiteral("tessory.workspace.music.songs")) < top(QStringLiteral("tessory.workspace.music.status")) &&
                   top(QStringLiteral("tessory.workspace.music.status")) < top(QStringLiteral("tessory.workspace.music.playback")),
               "search, list, what plays, then the controls");
        expect(detailItem && findItem(detailItem, QStringLiteral("tessory.workspace.music.row")) == nullptr,
               "the detail draws no artwork row");
        auto* controls = item(QStringLiteral("tessory.workspace.music.controls"));
        expect(controls && controls->property("spacing").toDouble() == 24, "the controls stand 24 apart");
        for (const auto& [name, side] : {std::pair{"tessory.workspace.music.previous", 14.0},
                                         std::pair{"tessory.workspace.music.playback", 30.0},
                                         std::pair{"tessory.workspace.music.next", 14.0}}) {
            auto* button = findItem(view.rootObject(), QString::fromLatin1(name));
            auto* symbol = button ? findItem(button, QStringLiteral("transportSymbol")) : nullptr;
            // Pink while it may be used; off, grey, which still reads on the
            // card where a faint pink would not.
            const QColor ink = button && button->isEnabled() ? QColor("#ff375f") : QColor("#98989d");
            expect(symbol && symbol->width() == side && symbol->property("color").value<QColor>() == ink,
                   std::string(name) + " draws its symbol at its size, pink while it may be used");
        }
        // A track without a cover: the music symbol at 28 on the row's
        // faint 38 by 38 square.
        auto* firstRow = findItem(view.rootObject(), QStringLiteral("tessory.workspace.music.song.0"));
        auto* placeholder =
            firstRow ? findItem(firstRow, QStringLiteral("tessory.workspace.music.song-placeholder")) : nullptr;
        expect(placeholder && placeholder->isVisible() && placeholder->width() == 28 &&
                   placeholder->property("role").toString() == "music",
               "a song without a cover shows the music symbol at 28");
        auto* elapsed = findItem(view.rootObject(), QStringLiteral("tessory.workspace.music.status-elapsed"));
        if (detailItem && elapsed) {
            const double end = elapsed->mapToItem(detailItem, QPointF(elapsed->width(), 0)).x();
            expect(std::abs(end - (detailItem->width() - 8)) < 1,
                   "the playing time stands at the line's far side, clear of the scroll bar");
        }
        if (detailItem && controls) {
            const double middle = controls->mapToItem(detailItem, QPointF(controls->width() / 2, 0)).x();
            expect(std::abs(middle - detailItem->width() / 2) < 1, "the controls sit in the middle");
        }
    }

    // The list's end, and the card's, scrolled into view as a user would.
    if (auto* list = item(QStringLiteral("tessory.workspace.music.songs"))) {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        for (auto* outer = list->parentItem(); outer; outer = outer->parentItem()) {
            if (!outer->inherits("QQuickFlickable")) continue;
            outer->setProperty("contentY", std::max(outer->property("contentHeight").toDouble() - outer->height(), 0.0));
        }
    }
    click(QStringLiteral("tessory.workspace.music.load-more"));
    waitFor([&] { return listed() == 60; }, "load more adds the last page");
    waitFor([&] {
        auto* more = findItem(view.rootObject(), QStringLiteral("tessory.workspace.music.load-more"));
        return more && !more->isVisible();
    }, "no further page is offered");

    // Back to the detail's top, where the search row is.
    if (auto* field = item(QStringLiteral("tessory.workspace.music.search"))) {
        for (auto* outer = field->parentItem(); outer; outer = outer->parentItem())
            if (outer->inherits("QQuickFlickable")) outer->setProperty("contentY", 0.0);
    }
    click(QStringLiteral("tessory.workspace.music.search"));
    expect(std::system("xdotool type --delay 20 'Track 5'") == 0 && std::system("xdotool key Return") == 0,
           "xdotool typed the search");
    waitFor([&] { return listed() == 11; }, "the search lists what matches");
    save("dashboard-music-detail-search-en.png");

    click(QStringLiteral("tessory.workspace.music.song.1"));
    waitFor([&] { return provider->playback().title == "Track 50" && provider->playback().isPlaying; },
            "the row's song plays in the player");

    // The detail shown in Chinese, then switched to English while it stays
    // open, as the rail's language button switches it: every text it draws
    // and every name it gives follows at once.
    surface.setProductLanguage(product::ProductLanguage::simplifiedChinese);
    view.setSource({});
    xvfb::showPage(view, panel.get(), QUrl("qrc:/tessory/Views/pages/HomePage.qml"), 1280, 800);
    waitFor([&] { return view.isExposed(); }, "the home is shown in Chinese");
    if (auto* detail = item(QStringLiteral("tessory.workspace.music.detail"))) {
        cardsRest("the detail in Chinese");
        surface.setProductLanguage(product::ProductLanguage::english);
        for (int round = 0; round < 10; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pump();
        std::string stale;
        for (const auto& finding : app::testing::shownLanguageFindings(detail, product::ProductLanguage::english, {}))
            stale += "\n" + finding.item.toStdString() + ": " + finding.problem.toStdString();
        expect(stale.empty(), "the detail switched live to English still shows Chinese:" + stale);
        save("dashboard-music-detail-live-en.png");
    }

    // The detail while a song plays, in both languages on both screens.
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        surface.setProductLanguage(language);
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
            view.setSource({});
            xvfb::showPage(view, panel.get(), QUrl("qrc:/tessory/Views/pages/HomePage.qml"), width, height);
            waitFor([&] { return view.isExposed(); }, "the home is shown again");
            auto* controls = item(QStringLiteral("tessory.workspace.music.controls"));
            const std::string shot = std::string("dashboard-music-detail-playing-") +
                (language == product::ProductLanguage::english ? "en-" : "zh-") + std::to_string(width);
            // The detail is at least the module's least of 360, through
            // which the card scrolls; the now-playing line's controls lie
            // whole inside it.
            cardsRest(shot);
            if (auto* body = item(QStringLiteral("tessory.workspace.card-body.music")); body && controls) {
                const QRectF whole = body->mapRectToScene(body->boundingRect());
                const QRectF shown = controls->mapRectToScene(controls->boundingRect());
                expect(body->height() >= 360 - 0.5, shot + ": the detail is at least 360 high");
                expect(shown.height() > 0 && shown.top() >= whole.top() - 0.5 && shown.bottom() <= whole.bottom() + 0.5,
                       shot + ": the controls lie whole inside the detail (" + std::to_string(shown.bottom()) + " of " +
                           std::to_string(whole.bottom()) + ")");
            }
            save((shot + ".png").c_str());
            // Scrolled to the detail's end: the line of what plays and the controls.
            QQuickItem* cardScroll = nullptr;
            for (auto* outer = controls ? controls->parentItem() : nullptr; outer; outer = outer->parentItem()) {
                if (!outer->inherits("QQuickFlickable")) continue;
                if (!cardScroll) cardScroll = outer;
                outer->setProperty("contentY", std::max(outer->property("contentHeight").toDouble() - outer->height(), 0.0));
            }
            // There the card's top stands in the gap above the line of what
            // plays, under its fade, or shows a whole row of the list: never
            // a strip of the list cut across.
            if (auto* songs = item(QStringLiteral("tessory.workspace.music.songs")); songs && cardScroll) {
                view.grabWindow();
                const double viewTop = cardScroll->mapToScene(QPointF(0, 0)).y();
                const double listBottom = songs->mapToScene(QPointF(0, songs->height())).y();
                const double strip = listBottom - viewTop;
                expect(strip <= 14.5 || strip >= 50 - 0.5,
                       shot + "-end: the list shows no strip above the line of what plays (" + std::to_string(strip) +
                           " of it)");
            }
            save((shot + "-end.png").c_str());
        }
    }
    // The card again while the song plays: its controls at the foot of its
    // column, in both languages on both screens.
    expect(panel->dashboard()->requestExpansion(""), "the music detail closes");
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        surface.setProductLanguage(language);
        for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1920, 1080}}) {
            view.setSource({});
            xvfb::showPage(view, panel.get(), QUrl("qrc:/tessory/Views/pages/HomePage.qml"), width, height);
            waitFor([&] { return view.isExposed(); }, "the home is shown again");
            auto* playing = item(QStringLiteral("tessory.workspace.music.playback"));
            expect(playing && playing->isEnabled(), "the card's play button is there");
            const std::string shot = std::string("dashboard-music-card-playing-") +
                (language == product::ProductLanguage::english ? "en-" : "zh-") + std::to_string(width) + ".png";
            // The music card laid out whole (the rest of the home is the
            // layout check's).
            cardsRest(shot);
            for (int round = 0; round < 10; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (auto* card = item(QStringLiteral("tessory.workspace.card.music"))) {
                app::testing::LayoutAuditOptions options;
                options.picture = view.grabWindow();
                const auto findings = app::testing::auditLayout(card, options);
                expect(findings.empty(), app::testing::formatFindings(shot, findings));
            }
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                view.grabWindow().save(QString::fromStdString((std::filesystem::path(folder) / shot).string()));
        }
    }
    surface.setProductLanguage(product::ProductLanguage::english);

    view.setSource({});
    panel.reset();
    controller.reset();
    provider.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("music-detail"));
    return xvfb::xvfbChildFailures();
}

TEST(WorkspaceMusicDetailXvfbTests, APlayersTrackListIsBrowsedPagedSearchedAndPlayedFromTheDetail) {
    ASSERT_TRUE(xvfb::onPath("Xvfb") && xvfb::onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-music-detail");
    process::StandInMusicPlayer player;
    ASSERT_TRUE(player.start(folder.path(), {TESSORY_MPRIS_FIXTURE_PLAYER, "listing", "tracks:60"}));
    EXPECT_TRUE(xvfb::underXvfb(driveTheMusicDetail, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
