// The sharing body decoder at its limits: a body of 262,144 bytes (an object
// of long texts, as a page of grants with its envelopes is mostly text), and a
// body of 20,000 values (an array of small objects, the most values a body may
// hold). Each decodes into a record that reads every member, as the response
// records do.

#include "TessorySharingWire/wire/SharingBody.hpp"

#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

namespace Wire = tessory::sharing::SharingWire;
using tessory::platform::JsonValueReader;

// Reads every text and counts every value.
struct EveryValue {
    std::size_t values = 0;

    static void visit(const JsonValueReader& value, std::size_t& values) {
        ++values;
        if (value.json().is_object()) {
            value.object().forEachMember([&values](const std::string&, JsonValueReader member) { visit(member, values); });
        } else if (value.json().is_array()) {
            value.array().forEach([&values](JsonValueReader element) { visit(element, values); });
        } else if (value.json().is_string()) {
            benchmark::DoNotOptimize(value.stringRef().size());
        }
    }

    static EveryValue decodeJson(const JsonValueReader& value) {
        EveryValue record;
        visit(value, record.values);
        return record;
    }
};

std::string largestBody() {
    std::string body = "{";
    for (int index = 0;; ++index) {
        std::string member = (index ? ",\"" : "\"") + std::string("member") + std::to_string(index) + "\":\"" +
            std::string(4000, 'A' + index % 26) + "\"";
        if (body.size() + member.size() + 1 > Wire::kMaximumBodyBytes) {
            const std::size_t room = Wire::kMaximumBodyBytes - body.size() - 1;
            body += ",\"last\":\"" + std::string(room - 10, 'z') + "\"";
            break;
        }
        body += member;
    }
    return body + "}";
}

std::string mostValuesBody() {
    // The array, then 4999 objects of three values each plus the object: 1 + 4999 * 4 = 19997,
    // and three numbers more make 20000.
    std::string body = "[1,2,3";
    for (int index = 0; index < 4999; ++index) {
        body += ",{\"id\":\"" + std::to_string(index) + "\",\"state\":\"offered\",\"n\":" + std::to_string(index) + "}";
    }
    return body + "]";
}

// Reads nothing: what the scan, the tree and its wipe cost alone.
struct NoValue {
    static NoValue decodeJson(const JsonValueReader&) { return {}; }
};

void decode(benchmark::State& state, const std::string& body) {
    std::size_t values = 0;
    for (auto _ : state) {
        values = Wire::decodeBody<EveryValue>(tessory::platform::asBytes(body), Wire::kMaximumBodyBytes).values;
        benchmark::DoNotOptimize(values);
    }
    state.counters["bytes"] = static_cast<double>(body.size());
    state.counters["values"] = static_cast<double>(values);
}

void BM_SharingBodyOfTheLargestSize(benchmark::State& state) {
    static const std::string body = largestBody();
    decode(state, body);
}

void BM_SharingBodyOfTheMostValues(benchmark::State& state) {
    static const std::string body = mostValuesBody();
    decode(state, body);
}

void BM_SharingBodyOfTheMostValuesReadingNothing(benchmark::State& state) {
    static const std::string body = mostValuesBody();
    for (auto _ : state) {
        auto record = Wire::decodeBody<NoValue>(tessory::platform::asBytes(body), Wire::kMaximumBodyBytes);
        benchmark::DoNotOptimize(record);
    }
}

BENCHMARK(BM_SharingBodyOfTheLargestSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharingBodyOfTheMostValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharingBodyOfTheMostValuesReadingNothing)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
