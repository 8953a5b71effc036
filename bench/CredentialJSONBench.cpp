// The credential JSON reader on its worst case for the duplicate-name check:
// one object filling the 1 MiB cap with about 104,600 short member names.
// The login reader holds "auth.lock" shared while it runs, so the Codex command
// line waits on it; it must stay well under 20 ms.

#include "TessoryFoundation/records/CredentialJSONDocument.hpp"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace tessory::foundation;

// `"xxxxx":0,` ten bytes a member; names of five characters from 62.
std::string widestObject() {
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string text = "{";
    for (std::size_t index = 0; text.size() + 11 <= static_cast<std::size_t>(CredentialJSONDocument::maximumBytes);
         ++index) {
        std::string name(5, '0');
        for (std::size_t place = 0, rest = index; place < 5; ++place, rest /= 62) name[4 - place] = kAlphabet[rest % 62];
        text += '"' + name + "\":0,";
    }
    text.back() = '}';
    return text;
}

void BM_CredentialJSONDecodeWidestObject(benchmark::State& state) {
    const auto text = widestObject();
    std::size_t members = 0;
    for (auto _ : state) {
        auto document = CredentialJSONDocument::decode(text);
        members = document.size();
        benchmark::DoNotOptimize(document);
    }
    state.counters["members"] = static_cast<double>(members);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CredentialJSONDecodeWidestObject)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
