/*
 * Checks which values the DEV2StagingConfiguration constructor takes. The constructor either
 * yields an object or throws, and stagingAccepted turns that into a bool, with defaults that are
 * valid for everything except the origin and the reviewed set. A test can therefore vary one value
 * and put the answer down to it.
 */
#include "TessoryUserAccountHTTP/transport/DEV2StagingConfiguration.hpp"

#include <gtest/gtest.h>

namespace tessory::accounthttp {
namespace {

bool stagingAccepted(const std::string& origin, const std::set<std::string>& reviewed,
                     std::string_view generation = "gen-1", std::string_view environment = "dev2",
                     std::string_view audience = "tessory-user-dev2-v1",
                     std::string_view contract = "QV_USER_ACCOUNT_V1") {
    try {
        (void)DEV2StagingConfiguration(origin, environment, audience, contract, generation, reviewed);
        return true;
    } catch (const useraccounts::AccountError& error) {
        // A refusal must carry this one error, so a false result with another case still fails the
        // test. Exceptions of other types are not caught.
        EXPECT_EQ(error.errorCase(), useraccounts::AccountErrorCase::unavailable);
        return false;
    }
}

// Lists the origin as its own reviewed entry, so only its form can decide the answer.
bool originAccepted(const std::string& origin) { return stagingAccepted(origin, {origin}); }

TEST(DEV2StagingConfigurationTest, OnlyAReviewedBareHttpsHostOfTheStrictFormIsTaken) {
    const std::string label63(63, 'a');
    // Three labels of 63, three dots and a last label of 61 add up to 189 + 3 + 61 = 253
    // characters.
    const std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    ASSERT_EQ(host253.size(), 253u);
    // Most rows break one rule of the form. Appending "b" to the longest host gives a last label
    // of 62, still within the label limit of 63, so only the total of 254 can refuse it. The last
    // two rows show that a numeric address is refused while a last label with a letter in it makes
    // a host name.
    const std::pair<std::string, bool> origins[] = {
        {"https://staging.tessory.test", true},
        {"https://staging.tessory.test:8443", false},
        {"https://staging.tessory.test/", false},
        {"https://staging.tessory.test/v1", false},
        {"https://Staging.tessory.test", false},
        {"http://staging.tessory.test", false},
        {"https://user@staging.tessory.test", false},
        {"https://staging", false},
        {"https://staging..test", false},
        {"https://.staging.test", false},
        {"https://staging.test.", false},
        {"https://" + std::string(64, 'a') + ".test", false},
        {"https://" + label63 + ".test", true},
        {"https://-staging.test", false},
        {"https://staging-.test", false},
        {"https://stag_ing.test", false},
        {"https://" + host253, true},
        {"https://" + host253 + "b", false},
        {"https://10.0.0.1", false},
        {"https://10.0.0.a1", true},
    };
    for (const auto& [origin, accepted] : origins) {
        // Names the origin in each failure, including one raised inside stagingAccepted.
        SCOPED_TRACE(origin);
        EXPECT_EQ(originAccepted(origin), accepted);
    }
    EXPECT_FALSE(stagingAccepted("https://staging.tessory.test", {}));
    // The reviewed entry must equal the origin character for character; a trailing slash on either
    // side is enough for a refusal.
    EXPECT_FALSE(stagingAccepted("https://staging.tessory.test", {"https://staging.tessory.test/"}));
    EXPECT_FALSE(stagingAccepted("https://staging.tessory.test/", {"https://staging.tessory.test"}));
}

TEST(DEV2StagingConfigurationTest, TheEnvironmentContractAndGenerationAreCheckedToo) {
    const std::string origin = "https://staging.tessory.test";
    // Eighty characters is the longest generation taken; the loop below starts with 81 and goes on
    // to an empty one, a space, a slash and a non-ASCII letter.
    EXPECT_TRUE(stagingAccepted(origin, {origin}, std::string(80, 'g')));
    for (const std::string& generation :
         {std::string(81, 'g'), std::string(), std::string("gen 1"), std::string("gen/1"), std::string("g\xc3\xa9n")}) {
        EXPECT_FALSE(stagingAccepted(origin, {origin}, generation)) << generation;
    }
    // Refused before the origin is looked at: an unreviewed origin gives the same answer.
    EXPECT_FALSE(stagingAccepted(origin, {origin}, "gen-1", "Dev2"));
    // The audience must belong to the same environment, even when the environment name itself is
    // right.
    EXPECT_FALSE(stagingAccepted(origin, {origin}, "gen-1", "dev2", "tessory-user-production-v1"));
    EXPECT_FALSE(stagingAccepted(origin, {origin}, "gen-1", "dev2", "tessory-user-dev2-v1", "QV_USER_ACCOUNT_V2"));

    const DEV2StagingConfiguration first(origin, "dev2", "tessory-user-dev2-v1", "QV_USER_ACCOUNT_V1", "gen-1",
                                         {origin});
    const DEV2StagingConfiguration same(origin, "dev2", "tessory-user-dev2-v1", "QV_USER_ACCOUNT_V1", "gen-1",
                                        {origin});
    // Differs from the first only in its generation, so the inequality below shows that the
    // generation takes part in the comparison.
    const DEV2StagingConfiguration other(origin, "dev2", "tessory-user-dev2-v1", "QV_USER_ACCOUNT_V1", "gen-2",
                                         {origin});
    EXPECT_EQ(first, same);
    EXPECT_NE(first, other);
    // The configuration handed on to the HTTP client keeps the fixed environment and the origin
    // exactly as given.
    EXPECT_EQ(first.http().accountEnvironment, DEV2StagingConfiguration::environment());
    EXPECT_EQ(first.http().origin, origin);
}

} // namespace
} // namespace tessory::accounthttp
