// The panel's diagnostics export over a real diagnostics log: the phases from
// preparing to the written file, the ZIP that unzip and Python's zipfile
// accept, cancellation while preparing and while the save dialog is open (two
// answers, one end), an existing file at the destination, a log that was never
// started, and the guards against a second export. The main queue and the
// workers are manual: nothing runs until the test runs it.

#include "Surface/settings/DiagnosticExportFlow.hpp"

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/SchedulerManual.hpp"
#include "TessoryPlatform/runtime/WorkerPoolManual.hpp"
#include "TestSupport/DiagnosticTestEnvironment.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace tessory::app {
namespace {

using Phase = ProductDiagnosticExportPhase;

struct FakeDialog final : DiagnosticSaveDialog {
    std::optional<Request> request;
    Reply reply;
    int dismissals = 0;
    int raises = 0;
    void present(const Request& shown, Reply answer) override {
        request = shown;
        reply = std::move(answer);
    }
    void dismiss() override {
        ++dismissals;
        // Like a real dialog, closing it answers its reply as cancelled.
        if (reply) reply(std::nullopt);
    }
    void raise() override { ++raises; }
};

// Runs a tool and returns its exit status and what it printed.
std::pair<int, std::string> runTool(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    char buffer[512];
    while (const auto count = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
    return {::pclose(pipe), output};
}

struct ExportWorld {
    tessory::testing::TemporaryDirectory folder{"tessory-export"};
    platform::ManualClock clock;
    platform::ManualExecutor main;
    platform::ManualScheduler scheduler{clock, main};
    platform::ManualWorkerPool workers;
    FakeDialog dialog;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics = storage::ProductDiagnostics::create(1024, 67'108'864);
    std::unique_ptr<DiagnosticExportFlow> flow;
    int changes = 0;

    explicit ExportWorld(bool started = true) {
        if (started) {
            const auto environment = tessory::testing::diagnosticTestEnvironment();
            diagnostics->start(folder.path() / "ProductDiagnostics-v1", environment);
            for (int index = 0; index < 3; ++index) {
                diagnostics->event(storage::DiagnosticModule::panel, storage::DiagnosticOperation::navigation,
                                   storage::DiagnosticPhase::applying, storage::DiagnosticOutcome::succeeded,
                                   storage::DiagnosticFailure::none, storage::DiagnosticSource::user);
            }
            diagnostics->flush();
        }
        flow = std::make_unique<DiagnosticExportFlow>(DiagnosticExportFlow::Dependencies{
            .diagnostics = diagnostics,
            .main = &main,
            .workers = &workers,
            .scheduler = &scheduler,
            .clock = &clock,
            .dialog = &dialog,
            .language = [] { return product::ProductLanguage::english; },
        });
        flow->onChange = [this] { ++changes; };
    }

    // Runs workers and the main queue until neither has work.
    void settle() {
        while (workers.runAll() + main.runUntilIdle() > 0) {}
    }

    // The recorder's own queues hold it while a pass runs: the folder goes
    // only once none does, or a late pass makes the store's lock file again
    // in the removed folder and leaves it behind.
    ~ExportWorld() {
        flow.reset();
        settle();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (diagnostics.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(diagnostics.use_count(), 1) << "a pass of the recorder outlives the test";
    }
};

TEST(DiagnosticExportFlowTests, AnExportWritesAZipThatUnzipAndZipfileAccept) {
    ExportWorld world;
    ASSERT_TRUE(world.flow->start(false, false));
    EXPECT_EQ(world.flow->phase(), Phase::preparing);
    EXPECT_TRUE(world.flow->inFlight());
    EXPECT_FALSE(world.flow->start(false, false)) << "a second export while one runs";
    world.settle();
    ASSERT_EQ(world.flow->phase(), Phase::choosingDestination);
    ASSERT_TRUE(world.dialog.request.has_value());
    EXPECT_EQ(world.dialog.request->title, product::ProductStrings::text("导出诊断", product::ProductLanguage::english).view());
    EXPECT_EQ(world.dialog.request->proposedName.rfind("Tessory-Diagnostics-", 0), 0u);
    EXPECT_TRUE(world.dialog.request->proposedName.ends_with(".zip"));
    EXPECT_EQ(world.dialog.request->message.rfind("Prepared diagnostics: ", 0), 0u) << world.dialog.request->message;
    ASSERT_TRUE(world.flow->coverage().has_value());
    EXPECT_GE(world.flow->coverage()->eventCount, 3);
    world.flow->showSaveWindow();
    EXPECT_EQ(world.dialog.raises, 1);

    const auto destination = world.folder.path() / "chosen" / "export.zip";
    std::filesystem::create_directories(destination.parent_path());
    world.dialog.reply(destination);
    world.main.runUntilIdle();
    EXPECT_EQ(world.flow->phase(), Phase::writing);
    world.flow->cancel(); // too late: the write goes on
    world.settle();
    EXPECT_EQ(world.flow->phase(), Phase::idle);
    EXPECT_FALSE(world.flow->inFlight());
    EXPECT_EQ(world.flow->message(), "诊断已保存到所选位置，尚未发送。");
    ASSERT_TRUE(std::filesystem::exists(destination));

    const auto [unzipStatus, unzipOutput] = runTool("unzip -t '" + destination.string() + "'");
    EXPECT_EQ(unzipStatus, 0) << unzipOutput;
    EXPECT_NE(unzipOutput.find("No errors detected"), std::string::npos) << unzipOutput;
    const auto [pythonStatus, pythonOutput] = runTool(
        "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "bad = z.testzip(); print(len(z.namelist()), bad); sys.exit(1 if bad or not z.namelist() else 0)' '" +
        destination.string() + "'");
    EXPECT_EQ(pythonStatus, 0) << pythonOutput;
}

TEST(DiagnosticExportFlowTests, CancellingTheOpenDialogEndsOnceAlthoughTwoAnswersArrive) {
    ExportWorld world;
    ASSERT_TRUE(world.flow->start(false, false));
    world.settle();
    ASSERT_EQ(world.flow->phase(), Phase::choosingDestination);
    world.flow->cancel();
    EXPECT_EQ(world.dialog.dismissals, 1);
    // The dialog's own late answer changes nothing.
    world.dialog.reply(world.folder.path() / "late.zip");
    world.settle();
    EXPECT_EQ(world.flow->phase(), Phase::idle);
    EXPECT_EQ(world.flow->message(), "已取消导出。");
    EXPECT_FALSE(std::filesystem::exists(world.folder.path() / "late.zip"));
    // A new export may start.
    EXPECT_TRUE(world.flow->start(false, false));
}

TEST(DiagnosticExportFlowTests, CancellingWhilePreparingShowsNoDialog) {
    ExportWorld world;
    ASSERT_TRUE(world.flow->start(false, false));
    world.flow->cancel();
    world.settle();
    EXPECT_FALSE(world.dialog.request.has_value());
    EXPECT_FALSE(world.flow->inFlight());
    EXPECT_EQ(world.flow->message(), "已取消导出。");
    // While the log still winds its export down the phase is recovering,
    // and no second export starts against it.
    if (world.flow->phase() == Phase::recovering) {
        EXPECT_FALSE(world.flow->start(false, false));
    } else {
        EXPECT_EQ(world.flow->phase(), Phase::idle);
    }
}

TEST(DiagnosticExportFlowTests, EachEndHasItsMessage) {
    struct Case {
        const char* name;
        bool started;
        std::function<DiagnosticSaveAnswer(ExportWorld&)> choose;
        std::string message;
    };
    const Case cases[] = {
        {"dialog cancelled", true, [](ExportWorld&) { return std::nullopt; }, "已取消导出。"},
        // No dialog could be shown (no portal): a failure, not a cancellation.
        {"no dialog", true, [](ExportWorld&) { return DiagnosticSaveAnswer::unavailable(); },
         "诊断未保存，请检查保存位置后重新导出。"},
        {"file exists", true,
         [](ExportWorld& world) {
             const auto path = world.folder.path() / "taken.zip";
             std::ofstream(path) << "mine";
             return DiagnosticSaveAnswer(path);
         },
         "所选位置已有同名文件，未保存本次诊断；请重新导出并更改文件名。"},
        {"folder missing", true,
         [](ExportWorld& world) { return DiagnosticSaveAnswer(world.folder.path() / "no-such-folder" / "x.zip"); },
         "诊断未保存，请检查保存位置后重新导出。"},
        {"log never started", false, {}, "无法准备诊断，运行记录可能尚未写入。"},
    };
    for (const auto& testCase : cases) {
        ExportWorld world(testCase.started);
        ASSERT_TRUE(world.flow->start(false, false)) << testCase.name;
        world.settle();
        if (testCase.choose) {
            ASSERT_TRUE(world.dialog.reply) << testCase.name;
            world.dialog.reply(testCase.choose(world));
            world.settle();
        }
        EXPECT_EQ(world.flow->phase(), Phase::idle) << testCase.name;
        EXPECT_EQ(world.flow->message(), testCase.message) << testCase.name;
    }
    // The existing file was not touched.
    ExportWorld world;
    const auto path = world.folder.path() / "keep.zip";
    std::ofstream(path) << "mine";
    world.flow->start(false, false);
    world.settle();
    world.dialog.reply(path);
    world.settle();
    std::ifstream stream(path);
    std::string kept((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "mine");
}

TEST(DiagnosticExportFlowTests, NothingStartsWhileIsolatedOrWhileAnUpdateInstalls) {
    ExportWorld world;
    EXPECT_FALSE(world.flow->start(true, false));
    EXPECT_FALSE(world.flow->start(false, true));
    EXPECT_EQ(world.flow->phase(), Phase::idle);
    EXPECT_EQ(world.changes, 0);
    world.flow->cancel(); // nothing to cancel
    EXPECT_EQ(world.flow->phase(), Phase::idle);
}

} // namespace
} // namespace tessory::app
