// The application storage's durable files: the diagnostics drain with its
// session record, the clipboard history database from its creation on, and a
// file made durable in freshly made seat folders.
// The switcher's files are in SwitcherScenarios.cpp.

#include "PowerLossScenario.hpp"

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryKeyCustody.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEnvironment.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/seats/ManagedPrivateDirectories.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using storage::ClipboardHistoryKeyCustody;
using storage::ClipboardHistoryStore;
using storage::DiagnosticEnvironment;
using storage::DiagnosticStatus;
using storage::ProductDiagnostics;
using storage::PersistenceProtectionKeyContext;
using storage::PersistenceProtectionKeyReference;

// ---- diagnostics ----

struct Recorder {
    // Starts at the same fixed time in every process. The recorder is given a pointer to this
    // clock, so it stays declared first and is destroyed last.
    platform::ManualClock clock{platform::WallTime(std::chrono::milliseconds(1'800'000'000'000))};
    // The queues are manual: work posted to them waits until it is run, so the disk writes happen
    // at known points on the calling thread.
    std::shared_ptr<platform::ManualSerialWorkQueue> worker = std::make_shared<platform::ManualSerialWorkQueue>(clock);
    std::shared_ptr<platform::ManualSerialWorkQueue> exporter = std::make_shared<platform::ManualSerialWorkQueue>(clock);
    std::shared_ptr<platform::ManualSerialWorkQueue> timeouts = std::make_shared<platform::ManualSerialWorkQueue>(clock);
    std::shared_ptr<ProductDiagnostics> recorder;

    explicit Recorder(const fs::path& root) {
        ProductDiagnostics::Configuration configuration;
        configuration.clock = &clock;
        configuration.worker = worker;
        configuration.exporter = exporter;
        configuration.timeouts = timeouts;
        recorder = ProductDiagnostics::create(configuration);
        DiagnosticEnvironment environment;
        environment.appVersion.components = {1, 2, 3};
        environment.appBuild.components = {42};
        environment.channel = DiagnosticEnvironment::Channel::fixture;
        environment.operatingSystem.components = {6, 1, 0};
        recorder->start(root, environment);
        // Finishes the start-up work before the constructor returns, so the first event meets a
        // started recorder. Only the worker is driven here; the exporter and timeout queues are
        // left alone.
        worker->runUntilIdle();
    }

    void record(std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) {
            // Gives each event a time of its own, 5 ms after the one before.
            clock.advance(std::chrono::milliseconds(5));
            recorder->event(storage::DiagnosticModule::panel, storage::DiagnosticOperation::navigation,
                            storage::DiagnosticPhase::applying, storage::DiagnosticOutcome::succeeded,
                            storage::DiagnosticFailure::none, storage::DiagnosticSource::user);
        }
    }

    // Asks for a flush or for the end of the session, then drives the worker until the answer
    // arrives. The completion writes to a local variable by reference, so the answer has to come
    // within this call; if none did, that is an error and not an empty status.
    DiagnosticStatus run(bool finish) {
        std::optional<DiagnosticStatus> result;
        auto completion = [&](DiagnosticStatus status) { result = status; };
        if (finish) {
            recorder->finishSession(completion);
        } else {
            recorder->flush(completion);
        }
        worker->runUntilIdle();
        if (!result) throw std::runtime_error("the recorder never answered");
        return *result;
    }
};

fs::path diagnosticsRoot(const fs::path& root) { return root / "Support" / "ProductDiagnostics-v1"; }

// Steps: 1 a first drain (the store made), 2 a second drain, 3 the session finished.
void drainDiagnostics(const fs::path& root) {
    Recorder recorder(diagnosticsRoot(root));
    recorder.record(3);
    if (recorder.run(false).persisted != 3) throw std::runtime_error("first drain lost events");
    markPowerLossStep();
    recorder.record(4);
    // The count runs over the whole session: 3 events from the first drain and 4 from this one
    // make 7.
    if (recorder.run(false).persisted != 7) throw std::runtime_error("second drain lost events");
    markPowerLossStep();
    // Finishing has no new events to store, so only the arrival of an answer matters.
    recorder.run(true);
    markPowerLossStep();
}

// The events the segment files of the store hold.
std::size_t storedEvents(const fs::path& root) {
    std::size_t events = 0;
    std::error_code error;
    // With the error code, a store folder that does not exist yet gives an empty walk and so zero
    // events, as is right when power failed before the first drain.
    for (const auto& entry : fs::directory_iterator(diagnosticsRoot(root), error)) {
        if (!entry.path().filename().string().starts_with("segment-")) continue;
        const std::string text = readFixtureFile(entry.path());
        // Counts the key as plain text without parsing, so a damaged segment cannot throw here;
        // whether segments are whole is asked of the next session.
        for (std::size_t at = text.find("\"sequence\""); at != std::string::npos; at = text.find("\"sequence\"", at + 1)) {
            ++events;
        }
    }
    return events;
}

std::string checkDiagnostics(const fs::path& root, const PowerLossMoment& moment) {
    // Events of a drain that returned are never lost.
    const std::size_t drained = moment.stepsReturned >= 2 ? 7 : moment.stepsReturned == 1 ? 3 : 0;
    // More events than drained are fine, as power may fail after the write but before the step was
    // marked. With one step returned, 3 or 7 pass and 2 fail. The count has to come before the
    // next recorder starts, because that one works on the same folder.
    if (const std::size_t stored = storedEvents(root); stored < drained) {
        return std::to_string(stored) + " events stored after " + std::to_string(drained) + " were drained";
    }
    // The next start recovers the store; its own events must reach the disk
    // and what the earlier session left must read as whole segments.
    Recorder next(diagnosticsRoot(root));
    next.record(1);
    const DiagnosticStatus status = next.run(false);
    // The expected count is 1 even when the earlier session left 7, since it covers this session's
    // events only.
    if (status.persisted != 1 || status.writeFailures != 0 || status.lastFailure != storage::DiagnosticFailure::none) {
        return "the next session cannot write";
    }
    if (status.invalidSegments != 0) return "a segment is not whole";
    if (status.overlappingSegments != 0) return "segments overlap";
    return {};
}

// ---- clipboard history ----

class FixedKey final : public ClipboardHistoryKeyCustody {
public:
    PersistenceProtectionKeyContext load(bool) override {
        platform::Bytes key(32);
        // The same 32 bytes each time, from 3 up to 7 * 31 + 3 = 220, so no value wraps. The check
        // runs with a new key object and can open the history only because the key is the same.
        for (std::size_t index = 0; index < key.size(); ++index) key[index] = static_cast<std::uint8_t>(7 * index + 3);
        return PersistenceProtectionKeyContext(PersistenceProtectionKeyReference("clipboard.history-master.v1"), key);
    }
};

// Agrees to whatever the store's callbacks ask, so no operation is stopped from this side.
bool yes() { return true; }

fs::path historyFolder(const fs::path& root) { return root / "history"; }

// Times count from a fixed base: the clips get 0 and 1, and the clip added after recovery gets
// 100, later than both.
platform::SystemTime at(int seconds) { return platform::SystemTime(std::chrono::seconds(1'800'000'000 + seconds)); }

// The order matters: checkHistory accepts only clips from the front of this list.
const std::vector<std::string> kClips = {"first clip", "second clip, longer than the first"};

// Steps: 1 the database created, 2 the first clip, 3 the second.
void createHistory(const fs::path& root) {
    ClipboardHistoryStore store(historyFolder(root), std::make_shared<FixedKey>(), 1 << 20);
    store.open(true, yes, yes);
    markPowerLossStep();
    for (std::size_t index = 0; index < kClips.size(); ++index) {
        store.append(kClips[index], at(static_cast<int>(index)), yes, yes);
        markPowerLossStep();
    }
}

std::string checkHistory(const fs::path& root, const PowerLossMoment& moment) {
    ClipboardHistoryStore store(historyFolder(root), std::make_shared<FixedKey>(), 1 << 20);
    // The application opens an existing history, or makes one when there is none.
    store.open(true, yes, yes);
    const auto items = store.allItems(yes, yes);
    const std::size_t steps = moment.stepsReturned;
    // The first step is the creation and adds no clip, so 3 steps mean 2 durable clips. Zero is
    // handled apart because the unsigned subtraction would wrap.
    const std::size_t durable = steps == 0 ? 0 : steps - 1;
    // One clip more than the durable ones is allowed, as its append may have reached the disk
    // before the step was marked. After 2 steps, 1 or 2 clips pass; after 3 steps only 2 do,
    // because no third clip was written.
    if (items.size() < durable || items.size() > durable + 1 || items.size() > kClips.size()) {
        return std::to_string(items.size()) + " clips after " + std::to_string(steps) + " steps returned";
    }
    std::vector<std::string> texts;
    for (const auto& item : items) texts.push_back(item.text);
    for (const auto& text : texts) {
        // Searches only as many expected clips as were found, so a single clip must be the first
        // one; the second without the first is a gap and fails. The order in which the store lists
        // them does not matter.
        if (std::find(kClips.begin(), kClips.begin() + static_cast<long>(items.size()), text) ==
            kClips.begin() + static_cast<long>(items.size())) {
            return "unexpected clip \"" + text + "\"";
        }
    }
    // The recovered history must still take a write; the append has only to finish without
    // throwing.
    store.append("after recovery", at(100), yes, yes);
    return {};
}

// ---- seat folders ----

fs::path seatFolder(const fs::path& root) { return root / "Seats" / "v1"; }

// Step 1: the seat folders made and a file made durable inside them.
void prepareSeat(const fs::path& root) {
    // The parent is listed before the folder inside it.
    storage::manageddirectory::prepare(root, {root / "Seats", seatFolder(root)});
    platform::UniqueFd folder(::open(seatFolder(root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) throw std::runtime_error("the seat folder does not open");
    platform::writeFileAtomicallyAt(folder.get(), "record", platform::toBytes("seat"),
                                    platform::FolderFlush::reportFailure);
    // Reached only if the write did not throw, so from here on checkSeat may demand the file.
    markPowerLossStep();
}

std::string checkSeat(const fs::path& root, const PowerLossMoment& moment) {
    const auto record = seatFolder(root) / "record";
    if (moment.stepsReturned >= 1 && !fs::exists(record)) return "a durable file in new seat folders is lost";
    // Holds before the step as well: the file may be missing then, but once it has its name its
    // content must be whole.
    if (fs::exists(record) && readFixtureFile(record) != "seat") return "the seat file is damaged";
    return {};
}

} // namespace

// The history and seat setups do nothing on purpose, so the folders and the database are created
// in the act, where power can fail during their creation.
std::vector<PowerLossScenario> storageRuntimeScenarios() {
    return {
        {
            .name = "diagnosticsDrain",
            .setup = [](const fs::path& root) { fs::create_directories(root / "Support"); },
            .act = drainDiagnostics,
            .check = checkDiagnostics,
        },
        {
            .name = "clipboardHistoryCreation",
            .setup = [](const fs::path&) {},
            .act = createHistory,
            .check = checkHistory,
        },
        {
            .name = "seatFolderCreation",
            .setup = [](const fs::path&) {},
            .act = prepareSeat,
            .check = checkSeat,
        },
    };
}

} // namespace tessory::testing
