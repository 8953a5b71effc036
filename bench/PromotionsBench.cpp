// The promotion slot's costs: decoding and checking a full catalogue (20
// campaigns), the header probe and the MP4 box walk of a file of the largest
// size, and the answer from disk, which reads and hashes the cached poster and
// video on every use (the largest video: 25 MiB), and the blur of a card's
// shadow the panel has not drawn before (its first opening draws a few).
// Scratch folders are removed at the end.

#include "BenchSupport.hpp"

#include "App/Promotions/PromotionsTestSupport.hpp"
#include "App/Promotions/store/AdvertisementSiteFixture.hpp"
#include "Promotions/media/ImageHeaderProbe.hpp"
#include "Promotions/media/Mp4BoxParser.hpp"
#include "Promotions/store/WorkspaceAdvertisementStore.hpp"
#include "Surface/promotions/ShadowPicture.hpp"

#include <benchmark/benchmark.h>

namespace tessory::bench {
namespace {

using app::WorkspaceAdvertisementCatalog;
constexpr std::size_t kLargestAsset = 26'214'400;

platform::Bytes largestMovie() {
    auto movie = testing::mp4Bytes();
    // Pad the media data so the file has the largest allowed size.
    movie.resize(kLargestAsset, 0x5A);
    const std::size_t mdatStart = testing::mp4Bytes().size() - 40;
    const auto size = static_cast<std::uint32_t>(kLargestAsset - mdatStart);
    for (int shift = 0; shift < 4; ++shift) movie[mdatStart + shift] = static_cast<std::uint8_t>(size >> (24 - 8 * shift));
    return movie;
}

void BM_CatalogueDecodeAndCheck(benchmark::State& state) {
    const auto poster = testing::assetFor(testing::jpegBytes(), false, "wide");
    const auto video = testing::assetFor(testing::mp4Bytes(), true, "wide");
    std::vector<nlohmann::json> campaigns;
    for (int index = 0; index < 20; ++index) {
        campaigns.push_back(testing::campaignJson("campaign-" + std::to_string(index),
                                                  testing::variantJson(poster, video), testing::variantJson(poster, video)));
    }
    const auto document = testing::documentBytes(testing::catalogJson("r1", campaigns));
    for (auto _ : state) {
        const auto catalog = WorkspaceAdvertisementCatalog::decode(document);
        benchmark::DoNotOptimize(catalog.isValid());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_CatalogueDecodeAndCheck);

void BM_PosterHeaderProbe(benchmark::State& state) {
    auto poster = testing::jpegBytes({.payload = kLargestAsset - 200});
    for (auto _ : state) benchmark::DoNotOptimize(app::probeImageHeader(poster));
}
BENCHMARK(BM_PosterHeaderProbe);

void BM_MovieBoxWalk(benchmark::State& state) {
    const auto movie = largestMovie();
    for (auto _ : state) benchmark::DoNotOptimize(app::readMp4Properties(movie));
}
BENCHMARK(BM_MovieBoxWalk);

void BM_CachedAnswerVerifiesTheFiles(benchmark::State& state) {
    testing::AdvertisementSite site;
    const auto folder = scratchFolder("tessory-promotions-bench");
    const auto posterBytes = testing::jpegBytes();
    const auto movie = largestMovie();
    const auto poster = testing::assetFor(posterBytes, false, "wide");
    const auto video = testing::assetFor(movie, true, "wide");
    site.files["/ads/v1/" + poster.path] = posterBytes;
    site.files["/ads/v1/" + video.path] = movie;
    const auto narrow = testing::assetFor(testing::jpegBytes({.width = 1536, .height = 1024}), false, "narrow");
    site.files["/ads/v1/catalog.json"] = testing::documentBytes(testing::catalogJson(
        "r1", {testing::campaignJson("a", testing::variantJson(poster, video), testing::variantJson(narrow))}));
    platform::ManualClock clock;
    app::WorkspaceAdvertisementStore store(folder / "ads", site.fetcher(), clock);
    const auto loaded = store.load({app::AdvertisementSlot::wideEnglish, true, false, false, {}});
    if (!loaded.video) state.SkipWithError("the video was not cached");
    for (auto _ : state) benchmark::DoNotOptimize(store.cached(app::AdvertisementSlot::wideEnglish, true));
    state.SetLabel(fileSystemOf(folder));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (movie.size() + posterBytes.size())));
}
BENCHMARK(BM_CachedAnswerVerifiesTheFiles)->Unit(benchmark::kMillisecond);

// The promotion editor card's shadow at a width not blurred before: the
// widths run through more looks than the picture store keeps, so each one
// is blurred anew.
void BM_ShadowPictureFirstBlur(benchmark::State& state) {
    int width = 300;
    for (auto _ : state) {
        auto picture = app::shadowPicture({width, 180, 13, 14, QColor(0, 0, 0, 87), 5, 0.38});
        benchmark::DoNotOptimize(picture);
        width = width == 499 ? 300 : width + 1;
    }
}
BENCHMARK(BM_ShadowPictureFirstBlur)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessory::bench

BENCHMARK_MAIN();
