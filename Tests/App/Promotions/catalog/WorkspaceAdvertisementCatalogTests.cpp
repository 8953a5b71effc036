// The catalogue's decoding and every rule of its checks: slugs, the document
// and campaign shape, asset records and the content check against the digest.

#include "Promotions/catalog/WorkspaceAdvertisementCatalog.hpp"

#include "App/Promotions/PromotionsTestSupport.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Catalog = WorkspaceAdvertisementCatalog;
using testing::assetObject;
using testing::campaignJson;
using testing::catalogJson;
using testing::documentBytes;
using testing::variantJson;

// Has the form of a digest, 64 lower-case hex digits, but is not computed from any content. It
// suits checks of a record's form; where content is compared, use assetFor.
const std::string kDigest(64, 'a');

// A valid record as it stands, so that a test can break one thing at a time. A path given here
// must carry kDigest to stay valid.
Catalog::Asset poster(std::string path = "assets/" + kDigest + "-a.jpg") {
    return {std::move(path), "image/jpeg", 100, kDigest};
}

nlohmann::json validCampaign(const std::string& id, const std::string& plugin = "calvessa") {
    return campaignJson(id, variantJson(poster()), variantJson(poster()), plugin);
}

// Joins the two ways a catalogue is refused: decoding throws, or the decoded document fails its
// rules. A false result does not tell which one it was. Any other exception passes through and
// fails the test.
bool documentValid(const nlohmann::json& document) {
    try {
        return Catalog::decode(documentBytes(document)).isValid();
    } catch (const platform::JsonReadError&) {
        return false;
    }
}

// A slug has 1 to 64 bytes and starts with a letter or digit; after that dashes may stand
// anywhere, even at the end as in 9--. Letters outside a to z are refused.
TEST(WorkspaceAdvertisementCatalogTests, SlugsAreLowerCaseLettersDigitsAndDashes) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"2026-spring-1", true}, {"a", true},          {"9--", true},  {std::string(64, 'z'), true},
        {"", false},             {"-a", false},        {"a_b", false}, {"Abc", false},
        {"a.b", false},          {"a b", false},       {"é", false},   {std::string(65, 'z'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Catalog::validSlug(c.text), c.valid) << c.text;
}

// Each refused document starts from a valid one and breaks a single rule, so a wrong result points
// to that rule. The last case puts the bad campaign second, which shows that the check does not
// stop at the first.
TEST(WorkspaceAdvertisementCatalogTests, DocumentChecksRefuseTheWholeCatalogue) {
    std::vector<nlohmann::json> twenty;
    // The ids run from c0 to c19 and must differ, since duplicates are refused on their own
    // account. Adding c20 makes 21, one above the limit.
    for (int index = 0; index < 20; ++index) twenty.push_back(validCampaign("c" + std::to_string(index)));
    auto twentyOne = twenty;
    twentyOne.push_back(validCampaign("c20"));
    auto onlyWide = validCampaign("w");
    onlyWide["variants"].erase("narrow");
    auto thirdWidth = validCampaign("t");
    // The content under the extra key is valid, so only the key itself can be the reason for
    // refusal: the widths must be exactly wide and narrow.
    thirdWidth["variants"]["tall"] = thirdWidth["variants"]["wide"];
    auto narrowWithoutEnglish = validCampaign("n");
    narrowWithoutEnglish["variants"]["narrow"].erase("en");
    auto thirdLanguage = validCampaign("l");
    // As with the widths, the language keys are a closed set, and a good variant under fr still
    // refuses the catalogue.
    thirdLanguage["variants"]["narrow"]["fr"] = thirdLanguage["variants"]["narrow"]["en"];
    // Without campaigns the document is otherwise valid, which leaves the version as the only
    // reason for refusal.
    auto schema = [](int version) {
        auto document = catalogJson("r1", {});
        document["schemaVersion"] = version;
        return document;
    };
    const struct {
        const char* name;
        nlohmann::json document;
        bool valid;
    } cases[] = {
        {"empty campaigns", catalogJson("r1", {}), true},
        {"twenty campaigns", catalogJson("r1", twenty), true},
        {"another plugin is still valid", catalogJson("r1", {validCampaign("x", "other-plugin")}), true},
        {"schema 0", schema(0), false},
        {"schema 2", schema(2), false},
        {"revision with an underscore", catalogJson("r_1", {}), false},
        {"empty revision", catalogJson("", {}), false},
        {"twenty-one campaigns", catalogJson("r1", twentyOne), false},
        {"duplicate ids", catalogJson("r1", {validCampaign("same"), validCampaign("same")}), false},
        {"upper-case id", catalogJson("r1", {validCampaign("Big")}), false},
        {"plugin with a dot", catalogJson("r1", {validCampaign("a", "cal.vessa")}), false},
        {"only wide", catalogJson("r1", {onlyWide}), false},
        {"a third width", catalogJson("r1", {thirdWidth}), false},
        {"narrow without en", catalogJson("r1", {narrowWithoutEnglish}), false},
        {"a third language", catalogJson("r1", {thirdLanguage}), false},
        {"a later campaign invalid", catalogJson("r1", {validCampaign("ok"), validCampaign("-bad")}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(documentValid(c.document), c.valid) << c.name;
}

// Unknown members are put at the root and inside a poster, and a video is set to null. None of
// them may change the result or make the catalogue invalid.
TEST(WorkspaceAdvertisementCatalogTests, DecodingTakesTheListedMembersOnly) {
    auto document = catalogJson("r1", {validCampaign("a")});
    document["extra"] = {{"nested", true}};
    document["campaigns"][0]["variants"]["wide"]["en"]["video"] = nullptr;
    document["campaigns"][0]["variants"]["narrow"]["en"]["poster"]["note"] = "ignored";
    const auto catalog = Catalog::decode(documentBytes(document));
    EXPECT_TRUE(catalog.isValid());
    ASSERT_EQ(catalog.campaigns.size(), 1u);
    EXPECT_FALSE(catalog.campaigns[0].variant(AdvertisementSlot::wideEnglish)->video);
    // Comparing the whole record shows that the added note left no trace in it.
    EXPECT_EQ(catalog.campaigns[0].variant(AdvertisementSlot::narrowEnglish)->poster, poster());

    // Integral numbers decode from either form; anything else does not decode at all.
    const std::string withFraction = R"({"schemaVersion":1.0,"revision":"r","campaigns":[]})";
    EXPECT_EQ(Catalog::decode(platform::asBytes(withFraction)).schemaVersion, 1);
    // These throw while decoding, before any rule is checked. 1e30 is a whole number but fits no
    // int, and the repeated revision is refused instead of letting one of the two values win.
    const std::string refused[] = {
        R"({"schemaVersion":1.5,"revision":"r","campaigns":[]})",
        R"({"schemaVersion":"1","revision":"r","campaigns":[]})",
        R"({"schemaVersion":1,"revision":"r"})",
        R"({"schemaVersion":1,"revision":7,"campaigns":[]})",
        R"({"schemaVersion":1e30,"revision":"r","campaigns":[]})",
        R"({"schemaVersion":1,"revision":"r","campaigns":{}})",
        R"({"schemaVersion":1,"revision":"r","campaigns":[],"revision":"s"})",
        R"([])",
    };
    for (const auto& text : refused) {
        EXPECT_THROW(Catalog::decode(platform::asBytes(text)), platform::JsonReadError) << text;
    }
}

TEST(WorkspaceAdvertisementCatalogTests, DocumentsAboveTheLimitDoNotDecode) {
    // Makes a document of exactly the given size. The text before the padding takes 56 bytes and
    // the closing quote and brace 2, so a size of 100 gets 42 letters. A size below 58 would wrap
    // the unsigned subtraction.
    auto padded = [](std::size_t size) {
        std::string text = R"({"schemaVersion":1,"revision":"r","campaigns":[],"pad":")";
        text += std::string(size - text.size() - 2, 'p') + "\"}";
        return text;
    };
    // The limit itself is still allowed, and one byte more throws. The pad member is ignored, so
    // the size is the only difference between the two documents.
    EXPECT_TRUE(Catalog::decode(platform::asBytes(padded(Catalog::kMaximumDocumentBytes))).isValid());
    EXPECT_THROW(Catalog::decode(platform::asBytes(padded(Catalog::kMaximumDocumentBytes + 1))), platform::JsonReadError);
}

TEST(WorkspaceAdvertisementCatalogTests, AssetRecordsHaveTheirKindSizeDigestAndPath) {
    const std::string prefix = "assets/" + kDigest + "-";
    // Applies one change to a fresh valid poster and returns the result, so the cases do not
    // affect each other.
    const auto with = [](auto change) {
        auto asset = poster();
        change(asset);
        return asset;
    };
    // The accepted ranges are 1 to 26,214,400 bytes (25 times 1024 times 1024) and a stem of 1 to
    // 80 bytes that starts with a letter or digit. The cases with a malformed digest rebuild the
    // path from it, so that the digest's form is at fault and not a mismatch between the two.
    const struct {
        const char* name;
        Catalog::Asset asset;
        bool video;
        bool valid;
    } cases[] = {
        {"one-letter stem", poster(), false, true},
        {"stem of 80 bytes", poster(prefix + std::string(80, 'b') + ".jpg"), false, true},
        {"stem with dots, dashes and underscores", poster(prefix + "A1.b-c_d.jpg"), false, true},
        {"the largest size", with([](auto& a) { a.bytes = 26'214'400; }), false, true},
        {"a video", with([&](auto& a) { a.contentType = "video/mp4"; a.path = prefix + "v.mp4"; }), true, true},
        {"a poster asked as video", poster(), true, false},
        {"a video asked as poster", with([&](auto& a) { a.contentType = "video/mp4"; a.path = prefix + "v.mp4"; }), false, false},
        {"upper-case type", with([](auto& a) { a.contentType = "image/JPEG"; }), false, false},
        {"another type", with([&](auto& a) { a.contentType = "image/png"; a.path = prefix + "a.png"; }), false, false},
        {"extension jpeg", poster(prefix + "a.jpeg"), false, false},
        {"extension JPG", poster(prefix + "a.JPG"), false, false},
        {"stem of 81 bytes", poster(prefix + std::string(81, 'b') + ".jpg"), false, false},
        {"stem starts with a dash", poster(prefix + "-a.jpg"), false, false},
        {"stem starts with a dot", poster(prefix + ".a.jpg"), false, false},
        {"stem starts with an underscore", poster(prefix + "_a.jpg"), false, false},
        {"blank in the stem", poster(prefix + "a b.jpg"), false, false},
        {"slash in the stem", poster(prefix + "a/b.jpg"), false, false},
        {"empty stem", poster(prefix + ".jpg"), false, false},
        {"path too short for a stem", poster("assets/" + kDigest + "-jpg"), false, false},
        {"another digest in the path", poster("assets/" + std::string(64, 'b') + "-a.jpg"), false, false},
        {"no assets folder", poster(kDigest + "-a.jpg"), false, false},
        {"zero bytes", with([](auto& a) { a.bytes = 0; }), false, false},
        {"negative bytes", with([](auto& a) { a.bytes = -1; }), false, false},
        {"one byte over", with([](auto& a) { a.bytes = 26'214'401; }), false, false},
        {"upper-case digest", with([](auto& a) { a.sha256 = std::string(64, 'A'); a.path = "assets/" + a.sha256 + "-a.jpg"; }), false, false},
        {"63 digits", with([](auto& a) { a.sha256 = std::string(63, 'a'); a.path = "assets/" + a.sha256 + "-a.jpg"; }), false, false},
        {"65 digits", with([](auto& a) { a.sha256 = std::string(65, 'a'); a.path = "assets/" + a.sha256 + "-a.jpg"; }), false, false},
    };
    // The flag says which kind the caller expects. The same record can therefore be valid as a
    // poster and refused as a video.
    for (const auto& c : cases) EXPECT_EQ(c.asset.isValid(c.video), c.valid) << c.name;
}

TEST(WorkspaceAdvertisementCatalogTests, ContentMatchesOnlyTheDeclaredLengthAndDigest) {
    const platform::Bytes data = platform::toBytes("poster bytes");
    // Twelve bytes of plain text under an image type: matches compares length and digest and does
    // not look at the media format.
    const auto asset = testing::assetFor(data, false);
    EXPECT_TRUE(asset.matches(data));
    auto changed = data;
    // Turns the t at index 3 into u. The length stays 12, so only the digest can refuse it.
    changed[3] ^= 1;
    EXPECT_FALSE(asset.matches(changed));
    auto longer = data;
    longer.push_back(0);
    EXPECT_FALSE(asset.matches(longer));
    // A record whose digest belongs to the longer data still refuses it for its length.
    auto lengthOnly = asset;
    // The digest now fits the 13 bytes while the record still declares 12. This isolates the
    // length check, which the case above cannot do because its digest differs too.
    lengthOnly.sha256 = platform::sha256Hex(longer);
    EXPECT_FALSE(lengthOnly.matches(longer));
}

TEST(WorkspaceAdvertisementCatalogTests, SlotsAndVariantsUseExactKeys) {
    // Each slot has to survive the trip to its text and back. A slot added later is covered
    // without a change here.
    for (const auto slot : platform::allCases<AdvertisementSlot>()) {
        EXPECT_EQ(platform::fromRaw<AdvertisementSlot>(platform::toRaw(slot)), slot);
    }
    EXPECT_EQ(platform::fromRaw<AdvertisementSlot>("wide-zh-CN"), AdvertisementSlot::wideChinese);
    // Near misses in case, region or completeness are refused; nothing falls back to a similar
    // slot.
    for (const char* text : {"Wide-zh-CN", "wide-zh", "narrow-EN", "wide", ""}) {
        EXPECT_FALSE(platform::fromRaw<AdvertisementSlot>(text)) << text;
    }
    EXPECT_EQ(widthKey(AdvertisementSlot::narrowEnglish), "narrow");
    EXPECT_EQ(languageKey(AdvertisementSlot::narrowEnglish), "en");

    auto document = catalogJson("r1", {validCampaign("a")});
    // campaignJson gives both languages the same variant, so one value is changed to tell them
    // apart. The narrow English poster then has 7 bytes and the narrow Chinese one keeps 100,
    // which would expose a lookup that mixes up the languages.
    document["campaigns"][0]["variants"]["narrow"]["en"]["poster"]["bytes"] = 7;
    // A missing language makes the catalogue invalid, yet it still decodes, as isValid is a
    // separate step. The lookup of that slot then finds nothing.
    document["campaigns"][0]["variants"]["wide"].erase("zh-CN");
    // Copied by value, because the decoded catalogue is a temporary that is gone after this
    // statement.
    const auto campaign = Catalog::decode(documentBytes(document)).campaigns[0];
    EXPECT_EQ(campaign.variant(AdvertisementSlot::narrowEnglish)->poster.bytes, 7);
    EXPECT_EQ(campaign.variant(AdvertisementSlot::narrowChinese)->poster.bytes, 100);
    EXPECT_FALSE(campaign.variant(AdvertisementSlot::wideChinese));
}

} // namespace
} // namespace tessory::app
