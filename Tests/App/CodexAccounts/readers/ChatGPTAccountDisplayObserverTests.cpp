/*
 * Checks how the display observer ties a read to one running and qualified application instance. A
 * fake host supplies the process list, the bundle resolution and the file generation, while a fake
 * accessibility layer fails each copy, so a call that gets as far as the tree ends in
 * readUnavailable. Fixture joins both to a manual task runtime, and its observe helper runs one
 * call to the end. The tests change the fakes between calls or during one, then compare the
 * reason, the number of resolutions and the instance kept.
 */
#include "App/CodexAccounts/readers/CodexCLIReaderTestSupport.hpp"
#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using Reason = ChatGPTDisplayUnavailable;
namespace fs = std::filesystem;
using testing::readers::generationNamed;

// Answers come from public fields at the moment of the call, so a test can alter the application
// between two calls or, through onGeneration, in the middle of one.
class FixtureHost final : public ChatGPTDesktopHostAccess {
public:
    std::vector<ChatGPTRunningApplication> runningApplications() override { return running; }
    platform::Task<ChatGPTDesktopQualification> resolve(fs::path bundleURL) override {
        // Counted before the delay and the failure, so this is the number of attempts, not of
        // successes.
        ++resolutions;
        // With a delay the caller stays suspended until the test advances the scheduler, which
        // leaves room for an overlapping call.
        if (resolveDelay > 0s) co_await platform::sleepFor(resolveDelay);
        if (!resolvable) throw std::runtime_error("not qualified");
        co_return ChatGPTDesktopQualification{bundleURL, resolvedExecutable.value_or(bundleURL / "chatgpt"),
                                              bundleURL / "codex", generationNamed(currentGeneration)};
    }
    DesktopBundleQualification::Generation generation(const fs::path&, std::stop_token) override {
        // Runs before the answer is given, so the process list can change while a read is under
        // way.
        if (onGeneration) onGeneration();
        return generationNamed(currentGeneration);
    }

    std::vector<ChatGPTRunningApplication> running;
    bool resolvable = true;
    std::optional<fs::path> resolvedExecutable;
    std::chrono::seconds resolveDelay{0};
    std::string currentGeneration = "g1";
    std::function<void()> onGeneration;
    int resolutions = 0;
};

// Trusted or not; every attribute copy fails (no tree), so a read that runs is readUnavailable.
class ChatGPTAccountDisplayObserverFixtureAccessibility final : public ChatGPTAccessibility {
public:
    bool isProcessTrusted() override { return trusted; }
    ChatGPTAccessibilityElement applicationElement(pid_t) override { return {1}; }
    bool setMessagingTimeout(ChatGPTAccessibilityElement, double) override { return true; }
    // The pid of the application that Fixture starts with, whatever element is asked about.
    std::optional<pid_t> processID(ChatGPTAccessibilityElement) override { return 77; }
    Copy copyAttribute(ChatGPTAccessibilityElement, std::string_view) override {
        // Since no copy succeeds, this count is the evidence that a read reached the tree at all.
        ++copies;
        return {kCannotComplete, {}};
    }
    bool trusted = true;
    int copies = 0;
};

struct Fixture {
    testing::TemporaryDirectory directory{"tessory-observer"};
    // The temporary directory may itself lie behind a link, and a bundle reached through a link is
    // refused as hostUnavailable. Only the parent is resolved, because the bundle directory does
    // not exist until the constructor runs.
    fs::path bundle = fs::canonical(directory.path()) / "ChatGPT";
    platform::ManualTaskRuntime rt;
    std::shared_ptr<FixtureHost> host = std::make_shared<FixtureHost>();
    std::shared_ptr<ChatGPTAccountDisplayObserverFixtureAccessibility> accessibility = std::make_shared<ChatGPTAccountDisplayObserverFixtureAccessibility>();
    // Must stay below host, accessibility and rt: members are initialised in the order of
    // declaration, and this one uses all three.
    ChatGPTAccountDisplayObserver observer{host, accessibility, rt.clock};
    const platform::WallTime launched{std::chrono::seconds(1'800'000'000)};

    Fixture() {
        fs::create_directories(bundle);
        host->running = {running(77)};
    }
    ChatGPTRunningApplication running(pid_t pid) const {
        // The detour through bin/.. has to be normalised before the path equals bundle/chatgpt,
        // the one the host resolves. The bin directory is not created on disk.
        return {pid, false, launched, bundle, bundle / "bin" / ".." / "chatgpt"};
    }
    // The task is taken by value so that it lives in this coroutine's frame. out is only
    // referenced and must outlive the coroutine.
    static platform::Task<> into(platform::Task<ChatGPTDisplayRead> task, std::optional<ChatGPTDisplayRead>& out) {
        out = co_await std::move(task);
    }
    ChatGPTDisplayRead observe() {
        std::optional<ChatGPTDisplayRead> out;
        platform::spawnDetached(rt.runtime, into(observer.observe(platform::Uuid(), launched + 5s), out));
        // Does not advance time, so a call waiting on resolveDelay would leave out empty and fail
        // the check below.
        rt.runUntilIdle();
        EXPECT_TRUE(out);
        return out.value_or(Reason::notObserved);
    }
};

Reason reasonOf(const ChatGPTDisplayRead& read) {
    // A successful observation also becomes notObserved, so a test expecting another reason fails
    // with a comparison instead of an exception.
    const auto* reason = std::get_if<Reason>(&read);
    return reason ? *reason : Reason::notObserved;
}

TEST(ChatGPTAccountDisplayObserverTests, QualifiesOncePerInstance) {
    Fixture fixture;
    EXPECT_EQ(reasonOf(fixture.observe()), Reason::readUnavailable);
    EXPECT_EQ(fixture.host->resolutions, 1);
    EXPECT_GT(fixture.accessibility->copies, 0);
    ASSERT_TRUE(fixture.observer.qualifiedInstance());
    const auto instance = *fixture.observer.qualifiedInstance();
    EXPECT_EQ(instance.executableURL, fixture.bundle / "chatgpt");
    EXPECT_TRUE(fixture.observer.instanceIsCurrent(instance));
    auto later = instance;
    // Same process and same paths, but launched a second later: the launch time is part of the
    // identity, so a reused pid is not mistaken for the qualified instance.
    later.launchedAt += 1s;
    EXPECT_FALSE(fixture.observer.instanceIsCurrent(later));

    EXPECT_EQ(reasonOf(fixture.observe()), Reason::readUnavailable);
    // Still 1: the second call used the qualification kept from the first.
    EXPECT_EQ(fixture.host->resolutions, 1);

    // Relaunched: resolved again.
    fixture.host->running = {fixture.running(78)};
    fixture.observe();
    EXPECT_EQ(fixture.host->resolutions, 2);

    // Files changed: instanceChanged, and the next observe resolves again.
    fixture.host->currentGeneration = "g2";
    EXPECT_EQ(reasonOf(fixture.observe()), Reason::instanceChanged);
    EXPECT_FALSE(fixture.observer.qualifiedInstance());
    fixture.observe();
    EXPECT_EQ(fixture.host->resolutions, 3);

    // Trust withdrawn: permissionRequired, and the qualification is dropped.
    fixture.accessibility->trusted = false;
    EXPECT_EQ(reasonOf(fixture.observe()), Reason::permissionRequired);
    EXPECT_FALSE(fixture.observer.qualifiedInstance());
}

TEST(ChatGPTAccountDisplayObserverTests, HostOutcomesTable) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
        Reason reason;
    };
    const Case cases[] = {
        {"not running", [](Fixture& f) { f.host->running.clear(); }, Reason::hostUnavailable},
        {"running twice", [](Fixture& f) { f.host->running.push_back(f.running(78)); }, Reason::hostUnavailable},
        {"a terminated second copy is ignored",
         [](Fixture& f) {
             // Differs from the copy in the case above only by its terminated flag, so that flag
             // decides between one running application and two.
             auto gone = f.running(78);
             gone.terminated = true;
             f.host->running.push_back(gone);
         },
         Reason::readUnavailable},
        {"no launch date", [](Fixture& f) { f.host->running[0].launchDate.reset(); }, Reason::hostUnavailable},
        {"bundle through a link",
         [](Fixture& f) {
             // The link leads to the very same directory, so the path itself is the ground for
             // refusal.
             fs::create_symlink(f.bundle, f.bundle.parent_path() / "Link");
             f.host->running[0].bundleURL = f.bundle.parent_path() / "Link";
         },
         Reason::hostUnavailable},
        {"executable outside the bundle",
         [](Fixture& f) { f.host->running[0].executableURL = f.bundle / ".." / "other"; }, Reason::hostUnavailable},
        {"resolution fails", [](Fixture& f) { f.host->resolvable = false; }, Reason::readUnavailable},
        {"resolved executable differs", [](Fixture& f) { f.host->resolvedExecutable = f.bundle / "other"; },
         Reason::instanceChanged},
        {"quits while the read runs", [](Fixture& f) { f.host->onGeneration = [&f] { f.host->running.clear(); }; },
         Reason::instanceChanged},
    };
    for (const auto& testCase : cases) {
        // Declared inside the loop so that links, process lists and the kept qualification do not
        // reach the next case.
        Fixture fixture;
        testCase.change(fixture);
        EXPECT_EQ(reasonOf(fixture.observe()), testCase.reason) << testCase.name;
    }
}

TEST(ChatGPTAccountDisplayObserverTests, AnOverlappingResetOvertakesTheFirstCall) {
    Fixture fixture;
    // Holds the first call inside resolve, after it has seen the application running.
    fixture.host->resolveDelay = 1s;
    std::optional<ChatGPTDisplayRead> first;
    platform::spawnDetached(fixture.rt.runtime,
                            Fixture::into(fixture.observer.observe(platform::Uuid(), fixture.launched), first));
    fixture.rt.runUntilIdle();
    EXPECT_FALSE(first);
    // A second call finds the application gone and resets.
    fixture.host->running.clear();
    EXPECT_EQ(reasonOf(fixture.observe()), Reason::hostUnavailable);
    // The same pid and launch date are back before the first call resumes, so the process list
    // alone looks unchanged. The call must still give up because of the reset in between.
    fixture.host->running = {fixture.running(77)};
    fixture.rt.scheduler.advance(1s);
    fixture.rt.runUntilIdle();
    ASSERT_TRUE(first);
    EXPECT_EQ(reasonOf(*first), Reason::instanceChanged);
    // The overtaken call must not store its late qualification over the reset.
    EXPECT_FALSE(fixture.observer.qualifiedInstance());
}

} // namespace
} // namespace tessory::app
