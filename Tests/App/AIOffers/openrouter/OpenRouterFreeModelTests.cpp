// Which listings of OpenRouter's model list count as free text models, their
// display names and order, and the free model identifier rule.

#include "AIOffers/openrouter/OpenRouterFreeModel.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessory::app {
namespace {

using Json = nlohmann::json;

// The defaults describe a free text model, so a case names only what it changes. Passing null for
// modalities leaves the architecture key out altogether, which is not the same as an empty list.
Json listing(const std::string& id, Json pricing = {{"prompt", "0"}, {"completion", "0"}},
             Json modalities = Json::array({"text"})) {
    Json out{{"id", id}, {"name", "Model " + id}, {"pricing", std::move(pricing)}};
    if (!modalities.is_null()) out["architecture"] = {{"output_modalities", std::move(modalities)}};
    return out;
}

std::vector<OpenRouterFreeModel> parse(const Json& document) {
    const auto text = document.dump();
    return OpenRouterFreeModel::parseDirectory(platform::asBytes(text));
}

std::vector<OpenRouterFreeModel> parseListings(const std::vector<Json>& listings) {
    // The vector converts to a JSON array at any length, so an empty or one-element list keeps its
    // shape.
    return parse(Json{{"data", listings}});
}

TEST(OpenRouterFreeModelTests, FreeModelIdentifiersFollowTheTwoSegmentRule) {
    // An id is two lower-case segments around one slash, closed by a single ":free". Dots, dashes
    // and underscores may stand inside a segment, but the model may not begin or end with a dash.
    // The last pair tests the length: 2 + 121 + 5 = 128 characters pass, 129 do not.
    const std::vector<std::pair<std::string, bool>> cases{
        {"vendor/model-1.5_b:free", true},  {"Vendor/model:free", false},     {"vendor/model", false},
        {"vendor/model:free:free", false},  {"vendor/-model:free", false},    {"vendor/sub/model:free", false},
        {"/model:free", false},             {"vendor/:free", false},          {"vendor//model:free", false},
        {"vendor/model-:free", false},      {"v/m:free", true},               {":free", false},
        {"a/" + std::string(121, 'b') + ":free", true}, {"a/" + std::string(122, 'b') + ":free", false},
    };
    for (const auto& [id, free] : cases) EXPECT_EQ(OpenRouterFreeModel::isFreeModelID(id), free) << id;
    // The link keeps the ":free" suffix. For an id that breaks the rule there is no link, even
    // though the object itself can be built.
    EXPECT_EQ(OpenRouterFreeModel({"vendor/model:free", "x"}).officialModelURL(), "https://openrouter.ai/vendor/model:free");
    EXPECT_FALSE(OpenRouterFreeModel({"vendor/model", "x"}).officialModelURL());
}

TEST(OpenRouterFreeModelTests, PricesCountAsZeroOnlyInTheirWrittenForms) {
    // The text is matched, not its numeric value: one zero, optionally followed by a point and at
    // least one more zero. "-0" and "0e0" equal zero as numbers and are still refused, and "0."
    // lacks the digit after its point.
    const std::vector<std::pair<const char*, bool>> cases{
        {"0", true},  {"0.0", true},  {"0.000000", true}, {"0.", false},   {"00", false},
        {"-0", false}, {"0e0", false}, {"0.00001", false}, {"", false},     {"1", false},
    };
    for (const auto& [price, zero] : cases) EXPECT_EQ(isZeroPrice(price), zero) << price;
}

TEST(OpenRouterFreeModelTests, ListingsAreKeptOnlyWhenFreeAndTextual) {
    struct Case {
        const char* name;
        Json listing;
        bool kept;
    };
    const std::string id = "vendor/model:free";
    // Prompt and completion prices must both be zero strings; a JSON number 0 does not count. The
    // request price may be absent, but once the key is there it must be a zero string too, so null
    // drops the listing. Modalities are compared by exact case.
    const std::vector<Case> cases{
        {"free text", listing(id), true},
        {"image only", listing(id, {{"prompt", "0"}, {"completion", "0"}}, {"image"}), false},
        {"no architecture", listing(id, {{"prompt", "0"}, {"completion", "0"}}, nullptr), false},
        {"Text in capitals", listing(id, {{"prompt", "0"}, {"completion", "0"}}, {"Text"}), false},
        {"prices 0.0 and 0.000", listing(id, {{"prompt", "0.0"}, {"completion", "0.000"}}), true},
        {"price 0.", listing(id, {{"prompt", "0."}, {"completion", "0"}}), false},
        {"price 0.0001", listing(id, {{"prompt", "0.0001"}, {"completion", "0"}}), false},
        {"a number price", listing(id, {{"prompt", 0}, {"completion", "0"}}), false},
        {"request 0", listing(id, {{"prompt", "0"}, {"completion", "0"}, {"request", "0"}}), true},
        {"request 0.5", listing(id, {{"prompt", "0"}, {"completion", "0"}, {"request", "0.5"}}), false},
        {"request null", listing(id, {{"prompt", "0"}, {"completion", "0"}, {"request", nullptr}}), false},
        {"no pricing", [&] { auto l = listing(id); l.erase("pricing"); return l; }(), false},
        {"not a free id", listing("vendor/model"), false},
    };
    for (const auto& testCase : cases) {
        // A listing that does not qualify is left out without an error, unlike a data array that
        // is empty to begin with.
        EXPECT_EQ(parseListings({testCase.listing}).size(), testCase.kept ? 1U : 0U) << testCase.name;
    }
}

TEST(OpenRouterFreeModelTests, NamesAreCleanedAndModelsSortedWithRepeatsDropped) {
    auto blank = listing("a/blank:free");
    // Nothing is left of this name once it is trimmed, so the model falls back to its id, just as
    // it does when the name is missing.
    blank["name"] = " \n \t";
    auto missing = listing("a/missing:free");
    missing.erase("name");
    auto tabbed = listing("a/tab:free");
    // The tab, the zero-width space and the emoji are removed without a replacement, leaving
    // "TabName " with a trailing space that is then trimmed.
    tabbed["name"] = "Tab\tName\u200B \xF0\x9F\x98\x80";
    auto longName = listing("a/long:free");
    longName["name"] = std::string(130, 'n');
    const auto models = parseListings({listing("b/x:free"), blank, missing, tabbed, longName, listing("a/y:free"),
                                       listing("c/twice:free"), listing("c/twice:free")});
    std::vector<std::string> ids;
    for (const auto& model : models) ids.push_back(model.id);
    // The order follows the id and not the name, as "TabName" standing after the long run of n
    // shows. Both "c/twice:free" entries are gone: a repeated id removes every copy instead of
    // keeping the first.
    EXPECT_EQ(ids, (std::vector<std::string>{"a/blank:free", "a/long:free", "a/missing:free", "a/tab:free",
                                             "a/y:free", "b/x:free"}));
    EXPECT_EQ(models[0].name, "a/blank:free");
    EXPECT_EQ(models[1].name, std::string(120, 'n'));
    EXPECT_EQ(models[2].name, "a/missing:free");
    // The tab and the zero-width space are controls; the emoji is newer than Unicode 3.2.
    EXPECT_EQ(models[3].name, "TabName");
}

TEST(OpenRouterFreeModelTests, TheListIsBoundedAndTypedWhole) {
    // An empty data array is an error of its own, whereas a list whose entries are all filtered
    // out is a valid empty result, as the next check shows.
    EXPECT_THROW(parse(Json{{"data", Json::array()}}), OpenRouterFreeModel::DirectoryError);
    // 2,000 entries are the most a list may hold. The entries are paid models that the filter
    // drops, so the 2,001st fails only because the limit counts entries before filtering.
    std::vector<Json> many(2'000, listing("vendor/paid", {{"prompt", "1"}, {"completion", "1"}}));
    EXPECT_TRUE(parseListings(many).empty());
    many.push_back(many.back());
    EXPECT_THROW(parseListings(many), OpenRouterFreeModel::DirectoryError);

    auto numbered = listing("vendor/model:free");
    // A name of the wrong type fails the whole document, unlike a price of the wrong type, which
    // only drops its listing. A missing data key fails the same way.
    numbered["name"] = 5;
    EXPECT_THROW(parseListings({numbered}), platform::JsonReadError);
    EXPECT_THROW(parse(Json{{"models", Json::array()}}), platform::JsonReadError);

    const auto text = Json{{"data", {listing("vendor/model:free")}}}.dump();
    // Trailing spaces are valid JSON whitespace, so the two bodies differ in length alone. Exactly
    // the maximum still parses to one model, and one byte more is refused.
    for (const std::size_t size : {OpenRouterFreeModel::kMaximumBodyBytes, OpenRouterFreeModel::kMaximumBodyBytes + 1}) {
        const auto padded = text + std::string(size - text.size(), ' ');
        if (size > OpenRouterFreeModel::kMaximumBodyBytes) {
            EXPECT_THROW(OpenRouterFreeModel::parseDirectory(platform::asBytes(padded)), OpenRouterFreeModel::DirectoryError);
        } else {
            EXPECT_EQ(OpenRouterFreeModel::parseDirectory(platform::asBytes(padded)).size(), 1U);
        }
    }
}

} // namespace
} // namespace tessory::app
