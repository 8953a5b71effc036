/*
 * Checks the random source and the UUID type through their public calls: random bytes by length,
 * difference and spread of values, and UUIDs by turning them into text and parsing that text back.
 * `Uuid::parse` is held to taking both letter cases, `Uuid::parseCanonical` to upper case alone.
 */
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tessory::platform {
namespace {

TEST(SecureRandomTests, DeliversTheRequestedCountAndDiffers) {
    EXPECT_TRUE(secureRandomBytes(0).empty());
    const auto first = secureRandomBytes(32);
    const auto second = secureRandomBytes(32);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);
}

// The kernel hands out at most 32 MiB a call: a larger request is filled
// whole, its end as random as its start.
TEST(SecureRandomTests, FillsARequestLargerThanOneKernelCallWhole) {
    // 40 MiB is 41,943,040 bytes against the 33,554,432 of one call, so the last 4096 bytes
    // checked below can only come from a later call.
    Bytes bytes(40u << 20, 0);
    fillSecureRandom(bytes);
    for (const std::size_t start : {std::size_t{0}, bytes.size() - 4096}) {
        std::set<std::uint8_t> values(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(start + 4096));
        // 4096 random bytes hit nearly all 256 values, while a stretch left at its initial zeros
        // would give a set of one.
        EXPECT_GT(values.size(), 200u) << start;
    }
}

TEST(UuidTests, RandomIsVersion4InCanonicalUpperCase) {
    std::set<std::string> seen;
    for (int index = 0; index < 64; ++index) {
        const auto uuid = Uuid::random();
        const auto text = uuid.uuidString();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], '4');
        // The digit at index 19 carries the variant in its top two bits, binary 10, which leaves
        // 8, 9, A or B.
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(Uuid::parseCanonical(text), uuid);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(UuidTests, ParseAcceptsEitherCaseButCanonicalOnlyUpperCase) {
    const std::string upper = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    const std::string lower = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    ASSERT_TRUE(Uuid::parse(lower).has_value());
    EXPECT_EQ(Uuid::parse(lower), Uuid::parse(upper));
    EXPECT_EQ(Uuid::parse(lower)->uuidString(), upper);
    EXPECT_EQ(Uuid::parse(upper)->lowercaseString(), lower);
    EXPECT_TRUE(Uuid::parseCanonical(upper).has_value());
    EXPECT_FALSE(Uuid::parseCanonical(lower).has_value());
    // A single lower-case digit, the f in 93fC, is enough to be refused.
    EXPECT_FALSE(Uuid::parseCanonical("E621E1F8-C36C-495A-93fC-0C247A3E6E5F").has_value());
}

TEST(UuidTests, ParseRefusesMalformedText) {
    for (const auto* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", "E621E1F8_C36C-495A-93FC-0C247A3E6E5F",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}",
                            "E621E1F8-C36C-495A-93FC -C247A3E6E5F"}) {
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
    }
}

} // namespace
} // namespace tessory::platform
