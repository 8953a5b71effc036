// The ordinary cleanup's native closure at its bounds — 8,192 names, 16 MiB
// in all, a handoff chain 128 journals deep — built once (target under
// 150 ms), and one whole ordinary finalization of a finished switch: witness
// and marker written and read back, backup, journal, marker and witness
// removed, every state validation between (fsyncs included).

#include "BenchSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherFileSteps.hpp"

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace tessory;
using storage::CurrentAccessArtifactManifest;
using storage::CurrentAccessJournal;
namespace CurrentAccessNames = storage::CurrentAccessNames;

class IdleHost final : public storage::DesktopSwitchHost {
public:
    void preflight() override {}
    bool isRunning() const override { return false; }
    platform::Task<void> quitNormally() override { co_return; }
    platform::Task<void> launch() override { co_return; }
};

void writePrivate(const std::filesystem::path& path, const std::string& contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) std::abort();
    ::close(fd);
}

struct Home {
    std::filesystem::path root = bench::scratchFolder("tessory-finalization-bench");
    std::filesystem::path codex = root / ".codex";
    std::filesystem::path journal = codex / ".tessory-switch";
    std::unique_ptr<storage::DesktopAccountSwitcher> switcher;

    Home() {
        std::filesystem::permissions(root, std::filesystem::perms::owner_all);
        std::filesystem::create_directory(codex);
        std::filesystem::permissions(codex, std::filesystem::perms::owner_all);
        std::filesystem::create_directory(journal);
        std::filesystem::permissions(journal, std::filesystem::perms::owner_all);
        storage::DesktopAccountSwitcher::Configuration configuration;
        configuration.home = codex;
        configuration.host = std::make_shared<IdleHost>();
        configuration.ownerIdentifier = "tessory.mac.stable";
        configuration.configurationUserHome = root;
        switcher = std::make_unique<storage::DesktopAccountSwitcher>(std::move(configuration));
    }
};

// A chain of `journals` launched handoffs whose k-th target has targetSize(k)
// bytes; returns the bytes written.
std::uintmax_t writeChain(const Home& home, std::size_t journals, const std::function<std::size_t(std::size_t)>& size) {
    struct stat codex {};
    ::stat(home.codex.c_str(), &codex);
    std::uintmax_t total = 0;
    const auto write = [&](const std::string& name, const std::string& contents) {
        writePrivate(home.journal / name, contents);
        total += contents.size();
        return platform::sha256Hex(contents);
    };
    std::optional<CurrentAccessJournal> previous;
    std::string previousBytes;
    std::optional<CurrentAccessArtifactManifest> previousManifest;
    std::string previousManifestBytes;
    for (std::size_t k = 0; k < journals; ++k) {
        const storage::DesktopReplacementOperation operation{platform::Uuid::random(), platform::Uuid::random(),
                                                             "acct-" + std::to_string(k), "user-1"};
        CurrentAccessJournal journal;
        journal.owner = "tessory.mac.stable";
        journal.operation = operation;
        journal.configurationGeneration = std::string(64, 'c');
        journal.rootDevice = codex.st_dev;
        journal.rootInode = codex.st_ino;
        journal.descriptor = "host-descriptor";
        journal.targetName = CurrentAccessNames::target(operation.id);
        journal.targetDigest = write(journal.targetName, std::string(size(k), 't'));
        journal.stage = storage::DesktopCurrentAccessSnapshot::Stage::launched;
        CurrentAccessArtifactManifest manifest;
        manifest.owner = journal.owner;
        manifest.operation = operation;
        manifest.artifacts.push_back({journal.targetName, journal.targetDigest, operation.accountID, operation.userID,
                                      "auth"});
        if (previous) {
            journal.dependencies = previous->dependencies;
            journal.dependencies[previous->targetName] = previous->targetDigest;
            journal.dependencies[CurrentAccessNames::manifest(previous->operation.id)] =
                platform::sha256Hex(previousManifestBytes);
            for (const auto& artifact : previousManifest->artifacts) journal.dependencies[artifact.name] = artifact.digest;
            journal.priorJournalName = CurrentAccessNames::priorJournal(operation.id);
            manifest.artifacts.push_back(
                {*journal.priorJournalName, write(*journal.priorJournalName, previousBytes), {}, {}, "journal"});
        }
        previousManifestBytes = platform::toString(manifest.encode());
        write(CurrentAccessNames::manifest(operation.id), previousManifestBytes);
        previousBytes = platform::toString(journal.encode());
        previous = journal;
        previousManifest = manifest;
    }
    write(CurrentAccessNames::history(previous->operation.id), previousBytes);
    return total;
}

void BM_NativeClosureAtItsBounds(benchmark::State& state) {
    constexpr std::size_t kJournals = 129; // depths 0 to 128
    constexpr std::uintmax_t kTotal = storage::OrdinaryNativeClosure::kMaximumTotalBytes;
    // The chain's own overhead, measured once with one-byte targets.
    std::uintmax_t overhead = 0;
    {
        Home probe;
        overhead = writeChain(probe, kJournals, [](std::size_t) { return 1; }) - kJournals;
    }
    Home home;
    const std::size_t names = 3 * kJournals - 1 + 1; // targets, manifests, journals, the history
    const std::size_t cancelled = storage::OrdinaryNativeClosure::kMaximumNames - names;
    const std::uintmax_t cancelledBytes = cancelled * 36;
    const std::uintmax_t targets = kTotal - overhead - cancelledBytes;
    // Sixteen large targets carry the bytes; the others one byte each.
    const std::uintmax_t large = (targets - (kJournals - 16)) / 16;
    const std::uintmax_t last = targets - (kJournals - 16) - 15 * large;
    const auto written = writeChain(home, kJournals, [&](std::size_t k) -> std::size_t {
        if (k < 15) return large;
        if (k == 15) return last;
        return 1;
    });
    for (std::size_t index = 0; index < cancelled; ++index) {
        const auto id = platform::Uuid::random().uuidString();
        writePrivate(home.journal / ("cancelled-" + id), id);
    }
    if (written + cancelledBytes != kTotal) state.SkipWithError("the fixture does not reach the byte bound");
    const storage::DesktopSecureDirectory root(home.codex, false);
    const storage::DesktopSecureDirectory directory(home.journal, false);
    const std::vector<storage::DesktopReplacementOperation> inert{
        {platform::Uuid::random(), platform::Uuid::random(), "acct-inert", "user-1"}};
    for (auto _ : state) {
        const auto closure = storage::DesktopAccountSwitcherFileSteps(*home.switcher).ordinaryNativeClosure(inert, root, directory, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(closure);
    }
    state.counters["names"] = static_cast<double>(storage::OrdinaryNativeClosure::kMaximumNames);
    state.counters["bytes"] = static_cast<double>(kTotal);
    bench::labelFileSystem(state, home.journal);
}
BENCHMARK(BM_NativeClosureAtItsBounds)->Unit(benchmark::kMillisecond);

void BM_OrdinaryFinalization(benchmark::State& state) {
    Home home;
    const std::string oldLogin(2048, 'o');
    const std::string newLogin(2048, 'n');
    storage::DesktopAccountSwitcher::Journal journal;
    journal.ownerIdentifier = "tessory.mac.stable";
    journal.original = platform::sha256Hex(oldLogin);
    journal.proposed = platform::sha256Hex(newLogin);
    journal.stage = "launched";
    const auto journalBytes = platform::toString(journal.encode());
    writePrivate(home.codex / "auth.json", newLogin);
    storage::DesktopOrdinaryPoolWitness pool;
    pool.accountID = "acct-new";
    pool.userID = "user-1";
    pool.seatID = storage::DesktopOrdinaryPoolWitness::seatIDFor(pool.accountID, pool.userID);
    pool.nonce = platform::Uuid::random();
    pool.protectedValueDigest = std::string(64, 'a');
    for (auto _ : state) {
        state.PauseTiming();
        writePrivate(home.journal / "journal.json", journalBytes);
        writePrivate(home.journal / "previous.auth", oldLogin);
        state.ResumeTiming();
        storage::DesktopAccountSwitcher::OrdinarySettlement settlement;
        settlement.poolWitness = pool;
        try {
            home.switcher->acknowledgeOrdinaryOutcome(storage::DesktopAccountSwitcher::RecoveryOutcome::completed,
                                                      settlement);
        } catch (const std::exception&) {
            state.SkipWithError("finalization failed");
            break;
        }
    }
    bench::labelFileSystem(state, home.journal);
}
BENCHMARK(BM_OrdinaryFinalization)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
