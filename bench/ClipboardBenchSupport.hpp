// What the clipboard benchmarks share: a key custody that hands out one fixed
// key (no keychain is touched) and clipboard-like texts of 200 to 4,096 bytes.
#pragma once

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace tessory::bench {

class FixedKeyCustody final : public storage::ClipboardHistoryKeyCustody {
public:
    storage::PersistenceProtectionKeyContext load(bool) override {
        return storage::PersistenceProtectionKeyContext(
            storage::PersistenceProtectionKeyReference("clipboard.history-master.v1"), platform::Bytes(32, 0x5a));
    }
};

inline bool permitAlways() { return true; }

// Words, numbers, links; one text in ten also has accented words (and so is
// checked by the collation search, not by bytes alone).
inline std::string sampleClipboardText(std::mt19937& random) {
    static const char* const kWords[] = {
        "the",    "meeting", "notes",  "deploy",   "function", "return",  "value", "https://example.com/docs/",
        "token",  "invoice", "address", "budget",  "release",  "draft",   "review", "customer",
        "schedule", "error", "{",      "}",        "café",     "naïve",   "Straße", "résumé",
    };
    constexpr std::size_t kAsciiWords = std::size(kWords) - 4;
    std::uniform_int_distribution<std::size_t> size(200, 4'096);
    const bool accented = random() % 10 == 0;
    std::uniform_int_distribution<std::size_t> word(0, (accented ? std::size(kWords) : kAsciiWords) - 1);
    const std::size_t target = size(random);
    std::string text;
    while (text.size() < target) {
        if (!text.empty()) text += ' ';
        text += kWords[word(random)];
        if (random() % 7 == 3) text += std::to_string(random() % 100'000);
    }
    // Cut on a character boundary at the target.
    std::size_t cut = std::min(target, text.size());
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

} // namespace tessory::bench
