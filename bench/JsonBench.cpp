// The canonical writer on a typical account record (bytes plus their SHA-256,
// as every record save and every sameness check does), and the strict reader on
// a 1 MiB document next to nlohmann::json::parse of the same text.

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>

namespace {

using nlohmann::json;
using namespace tessory::platform;

std::string tokenText(std::mt19937_64& generator, std::size_t length) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve(length);
    for (std::size_t index = 0; index < length; ++index) {
        text.push_back(kAlphabet[generator() % 64]);
        if (index % 120 == 119) {
            text.push_back('.');
        }
    }
    return text;
}

// About 2 KiB once written: three tokens, identifiers, dates, a usage reading.
json accountRecord(std::mt19937_64& generator) {
    json usage = {
        {"primary",
         {{"usedPercent", 37.5}, {"resetsAt", swiftDateJson(SwiftDate{737000000.25})}, {"windowMinutes", 300}}},
        {"secondary",
         {{"usedPercent", 4}, {"resetsAt", swiftDateJson(SwiftDate{737400000.5})}, {"windowMinutes", 10080}}},
        {"credits", {{"hasCredits", true}, {"unlimited", false}, {"balance", "12.50"}}},
    };
    return {
        {"id", uuidJson(Uuid::random())},
        {"email", "someone.with.a.long.name@example-company.com"},
        {"displayName", "Zoë Example / Team"},
        {"accountID", "acct_" + tokenText(generator, 24)},
        {"userID", "user-" + tokenText(generator, 24)},
        {"plan", "pro"},
        {"tokens",
         {{"accessToken", tokenText(generator, 900)},
          {"idToken", tokenText(generator, 600)},
          {"refreshToken", "rt_" + tokenText(generator, 60)}}},
        {"createdAt", swiftDateJson(SwiftDate{722592000.123456})},
        {"lastRefreshAt", swiftDateJson(SwiftDate{737000000})},
        {"binding", swiftEnumCase("workspace", {"org-" + tokenText(generator, 20), 3})},
        {"usage", usage},
        {"workspaceIDs", json::array({"ws-1", "ws-2", "ws-3"})},
        {"isSelected", true},
    };
}

// Writes the record into one reused buffer each iteration; `withDigest` adds
// the SHA-256 every save takes.
void writeAccountRecord(benchmark::State& state, const CanonicalJsonOptions& options, bool withDigest) {
    std::mt19937_64 generator(1);
    const json record = accountRecord(generator);
    std::string buffer;
    for (auto _ : state) {
        buffer.clear();
        appendCanonicalJson(buffer, record, options);
        if (withDigest) {
            benchmark::DoNotOptimize(sha256(buffer));
        } else {
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.counters["bytes"] = static_cast<double>(buffer.size());
}

void BM_CanonicalAccountBytesAndDigest(benchmark::State& state) { writeAccountRecord(state, {}, true); }
BENCHMARK(BM_CanonicalAccountBytesAndDigest);

void BM_CanonicalAccountBytesOnly(benchmark::State& state) { writeAccountRecord(state, {}, false); }
BENCHMARK(BM_CanonicalAccountBytesOnly);

void BM_CanonicalAccountCaseInsensitiveOrder(benchmark::State& state) {
    writeAccountRecord(state, {.keyOrder = JsonKeyOrder::caseInsensitive}, false);
}
BENCHMARK(BM_CanonicalAccountCaseInsensitiveOrder);

void BM_NlohmannDumpAccount(benchmark::State& state) {
    std::mt19937_64 generator(1);
    const json record = accountRecord(generator);
    for (auto _ : state) {
        benchmark::DoNotOptimize(record.dump());
    }
}
BENCHMARK(BM_NlohmannDumpAccount);

// About 1 MiB: a list of account records with some numbers and nesting.
const std::string& largeDocument() {
    static const std::string text = [] {
        std::mt19937_64 generator(2);
        json accounts = json::array();
        std::string written;
        while (written.size() < 1'000'000) {
            json record = accountRecord(generator);
            record["samples"] = json::array({1, -2, 3.25, 1e-7, 18446744073709551615ULL, nullptr, false});
            accounts.push_back(std::move(record));
            written = canonicalJson(json{{"accounts", accounts}});
        }
        return written;
    }();
    return text;
}

// Reads the 1 MiB document with `parse` each iteration.
template <class Parse>
void readLargeDocument(benchmark::State& state, const Parse& parse) {
    const std::string& text = largeDocument();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_StrictReader1MiB(benchmark::State& state) {
    readLargeDocument(state,
                      [](const std::string& text) { return parseStrictJson(text, {.maximumBytes = 2'000'000}); });
}
BENCHMARK(BM_StrictReader1MiB)->Unit(benchmark::kMillisecond);

void BM_StrictReaderNfc1MiB(benchmark::State& state) {
    readLargeDocument(state, [](const std::string& text) {
        return parseStrictJson(text, {.maximumBytes = 2'000'000, .duplicateKeysAfterNfc = true});
    });
}
BENCHMARK(BM_StrictReaderNfc1MiB)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse1MiB(benchmark::State& state) {
    readLargeDocument(state, [](const std::string& text) { return json::parse(text); });
}
BENCHMARK(BM_NlohmannParse1MiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
