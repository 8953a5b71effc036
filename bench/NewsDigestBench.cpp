// The daily digest's local work, on its largest inputs: reading a feed of
// exactly the 1,500,000-byte cap (items with markup-laden descriptions, only
// the first 32 kept), choosing the candidates from both feeds, building the
// summarising request of 16 candidates, and checking an answer near the
// 160,000-byte cap; and a title of open tags as long as a feed may be.
// Nothing touches the disk or the network.

#include "NewsDigest/feeds/WorkspaceNewsRSS.hpp"
#include "NewsDigest/network/WorkspaceNewsNetwork.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace tessory;
using Source = app::WorkspaceNewsPreferences::Source;

const platform::WallTime kNow{std::chrono::seconds(1'740'873'600)};

std::string feedAtTheCap() {
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>";
    for (int index = 0; document.size() < 1'490'000; ++index) {
        document += "<item><title><![CDATA[<b>Headline</b> number " + std::to_string(index) +
                    "]]></title><link>https://www.nasa.gov/news/" + std::to_string(index) +
                    "?utm_source=rss&amp;id=" + std::to_string(index) +
                    "#top</link><pubDate>Sat, 01 Mar 2025 08:30:00 +0000</pubDate><description><![CDATA[<p>" +
                    std::string(600, 'd') + " <a href=\"x\">more</a></p>]]></description></item>\n";
    }
    document += "</channel></rss>";
    document.insert(document.size() - 16, std::string(1'500'000 - document.size(), ' '));
    return document;
}

std::vector<app::WorkspaceNewsArticle> candidates(std::size_t count) {
    std::vector<app::WorkspaceNewsArticle> articles;
    for (std::size_t index = 0; index < count; ++index) {
        articles.push_back({std::string(200, 't') + std::to_string(index), Source::guardian,
                            platform::SwiftDate{762'000'000.0 - static_cast<double>(index)},
                            "https://www.theguardian.com/" + std::to_string(index), std::string(700, 'x')});
    }
    return articles;
}

void BM_ReadFeedAtTheCap(benchmark::State& state) {
    const auto document = feedAtTheCap();
    for (auto _ : state) {
        auto articles = app::readFeedDocument(platform::asBytes(document), Source::nasa, "www.nasa.gov");
        benchmark::DoNotOptimize(articles);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_ReadFeedAtTheCap)->Unit(benchmark::kMillisecond);

// One item whose title is a single CDATA block of open tags ("<" without a
// ">"), of the given length: the worst a feed can hand the markup removal.
void BM_ReadATitleOfOpenTags(benchmark::State& state) {
    const std::string document =
        "<?xml version=\"1.0\"?><rss><channel><item><title><![CDATA[" + std::string(static_cast<std::size_t>(state.range(0)), '<') +
        "]]></title><link>https://www.nasa.gov/a</link><pubDate>Sat, 01 Mar 2025 08:30:00 +0000</pubDate></item></channel></rss>";
    for (auto _ : state) {
        auto articles = app::readFeedDocument(platform::asBytes(document), Source::nasa, "www.nasa.gov");
        benchmark::DoNotOptimize(articles);
    }
}
BENCHMARK(BM_ReadATitleOfOpenTags)->Arg(10'000)->Arg(80'000)->Arg(1'400'000)->Unit(benchmark::kMillisecond);

void BM_SelectCandidatesFromTwoFullFeeds(benchmark::State& state) {
    auto gathered = candidates(64);
    for (auto _ : state) {
        auto chosen = app::WorkspaceNewsNetwork::selectCandidates(gathered, kNow);
        benchmark::DoNotOptimize(chosen);
    }
}
BENCHMARK(BM_SelectCandidatesFromTwoFullFeeds)->Unit(benchmark::kMicrosecond);

void BM_SummaryRequestOfSixteen(benchmark::State& state) {
    const auto articles = candidates(16);
    const app::WorkspaceNewsPreferences preferences;
    for (auto _ : state) {
        auto body = app::WorkspaceNewsNetwork::summaryRequestBody(articles, preferences);
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_SummaryRequestOfSixteen)->Unit(benchmark::kMicrosecond);

void BM_CheckAnAnswerNearTheCap(benchmark::State& state) {
    const auto articles = candidates(16);
    nlohmann::json items = nlohmann::json::array();
    for (int index = 0; index < 4; ++index) items.push_back({{"index", index * 3}, {"summary", std::string(400, 's')}});
    const nlohmann::json body{
        {"status", "complete"},
        {"padding", std::string(150'000, 'p')},
        {"output", {{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", nlohmann::json{{"items", items}}.dump()}}}}}}},
    };
    const auto text = body.dump();
    for (auto _ : state) {
        auto chosen = app::WorkspaceNewsNetwork::summaries(platform::asBytes(text), articles);
        benchmark::DoNotOptimize(chosen);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckAnAnswerNearTheCap)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
