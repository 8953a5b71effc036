/*
 * Builds the inputs for diagnostics tests and drives a recorder without background threads of its
 * own. Events are made by writing JSON and decoding it, the same path that stored records take.
 * The fixture gives the recorder manual queues that share one clock, so queued work waits until a
 * method runs the worker. A test starts the recorder, records events, then flushes or finishes and
 * looks at the files under root.
 */
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace tessory::storage::testing {

// The fixed PATH and LANG keep tool lookup and message text predictable, which matters to callers
// that search the output. The 60-second timeout bounds a tool that hangs.
platform::ProcessResult runTool(const std::filesystem::path& tool, std::vector<std::string> arguments) {
    platform::ProcessRequest request;
    request.executable = tool;
    request.arguments = std::move(arguments);
    request.environment = {{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
    request.timeout = std::chrono::seconds(60);
    return platform::runProcess(request, {}, platform::SystemClock::shared());
}

// The CLI and host versions stay empty, which is valid and lets tests cover unset versions.
DiagnosticEnvironment validEnvironment(DiagnosticEnvironment::Channel channel) {
    DiagnosticEnvironment environment;
    environment.appVersion.components = {1, 2, 3};
    environment.appBuild.components = {42};
    environment.channel = channel;
    environment.operatingSystem.components = {6, 1, 0};
    return environment;
}

// DiagnosticEvent has no default constructor, so tests go through the decoder. It checks case
// names but no ranges, which also makes it possible to build events with out-of-range numbers. The
// document must live until decoding ends, because the reader is built over it.
DiagnosticEvent decodeEvent(std::string_view json) {
    const auto document = parseDiagnosticRecord(platform::asBytes(json));
    return decodeDiagnosticEvent(platform::JsonValueReader(document));
}

DiagnosticEvent plainEvent(std::uint64_t sequence, std::uint64_t utc, DiagnosticOutcome outcome) {
    nlohmann::json object{{"sequence", sequence},      {"utcMilliseconds", utc}, {"module", "panel"},
                          {"operation", "navigation"}, {"phase", "applying"},    {"outcome", toRaw(outcome)},
                          {"failure", "none"},         {"source", "user"}};
    return decodeEvent(object.dump());
}

// Unlike plainEvent, this writes an activity and an elapsed time. The explicit 0 is a present
// value, not the same as a missing key.
DiagnosticEvent activityEvent(std::uint64_t sequence, std::uint64_t utc, const platform::Uuid& activity,
                              DiagnosticPhase phase, DiagnosticOutcome outcome) {
    nlohmann::json object{{"sequence", sequence},    {"utcMilliseconds", utc}, {"module", "accounts"},
                          {"operation", "refresh"},  {"phase", toRaw(phase)},  {"outcome", toRaw(outcome)},
                          {"failure", "none"},       {"source", "timer"},      {"activity", activity.uuidString()},
                          {"elapsedMilliseconds", 0}};
    return decodeEvent(object.dump());
}

// The root path is taken from folder, so folder must be constructed earlier. The two levels below
// it are only named here, not created.
RecorderFixture::RecorderFixture(std::int64_t queueLimit, std::int64_t diskLimit)
    : root(folder.path() / "Support" / "ProductDiagnostics-v1") {
    recorder = makeRecorder(queueLimit, diskLimit);
}

// Replaces all three queues, so after another call the fixture's methods run the new worker and no
// longer the previous one. The result is not stored in recorder: a caller that wants flush or
// finish to use it must assign it.
std::shared_ptr<ProductDiagnostics> RecorderFixture::makeRecorder(std::int64_t queueLimit, std::int64_t diskLimit) {
    worker = std::make_shared<platform::ManualSerialWorkQueue>(clock);
    exporter = std::make_shared<platform::ManualSerialWorkQueue>(clock);
    timeouts = std::make_shared<platform::ManualSerialWorkQueue>(clock);
    ProductDiagnostics::Configuration configuration;
    configuration.queueLimit = queueLimit;
    configuration.diskLimit = diskLimit;
    // The recorder gets the address of the fixture's clock, so the fixture has to outlive it.
    configuration.clock = &clock;
    configuration.worker = worker;
    configuration.exporter = exporter;
    configuration.timeouts = timeouts;
    return ProductDiagnostics::create(configuration);
}

void RecorderFixture::start(DiagnosticEnvironment environment) { recorder->start(root, environment); }

void RecorderFixture::runWorker() { worker->runUntilIdle(); }

// The callback writes to a local variable by reference, so the worker must run before this
// returns. If no status arrives, the test is marked as failed and a default status lets it
// continue without reading an empty optional.
DiagnosticStatus RecorderFixture::flush() {
    std::optional<DiagnosticStatus> result;
    recorder->flush([&](DiagnosticStatus status) { result = status; });
    worker->runUntilIdle();
    EXPECT_TRUE(result.has_value());
    return result.value_or(DiagnosticStatus{});
}

// The handler is removed at the end of the inner block, so later work is unaffected. The result
// says whether the fault point was reached, not whether the flush failed; the flush status is
// dropped.
bool RecorderFixture::flushFailingAt(tessory::testing::CrashPoint point) {
    tessory::testing::FailAtFaultPoint failure(std::move(point));
    {
        platform::ScopedFaultHandler installed(failure);
        flush();
    }
    return failure.fired();
}

DiagnosticStatus RecorderFixture::finish() {
    std::optional<DiagnosticStatus> result;
    recorder->finishSession([&](DiagnosticStatus status) { result = status; });
    worker->runUntilIdle();
    EXPECT_TRUE(result.has_value());
    return result.value_or(DiagnosticStatus{});
}

// Does not run the worker, so work the recorder queues there waits for runWorker, flush or finish.
void RecorderFixture::record(std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        recorder->event(DiagnosticModule::panel, DiagnosticOperation::navigation, DiagnosticPhase::applying,
                        DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::user);
    }
}

// With the error code overload, a root that does not exist gives an empty list instead of an
// exception, so this also works before anything is stored.
std::vector<std::string> RecorderFixture::storeNames() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The name must be relative, since joining an absolute path would discard root.
std::string RecorderFixture::readMember(const std::string& name) const {
    return tessory::testing::readFixtureFile(root / name);
}

} // namespace tessory::storage::testing
