// The MPRIS music provider against stand-in players on a private session bus
// (a real dbus-daemon): a player's arrival and departure are the access state,
// every command reaches the player and every change it announces shows in the
// snapshot; a player that leaves the bus in the middle of a call, and one
// that never answers, fail the call instead of hanging it; the library and
// the recommendations Linux lacks are empty and a search is unavailable. A
// player with a track list gives it as the library, page by page, searches
// it and goes to the song chosen. The music controller's "Connect" against
// such players ends connected, with the commands the player states it takes,
// texts that name a player and, with a track list, its first page. A player
// slow to answer is never asked again before it answered, however often the
// strip polls, and is followed once it answers.

#include "App/Surface/support/ApplicationProcess.hpp"
#include "App/Surface/support/PresenceStrip.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "NativeModules/music/WorkspaceMusicController.hpp"
#include "Surface/modules/NativeModulesModel.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/music/MprisMusicProvider.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace tessory::app {
namespace {

using namespace tessory::testing::application;
using Status = WorkspaceMusicAuthorizationStatus;

// Each scenario runs in a forked child, drives the provider or the controller against fixture
// players on a private bus, and writes one labelled line per step into a pipe. The fixture class
// reads those lines in the parent and compares them in order with the test's list, so a scenario
// and its list must change together. `Scenario` holds what the steps share: the Qt application,
// the connection, the manual runtime and the provider. Replies and coroutines advance while its
// `pump` runs, so a step starts something, pumps until the effect shows, then reports. Failures
// become strings here, so that an expected error is compared like any other value.
platform::Task<> recordOutcome(platform::Task<> task, std::string* outcome) {
    try {
        co_await std::move(task);
        *outcome = "ok";
    } catch (const WorkspaceNativeError& error) {
        *outcome = error.text();
    } catch (const WorkspaceSystemError& error) {
        *outcome = error.domain();
    } catch (...) {
        *outcome = "other";
    }
}

// These adapters drop the result, so that calls of different return types can all go through
// `Scenario::outcome`; an exception still passes through to it.
platform::Task<> asTask(platform::Task<std::vector<WorkspaceMusicSong>> task) { (void)co_await std::move(task); }
platform::Task<> asTask(platform::Task<WorkspaceMusicRecommendations> task) { (void)co_await std::move(task); }
// `status` is written only when the call succeeds, so after a failure the caller still sees the
// value it put there.
platform::Task<> asTask(platform::Task<Status> task, Status* status) { *status = co_await std::move(task); }

// The child's application, its connection to the bus and the provider on it.
class Scenario {
public:
    // The connection name is the one that the scenarios hand to `disconnectFromBus` at their end;
    // change it in all of them together.
    explicit Scenario(const std::string& address)
        : address_(address),
          bus_(QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("music-test"))),
          provider_(bus_, WorkspaceNativeCapabilities::platformDefault()) {}

    MprisMusicProvider& provider() { return provider_; }
    const platform::TaskRuntime& runtime() { return runtime_.runtime; }

    // Lets bus messages and task resumptions run until `done` holds; a bound
    // for a broken bus only. A running event loop, not processEvents(): the
    // bus's replies and signals are delivered to a loop that waits.
    bool pump(const std::function<bool()>& done) {
        // The condition is tested before the loop runs, so one that already holds costs nothing.
        // Otherwise 2000 rounds of about 5 ms give up after roughly ten seconds.
        for (int round = 0; round < 2000; ++round) {
            if (done()) return true;
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
            // The event loop only brings the replies in; the coroutines waiting for them go on
            // when the manual runtime is run, so both are needed in each round.
            runtime_.runUntilIdle();
        }
        // One last look, since the final round may have made the condition true. Callers that
        // ignore the result find out from the line they report next.
        return done();
    }

    std::string outcome(platform::Task<> task) {
        // "pending" marks a call that has not ended. One that never ends is reported by that word
        // once `pump` gives up, instead of blocking the child.
        std::string result = "pending";
        (void)platform::spawnDetached(runtime_.runtime, recordOutcome(std::move(task), &result));
        pump([&] { return result != "pending"; });
        return result;
    }

    // Asks a "hold-reads" player to answer what it holds; the most reads it
    // held at once (-1 without an answer). On the provider's own connection,
    // so that it reaches the player after every read the provider sent.
    int release(const std::string& name) {
        const auto reply = bus_.call(QDBusMessage::createMethodCall(
                                         QStringLiteral("org.mpris.MediaPlayer2.") + QString::fromStdString(name),
                                         QStringLiteral("/org/mpris/MediaPlayer2"),
                                         QStringLiteral("tessory.test.FixturePlayer"), QStringLiteral("Release")),
                                     QDBus::Block, kEventTimeoutMilliseconds);
        // A reply without an argument counts as 0, as `value(0)` then gives an empty variant; -1
        // is kept for an error or a time-out.
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toInt() : -1;
    }

    // Ends the player and waits until the provider has seen it leave.
    void stopPlayer(pid_t player) {
        ::kill(player, SIGTERM);
        // The process has ended once this returns, but the provider learns of it through the bus,
        // which is why the pump comes after it.
        waitFor(player);
        pump([this] { return provider_.authorizationStatus() != WorkspaceMusicAuthorizationStatus::authorized; });
    }

    // The caller owns the returned process and has to end it and wait for it; this class does not
    // do so when it is destroyed. An empty mode adds no argument, which gives the plain player.
    pid_t startPlayer(const std::string& name, const std::string& mode = "") {
        std::vector<std::string> arguments{TESSORY_MPRIS_FIXTURE_PLAYER, address_, name};
        if (!mode.empty()) arguments.push_back(mode);
        return spawn(arguments, {}, false).pid;
    }

private:
    // Qt keeps the argument count and list it is made with.
    int argc_ = 1;
    // Five letters and the terminator fill the array exactly, so a longer name needs a larger
    // array.
    char name_[6] = "music";
    char* argv_[2] = {name_, nullptr};
    // The member order matters here: the application is made after its arguments and before the
    // connection and the provider, and is destroyed after both of them.
    QCoreApplication application_{argc_, argv_};
    std::string address_;
    QDBusConnection bus_;
    platform::ManualTaskRuntime runtime_;
    MprisMusicProvider provider_;
};

// One "label=value" line to the parent, written as it goes, so a step that
// never ends shows where.
auto reporter(int reportFd) {
    // The descriptor is captured by value, so the returned function stays usable after `reporter`
    // has returned.
    return [reportFd](const std::string& label, const std::string& value) {
        const std::string text = label + "=" + value + "\n";
        // Written straight to the pipe, with no buffer in between: the child leaves through
        // `_exit`, which would drop buffered text.
        [[maybe_unused]] const auto written = ::write(reportFd, text.data(), text.size());
    };
}

// A missing cover shows as "-" and an empty text as nothing, so a snapshot without an artist or a
// cover has "||-|" after its title.
std::string describe(const WorkspaceMusicPlayback& playback) {
    return playback.title + "|" + playback.artist + "|" + playback.artwork.value_or("-") + "|" +
           (playback.isPlaying ? "playing" : "paused") + "|" + (playback.hasCurrentEntry ? "entry" : "none");
}

// The order is fixed by the list, not by the player: play, pause and next taken give
// "play,pause,next", and none taken gives "-".
std::string describe(const WorkspaceMusicControls& controls) {
    std::string text;
    for (const auto& [taken, name] : {std::pair{controls.play, "play"}, std::pair{controls.pause, "pause"},
                                      std::pair{controls.next, "next"}, std::pair{controls.previous, "previous"}}) {
        if (taken) text += text.empty() ? name : std::string(",") + name;
    }
    return text.empty() ? "-" : text;
}

// One "label=value" line per step. Runs in a child process, so that Qt's
// D-Bus thread never lives in the test process.
void runScenario(const std::string& address, int reportFd) {
    Scenario scenario(address);
    auto& provider = scenario.provider();
    const auto line = reporter(reportFd);
    const auto status = [&provider] { return provider.authorizationStatus() == Status::authorized ? "player" : "none"; };

    line("before", status());
    const pid_t player = scenario.startPlayer("fixture");
    scenario.pump([&] { return provider.playback().title == "First"; });
    line("arrived", status());
    line("initial", describe(provider.playback()));
    // `std::to_string` writes six decimals, so a position of one and a half seconds is expected as
    // "1.500000".
    line("position", std::to_string(provider.playback().seconds));
    // The title alone does not prove that the player's name has come too, so the name is awaited
    // before the next two lines are written.
    scenario.pump([&] { return !provider.playback().playerName.empty(); });
    line("controls", describe(provider.playback().controls));
    line("player name", provider.playback().playerName);

    line("resume", scenario.outcome(provider.resume()));
    // "ok" only says that the player answered the call. The new state comes to the snapshot
    // separately, so it gets a wait of its own.
    scenario.pump([&] { return provider.playback().isPlaying; });
    line("after resume", describe(provider.playback()));
    // `pause` gives no task to await here, so the changed snapshot is the only sign that it
    // reached the player.
    provider.pause();
    scenario.pump([&] { return !provider.playback().isPlaying; });
    line("after pause", describe(provider.playback()));
    line("next", scenario.outcome(provider.skip(true)));
    scenario.pump([&] { return provider.playback().title == "Second"; });
    line("after next", describe(provider.playback()));
    // The commands follow the song: the first one offers next but not previous, the second one
    // previous but not next.
    line("controls after next", describe(provider.playback().controls));
    line("previous", scenario.outcome(provider.skip(false)));
    scenario.pump([&] { return provider.playback().title == "First"; });
    line("after previous", describe(provider.playback()));

    // Starts as `unknown`, so "authorized" can only have come from the request itself.
    Status requested = Status::unknown;
    line("request", scenario.outcome(asTask(provider.requestAuthorization(), &requested)));
    line("requested", requested == Status::authorized ? "authorized" : "other");
    // This player has no track list. For the library and the recommendations "ok" means that the
    // call ended without an error; the search is expected to fail, and its text is reported.
    line("library", scenario.outcome(asTask(provider.library(0))));
    line("search", scenario.outcome(asTask(provider.search("x"))));
    line("recommendations", scenario.outcome(asTask(provider.recommendations())));
    const WorkspaceMusicSong song{.id = "1", .title = "t", .artistName = "a", .artwork = {}, .hasPlayParameters = true};
    // Both plays must be refused, each for its own reason: here the song is in the list but comes
    // from a catalogue, and in the next line the list passed along does not hold the song at all.
    line("play catalogue", scenario.outcome(provider.play({song}, song, true)));
    line("play unlisted", scenario.outcome(provider.play({}, song, false)));

    scenario.stopPlayer(player);
    line("departed", status());
    // With the player gone the snapshot must fall back to its placeholder title with no artist,
    // cover or entry, and not keep the last song.
    line("gone snapshot", describe(provider.playback()));
    // Without a player the outcome is a text for the user, unlike the "dbus" domain reported for a
    // call that breaks off midway.
    line("gone resume", scenario.outcome(provider.resume()));

    const pid_t vanishing = scenario.startPlayer("vanishing", "vanish:Next");
    scenario.pump([&] { return provider.playback().title == "First"; });
    line("vanishing arrived", status());
    // The player takes part until it is asked for the next song, so the loss falls in the middle
    // of a call; it must end as "dbus" and not as "pending".
    line("vanish mid-call", scenario.outcome(provider.skip(true)));
    scenario.stopPlayer(vanishing); // gone already, unless the call never reached it
    line("vanished", status());

    const pid_t hanging = scenario.startPlayer("hanging", "hold:Play");
    scenario.pump([&] { return provider.playback().title == "First"; });
    // The player holds this call without answering. The provider has to give up by itself before
    // `pump` does, or the line would read "pending".
    line("slow resume", scenario.outcome(provider.resume()));
    // The same player still answers this one, which shows that a call that failed by time-out does
    // not spoil the calls after it.
    line("slow next", scenario.outcome(provider.skip(true)));
    ::kill(hanging, SIGTERM);
    waitFor(hanging);
    QDBusConnection::disconnectFromBus(QStringLiteral("music-test"));
    // The last line shows that every step before it was passed, not only that the reported values
    // were right.
    line("end", "1");
}

// When the call fails, the exception goes on to `recordOutcome` and `out` keeps its old content.
platform::Task<> collect(platform::Task<std::vector<WorkspaceMusicSong>> task, std::vector<WorkspaceMusicSong>* out) {
    *out = co_await std::move(task);
}

// "count:first..last" of a list of songs, "-" when empty.
std::string describe(const std::vector<WorkspaceMusicSong>& songs) {
    // An empty list gives "0" and returns early, because `front` and `back` need at least one
    // element. Sixty songs read as one page give "50:First..Track 50".
    if (songs.empty()) return "0";
    return std::to_string(songs.size()) + ":" + songs.front().title + ".." + songs.back().title;
}

// A player that answers its tracks' metadata a second and a half late, as a
// large library or a busy machine does: the page still lists, and is not
// taken for a player that hangs.
void runSlowTrackListScenario(const std::string& address, int reportFd) {
    Scenario scenario(address);
    auto& provider = scenario.provider();
    const auto line = reporter(reportFd);
    const pid_t player = scenario.startPlayer("slowlisting", "slow-tracks:60:1500");
    // The library is offered only once the provider knows of the track list; asking earlier would
    // test a player without one.
    scenario.pump([&] { return provider.service().library; });
    std::vector<WorkspaceMusicSong> songs;
    const auto outcome = scenario.outcome(collect(provider.library(0), &songs));
    // A failed call reports its error in place of the songs, so the comparison in the parent shows
    // the reason.
    line("page 0", outcome == "ok" ? describe(songs) : outcome);
    scenario.stopPlayer(player);
    QDBusConnection::disconnectFromBus(QStringLiteral("music-test"));
    line("end", "1");
}

// A player with a track list of 60: the provider's pages, searches and plays.
void runTrackListScenario(const std::string& address, int reportFd) {
    Scenario scenario(address);
    auto& provider = scenario.provider();
    const auto line = reporter(reportFd);
    const pid_t player = scenario.startPlayer("listing", "tracks:60");
    scenario.pump([&] { return provider.service().library; });
    line("offers", std::string(provider.service().library ? "library" : "-") + "|" +
                       (provider.service().search ? "search" : "-"));
    std::vector<WorkspaceMusicSong> songs;
    const auto read = [&](platform::Task<std::vector<WorkspaceMusicSong>> task) {
        // A failed read leaves the list untouched, so without this the songs of the read before
        // could be taken for its result.
        songs.clear();
        const auto outcome = scenario.outcome(collect(std::move(task), &songs));
        return outcome == "ok" ? describe(songs) : outcome;
    };
    line("page 0", read(provider.library(0)));
    // Uses the songs the line above has just read, so it must stay ahead of the next `read`, which
    // replaces them.
    line("first song", songs.empty() ? "-" : songs.front().id + "|" + songs.front().artistName + "|" +
                                                 songs.front().artwork.value_or("-"));
    // The argument is an offset, not a page number: of 60 tracks the page at 0 holds 50 and the
    // one at 50 the remaining 10.
    line("page 50", read(provider.library(50)));
    // An offset below zero is read as the start, and one past the end, such as 80, gives an empty
    // page rather than an error.
    line("page -5", read(provider.library(-5)));
    line("page 80", read(provider.library(80)));
    // The query matches a part of the title: "Track 5" itself and "Track 50" to "Track 59", which
    // makes 11.
    line("search track 5", read(provider.search("track 5")));
    // The artist is spelled "Dee", so this shows that artists are searched as well as titles and
    // that upper and lower case are treated alike.
    line("search dee", read(provider.search("DEE")));
    line("search none", read(provider.search("zz")));
    // The searches have replaced `songs`, the last one with nothing, so the first page is read
    // again. The song is returned as a copy and outlives later reads; `at` throws on a page that
    // is too short.
    const auto third = [&] {
        (void)read(provider.library(0));
        return songs.at(2);
    }();
    line("play third", scenario.outcome(provider.play(songs, third, true)));
    scenario.pump([&] { return provider.playback().title == "Track 3"; });
    line("after play", describe(provider.playback()));
    auto forged = third;
    // The altered song is also in the list passed along, so looking it up there would find it. It
    // must be refused because its id is no track of the player, even though it resembles a path to
    // one.
    forged.id = "/fixture/track/3/../1";
    line("play forged", scenario.outcome(provider.play({forged}, forged, false)));
    scenario.stopPlayer(player);
    // The offer of a library belongs to the player and has to go with it.
    line("gone", provider.service().library ? "library" : "no library");
    QDBusConnection::disconnectFromBus(QStringLiteral("music-test"));
    line("end", "1");
}

// States other than these three are given by their text, so a failure is reported in the words it
// carries.
std::string stateCase(const WorkspaceNativeState& state) {
    if (state.isLoading()) return "loading";
    if (state == WorkspaceNativeState::ready()) return "ready";
    if (state == WorkspaceNativeState::idle()) return "idle";
    return state.text();
}

// The controller as the workspace drives it: "Connect", then the shown map.
void runConnectScenario(const std::string& address, int reportFd) {
    Scenario scenario(address);
    // The provider belongs to `scenario`, while the controller wants shared ownership; the empty
    // deleter keeps it from being deleted twice.
    auto provider = std::shared_ptr<MprisMusicProvider>(&scenario.provider(), [](MprisMusicProvider*) {});
    auto controller = WorkspaceMusicController::create(provider, scenario.runtime(), [] { return 0.0; });
    const auto line = reporter(reportFd);
    const auto connected = [&] { return std::string(controller->connected() ? "connected" : "disconnected"); };
    const auto english = product::ProductLanguage::english;

    (void)scenario.outcome(controller->connect());
    line("without a player", stateCase(controller->state()) + "|" + connected());

    const pid_t player = scenario.startPlayer("fixture");
    scenario.pump([&] { return !provider->playback().playerName.empty(); });
    (void)scenario.outcome(controller->connect());
    line("connected", stateCase(controller->state()) + "|" + connected() + "|" +
                          (controller->commandBusy() ? "busy" : "idle") + "|" +
                          std::to_string(controller->songs().size()) + " songs");
    // The controller shows the playback of its last refresh, so the map is built only after a new
    // one.
    controller->refreshPlayback();
    const auto shown = NativeModulesModel::musicMap(*controller, english);
    // A key missing from the map reads as false, so a renamed key shows up as a command or feature
    // that is gone.
    const auto yes = [&shown](const char* key) { return shown.value(QString::fromLatin1(key)).toBool(); };
    std::string commands;
    for (const auto& [key, label] : {std::pair{"canPlay", "play"}, std::pair{"canPause", "pause"},
                                     std::pair{"canGoNext", "next"}, std::pair{"canGoPrevious", "previous"}}) {
        if (yes(key)) commands += commands.empty() ? label : std::string(",") + label;
    }
    line("shown", shown.value("playerName").toString().toStdString() + "|" + shown.value("title").toString().toStdString() +
                      "|" + commands + "|" + shown.value("connectTitle").toString().toStdString() + "|" +
                      shown.value("serviceName").toString().toStdString() + "|" +
                      (yes("hasLibrary") ? "library" : "no library") + "|" + (yes("canSearch") ? "search" : "no search"));

    (void)scenario.outcome(controller->skip(true));
    // The refresh is part of the condition, because the provider's change does not show in the
    // controller until it is asked again.
    scenario.pump([&] {
        controller->refreshPlayback();
        return controller->playback().title == "Second";
    });
    line("after next", controller->playback().title + "|" + describe(controller->playback().controls));
    (void)scenario.outcome(controller->togglePlayback());
    scenario.pump([&] {
        controller->refreshPlayback();
        return controller->playback().isPlaying;
    });
    line("after toggle", stateCase(controller->state()) + "|" + (controller->playback().isPlaying ? "playing" : "paused"));
    controller->prepareRecommendations(true);
    // There is no task to await here, so the end of loading is the sign that the recommendations
    // are settled; a player without any must end as ready with 0 songs.
    scenario.pump([&] { return !controller->recommendationState().isLoading(); });
    line("recommendations", stateCase(controller->recommendationState()) + "|" +
                                std::to_string(controller->recommendations().songs.size()) + " songs");

    ::kill(player, SIGTERM);
    waitFor(player);
    // `stopPlayer` would wait for the provider only. Here the controller has to notice the loss
    // itself, which it does while it is refreshed.
    scenario.pump([&] {
        controller->refreshPlayback();
        return !controller->connected();
    });
    // The text is taken from the map because the map is in English, while `stateCase` gives the
    // state's text as it is stored.
    line("player quit",
         NativeModulesModel::musicMap(*controller, english).value("state").toMap().value("text").toString().toStdString() +
             "|" + connected());

    // A player that cannot play at the moment is still one to connect to: the state must be ready,
    // with only the play command absent.
    const pid_t idlePlayer = scenario.startPlayer("idle", "cannot-play");
    scenario.pump([&] { return !provider->playback().playerName.empty(); });
    (void)scenario.outcome(controller->connect());
    controller->refreshPlayback();
    line("player with nothing to play",
         stateCase(controller->state()) + "|" + connected() + "|" + describe(controller->playback().controls));
    ::kill(idlePlayer, SIGTERM);
    waitFor(idlePlayer);
    // The next player starts only after the controller has let go of this one, so that the next
    // connection is a fresh one.
    scenario.pump([&] {
        controller->refreshPlayback();
        return !controller->connected();
    });

    // A player with a track list: connected on its first page, then the
    // next, a search and a song of it played.
    const pid_t listing = scenario.startPlayer("listing", "tracks:60");
    scenario.pump([&] { return provider->service().library; });
    (void)scenario.outcome(controller->connect());
    // Reads the controller at each call, so the same function describes the list after every step
    // below.
    const auto browsed = [&] {
        return stateCase(controller->state()) + "|" + describe(controller->songs()) + "|" +
               (controller->canLoadMoreLibrary() ? "more" : "no more");
    };
    // Connecting has already read the first page: 50 songs, with more to come.
    line("connected to a list", browsed());
    (void)scenario.outcome(controller->browse("", true));
    // Passing true adds to the list: the 10 remaining songs join the first 50, which makes 60 and
    // leaves nothing more to load.
    line("next page", browsed());
    (void)scenario.outcome(controller->browse("", true));
    // Asking again at the end must change nothing: still 60 songs, with no page added twice.
    line("no further page", browsed());
    (void)scenario.outcome(controller->browse("  Track 5\n", false));
    // Passing false starts a new list. The spaces and the line break around the query must not
    // count, so the same 11 songs are found as for "track 5".
    line("searched", browsed());
    (void)scenario.outcome(controller->play(controller->songs().at(1)));
    // The results begin with Track 5 and go on with Track 50, so the song at index 1 is Track 50.
    scenario.pump([&] {
        controller->refreshPlayback();
        return controller->playback().title == "Track 50";
    });
    line("played", stateCase(controller->state()) + "|" + controller->playback().title + "|" +
                       (controller->playback().isPlaying ? "playing" : "paused"));
    const auto listed = NativeModulesModel::musicMap(*controller, english);
    // The rows are still the 11 results of the search, which shows that playing one of them does
    // not reset the list.
    line("shown with a list", std::string(listed.value("hasLibrary").toBool() ? "library" : "no library") + "|" +
                                  (listed.value("canSearch").toBool() ? "search" : "no search") + "|" +
                                  std::to_string(listed.value("songs").toList().size()) + " rows|" +
                                  listed.value("searchPlaceholder").toString().toStdString());
    ::kill(listing, SIGTERM);
    waitFor(listing);
    // The controller is let go before the provider it uses; resetting `provider` deletes nothing,
    // as the object itself goes with `scenario`.
    controller.reset();
    provider.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("music-test"));
    line("end", "1");
}

// A player slow to answer, watched by the strip's once-a-second poll: half a
// minute of polls while it holds every read leaves one read with it, and
// once it answers, the strip catches up with what it plays.
void runSlowPlayerScenario(const std::string& address, int reportFd) {
    Scenario scenario(address);
    auto provider = std::shared_ptr<MprisMusicProvider>(&scenario.provider(), [](MprisMusicProvider*) {});
    auto controller = WorkspaceMusicController::create(provider, scenario.runtime(), [] { return 0.0; });
    const auto line = reporter(reportFd);
    ::tessory::app::testing::CoordinatorWorld world;
    world.makeCoordinator();
    PanelModel::Actions actions;
    actions.nativeModules.music = controller;
    // The panel's tasks use the scenario's runtime, so `scenario.pump` drives them together with
    // the provider's.
    actions.nativeModules.run = [&scenario](platform::Task<> task) {
        (void)platform::spawnDetached(scenario.runtime(), std::move(task));
    };
    auto panel = std::make_unique<PanelModel>(world.coordinator->surfaceModel(), std::move(actions));
    auto& model = world.coordinator->surfaceModel();
    ::tessory::app::testing::settleAtPresence(world);
    // The premise of the test: if the strip did not watch the music, there would be no polls, and
    // the count of held reads would prove nothing.
    line("observing", model.observesCompactMusic() ? "yes" : "no");

    const pid_t player = scenario.startPlayer("slow", "hold-reads");
    // No title can be awaited here, since the player answers no read yet; that the provider tracks
    // it is the earliest sign.
    scenario.pump([&] { return provider->trackedPlayer().has_value(); });
    // The half minute passes on the world's scheduler alone, so it takes no real waiting, and the
    // player answers nothing meanwhile.
    for (int second = 0; second < 30; ++second) world.scheduler.advance(std::chrono::seconds(1));
    // The count is the highest number held together. A provider that sent a new read at each poll
    // would bring it to about thirty instead of 1.
    line("reads held at most", std::to_string(scenario.release("slow")));
    // Time has to move on inside the wait as well, because the controller's playback is brought up
    // to date by the strip's polls.
    scenario.pump([&] {
        world.scheduler.advance(std::chrono::seconds(1));
        return controller->playback().playerName == "Fixture Player" && controller->playback().title == "First";
    });
    line("caught up", controller->playback().playerName + "|" + describe(controller->playback()) + "|" +
                          std::to_string(controller->playback().seconds));
    line("resume", scenario.outcome(provider->resume()));
    // The provider was resumed directly, so the title has to find its way by the next poll through
    // the controller into the strip's model.
    scenario.pump([&] {
        world.scheduler.advance(std::chrono::seconds(1));
        return model.observedMusicTitle().has_value();
    });
    line("strip", model.observedMusicTitle().value_or("-"));

    ::kill(player, SIGTERM);
    waitFor(player);
    // The panel goes before the coordinator whose surface model it was built on, and both go while
    // `scenario`, which the panel's tasks run on, still exists.
    panel.reset();
    world.coordinator.reset();
    controller.reset();
    provider.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("music-test"));
    line("end", "1");
}

// Each test gets a bus and a folder of its own, so no player or state is carried over from one
// test to the next.
class MprisMusicProviderTests : public ::testing::Test {
protected:
    // Declared before the bus, so the folder is still there while the bus is being taken down.
    tessory::testing::TemporaryDirectory folder{"tessory-mpris"};
    PrivateSessionBus bus;
    std::string address;

    void SetUp() override {
        // A failed assertion here keeps the test body from running, so no scenario is started
        // without a bus.
        ASSERT_TRUE(bus.start(folder.path()));
        address = bus.address();
    }

    // Runs `scenario` in a child and compares its "label=value" lines, in order.
    void expectReport(void (*scenario)(const std::string&, int),
                      std::initializer_list<std::pair<const char*, std::string>> expected) {
        // The pipe is made before the fork, so that both processes hold it; each then closes the
        // end it does not use.
        int reportPipe[2];
        ASSERT_EQ(::pipe(reportPipe), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(reportPipe[0]);
            // Everything the scenario made is destroyed when it returns. The `_exit` after it then
            // skips the destructors of the copied test process, which would otherwise remove the
            // folder and the bus the parent is still using.
            scenario(address, reportPipe[1]);
            ::_exit(0);
        }
        ::close(reportPipe[1]);
        LogReader reader(reportPipe[0]);
        for (const auto& [label, value] : expected) {
            // Remembers how much has been read, so that only the text after it is taken as the
            // answer to this step.
            const auto before = reader.seen().size();
            // A line that does not come ends the comparison, and the message shows how far the
            // child got. A wrong value below is only noted, so the later steps are still compared.
            ASSERT_TRUE(reader.waitForLine("=")) << "no report for " << label << " after:\n" << reader.seen();
            auto got = reader.seen().substr(before);
            // Cuts the line break off the end. If nothing else were there, `npos` + 1 is 0 and the
            // whole text is erased.
            got.erase(got.find_last_not_of('\n') + 1);
            EXPECT_EQ(got, std::string(label) + "=" + value);
        }
        ::close(reportPipe[0]);
        // Checked after the last line, because the child still destroys its provider and
        // application after reporting "end", and a crash there shows only in its exit status.
        const int status = waitFor(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

// The Chinese values are the stored texts of the errors, reported without translation, and "dbus"
// is the domain of a system error; the two kinds tell a refusal from a broken call.
TEST_F(MprisMusicProviderTests, EveryCommandAndChangeReachesThroughAndAPlayerThatVanishesOrHangsFailsTheCall) {
    expectReport(runScenario, {
        {"before", "none"},
        {"arrived", "player"},
        {"initial", "First|Ada, Bo|file:///art/first.png|paused|entry"},
        {"position", "1.500000"},
        {"controls", "play,pause,next"},
        {"player name", "Fixture Player"},
        {"resume", "ok"},
        {"after resume", "First|Ada, Bo|file:///art/first.png|playing|entry"},
        {"after pause", "First|Ada, Bo|file:///art/first.png|paused|entry"},
        {"next", "ok"},
        {"after next", "Second|Cy|-|paused|entry"},
        {"controls after next", "play,pause,previous"},
        {"previous", "ok"},
        {"after previous", "First|Ada, Bo|file:///art/first.png|paused|entry"},
        {"request", "ok"},
        {"requested", "authorized"},
        {"library", "ok"},
        {"search", "服务暂不可用，请稍后重试。"},
        {"recommendations", "ok"},
        {"play catalogue", "音乐播放器无法在这里播放目录内容；请在播放器中选择要播放的音乐。"},
        {"play unlisted", "所选曲目已不在当前列表中，请重新选择。"},
        {"departed", "none"},
        {"gone snapshot", "尚未播放||-|paused|none"},
        {"gone resume", "请先打开一个音乐播放器。"},
        {"vanishing arrived", "player"},
        {"vanish mid-call", "dbus"},
        {"vanished", "none"},
        {"slow resume", "dbus"},
        {"slow next", "ok"},
        {"end", "1"},
    });
}

// Lines taken from the map are in English, while a state's own text is the stored one, so the two
// languages side by side are intended.
TEST_F(MprisMusicProviderTests, ConnectingToAPlayerEndsConnectedWithTheCommandsThePlayerTakes) {
    expectReport(runConnectScenario, {
        {"without a player", "没有找到正在运行的音乐播放器，请先打开一个支持 MPRIS 的播放器。|disconnected"},
        {"connected", "ready|connected|idle|0 songs"},
        {"shown", "Fixture Player|First|play,pause,next|Connect music player|Music player|no library|no search"},
        {"after next", "Second|play,pause,previous"},
        {"after toggle", "ready|playing"},
        {"recommendations", "ready|0 songs"},
        {"player quit", "The music player quit. Open a player and connect again.|disconnected"},
        {"player with nothing to play", "ready|connected|pause,next"},
        {"connected to a list", "ready|50:First..Track 50|more"},
        {"next page", "ready|60:First..Track 60|no more"},
        {"no further page", "ready|60:First..Track 60|no more"},
        {"searched", "ready|11:Track 5..Track 59|no more"},
        {"played", "ready|Track 50|playing"},
        {"shown with a list", "library|search|11 rows|Search"},
        {"end", "1"},
    });
}

TEST_F(MprisMusicProviderTests, APlayersTrackListIsItsLibraryPageByPageItsSearchAndWhatItPlays) {
    expectReport(runTrackListScenario, {
        {"offers", "library|search"},
        {"page 0", "50:First..Track 50"},
        {"first song", "/fixture/track/1|Ada, Bo|file:///art/first.png"},
        {"page 50", "10:Track 51..Track 60"},
        {"page -5", "50:First..Track 50"},
        {"page 80", "0"},
        {"search track 5", "11:Track 5..Track 59"},
        {"search dee", "25:Track 3..Track 27"},
        {"search none", "0"},
        {"play third", "ok"},
        {"after play", "Track 3|Dee|-|playing|entry"},
        {"play forged", "所选曲目已不在当前列表中，请重新选择。"},
        {"gone", "no library"},
        {"end", "1"},
    });
}

// The player's delay of 1500 ms per answer is far below the ten seconds or so that `pump` waits,
// so a missing page means that the provider gave up on it.
TEST_F(MprisMusicProviderTests, APlayerSlowToListItsTracksStillGivesItsLibraryPage) {
    expectReport(runSlowTrackListScenario, {
        {"page 0", "50:First..Track 50"},
        {"end", "1"},
    });
}

// After the release the strip must also recover: the position and the title come from reads that
// were answered late or sent afterwards.
TEST_F(MprisMusicProviderTests, APlayerSlowToAnswerHasOneReadPendingAtATimeAndIsFollowedOnceItAnswers) {
    expectReport(runSlowPlayerScenario, {
        {"observing", "yes"},
        {"reads held at most", "1"},
        {"caught up", "Fixture Player|First|Ada, Bo|file:///art/first.png|paused|entry|1.500000"},
        {"resume", "ok"},
        {"strip", "First"},
        {"end", "1"},
    });
}

} // namespace
} // namespace tessory::app
