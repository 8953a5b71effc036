/*
 * Pins what the appcast parser, the build comparison, the choice of the newest item and the
 * signature check return for small inputs made in the test. A feed goes in as raw bytes and comes
 * out as a list of items, or the parser throws feedMalformed for the whole document and yields no
 * partial list. Comparison, choice and signature check report bad input through their return
 * values instead, as an empty optional or false. The cases share no state, so they can run in any
 * order.
 */
#include "Updates/engine/UpdateAppcast.hpp"
#include "Updates/engine/UpdateEngineError.hpp"
#include "Updates/engine/UpdateSignature.hpp"

#include "support/UpdatesTestSupport.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <gtest/gtest.h>

namespace tessory::updates {
namespace {

using Code = UpdateEngineError::Case;
using testing::TestFeedItem;

platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

TEST(UpdateAppcast, readsEveryItemWithItsArchive) {
    const auto items = parseAppcast(bytesOf(testing::appcastText({
        {"200", "2.0", "https://r.example/a.tar.gz", 1234, "c2ln", false},
        {"150", "1.5", std::nullopt, std::nullopt, std::nullopt, true},
    })));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (UpdateFeedItem{"Tessory 2.0", "200", "2.0", false, "https://r.example/a.tar.gz", 1234, "c2ln"}));
    // The second item has no archive element values, so URL, length and signature all stay empty;
    // an item without them still parses.
    EXPECT_EQ(items[1], (UpdateFeedItem{"Tessory 1.5", "150", "1.5", true, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(UpdateAppcast, refusesDocumentsItCannotTrustWhole) {
    const std::string withEntity = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x \"y\">]>"
                                   "<rss><channel><item><tessory:version>&x;</tessory:version></item></channel></rss>";
    const std::string noVersion = "<rss><channel><item><title>T</title></item></channel></rss>";
    const std::string badLength = "<rss><channel><item><tessory:version>2</tessory:version><tessory:archive>"
                                  "<tessory:length>12kB</tessory:length></tessory:archive></item></channel></rss>";
    const std::string negativeLength = "<rss><channel><item><tessory:version>2</tessory:version><tessory:archive>"
                                       "<tessory:length>-1</tessory:length></tessory:archive></item></channel></rss>";
    // One character over the limit in an otherwise complete item, so only the size of the text can
    // cause the refusal.
    const std::string hugeText = "<rss><channel><item><title>" + std::string(kMaximumAppcastTextBytes + 1, 'a') +
                                 "</title><tessory:version>2</tessory:version></item></channel></rss>";
    std::string manyItems = "<rss><channel>";
    // The <= makes kMaximumAppcastItems + 1 items, one more than is accepted, each of them valid
    // by itself.
    for (std::size_t index = 0; index <= kMaximumAppcastItems; ++index) {
        manyItems += "<item><tessory:version>1</tessory:version></item>";
    }
    manyItems += "</channel></rss>";
    for (const auto& document : {withEntity, noVersion, badLength, negativeLength, hugeText, manyItems,
                                 std::string("<rss><channel>"), std::string("not xml")}) {
        // Some of these documents are very long, so the trace keeps only the first 80 characters.
        SCOPED_TRACE(document.substr(0, 80));
        EXPECT_ERROR_CASE(UpdateEngineError, parseAppcast(bytesOf(document)), Code::feedMalformed);
    }
}

TEST(UpdateAppcast, itemsOutsideTheChannelAndForeignElementsAreIgnored) {
    // Three versions compete here: 9 sits outside the channel and 7 inside a foreign element, so
    // only 2 may be read, and 7 must not overwrite it.
    const std::string document = "<rss><item><tessory:version>9</tessory:version></item><channel>"
                                 "<item><tessory:version>2</tessory:version><other><tessory:version>7</tessory:version>"
                                 "</other></item></channel></rss>";
    const auto items = parseAppcast(bytesOf(document));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].version, "2");
    // The item names no display version, so the build number stands in for it.
    EXPECT_EQ(items[0].displayVersion, "2");
}

TEST(UpdateAppcast, buildsCompareAsDottedNumbers) {
    struct Row {
        const char* left;
        const char* right;
        // Empty when either side is not a dotted number, which is different from 0 for equal
        // builds.
        std::optional<int> order;
    };
    // Parts compare as numbers, and a missing part counts as zero: "2.10" is above "2.9" because
    // 10 > 9, while "2.0" equals "2". An empty part, as in "1..2" or "1.", makes the whole build
    // unreadable.
    const Row rows[] = {
        {"200", "150", 1}, {"150", "200", -1}, {"2.0", "2", 0},   {"2.10", "2.9", 1},  {"10", "9", 1},
        {"1.0.1", "1.0", 1}, {"2", "2", 0},   {"2a", "1", std::nullopt}, {"", "1", std::nullopt},
        {"1..2", "1", std::nullopt}, {"-1", "1", std::nullopt}, {"1.", "1", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(compareBuilds(row.left, row.right), row.order) << row.left << " " << row.right;
}

TEST(UpdateAppcast, theNewestItemAboveTheInstalledBuildIsOffered) {
    auto item = [](const char* version) { return UpdateFeedItem{"", version, version, false, {}, {}, {}}; };
    // The newest build is neither first nor last, and "x" cannot be compared, so the choice must
    // look at the entire list and pass over the unreadable item.
    const std::vector<UpdateFeedItem> items{item("150"), item("210"), item("x"), item("200")};
    EXPECT_EQ(newestUpdate(items, "100")->version, "210");
    // An equal build is not an update; the offer needs a strictly higher one.
    EXPECT_EQ(newestUpdate(items, "210"), std::nullopt);
    EXPECT_EQ(newestUpdate(items, "300"), std::nullopt);
    // With an unreadable installed build no comparison gives an order, so nothing is offered.
    EXPECT_EQ(newestUpdate(items, "not a build"), std::nullopt);
}

TEST(UpdateSignature, verifiesOnlyTheSignedBytesUnderTheRightKey) {
    const testing::TestSigningKey key;
    const testing::TestSigningKey otherKey;
    const auto message = bytesOf("feed bytes");
    const auto signature = key.sign(message);
    EXPECT_TRUE(verifyUpdateSignature(key.publicKey(), message, signature));
    // White space around the base64 text does not count as part of the signature.
    EXPECT_TRUE(verifyUpdateSignature(key.publicKey(), message, " " + signature + "\n"));
    EXPECT_FALSE(verifyUpdateSignature(otherKey.publicKey(), message, signature));
    EXPECT_FALSE(verifyUpdateSignature(key.publicKey(), bytesOf("feed bytes!"), signature));
    EXPECT_FALSE(verifyUpdateSignature(key.publicKey(), message, ""));
    EXPECT_FALSE(verifyUpdateSignature(key.publicKey(), message, "not base64"));
    // This is well-formed base64, so the refusal has to come after decoding, unlike the row above.
    EXPECT_FALSE(verifyUpdateSignature(key.publicKey(), message, platform::base64Encode(platform::Bytes(63, 1))));
    EXPECT_FALSE(verifyUpdateSignature({}, message, signature)); // no key: nothing verifies
    EXPECT_FALSE(verifyUpdateSignature(platform::Bytes(31, 1), message, signature));
}

} // namespace
} // namespace tessory::updates
