// The pinned applications controller: a stored list it cannot read or that
// someone else changed is never overwritten; limits, identities and
// duplicates are refused with their texts; seeding, removing and moving save
// with a read-back; an open re-validates, renews a stale reference before it
// launches, and a cancelled or refused open launches nothing.

#include "NativeModules/pinned/WorkspaceApplicationReference.hpp"
#include "NativeModules/pinned/WorkspacePinnedAppsController.hpp"
#include "PinnedAppsFixture.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using State = WorkspaceNativeState;
using namespace std::chrono_literals;

// Drives the controller against real files, a real defaults store and a recording opener. A test
// pins entries through the controller, then changes the store or the files behind its back and
// checks three things together: the state text, the list in memory and the value in the store.
// Opens run on a manual runtime, so a test decides when a task proceeds and when time passes. Both
// the controller and the simulated outside writer work on the same defaults folder, which is what
// lets a test create a conflict.
constexpr const char* kNeedsReload = "常用 App 列表需要重新读取，原记录已保留。";
// This text follows a failed read; the one above follows a change that is attempted while a reload
// is still needed.
constexpr const char* kReloadFailed = "无法读取常用 App 列表，原记录已保留。请修复后重新读取。";

// Each test gets its own folders, store, opener and runtime, so nothing pinned in one test reaches
// another.
class PinnedAppsControllerTests : public ::testing::Test {
protected:
    // Must stay the first member: the initializer of defaults calls it, and since members are
    // destroyed in reverse order, the folder outlives the store that writes into it.
    testing::DesktopFolders folders;
    std::unique_ptr<platform::UserDefaults> defaults = folders.defaults();
    std::shared_ptr<testing::RecordingOpener> opener = std::make_shared<testing::RecordingOpener>();
    platform::ManualTaskRuntime runtime;

    // Each call builds a new controller over the shared store, so a second call acts like a
    // restart of the application.
    std::shared_ptr<WorkspacePinnedAppsController> makeController() {
        return WorkspacePinnedAppsController::create(*defaults, opener, folders.environment());
    }

    // Writes "a0" as a0.desktop with the name "App a0". A second call with the same id rewrites
    // that file.
    std::filesystem::path entry(const std::string& id) { return folders.entry(id + ".desktop", "App " + id); }

    // Pins `count` entries named a0 ... through the controller.
    void pin(WorkspacePinnedAppsController& controller, int count, int from = 0) {
        // A count of 30 from 10 pins a10 to a39. A failed assertion leaves only this helper, not
        // the calling test.
        for (int index = from; index < from + count; ++index) {
            const auto id = "a" + std::to_string(index);
            controller.add(entry(id), id + ".desktop");
            ASSERT_EQ(controller.state(), State::ready()) << controller.state();
        }
    }

    void runOpen(WorkspacePinnedAppsController& controller, platform::Uuid id) {
        (void)platform::spawnDetached(runtime.runtime, controller.open(id));
        // Runs until no task can proceed. An open held by the opener's sleep is therefore still in
        // progress when this returns.
        runtime.runUntilIdle();
    }

    // Another process writes the stored value.
    void storeFromOutside(platform::UserDefaultsValue value) {
        // A second defaults object over the same folder plays the other writer, so the change does
        // not pass through the controller's own object.
        folders.defaults()->set(kWorkspacePinnedAppsKey, std::move(value));
    }

    // Reads through a new defaults object, so the checks look at what was saved and not at the
    // object the controller writes through.
    std::optional<platform::UserDefaultsValue> stored() { return folders.defaults()->object(kWorkspacePinnedAppsKey); }
};

TEST_F(PinnedAppsControllerTests, NothingStoredStartsIdleAndTheFirstSaveEndsTheNeedForDefaults) {
    auto controller = makeController();
    EXPECT_TRUE(controller->apps().empty());
    EXPECT_EQ(controller->state(), State::idle());
    EXPECT_TRUE(controller->needsDefaultApps());
    pin(*controller, 1);
    EXPECT_FALSE(controller->needsDefaultApps());
    // A stored value of another type is compared as an empty list, which fails here because one
    // app is pinned.
    EXPECT_EQ(stored()->asData() ? decodeWorkspacePinnedApps(*stored()->asData()) : std::vector<WorkspacePinnedApp>{},
              controller->apps());
}

TEST_F(PinnedAppsControllerTests, AnUnreadableStoredListIsKeptUntouchedAndEveryWriteRefused) {
    // The index serves as identifier, so the records differ from one another, and the count or the
    // repeated id is the only thing wrong with them.
    auto records = [](std::size_t count, bool repeatID) {
        std::vector<WorkspacePinnedApp> apps;
        for (std::size_t index = 0; index < count; ++index) {
            apps.push_back({.id = platform::Uuid::random(), .name = "n", .bundleIdentifier = std::to_string(index), .bookmark = {}});
        }
        if (repeatID) apps.back().id = apps.front().id;
        return apps;
    };
    // The first two have the wrong value type, the third is data that does not parse, and the last
    // two decode well but break the list's own rules: at most 32 records, and no id twice.
    const std::pair<const char*, platform::UserDefaultsValue> unreadable[] = {
        {"a string", platform::UserDefaultsValue::string("[]")},
        {"a number", platform::UserDefaultsValue::integer(3)},
        {"malformed JSON", platform::UserDefaultsValue::data({'[', '{'})},
        {"33 records", platform::UserDefaultsValue::data(encodeWorkspacePinnedApps(records(33, false)))},
        {"a repeated id", platform::UserDefaultsValue::data(encodeWorkspacePinnedApps(records(3, true)))},
    };
    for (const auto& [name, value] : unreadable) {
        storeFromOutside(value);
        auto controller = makeController();
        EXPECT_TRUE(controller->configurationNeedsRecovery()) << name;
        EXPECT_EQ(controller->state(), State::failed(kReloadFailed)) << name;
        EXPECT_TRUE(controller->apps().empty()) << name;
        EXPECT_FALSE(controller->needsDefaultApps()) << name;
        // This query also sets the state, replacing the read failure with the reload text, so the
        // check for kReloadFailed has to come before it.
        EXPECT_FALSE(controller->canAddApp()) << name;
        EXPECT_EQ(controller->state(), State::failed(kNeedsReload)) << name;
        controller->add(entry("x"), "x.desktop");
        controller->seedDefaultApps({{entry("y"), "y.desktop"}});
        // Neither the add nor the seeding may have touched the value that could not be read.
        EXPECT_EQ(stored(), value) << name;
    }

    // Exactly 32 records is the largest list that loads. It is healthy but full, so adding is
    // refused with the limit's text and no reload is asked for.
    storeFromOutside(platform::UserDefaultsValue::data(encodeWorkspacePinnedApps(records(32, false))));
    auto controller = makeController();
    EXPECT_EQ(controller->apps().size(), 32u);
    EXPECT_FALSE(controller->configurationNeedsRecovery());
    EXPECT_FALSE(controller->canAddApp());
    EXPECT_EQ(controller->state(), State::failed("最多可添加 32 个常用 App。"));
}

TEST_F(PinnedAppsControllerTests, AnOutsideChangeStopsEveryWriteUntilAReload) {
    auto controller = makeController();
    pin(*controller, 2);
    const auto first = controller->apps()[0].id;
    // The outside list holds only the second pin, so it can be told apart from the controller's
    // two.
    const auto outside = platform::UserDefaultsValue::data(encodeWorkspacePinnedApps({controller->apps()[1]}));
    storeFromOutside(outside);

    controller->remove(first);
    EXPECT_EQ(controller->state(), State::failed(kNeedsReload));
    EXPECT_TRUE(controller->configurationNeedsRecovery());
    // Once the conflict is noticed, moving and adding are refused as well, not only the call that
    // found it.
    controller->move(first, 1);
    controller->add(entry("z"), "z.desktop");
    EXPECT_EQ(controller->state(), State::failed(kNeedsReload));
    // The list in memory keeps its two pins and the store keeps the outside list; neither replaces
    // the other before the reload.
    EXPECT_EQ(controller->apps().size(), 2u);
    EXPECT_EQ(stored(), outside);

    // Reloading takes over the outside list with its single pin and allows writes again, as the
    // removal below shows.
    controller->reloadConfiguration();
    EXPECT_FALSE(controller->configurationNeedsRecovery());
    EXPECT_EQ(controller->state(), State::idle());
    ASSERT_EQ(controller->apps().size(), 1u);
    controller->remove(controller->apps()[0].id);
    EXPECT_EQ(controller->state(), State::ready());
    EXPECT_TRUE(controller->apps().empty());
}

TEST_F(PinnedAppsControllerTests, AFailedFlushIsASaveFailureAndTheNextSaveAsksForAReload) {
    auto controller = makeController();
    pin(*controller, 1);
    defaults->failFlushesForTesting(true);
    controller->add(entry("b"), "b.desktop");
    EXPECT_EQ(controller->state(), State::failed("常用 App 列表保存失败。"));
    // The entry whose save failed must not stay in the list in memory.
    EXPECT_EQ(controller->apps().size(), 1u);
    defaults->failFlushesForTesting(false);
    // Flushing works again, but the add is still refused: after a failed save the controller wants
    // the stored list read again before it writes.
    controller->add(entry("c"), "c.desktop");
    EXPECT_EQ(controller->state(), State::failed(kNeedsReload));
    EXPECT_EQ(controller->apps().size(), 1u);
}

TEST_F(PinnedAppsControllerTests, AddRefusesEachBadChoiceWithItsText) {
    auto controller = makeController();
    pin(*controller, 1);
    const auto real = folders.entry("Real.desktop", "Real");
    // The link stands in the application folder and leads to a good entry, so it is refused for
    // being a link.
    std::filesystem::create_symlink(real, folders.applications() / "linked.desktop");
    std::filesystem::create_directories(folders.root() / "via");
    // Here the entry is a regular file, but one of the folders on the way to it is a link.
    std::filesystem::create_symlink(folders.applications(), folders.root() / "via/apps");

    struct Case {
        const char* name;
        std::filesystem::path url;
        std::string expected;
        const char* text;
    };
    // Duplicates are compared without regard to case, so A0.desktop clashes with the pinned
    // a0.desktop although it is another file. The expected identity is compared exactly, so
    // "real.desktop" does not match Real.desktop.
    const Case refused[] = {
        {"case-different pin", folders.entry("A0.desktop", "Other"), "A0.desktop", "此 App 已在列表中。"},
        {"identity differs in case", real, "real.desktop", "App 身份已变化，请刷新列表后重新选择。"},
        {"identity differs", real, "other.desktop", "App 身份已变化，请刷新列表后重新选择。"},
        {"link to an entry", folders.applications() / "linked.desktop", "linked.desktop", kWorkspaceNoRunnableAppText},
        {"path through a linked folder", folders.root() / "via/apps/Real.desktop", "Real.desktop", kWorkspaceNoRunnableAppText},
        {"wrong extension", folders.entry("x.app", "X"), "x.app", kWorkspaceNoRunnableAppText},
        {"missing program", folders.entry("gone.desktop", "G", "missing-program"), "gone.desktop", kWorkspaceNoRunnableAppText},
    };
    for (const auto& testCase : refused) {
        controller->add(testCase.url, testCase.expected);
        EXPECT_EQ(controller->state(), State::failed(testCase.text)) << testCase.name;
        EXPECT_EQ(controller->apps().size(), 1u) << testCase.name;
    }

    // The same entry is accepted with its exact identifier, which shows that the rows above failed
    // over the identifier or the path and not over the entry.
    controller->add(real, "Real.desktop");
    EXPECT_EQ(controller->state(), State::ready());
    EXPECT_EQ(controller->apps().back().name, "Real");

    // The first pin and Real make 2, and a10 to a39 add 30, which reaches the limit of 32.
    pin(*controller, 30, 10);
    EXPECT_EQ(controller->apps().size(), 32u);
    controller->add(entry("late"), "late.desktop");
    EXPECT_EQ(controller->state(), State::failed("最多可添加 32 个常用 App。"));
    EXPECT_EQ(controller->apps().size(), 32u);
}

TEST_F(PinnedAppsControllerTests, SeedingPinsTheFirstSixValidOnceEachAndWritesNothingWhenNoneValidates) {
    {
        auto controller = makeController();
        controller->seedDefaultApps({{folders.applications() / "absent.desktop", "absent.desktop"},
                                     {folders.entry("bad.desktop", "B", "nothing-here"), "bad.desktop"}});
        // With no valid candidate nothing is stored, not even an empty list, so the need for
        // defaults remains and a later seeding can still succeed.
        EXPECT_FALSE(stored());
        EXPECT_TRUE(controller->needsDefaultApps());
    }
    std::vector<WorkspacePinnedAppsController::SeedCandidate> candidates;
    candidates.push_back({entry("s0"), "s0.desktop"});
    candidates.push_back({entry("s0"), "S0.DESKTOP"}); // the same identifier again, in another case
    candidates.push_back({entry("wrong"), "other.desktop"}); // identifier differs
    // Adds s1 to s9, more valid candidates than seeding takes.
    for (int index = 1; index < 10; ++index) {
        const auto id = "s" + std::to_string(index);
        candidates.push_back({entry(id), id + ".desktop"});
    }
    auto controller = makeController();
    controller->seedDefaultApps(candidates);
    EXPECT_EQ(controller->state(), State::ready());
    std::vector<std::string> pinned;
    for (const auto& app : controller->apps()) pinned.push_back(app.bundleIdentifier);
    // The repeated s0 and the mismatched entry are skipped without using up a place, so s0 to s5
    // fill the six and s6 to s9 are left out.
    EXPECT_EQ(pinned, (std::vector<std::string>{"s0.desktop", "s1.desktop", "s2.desktop", "s3.desktop", "s4.desktop",
                                                "s5.desktop"}));
    EXPECT_FALSE(controller->needsDefaultApps());

    // A list another writer stored meanwhile is adopted, not replaced.
    auto late = WorkspacePinnedAppsController::create(*folders.defaults(), opener, folders.environment());
    EXPECT_EQ(late->apps().size(), 6u);
    late->seedDefaultApps(candidates);
    EXPECT_EQ(late->apps().size(), 6u);
}

TEST_F(PinnedAppsControllerTests, RemoveAndMoveFollowTheirBounds) {
    auto controller = makeController();
    pin(*controller, 3);
    const auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& app : controller->apps()) out.push_back(app.bundleIdentifier);
        return out;
    };
    const auto a0 = controller->apps()[0].id;

    // With three pins the valid targets are 0 to 2. Both 3 and -1, like an unknown id, leave the
    // order as it is.
    controller->move(a0, 3);
    controller->move(a0, -1);
    controller->move(platform::Uuid::random(), 0);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a0.desktop", "a1.desktop", "a2.desktop"}));
    // The target is the index after the move: a0 sent to 2 ends up last, and the other two shift
    // forward.
    controller->move(a0, 2);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a1.desktop", "a2.desktop", "a0.desktop"}));
    controller->move(a0, 2);
    EXPECT_EQ(controller->state(), State::ready());

    // Removing an unknown id is not an error and keeps both the state and the list.
    controller->remove(platform::Uuid::random());
    EXPECT_EQ(controller->state(), State::ready());
    EXPECT_EQ(ids().size(), 3u);
    controller->remove(a0);
    EXPECT_EQ(ids(), (std::vector<std::string>{"a1.desktop", "a2.desktop"}));
}

TEST_F(PinnedAppsControllerTests, OpenValidatesAgainAndRenewsAStaleReferenceBeforeTheLaunch) {
    auto controller = makeController();
    pin(*controller, 2);
    // A copy, so the old bookmark is still there to compare with after the controller renews its
    // own.
    const auto pinned = controller->apps()[0];

    runOpen(*controller, pinned.id);
    ASSERT_EQ(opener->launched.size(), 1u);
    EXPECT_EQ(opener->launched[0].desktopFileID, "a0.desktop");
    EXPECT_EQ(controller->state(), State::ready());
    // A fresh reference is left as it was; only a stale one is renewed.
    EXPECT_EQ(controller->apps()[0].bookmark, pinned.bookmark);

    // The entry replaced in place: launched, and its reference renewed and saved first.
    const auto path = folders.applications() / "a0.desktop";
    std::filesystem::copy_file(path, folders.applications() / "copy.tmp");
    // The contents are the same but the file is new, which is enough to make the stored reference
    // stale.
    std::filesystem::rename(folders.applications() / "copy.tmp", path);
    runOpen(*controller, pinned.id);
    EXPECT_EQ(opener->launched.size(), 2u);
    EXPECT_NE(controller->apps()[0].bookmark, pinned.bookmark);
    EXPECT_FALSE(resolveWorkspaceApplicationReference(controller->apps()[0].bookmark).stale);
    // The renewed list must be in the store too, not only in memory.
    EXPECT_EQ(decodeWorkspacePinnedApps(*stored()->asData()), controller->apps());

    // Replaced again, but the renewal cannot be saved: nothing launches.
    std::filesystem::copy_file(path, folders.applications() / "copy.tmp");
    std::filesystem::rename(folders.applications() / "copy.tmp", path);
    // The outside change makes the save of the renewed reference fail. As the renewal comes before
    // the launch, the open ends there and the count stays at 2.
    storeFromOutside(platform::UserDefaultsValue::data({'[', ']'}));
    runOpen(*controller, pinned.id);
    EXPECT_EQ(opener->launched.size(), 2u);
    EXPECT_EQ(controller->state(), State::failed(kNeedsReload));
    // A failed open must also give up its mark, or the pin would count as opening from then on.
    EXPECT_TRUE(controller->openingIDs().empty());

    // A pin whose reference is fresh still opens while a reload is needed.
    runOpen(*controller, controller->apps()[1].id);
    // This reference is fresh, so the open has nothing to save and the pending reload does not
    // stop it.
    EXPECT_EQ(opener->launched.size(), 3u);
    EXPECT_EQ(controller->state(), State::ready());
}

TEST_F(PinnedAppsControllerTests, AMovedOrChangedEntryIsNeverLaunched) {
    auto controller = makeController();
    pin(*controller, 3);
    // A copy taken before the files change, so the ids stay at hand through the reload below.
    const auto apps = controller->apps();

    // Moved away: the reference finds nothing.
    std::filesystem::rename(folders.applications() / "a0.desktop", folders.applications() / "elsewhere.desktop");
    runOpen(*controller, apps[0].id);
    EXPECT_EQ(controller->state(), State::failed(kWorkspaceNoRunnableAppText));

    // Still there but no longer runnable.
    folders.entry("a1.desktop", "App a1", "missing-now");
    // The reference still finds a file at its path, but validation runs again at each open and now
    // misses the program.
    runOpen(*controller, apps[1].id);
    EXPECT_EQ(controller->state(), State::failed(kWorkspaceNoRunnableAppText));

    // Another entry's reference under this pin: its identity is not the pinned one.
    auto forged = controller->apps();
    // elsewhere.desktop is the former a0 entry and still valid, so its reference resolves and
    // validates. What fails is its identifier, which differs from the a2.desktop stored in the
    // pin.
    forged[2].bookmark = *makeWorkspaceApplicationReference(
        validatedDesktopApplication(folders.applications() / "elsewhere.desktop", folders.environment()));
    storeFromOutside(platform::UserDefaultsValue::data(encodeWorkspacePinnedApps(forged)));
    // The controller holds its earlier list until it reads again, so without this the forged
    // reference would not be used.
    controller->reloadConfiguration();
    runOpen(*controller, apps[2].id);
    EXPECT_EQ(controller->state(), State::failed("App 身份发生变化，请移除后重新添加。"));

    EXPECT_TRUE(opener->launched.empty());
    EXPECT_TRUE(controller->openingIDs().empty());
}

TEST_F(PinnedAppsControllerTests, AnOpenInProgressBlocksASecondOpenAndRemovalAndACancelLaunchesNothing) {
    auto controller = makeController();
    pin(*controller, 2);
    const auto id = controller->apps()[0].id;
    // Makes the opener sleep for one second on the task clock before it records a launch, which
    // leaves time to act on an open in progress.
    opener->holdFor = 1s;

    auto first = platform::spawnDetached(runtime.runtime, controller->open(id));
    runtime.runUntilIdle();
    EXPECT_TRUE(controller->openingIDs().contains(id));
    runOpen(*controller, id); // ignored
    runOpen(*controller, platform::Uuid::random()); // ignored
    controller->remove(id); // ignored
    EXPECT_EQ(controller->apps().size(), 2u);
    // Moving keeps the pin and changes only its place, and the open goes by id, so it is allowed
    // during an open.
    controller->move(id, 1); // not blocked
    EXPECT_EQ(controller->apps()[1].id, id);

    // Only this step ends the sleep, as the clock is manual. The single launch afterwards shows
    // that the second open of the same pin started nothing.
    runtime.scheduler.advance(1s);
    runtime.runUntilIdle();
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(opener->launched.size(), 1u);
    EXPECT_TRUE(controller->openingIDs().empty());

    auto cancelled = platform::spawnDetached(runtime.runtime, controller->open(id));
    runtime.runUntilIdle();
    // The task is cancelled during the opener's sleep, before the launch would be recorded, so the
    // count stays at 1 and the opening mark is cleared.
    cancelled.cancel();
    runtime.runUntilIdle();
    EXPECT_EQ(controller->state(), State::unavailable("打开操作已取消；已发出的启动请求可能仍会完成。"));
    EXPECT_TRUE(controller->openingIDs().empty());
    EXPECT_EQ(opener->launched.size(), 1u);

    // Cancelled before it starts: the first check stops it.
    std::stop_source stop;
    // The stop is requested before the task gets to run, so the opener must not be reached at all.
    stop.request_stop();
    (void)platform::spawnDetached(runtime.runtime, controller->open(id), stop);
    runtime.runUntilIdle();
    EXPECT_EQ(controller->state(), State::unavailable("打开操作已取消；已发出的启动请求可能仍会完成。"));
    EXPECT_EQ(opener->launched.size(), 1u);

    // Without the hold the opener throws at once. Its own message does not reach the state, which
    // shows the general text instead.
    opener->holdFor.reset();
    opener->fail = true;
    runOpen(*controller, id);
    EXPECT_EQ(controller->state(), State::failed(kWorkspaceNoRunnableAppText));
}

} // namespace
} // namespace tessory::app
