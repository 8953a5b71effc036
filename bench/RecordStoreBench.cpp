// The record store against a bare atomic write of the same bytes (also in
// turns, as a ratio), and the ledger's append and replay at 10,000 entries.

#include "TessoryFoundation/store/FoundationLedgerSnapshot.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/json/JsonTokenizer.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace tessory::foundation {

// Times saving and loading a record of about 4 KiB, and building, replaying, encoding and storing
// an event ledger. The record benchmarks wrap a padded payload in an envelope with its digest and
// write it into a scratch folder that lives as long as the benchmark function. The ledger
// benchmarks share one deterministic event generator, so their figures rest on the same input.
// Setup stays outside the timed loops. Wherever a loop saves, it carries the last stored revision
// forward, because the next save names it as the one it expects to replace.
struct BenchPayload {
    std::string text;
    friend bool operator==(const BenchPayload&, const BenchPayload&) = default;
};

// Both directions must use the same key, "text", because decoding asks for it as a required field.
template <>
struct JsonCoding<BenchPayload> {
    static nlohmann::json encode(const BenchPayload& payload) { return nlohmann::json{{"text", payload.text}}; }
    static BenchPayload decode(JsonValueReader reader) { return {reader.object().required("text").readString()}; }
};

namespace {

class ScratchDirectory {
public:
    ScratchDirectory() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a mutable
        // string, and the path is taken from it only after the call.
        std::string pattern = std::filesystem::temp_directory_path() / "tessory-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    // The error_code overload keeps a failed removal from throwing, which would end the program
    // from inside a destructor. Benchmarks declare the directory before the store, so the store is
    // destroyed first and the folder goes last.
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A record whose file is 4 KiB.
PersistenceEnvelope<BenchPayload> envelope(std::uint64_t revision) {
    // The revision's digits make each payload, and so the input to its digest, differ from the one
    // before: revision 12 gives 3702 characters. The envelope's other fields make up the rest of
    // the file.
    BenchPayload payload{std::string(3700, 'x') + std::to_string(revision)};
    // The payload is passed as a copy. Argument evaluation order is unspecified, so moving it here
    // could empty it before the digest has read it.
    return PersistenceEnvelope<BenchPayload>(
        DomainID<RecordDomain>("bench-record"), revision, dateFromMillisecondsSince1970(1.7e12),
        dateFromMillisecondsSince1970(1.7e12),
        RecordProvenance(FoundationComponent::foundation, "bench-r" + std::to_string(revision)),
        FoundationIntegrity::payloadDigest(payload), payload);
}

void BM_StoreSave4KiB(benchmark::State& state) {
    ScratchDirectory directory;
    LocalFilePersistenceStore store(directory.path() / "root");
    std::uint64_t revision = 1;
    store.save(envelope(revision), std::nullopt);
    for (auto _ : state) {
        // The first round saves revision 2 expecting 1, the next 3 expecting 2, so the counter may
        // advance only after the save. Building the envelope and its digest is part of the
        // measured time.
        store.save(envelope(revision + 1), revision);
        ++revision;
    }
    // Throughput is reckoned with a nominal 4096 bytes per save, not the measured file size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
    tessory::bench::labelFileSystem(state, directory.path());
}
BENCHMARK(BM_StoreSave4KiB)->Unit(benchmark::kMicrosecond);

void BM_StoreLoad4KiB(benchmark::State& state) {
    ScratchDirectory directory;
    LocalFilePersistenceStore store(directory.path() / "root");
    store.save(envelope(1), std::nullopt);
    const DomainID<RecordDomain> recordID("bench-record");
    for (auto _ : state) {
        auto outcome = store.load<BenchPayload>(recordID);
        benchmark::DoNotOptimize(outcome);
    }
    tessory::bench::labelFileSystem(state, directory.path());
}
BENCHMARK(BM_StoreLoad4KiB)->Unit(benchmark::kMicrosecond);

// What a save costs at the least: one flushed atomic replacement of the same bytes.
void BM_BareAtomicWrite4KiB(benchmark::State& state) {
    ScratchDirectory directory;
    // Encoded once before the loop, so the rounds time the write alone.
    const auto bytes = FoundationPersistenceCodec::encode(envelope(2));
    const auto target = directory.path() / "record.json";
    for (auto _ : state) platform::writeFileAtomically(target, bytes, tessory::platform::FolderFlush::reportFailure);
    state.SetLabel(std::to_string(bytes.size()) + " bytes on " + tessory::bench::fileSystemOf(directory.path()));
}
BENCHMARK(BM_BareAtomicWrite4KiB)->Unit(benchmark::kMicrosecond);

// The save and the bare write in turns, each timed apart, so both meet the
// same disk and the same neighbours (a flush's cost swings with what the
// rest of the machine writes): the ratio of their medians is the save's cost
// over one durable write with its folder flush.
void BM_StoreSaveOverBareWrite4KiB(benchmark::State& state) {
    ScratchDirectory directory;
    LocalFilePersistenceStore store(directory.path() / "root");
    std::uint64_t revision = 1;
    store.save(envelope(revision), std::nullopt);
    const auto bytes = FoundationPersistenceCodec::encode(envelope(2));
    const auto target = directory.path() / "record.json";
    std::vector<double> saves;
    std::vector<double> writes;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        store.save(envelope(revision + 1), revision);
        // This one stamp ends the save and starts the bare write, so no gap lies between the two
        // intervals. The vectors grow only after the last stamp, which keeps their reallocations
        // out of both samples.
        const auto saved = std::chrono::steady_clock::now();
        platform::writeFileAtomically(target, bytes, tessory::platform::FolderFlush::reportFailure);
        const auto written = std::chrono::steady_clock::now();
        ++revision;
        saves.push_back(std::chrono::duration<double, std::micro>(saved - started).count());
        writes.push_back(std::chrono::duration<double, std::micro>(written - saved).count());
    }
    // Takes its values by copy because sorting reorders them. For an even count it picks the upper
    // middle, so {1, 2, 3, 4} gives 3, and no samples give 0.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    state.counters["save_us"] = median(saves);
    state.counters["bare_write_us"] = median(writes);
    // A zero median for the write yields a ratio of 0 instead of a division by zero.
    state.counters["ratio"] = median(writes) > 0 ? median(saves) / median(writes) : 0;
    tessory::bench::labelFileSystem(state, directory.path());
}
BENCHMARK(BM_StoreSaveOverBareWrite4KiB)->Unit(benchmark::kMicrosecond);

IntegrityMetadata digestOf(std::size_t index) {
    return FoundationIntegrity::digest(platform::asBytes("entry-" + std::to_string(index)));
}

// Index 23 becomes event-23 in task-3 at position 3, with event-13 as its parent. Events 0 to 9
// open their streams at position 1 and have no parent.
std::vector<FoundationEvent> events(std::size_t count) {
    std::vector<FoundationEvent> result;
    result.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        // Ten tasks, each one stream, so streams grow long.
        const auto task = "task-" + std::to_string(index % 10);
        const auto position = index / 10 + 1;
        std::optional<DomainID<EventDomain>> parent;
        // A position above 1 means the index is at least 10, so this unsigned subtraction cannot
        // wrap around.
        if (position > 1) parent.emplace("event-" + std::to_string(index - 10));
        result.emplace_back(DomainID<EventDomain>("event-" + std::to_string(index)), DomainID<ProjectDomain>("project"),
                            DomainID<TaskDomain>(task), position, std::nullopt, parent,
                            dateFromMillisecondsSince1970(static_cast<double>(index)),
                            dateFromMillisecondsSince1970(static_cast<double>(index)),
                            IdempotencyKey::validating("key-" + std::to_string(index)), digestOf(index),
                            FoundationComponent::collaboration);
    }
    return result;
}

void BM_LedgerAppend10k(benchmark::State& state) {
    const auto all = events(10'000);
    for (auto _ : state) {
        // A new ledger each round means the same events always go into an empty one. Its
        // construction and destruction are timed as well.
        FoundationLedger ledger;
        for (const auto& event : all) benchmark::DoNotOptimize(ledger.append(event));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10'000);
}
BENCHMARK(BM_LedgerAppend10k)->Unit(benchmark::kMillisecond);

void BM_LedgerReplay10k(benchmark::State& state) {
    FoundationLedger ledger;
    for (const auto& event : events(10'000)) ledger.append(event);
    const auto snapshot = FoundationLedgerSnapshot::validating(ledger);
    for (auto _ : state) benchmark::DoNotOptimize(snapshot.replay());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10'000);
}
BENCHMARK(BM_LedgerReplay10k)->Unit(benchmark::kMillisecond);

// The payload's bytes of the same ledger, and their reading back without a tree.
void BM_LedgerSnapshotEncode10k(benchmark::State& state) {
    FoundationLedger ledger;
    for (const auto& event : events(10'000)) ledger.append(event);
    const auto snapshot = FoundationLedgerSnapshot::validating(ledger);
    for (auto _ : state) benchmark::DoNotOptimize(canonicalPayloadBytes(snapshot));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10'000);
}
BENCHMARK(BM_LedgerSnapshotEncode10k)->Unit(benchmark::kMillisecond);

void BM_LedgerSnapshotRead10k(benchmark::State& state) {
    FoundationLedger ledger;
    for (const auto& event : events(10'000)) ledger.append(event);
    const auto bytes = canonicalPayloadBytes(FoundationLedgerSnapshot::validating(ledger));
    // The view borrows the bytes, so they must stay alive and unchanged throughout the loop.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (auto _ : state) {
        platform::JsonTokenizer tokens(text);
        auto read = FoundationLedgerSnapshot::readWrittenForm(tokens);
        // Stops the run on an empty result, so a failed read cannot pass as a fast one.
        if (!read) std::abort();
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10'000);
}
BENCHMARK(BM_LedgerSnapshotRead10k)->Unit(benchmark::kMillisecond);

// The stored round trip of the same ledger: save (replay, digest, encode,
// write) and load (read, decode, digest check, replay).
void BM_LedgerStoreRoundTrip10k(benchmark::State& state) {
    ScratchDirectory directory;
    LocalFilePersistenceStore store(directory.path() / "root");
    FoundationLedger ledger;
    for (const auto& event : events(10'000)) ledger.append(event);
    const auto snapshot = FoundationLedgerSnapshot::validating(ledger);
    const DomainID<RecordDomain> recordID("ledger");
    std::uint64_t revision = 0;
    const auto at = dateFromMillisecondsSince1970(1.7e12);
    for (auto _ : state) {
        // Round one writes revision 1 with no expected revision, and round two writes 2 expecting
        // 1. The snapshot stays the same, so only the revision changes between rounds.
        store.saveLedger(snapshot, recordID, revision + 1,
                         revision == 0 ? std::nullopt : std::optional<std::uint64_t>(revision), at, at);
        ++revision;
        benchmark::DoNotOptimize(store.loadLedger(recordID));
    }
}
BENCHMARK(BM_LedgerStoreRoundTrip10k)->Unit(benchmark::kMillisecond);

// The same round trip at range(0) events: its cost should grow linearly.
void BM_LedgerStoreRoundTrip(benchmark::State& state) {
    ScratchDirectory directory;
    LocalFilePersistenceStore store(directory.path() / "root");
    FoundationLedger ledger;
    for (const auto& event : events(static_cast<std::size_t>(state.range(0)))) ledger.append(event);
    const auto snapshot = FoundationLedgerSnapshot::validating(ledger);
    const DomainID<RecordDomain> recordID("ledger");
    std::uint64_t revision = 0;
    const auto at = dateFromMillisecondsSince1970(1.7e12);
    for (auto _ : state) {
        store.saveLedger(snapshot, recordID, revision + 1,
                         revision == 0 ? std::nullopt : std::optional<std::uint64_t>(revision), at, at);
        ++revision;
        benchmark::DoNotOptimize(store.loadLedger(recordID));
    }
    // Counting events gives a rate per event, which can be compared across ledger sizes.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// With ten tasks, 100,000 events make streams of 10,000 each, against 1,000 in the smaller round
// trip, so both the ledger and its streams are ten times as long.
BENCHMARK(BM_LedgerStoreRoundTrip)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessory::foundation

BENCHMARK_MAIN();
