// Normalising the largest picked avatars (4096 × 4096, under the 5 MiB file
// limit) to 128 pixels. Goals: a JPEG at most 150 ms, a PNG at most 600 ms,
// and at most 80 MiB of extra peak memory, measured in a child process as
// its peak resident size (VmHWM) above its resident size before the call.
// The progressive JPEGs are decoded at 1/8 from their DC scans alone (one
// value a block, 1.5 MiB at this size without chroma subsampling); libjpeg
// would keep every coefficient (96 MiB) and decode every scan. The worst case
// left is the interlaced PNG, decoded whole (64 MiB).

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"

// The tests' own encoders (Tests/TessoryUserAccounts/avatar).
#include "TessoryUserAccounts/avatar/AvatarTestImages.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tessory;

constexpr std::uint32_t kEdge = 4096;

// A photograph's stand-in for the JPEG: smooth gradients under a fine
// pattern, so the entropy coder has work on every block. A 16-megapixel PNG
// under 5 MiB is a drawing: gradients, rings and a partly transparent half.
platform::Bytes largestPixels(bool drawing) {
    platform::Bytes pixels(std::size_t{kEdge} * kEdge * 4);
    for (std::uint32_t y = 0; y < kEdge; ++y) {
        for (std::uint32_t x = 0; x < kEdge; ++x) {
            const double texture = drawing ? 0 : 24 * std::sin(x * 0.31) * std::cos(y * 0.23);
            const double dx = double(x) - 2048;
            const double dy = double(y) - 2048;
            const bool ring = drawing && (static_cast<int>(std::sqrt(dx * dx + dy * dy)) / 256) % 2 == 1;
            auto* pixel = pixels.data() + (std::size_t{y} * kEdge + x) * 4;
            pixel[0] = static_cast<std::uint8_t>(std::clamp(x / 16.0 + texture, 0.0, 255.0));
            pixel[1] = static_cast<std::uint8_t>(ring ? 255 : std::clamp(y / 16.0 - texture, 0.0, 255.0));
            pixel[2] = static_cast<std::uint8_t>(std::clamp((x + y) / 32.0 + texture / 2, 0.0, 255.0));
            pixel[3] = drawing && y >= kEdge / 2 ? static_cast<std::uint8_t>(255 - (x / 32)) : 255;
        }
    }
    return pixels;
}

const platform::Bytes& largest(int kind) {
    static const auto sources = [] {
        const auto photo = largestPixels(false);
        const auto transparent = largestPixels(true);
        std::array<platform::Bytes, 5> made{
            tessory::testing::encodeAvatarJpeg(kEdge, kEdge, photo, {.quality = 95, .subsampled = true}),
            tessory::testing::encodeAvatarJpeg(kEdge, kEdge, photo,
                                               {.quality = 95, .progressive = true, .subsampled = true}),
            tessory::testing::encodeAvatarPng(kEdge, kEdge, transparent, {.compressionLevel = 6}),
            tessory::testing::encodeAvatarPng(kEdge, kEdge, transparent, {.interlaced = true, .compressionLevel = 6}),
            tessory::testing::encodeAvatarJpeg(kEdge, kEdge, photo, {.quality = 95, .progressive = true}),
        };
        for (const auto& source : made) {
            if (source.size() > useraccounts::ProfileAvatarNormalizer::maximumSourceBytes) {
                for (const auto& each : made) std::fprintf(stderr, "fixture of %zu bytes\n", each.size());
                std::abort();
            }
        }
        return made;
    }();
    return sources[static_cast<std::size_t>(kind)];
}

const char* kindName(int kind) {
    static constexpr const char* names[] = {"baseline JPEG 4:2:0", "progressive JPEG 4:2:0", "RGBA PNG",
                                            "interlaced RGBA PNG", "progressive JPEG 4:4:4"};
    return names[kind];
}

void NormaliseLargest(benchmark::State& state) {
    const auto& source = largest(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto pixels = useraccounts::ProfileAvatarNormalizer::normalize(source);
        benchmark::DoNotOptimize(pixels);
    }
    state.SetLabel(std::string(kindName(static_cast<int>(state.range(0)))) + ", " +
                   std::to_string(source.size() / 1024) + " KiB");
}
BENCHMARK(NormaliseLargest)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return -1;
}

// The child reports VmHWM − VmRSS around one call through a pipe.
void ExtraPeakMemory(benchmark::State& state) {
    const auto& source = largest(static_cast<int>(state.range(0)));
    double extraMiB = 0;
    for (auto _ : state) {
        int channel[2];
        if (::pipe(channel) != 0) std::abort();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            std::ofstream("/proc/self/clear_refs") << "5"; // restart the peak at the current size
            const long before = statusKiB("VmRSS:");
            auto pixels = useraccounts::ProfileAvatarNormalizer::normalize(source);
            benchmark::DoNotOptimize(pixels);
            const long extra = statusKiB("VmHWM:") - before;
            (void)!::write(channel[1], &extra, sizeof extra);
            ::_exit(0);
        }
        ::close(channel[1]);
        long extra = -1;
        (void)!::read(channel[0], &extra, sizeof extra);
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        extraMiB = extra / 1024.0;
    }
    state.counters["extra_peak_MiB"] = extraMiB;
    state.SetLabel(kindName(static_cast<int>(state.range(0))));
}
BENCHMARK(ExtraPeakMemory)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
