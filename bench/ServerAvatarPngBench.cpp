// Checking a server avatar PNG of the largest size (128 × 128, 65,737 bytes)
// against its metadata: length, SHA-256, layout, CRCs, stored blocks, filter
// bytes and Adler-32. Goal: at most 2 ms.

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include "TestSupport/CanonicalAvatarPng.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace tessory;
using namespace tessory::useraccounts;

void CheckLargestServerAvatar(benchmark::State& state) {
    platform::Bytes rgba(128 * 128 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 31 + i / 512);
    const auto png = tessory::testing::canonicalAvatarPng(128, 128, rgba);
    const ProfileAvatarMetadata metadata{1, 128, 128, platform::sha256Hex(png), static_cast<std::int64_t>(png.size())};
    for (auto _ : state) {
        ProfileAvatarNormalizer::validateServerPNG(png, metadata);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * png.size()));
}
BENCHMARK(CheckLargestServerAvatar)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
