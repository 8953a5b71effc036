// A prepared search pattern answers as localizedContains does, text after
// text: nothing of one search carries over to the next.

#include "TessoryPlatform/Text.hpp"
#include "TessoryPlatform/TextSearch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::platform {
namespace {

// Builds one pattern per needle, strength and locale and runs it over the whole list of texts,
// comparing each answer with a new localizedContains call. Since the pattern object is reused,
// state left behind by an earlier text would surface as a mismatch on a later one.
TEST(TextSearchPatternTests, AnswersAsLocalizedContainsForEveryText) {
    const std::vector<std::string> texts = {
        "Caf\xC3\xA9 Noir", "cafeteria", "", "tea", "Cafe\xCC\x81", "K\xC3\xB6ping", "C", "a longer text with cafe in it",
        "CAF\xC3\x89", "caf", "\xF0\x9F\x98\x80 cafe \xF0\x9F\x98\x80",
    };
    for (const std::string needle : {"cafe", "Caf\xC3\xA9", "kop", "", "\xF0\x9F\x98\x80"}) {
        for (const auto strength : {CollationStrength::primary, CollationStrength::secondary, CollationStrength::tertiary}) {
            for (const std::string locale : {"en_US", "sv"}) {
                LocalizedSearchPattern pattern(needle, strength, locale);
                for (const auto& text : texts) {
                    EXPECT_EQ(pattern.foundIn(text), localizedContains(text, needle, strength, locale))
                        << text << " / " << needle << " / " << locale;
                }
            }
        }
    }
    LocalizedSearchPattern pattern("cafe", CollationStrength::primary);
    // The byte 0xE9 opens a three-byte UTF-8 sequence that the text never completes, so the search
    // throws instead of answering false.
    EXPECT_THROW(pattern.foundIn("caf\xE9"), TextError);
    EXPECT_TRUE(pattern.foundIn("CAFE")) << "a refused text leaves the pattern usable";
}

} // namespace
} // namespace tessory::platform
