#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessory::storage {
namespace {

using DesktopAccountSwitcherCandidateCode = DesktopSwitchError::Case;
using namespace storage::testing;

TEST(DesktopAccountSwitcherCandidateTests, OfferedLoginIsHandedOutOnlyWhileUnchanged) {
    SwitcherFixture fixture;
    EXPECT_EQ(fixture.switcher->localLoginCandidate(kSwitchNow), std::nullopt);
    EXPECT_EQ(fixture.switcher->cliLoginCandidate(kSwitchNow), std::nullopt);
    EXPECT_EQ(switchErrorOf([&] {
                  fixture.switcher->grantForAllowedCandidate({"a", "u", "g"}, kSwitchNow);
              }),
              DesktopAccountSwitcherCandidateCode::conflict);

    fixture.writeAuth("acct-old");
    const auto candidate = fixture.switcher->localLoginCandidate(kSwitchNow);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->accountID, "acct-old");
    EXPECT_EQ(candidate->userID, "user-AAAA");
    EXPECT_EQ(candidate->generation.size(), 64u + 1 + 64);

    // The same bytes written again: the same candidate.
    fixture.writeAuth("acct-old");
    EXPECT_EQ(fixture.switcher->grantForAllowedCandidate(*candidate, kSwitchNow).accountID, "acct-old");

    // One byte of white space different: conflict.
    writeFile(fixture.auth(), fixture.authText("acct-old") + " ");
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->grantForAllowedCandidate(*candidate, kSwitchNow); }),
              DesktopAccountSwitcherCandidateCode::conflict);
    fixture.writeAuth("acct-old");

    // A changed configuration changes the generation.
    writeFile(fixture.sandbox.codex / "config.toml", "model = \"o3\"\n");
    EXPECT_EQ(switchErrorOf([&] { fixture.switcher->grantForAllowedCandidate(*candidate, kSwitchNow); }),
              DesktopAccountSwitcherCandidateCode::conflict);
}

TEST(DesktopAccountSwitcherCandidateTests, RefusedSources) {
    struct Case {
        std::string name;
        std::function<void(SwitcherFixture&)> arrange;
        DesktopAccountSwitcherCandidateCode error;
    };
    const std::vector<Case> cases{
        {"api key beside the tokens",
         [](SwitcherFixture& f) {
             auto auth = nlohmann::json::parse(f.authText("acct-old"));
             auth["OPENAI_API_KEY"] = "sk-proj-FAKE";
             writeFile(f.auth(), auth.dump());
         },
         DesktopAccountSwitcherCandidateCode::unsupportedConfiguration},
        {"not an object", [](SwitcherFixture& f) { writeFile(f.auth(), "[1]"); }, DesktopAccountSwitcherCandidateCode::unsupportedConfiguration},
        {"not JSON", [](SwitcherFixture& f) { writeFile(f.auth(), "{"); }, DesktopAccountSwitcherCandidateCode::unsupportedConfiguration},
        {"journal left",
         [](SwitcherFixture& f) {
             makeDirectory(f.journalDirectory());
             writeFile(f.journal(), R"({"proposed":"p","stage":"launched"})");
         },
         DesktopAccountSwitcherCandidateCode::busy},
        {"routing in config.toml (command line only)",
         [](SwitcherFixture& f) {
             writeFile(f.sandbox.codex / "config.toml", "[profiles.x]\nmodel_provider = \"a\"\n");
         },
         DesktopAccountSwitcherCandidateCode::unsupportedConfiguration},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        fixture.writeAuth("acct-old");
        entry.arrange(fixture);
        EXPECT_EQ(switchErrorOf([&] { fixture.switcher->cliLoginCandidate(kSwitchNow); }), entry.error);
    }
    SwitcherFixture nullKey;
    auto auth = nlohmann::json::parse(nullKey.authText("acct-old"));
    auth["OPENAI_API_KEY"] = nullptr;
    writeFile(nullKey.auth(), auth.dump());
    EXPECT_TRUE(nullKey.switcher->localLoginCandidate(kSwitchNow));
}

TEST(DesktopAccountSwitcherCandidateTests, CommandLineRefreshTime) {
    struct Case {
        std::string lastRefresh;
        std::optional<DesktopAccountSwitcherCandidateCode> error;
    };
    const std::vector<Case> cases{
        {"2025-08-06T17:07:40Z", std::nullopt}, // 60 s ahead
        {"2025-08-06T17:07:41Z", DesktopAccountSwitcherCandidateCode::conflict}, // 61 s ahead
        {"2025-08-06T16:41:36.232Z", std::nullopt},   {"2020-01-01T00:00:00Z", std::nullopt},
        {"2025-08-06 16:41:36Z", DesktopAccountSwitcherCandidateCode::invalidGrant},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.lastRefresh);
        SwitcherFixture fixture;
        auto auth = nlohmann::json::parse(fixture.authText("acct-old"));
        auth["last_refresh"] = entry.lastRefresh;
        writeFile(fixture.auth(), auth.dump());
        const auto candidate = fixture.switcher->cliLoginCandidate(kSwitchNow);
        ASSERT_TRUE(candidate);
        if (entry.error) {
            EXPECT_EQ(switchErrorOf([&] { fixture.switcher->grantForAllowedCLICandidate(*candidate, kSwitchNow); }),
                      *entry.error);
        } else {
            EXPECT_EQ(fixture.switcher->grantForAllowedCLICandidate(*candidate, kSwitchNow).grant.accountID,
                      "acct-old");
        }
    }
    EXPECT_EQ(switchErrorOf([] {
                  DesktopAccountSwitcher::readSourceRefresh(platform::toBytes(std::string("{\"last_refresh\":null}")));
              }),
              DesktopAccountSwitcherCandidateCode::invalidGrant);
    EXPECT_EQ(DesktopAccountSwitcher::readSourceRefresh(platform::toBytes(std::string("{}"))), std::nullopt);
    EXPECT_ANY_THROW(DesktopAccountSwitcher::readSourceRefresh(platform::toBytes(std::string("nope"))));
}

} // namespace
} // namespace tessory::storage
