// What the native modules' sub-model hands to QML: the controllers' values,
// state texts in the source form and in the shown language, the music
// fallbacks translated while a track's own title is not, and actions that
// reach the controllers (and nothing at all without them); music and weather
// made from their factories only when the workspace first needs them, once.

#include "App/NativeModules/pinned/PinnedAppsFixture.hpp"
#include "App/NativeModules/support/QuietMusicPlayer.hpp"
#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "Surface/modules/NativeModulesModel.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessory::app {
namespace {

using product::ProductLanguage;

class SilentPlayer final : public tessory::testing::QuietMusicPlayer {
public:
    int resumes = 0;
    platform::Task<> resume() override {
        ++resumes;
        co_return;
    }
};

class NoWeather final : public WorkspaceWeatherProviding {
public:
    platform::Task<WorkspaceWeatherSnapshot> fetch(WorkspaceWeatherCity) override {
        throw WorkspaceNativeError("请选择有效城市。");
        co_return WorkspaceWeatherSnapshot{};
    }
};

TEST(NativeModulesModelTests, StatesCarryTheirSourceAndShownTexts) {
    const auto map = NativeModulesModel::stateMap(WorkspaceNativeState::failed("最多可添加 32 个常用 App。"),
                                                  ProductLanguage::english);
    EXPECT_EQ(map.value("case").toString(), "failed");
    EXPECT_EQ(map.value("source").toString(), QString::fromUtf8("最多可添加 32 个常用 App。"));
    EXPECT_EQ(map.value("text").toString(), "You can pin up to 32 apps.");
    EXPECT_EQ(NativeModulesModel::stateMap(WorkspaceNativeState::loading(), ProductLanguage::english).value("text").toString(),
              "");
}

// A card's one-line notice of a state: its text while unavailable or failed,
// a small progress indicator while loading, nothing at all otherwise.
TEST(NativeModulesModelTests, ACardShowsAStatesNoticeAsTextWhileItFailsAndAsProgressWhileItLoads) {
    const struct {
        WorkspaceNativeState state;
        const char* notice;
    } rows[] = {
        {WorkspaceNativeState::unavailable("请选择有效城市。"), "text"},
        {WorkspaceNativeState::failed("最多可添加 32 个常用 App。"), "text"},
        {WorkspaceNativeState::loading(), "progress"},
        {WorkspaceNativeState::idle(), "none"},
        {WorkspaceNativeState::ready(), "none"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(NativeModulesModel::stateMap(row.state, ProductLanguage::english).value("notice").toString(),
                  QString::fromLatin1(row.notice))
            << row.state;
    }
}

// The music detail's notice: the recommendations' state under their title
// until a song is suggested, the module's state under the browsed list.
TEST(NativeModulesModelTests, TheMusicDetailsNoticeFollowsTheListShown) {
    const auto failed = WorkspaceNativeState::failed("最多可添加 32 个常用 App。");
    const auto unavailable = WorkspaceNativeState::unavailable("请选择有效城市。");
    const struct {
        const char* name;
        bool showsRecommendations;
        bool suggestedSong;
        WorkspaceNativeState recommendationState;
        WorkspaceNativeState state;
        const char* shownCase;
        QString shownText;
    } rows[] = {
        {"recommendations loading, none suggested", true, false, WorkspaceNativeState::loading(),
         WorkspaceNativeState::ready(), "loading", ""},
        {"recommendations failed, none suggested", true, false, failed, WorkspaceNativeState::ready(), "failed",
         "You can pin up to 32 apps."},
        {"a suggested song hides the recommendations' failure", true, true, failed, WorkspaceNativeState::ready(),
         "idle", ""},
        {"a suggested song hides the loading", true, true, WorkspaceNativeState::loading(), unavailable, "idle", ""},
        {"the library shows the module's state", false, false, failed, unavailable, "unavailable",
         QString::fromUtf8("请选择有效城市。")},
        {"the library while it loads", false, true, failed, WorkspaceNativeState::loading(), "loading", ""},
        {"the library ready", false, false, failed, WorkspaceNativeState::ready(), "ready", ""},
    };
    for (const auto& row : rows) {
        const auto notice = NativeModulesModel::musicDetailNotice(row.showsRecommendations, row.suggestedSong,
                                                                  row.recommendationState, row.state,
                                                                  row.shownCase == std::string_view("unavailable")
                                                                      ? ProductLanguage::simplifiedChinese
                                                                      : ProductLanguage::english);
        EXPECT_EQ(notice.value("case").toString(), QString::fromLatin1(row.shownCase)) << row.name;
        EXPECT_EQ(notice.value("text").toString(), row.shownText) << row.name;
    }
}

// The recommendations' title explains itself on hover: the list's failure
// while it has one, else the title.
TEST(NativeModulesModelTests, TheRecommendationTitlesHelpIsTheListsFailureOrTheTitle) {
    const struct {
        const char* name;
        WorkspaceNativeState state;
        bool hasSongs;
        bool personal;
        QString help;
    } rows[] = {
        {"failed", WorkspaceNativeState::failed("请选择有效城市。"), true, true, "Choose a valid city."},
        {"unavailable", WorkspaceNativeState::unavailable("请选择有效城市。"), false, false, "Choose a valid city."},
        {"loading, no songs", WorkspaceNativeState::loading(), false, true, "Recommendations"},
        {"ready, charts", WorkspaceNativeState::ready(), true, false, "Apple Music Top Songs"},
        {"ready, personal", WorkspaceNativeState::ready(), true, true, "For You"},
        {"idle, no songs", WorkspaceNativeState::idle(), false, false, "Recommendations"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(NativeModulesModel::musicRecommendationHelp(row.state, row.hasSongs, row.personal,
                                                              ProductLanguage::english),
                  row.help)
            << row.name;
    }
    EXPECT_EQ(NativeModulesModel::musicRecommendationHelp(WorkspaceNativeState::ready(), true, true,
                                                          ProductLanguage::simplifiedChinese),
              QString::fromUtf8("为你推荐"));
}

TEST(NativeModulesModelTests, MusicFallbacksAreTranslatedAndATracksOwnTitleIsNot) {
    platform::ManualTaskRuntime runtime;
    auto player = std::make_shared<SilentPlayer>();
    auto music = WorkspaceMusicController::create(player, runtime.runtime, [] { return 0.0; });
    auto idle = NativeModulesModel::musicMap(*music, ProductLanguage::english);
    EXPECT_EQ(idle.value("title").toString(), "Not playing");
    EXPECT_EQ(idle.value("artist").toString(), "Discover and play music here");

    tessory::testing::TemporaryDirectory folder("tessory-native-artwork");
    const std::string cover = "file://" + (folder.path() / "a.png").string();
    { std::ofstream(folder.path() / "a.png") << "png"; }
    player->snapshot = {.title = "尚未播放", .artist = "Band", .artwork = cover, .seconds = 2, .isPlaying = true,
                        .hasCurrentEntry = true, .controls = {}, .playerName = {}};
    music->preparePlayback();
    const auto playing = NativeModulesModel::musicMap(*music, ProductLanguage::english);
    EXPECT_EQ(playing.value("title").toString(), QString::fromUtf8("尚未播放")); // a track named so keeps its name
    EXPECT_EQ(playing.value("artwork").toString(), QString::fromStdString(cover));
    // A cover that is not on this machine is not shown (nor asked for).
    std::filesystem::remove(folder.path() / "a.png");
    EXPECT_EQ(NativeModulesModel::musicMap(*music, ProductLanguage::english).value("artwork").toString(), "");
    EXPECT_TRUE(playing.value("isPlaying").toBool());
    EXPECT_TRUE(playing.value("connected").toBool());
    // Without recommendations the caption tells under the pointer what it says.
    EXPECT_EQ(playing.value("recommendationHelp").toString(), "Recommendations");
}

TEST(NativeModulesModelTests, ActionsReachTheControllersAndChangesAreAnnounced) {
    platform::ManualTaskRuntime runtime;
    tessory::testing::TemporaryDirectory folder("tessory-native-model");
    platform::UserDefaults defaults(folder.path(), "tessory.mac.stable");
    auto player = std::make_shared<SilentPlayer>();
    NativeModulesModel::Dependencies dependencies;
    dependencies.music = WorkspaceMusicController::create(player, runtime.runtime, [] { return 0.0; });
    dependencies.weather = WorkspaceWeatherController::create(std::make_shared<NoWeather>(), &defaults,
                                                              [&] { return runtime.clock.wallNow(); }, runtime.runtime);
    dependencies.run = [&](platform::Task<> task) { (void)platform::spawnDetached(runtime.runtime, std::move(task)); };
    dependencies.language = [] { return ProductLanguage::english; };
    NativeModulesModel model(dependencies);

    int musicChanges = 0, weatherChanges = 0;
    QObject::connect(&model, &NativeModulesModel::musicChanged, [&] { ++musicChanges; });
    QObject::connect(&model, &NativeModulesModel::weatherChanged, [&] { ++weatherChanges; });
    model.refreshMusic();
    EXPECT_TRUE(model.music().value("connected").toBool());
    model.toggleMusic();
    runtime.runUntilIdle();
    EXPECT_EQ(player->resumes, 1);
    EXPECT_GT(musicChanges, 0);

    model.selectCity("Pole", 90, 0);
    runtime.runUntilIdle();
    EXPECT_EQ(model.weather().value("city").toString(), "Pole");
    EXPECT_EQ(model.weather().value("state").toMap().value("text").toString(), "Choose a valid city.");
    EXPECT_GT(weatherChanges, 0);

    // Without controllers: empty modules (the music its not-connected
    // face), and actions that do nothing.
    NativeModulesModel empty({});
    empty.openApp("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    empty.connectMusic();
    empty.selectCity("x", 0, 0);
    EXPECT_TRUE(empty.apps().isEmpty());
    EXPECT_EQ(empty.music(), NativeModulesModel::musicMapWithoutController(ProductLanguage::simplifiedChinese));
}

// A pinned application opens only while the dock may be used: a press that
// reaches the model past a disabled icon (a screen reader's) opens nothing.
TEST(NativeModulesModelTests, APinnedApplicationOpensOnlyWhileTheDockMayBeUsed) {
    testing::DesktopFolders folders;
    const auto path = folders.entry("org.example.Editor.desktop", "Editor");
    auto opener = std::make_shared<testing::RecordingOpener>();
    auto defaults = folders.defaults();
    auto apps = WorkspacePinnedAppsController::create(*defaults, opener, folders.environment());
    apps->add(path, "org.example.Editor.desktop");
    ASSERT_EQ(apps->apps().size(), 1u);
    const auto id = QString::fromStdString(apps->apps().front().id.uuidString());

    platform::ManualTaskRuntime runtime;
    bool usable = false;
    NativeModulesModel::Dependencies dependencies;
    dependencies.apps = apps;
    dependencies.run = [&](platform::Task<> task) { (void)platform::spawnDetached(runtime.runtime, std::move(task)); };
    dependencies.appOpenAllowed = [&] { return usable; };
    NativeModulesModel model(dependencies);
    model.openApp(id);
    runtime.runUntilIdle();
    EXPECT_TRUE(opener->launched.empty()) << "nothing opens while the dock is held";
    usable = true;
    model.openApp(id);
    runtime.runUntilIdle();
    EXPECT_EQ(opener->launched.size(), 1u) << "the open goes through once it is free";
}

// Connecting the music asks for access only while its module is on and no
// utility action is disabled; otherwise the press does nothing.
TEST(NativeModulesModelTests, TheMusicConnectsOnlyWhileItsModuleIsOnAndUtilityActionsAreAllowed) {
    const struct {
        const char* name;
        bool moduleOn;
        bool utilityActionsDisabled;
        int asked;
    } rows[] = {
        {"module on, actions allowed", true, false, 1},
        {"module off", false, false, 0},
        {"an update installing", true, true, 0},
        {"both", false, true, 0},
    };
    for (const auto& row : rows) {
        platform::ManualTaskRuntime runtime;
        auto player = std::make_shared<SilentPlayer>();
        int asked = 0;
        NativeModulesModel::Dependencies dependencies;
        dependencies.music = WorkspaceMusicController::create(player, runtime.runtime, [] { return 0.0; });
        dependencies.run = [&](platform::Task<> task) { (void)platform::spawnDetached(runtime.runtime, std::move(task)); };
        dependencies.permissionRequest = [&](platform::Task<> operation) {
            ++asked;
            return operation;
        };
        dependencies.musicConnectionAllowed = [&row] { return row.moduleOn && !row.utilityActionsDisabled; };
        NativeModulesModel model(dependencies);
        model.connectMusic();
        runtime.runUntilIdle();
        EXPECT_EQ(asked, row.asked) << row.name;
    }
}

// The access a connection asks for, held open until the test lets it end:
// how many started, how many ended with access asked for, how many were
// cancelled while they waited.
struct HeldAccess {
    int started = 0;
    int ended = 0;
    int cancelled = 0;
};

platform::Task<> heldAccessRequest(HeldAccess& access, platform::Task<> operation) {
    ++access.started;
    try {
        co_await platform::sleepFor(std::chrono::hours(1));
    } catch (const platform::CancellationError&) {
        ++access.cancelled;
        throw;
    }
    co_await std::move(operation);
    ++access.ended;
}

// One connection at a time: pressed twice before it ran, or again while it
// asks for access, the music connects once and the first goes on; once it
// has ended a press connects again; the dashboard going away cancels a
// connection under way.
TEST(NativeModulesModelTests, ASecondPressWhileAConnectionRunsStartsNone) {
    const struct {
        const char* name;
        bool cancellable;
        bool runBetween;     // the first connection starts before the second press
        bool endBetween;     // and ends before it
        bool secondPress;    // otherwise the dashboard goes away
        int started;
        int cancelled;
        int ended;
    } rows[] = {
        {"twice before either ran", true, false, false, true, 1, 0, 1},
        {"twice before either ran, plain runner", false, false, false, true, 1, 0, 1},
        {"the second while the first asks", true, true, false, true, 1, 0, 1},
        {"the second while the first asks, plain runner", false, true, false, true, 1, 0, 1},
        {"the second after the first ended", true, true, true, true, 2, 0, 2},
        {"the dashboard goes away while it asks", true, true, false, false, 1, 1, 0},
    };
    for (const auto& row : rows) {
        platform::ManualTaskRuntime runtime;
        auto player = std::make_shared<SilentPlayer>();
        HeldAccess access;
        NativeModulesModel::Dependencies dependencies;
        dependencies.music = WorkspaceMusicController::create(player, runtime.runtime, [] { return 0.0; });
        dependencies.run = [&](platform::Task<> task) { (void)platform::spawnDetached(runtime.runtime, std::move(task)); };
        if (row.cancellable) {
            dependencies.runCancellable = [&](platform::Task<> task, std::stop_source stop) {
                (void)platform::spawnDetached(runtime.runtime, std::move(task), std::move(stop));
            };
        }
        dependencies.permissionRequest = [&](platform::Task<> operation) {
            return heldAccessRequest(access, std::move(operation));
        };
        NativeModulesModel model(dependencies);
        model.connectMusic();
        if (row.runBetween) runtime.runUntilIdle();
        if (row.endBetween) {
            runtime.scheduler.advance(std::chrono::hours(2));
            runtime.runUntilIdle();
        }
        if (row.secondPress) {
            model.connectMusic();
        } else {
            model.cancelMusicConnection();
        }
        runtime.runUntilIdle();
        runtime.scheduler.advance(std::chrono::hours(2));
        runtime.runUntilIdle();
        EXPECT_EQ(access.started, row.started) << row.name;
        EXPECT_EQ(access.cancelled, row.cancelled) << row.name;
        EXPECT_EQ(access.ended, row.ended) << row.name;
    }
}

// Before its controller is made the music is not connected and nothing
// plays: its card reads what its fallbacks say, and its detail offers the
// prompt and the connect button, in the language shown.
TEST(NativeModulesModelTests, TheMusicBeforeItsControllerIsTheNotConnectedFace) {
    const struct {
        ProductLanguage language;
        const char* title;
        const char* artist;
        const char* connect;
        const char* prompt;
    } rows[] = {
        {ProductLanguage::english, "Not playing", "Discover and play music here", "Connect music player",
         "Open a music player that supports MPRIS and connect it to see and control what is playing here."},
        {ProductLanguage::simplifiedChinese, "尚未播放", "在这里发现与播放音乐", "连接音乐播放器",
         "打开支持 MPRIS 的音乐播放器并连接后，可在这里查看与控制正在播放的音乐。"},
    };
    for (const auto& row : rows) {
        const auto map = NativeModulesModel::musicMapWithoutController(row.language);
        EXPECT_FALSE(map.value("connected").toBool());
        EXPECT_FALSE(map.value("hasCurrentEntry").toBool());
        EXPECT_EQ(map.value("title").toString(), QString::fromUtf8(row.title));
        EXPECT_EQ(map.value("artist").toString(), QString::fromUtf8(row.artist));
        EXPECT_EQ(map.value("connectTitle").toString(), QString::fromUtf8(row.connect));
        EXPECT_EQ(map.value("prompt").toString(), QString::fromUtf8(row.prompt));
        EXPECT_FALSE(map.value("transport").toMap().value("playback").toBool());
    }
    // A model without any music shows that face, not an empty one.
    NativeModulesModel::Dependencies none;
    none.language = [] { return ProductLanguage::simplifiedChinese; };
    NativeModulesModel model(none);
    EXPECT_EQ(model.music(), NativeModulesModel::musicMapWithoutController(ProductLanguage::simplifiedChinese));
}

TEST(NativeModulesModelTests, FactoriesMakeMusicAndWeatherOnFirstNeedOnlyAndOnce) {
    platform::ManualTaskRuntime runtime;
    tessory::testing::TemporaryDirectory folder("tessory-native-lazy");
    platform::UserDefaults defaults(folder.path(), "tessory.mac.stable");
    auto player = std::make_shared<SilentPlayer>();
    int musicMade = 0, weatherMade = 0;
    std::shared_ptr<WorkspaceMusicController> music;
    std::shared_ptr<WorkspaceWeatherController> weather;
    NativeModulesModel::Dependencies dependencies;
    dependencies.makeMusic = [&] {
        ++musicMade;
        music = WorkspaceMusicController::create(player, runtime.runtime, [] { return 0.0; });
        return music;
    };
    dependencies.makeWeather = [&] {
        ++weatherMade;
        weather = WorkspaceWeatherController::create(std::make_shared<NoWeather>(), &defaults,
                                                     [&] { return runtime.clock.wallNow(); }, runtime.runtime);
        return weather;
    };
    dependencies.run = [&](platform::Task<> task) { (void)platform::spawnDetached(runtime.runtime, std::move(task)); };
    dependencies.language = [] { return ProductLanguage::english; };
    {
        NativeModulesModel model(dependencies);
        // A module never opened: building the model and refreshing it (every
        // change of the panel does) make nothing; the music shows its
        // not-connected face, the weather's map stays empty.
        model.refresh();
        runtime.runUntilIdle();
        EXPECT_EQ(musicMade + weatherMade, 0);
        EXPECT_FALSE(model.musicMade());
        EXPECT_EQ(model.music(), NativeModulesModel::musicMapWithoutController(ProductLanguage::english));
        EXPECT_TRUE(model.weather().isEmpty());

        // The card's service starts (the dashboard's first poll): made once,
        // shown at once, and kept for every later use.
        int musicChanges = 0;
        QObject::connect(&model, &NativeModulesModel::musicChanged, [&] { ++musicChanges; });
        model.refreshMusic();
        EXPECT_EQ(musicMade, 1);
        EXPECT_TRUE(model.music().value("connected").toBool());
        EXPECT_GT(musicChanges, 0);
        model.refreshMusic();
        model.toggleMusic();
        runtime.runUntilIdle();
        EXPECT_EQ(musicMade, 1);
        EXPECT_EQ(player->resumes, 1);
        EXPECT_EQ(weatherMade, 0) << "the weather card was never shown";

        // The user acts on a module before its service ran: made then.
        model.selectCity("Pole", 90, 0);
        runtime.runUntilIdle();
        EXPECT_EQ(weatherMade, 1);
        EXPECT_EQ(model.weather().value("city").toString(), "Pole");
        model.prepareWeather();
        runtime.runUntilIdle();
        EXPECT_EQ(weatherMade, 1);
    }
    // Released with the model: a controller that outlives it (its tasks
    // still hold it) no longer reaches the model.
    player->snapshot.isPlaying = true;
    music->refreshPlayback();
    (void)platform::spawnDetached(runtime.runtime,
                                  weather->selectCity({.id = platform::Uuid::random(), .name = "Rome", .latitude = 41.9,
                                                       .longitude = 12.5}));
    runtime.runUntilIdle();

    // A factory that makes nothing leaves the module not connected and inert.
    NativeModulesModel::Dependencies none;
    none.makeMusic = [] { return std::shared_ptr<WorkspaceMusicController>(); };
    NativeModulesModel empty(none);
    empty.refreshMusic();
    empty.toggleMusic();
    EXPECT_EQ(empty.music(), NativeModulesModel::musicMapWithoutController(ProductLanguage::simplifiedChinese));
    EXPECT_FALSE(empty.musicMade());
}

} // namespace
} // namespace tessory::app
