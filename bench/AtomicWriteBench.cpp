// The atomic owner-only write next to a bare write + fsync + rename of the same
// bytes: the difference is the cost of the directory flush and the checks.

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Times two ways of replacing a file, at 4096 and 65536 bytes, and reports throughput labelled
// with the file system. Both benchmarks write into one scratch folder, created on first use and
// kept in a function static, so their figures come from the same disk.
std::filesystem::path benchDirectory() {
    static const std::filesystem::path directory = tessory::bench::scratchFolder("tessory-bench");
    return directory;
}

void BM_AtomicWrite(benchmark::State& state) {
    const std::string contents(static_cast<std::size_t>(state.range(0)), 'x');
    const auto target = benchDirectory() / "atomic.json";
    for (auto _ : state) {
        tessory::platform::writeFileAtomically(target, tessory::platform::asBytes(contents),
                                               tessory::platform::FolderFlush::reportFailure);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    tessory::bench::labelFileSystem(state, benchDirectory());
}

void BM_BareWriteFsyncRename(benchmark::State& state) {
    // Filled before the loop, so building the contents is not timed.
    const std::string contents(static_cast<std::size_t>(state.range(0)), 'x');
    const auto target = benchDirectory() / "bare.json";
    const auto temporary = benchDirectory() / "bare.json.tmp";
    for (auto _ : state) {
        // The rename at the end of each pass takes the temporary name away, so the next pass
        // creates the file anew.
        tessory::platform::UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        // A short write counts as a failure too, since the throughput below assumes full-sized
        // files.
        if (::write(file.get(), contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
            state.SkipWithError("write failed");
            break;
        }
        ::fsync(file.get());
        file.reset();
        ::rename(temporary.c_str(), target.c_str());
    }
    // Ten iterations at 4096 bytes count as 40960 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    tessory::bench::labelFileSystem(state, benchDirectory());
}

BENCHMARK(BM_AtomicWrite)->Arg(4096)->Arg(65536);
BENCHMARK(BM_BareWriteFsyncRename)->Arg(4096)->Arg(65536);

} // namespace

BENCHMARK_MAIN();
