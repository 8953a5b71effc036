#pragma once
// Fixtures of the diagnostics tests: a recorder on a manual clock and manual
// queues (nothing runs until the test runs it; no test sleeps), a private store
// root in a temporary folder, and events made from JSON text.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEnvironment.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEvent.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStatus.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage::testing {

DiagnosticEnvironment
validEnvironment(DiagnosticEnvironment::Channel channel = DiagnosticEnvironment::Channel::fixture);

DiagnosticEvent decodeEvent(std::string_view json);

// An event without activity, for segment fixtures.
DiagnosticEvent plainEvent(std::uint64_t sequence, std::uint64_t utc,
                           DiagnosticOutcome outcome = DiagnosticOutcome::succeeded);
// An event of an activity.
DiagnosticEvent activityEvent(std::uint64_t sequence, std::uint64_t utc, const platform::Uuid& activity,
                              DiagnosticPhase phase, DiagnosticOutcome outcome);

// Expects the statement to throw DiagnosticStorageError with this code.
template <class Statement>
void expectStorageError(Statement&& statement, DiagnosticStorageError::Case expected) {
    try {
        statement();
        ADD_FAILURE() << "no error, expected " << toString(expected);
    } catch (const DiagnosticStorageError& error) {
        EXPECT_EQ(error.errorCase(), expected) << toString(error.errorCase());
    }
}

// Runs an installed reader (unzip, python3) with a plain environment, for
// at most 60 seconds.
platform::ProcessResult runTool(const std::filesystem::path& tool, std::vector<std::string> arguments);

struct RecorderFixture {
    explicit RecorderFixture(std::int64_t queueLimit = 1024, std::int64_t diskLimit = 67'108'864);

    // A second recorder on the same clock and root: another process, or the next start.
    std::shared_ptr<ProductDiagnostics> makeRecorder(std::int64_t queueLimit = 1024,
                                                     std::int64_t diskLimit = 67'108'864);

    void start(DiagnosticEnvironment environment = validEnvironment());
    // Runs every due job of the worker queue.
    void runWorker();
    // flush(), run to completion on the manual queue.
    DiagnosticStatus flush();
    DiagnosticStatus finish();
    // flush() with the fault point failing; whether it fired.
    bool flushFailingAt(tessory::testing::CrashPoint point);
    void record(std::size_t count);

    std::vector<std::string> storeNames() const;
    std::string readMember(const std::string& name) const;

    platform::ManualClock clock;
    // The diagnostics tests interrupt the store with injected failures and
    // killed processes, never a power loss: the kernel keeps all that was
    // written, so memory will do.
    tessory::testing::TemporaryDirectory folder{"tessory-diagnostics",
                                                tessory::testing::Backing::memoryForKilledProcesses};
    std::filesystem::path root;
    std::shared_ptr<platform::ManualSerialWorkQueue> worker;
    std::shared_ptr<platform::ManualSerialWorkQueue> exporter;
    std::shared_ptr<platform::ManualSerialWorkQueue> timeouts;
    std::shared_ptr<ProductDiagnostics> recorder;
};

} // namespace tessory::storage::testing
