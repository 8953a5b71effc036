#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessory::app {
namespace {

namespace Protected = ZudoRerazProtectedValue;

// Short texts keep the golden bytes readable; the form does not look inside tokens.
ZudoRerazAccount goldenAccount() {
    ZudoRerazAccount account;
    account.accountID = "acct/1";
    account.userID = "user-1";
    account.name = "Zo\u00eb";
    account.plan = "pro";
    account.accessToken = "at";
    account.refreshToken = "rt";
    account.idToken = "it";
    account.sourceLastRefreshAt = platform::SwiftDate{757'000'000.125};
    account.refreshAt = platform::SwiftDate{757'003'600};
    account.queueBindingID = platform::Uuid::parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    account.requiresGrantVerification = true;
    account.oauthProvenance = storage::DesktopOAuthProvenance{"https://auth.openai.com", "app_x"};
    return account;
}

constexpr const char* kGoldenAccount =
    R"({"accessToken":"at","accountID":"acct\/1","idToken":"it","name":"Zo)"
    "\xc3\xab"
    R"(","oauthProvenance":{"clientID":"app_x","issuer":"https:\/\/auth.openai.com"},"plan":"pro",)"
    R"("queueBindingID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","refreshAt":757003600,"refreshToken":"rt",)"
    R"("requiresGrantVerification":true,"sourceLastRefreshAt":757000000.125,"userID":"user-1"})";

TEST(ZudoRerazProtectedValueTests, GoldenBytesOfAnAccount) {
    // Sorted keys at both depths, "/" escaped, raw UTF-8, upper-case UUID, a
    // whole date without a fraction and a fractional one with it.
    EXPECT_EQ(Protected::bytes(goldenAccount()), kGoldenAccount);
    EXPECT_EQ(Protected::digest(goldenAccount()), platform::sha256Hex(kGoldenAccount));
    // A second encoding of the same value gives the same bytes.
    EXPECT_EQ(Protected::bytes(goldenAccount()), Protected::bytes(goldenAccount()));
}

TEST(ZudoRerazProtectedValueTests, GoldenBytesOfContainers) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    std::unordered_map<std::string, ZudoRerazAccount> backwards;
    for (const char* key : {"b", "B", "a/"}) backwards.emplace(key, goldenAccount());
    std::string map = "{";
    for (const char* key : {R"("B":)", R"("a\/":)", R"("b":)"}) map += std::string(key) + kGoldenAccount + ",";
    map.back() = '}';

    const Case cases[] = {
        {"absent optional account", Protected::bytes(std::optional<ZudoRerazAccount>{}), "null"},
        {"present optional account", Protected::bytes(std::optional{goldenAccount()}), kGoldenAccount},
        {"empty list", Protected::bytes(std::vector<ZudoRerazAccount>{}), "[]"},
        {"empty map", Protected::bytes(std::map<std::string, ZudoRerazAccount>{}), "{}"},
        {"map keys in byte order", Protected::bytes(backwards), map},
        {"texts keep their order", Protected::bytes(std::vector<std::string>{"b", "a/c"}), R"(["b","a\/c"])"},
        {"absent access proof", Protected::bytes(std::optional<ZudoRerazRecovery430::AccessProof>{}), "null"},
    };
    for (const auto& testCase : cases) EXPECT_EQ(testCase.bytes, testCase.expected) << testCase.name;

    EXPECT_EQ(Protected::digest(std::optional<ZudoRerazAccount>{}), platform::sha256Hex("null"));
    EXPECT_NE(Protected::digest(std::vector<std::string>{"b", "a"}),
              Protected::digest(std::vector<std::string>{"a", "b"}));
}

TEST(ZudoRerazProtectedValueTests, GoldenBytesOfARecoveryProof) {
    const ZudoRerazRecovery430::AccessProof proof{
        platform::Uuid::parse("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0").value(),
        std::string(64, 'a'),
        std::string(64, 'b'),
        platform::SwiftDate{787'000'010.5},
        platform::SwiftDate{787'000'070},
        platform::SwiftDate{-0.25},
    };
    const std::string expected = R"({"accessExpiresAt":-0.25,"fullGroupDigest":")" + std::string(64, 'a') +
        R"(","operationID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","sourceDigest":")" + std::string(64, 'b') +
        R"(","validUntil":787000070,"verifiedAt":787000010.5})";
    EXPECT_EQ(Protected::bytes(proof), expected);
    EXPECT_EQ(Protected::bytes(std::optional{proof}), expected);
}

TEST(ZudoRerazProtectedValueTests, LedgerRecordsUseTheSameForm) {
    // A whole pending import with a recovery: the protected form and the
    // ledger's own canonical bytes agree, so stored digests compare.
    const auto pending = testing::ledger::validRecoveryImport(ZudoRerazRecovery430::Mode::refresh);
    EXPECT_EQ(Protected::bytes(pending), pending.canonicalBytes());
    EXPECT_EQ(Protected::digest(pending), pending.digest());
    EXPECT_EQ(Protected::bytes(std::vector{pending}), "[" + pending.canonicalBytes() + "]");
    // The bytes read back with a plain JSON reader into the same bytes.
    EXPECT_EQ(platform::canonicalJson(nlohmann::json::parse(Protected::bytes(pending))), pending.canonicalBytes());
}

// Every optional member present, with texts that need escapes and keys whose
// byte order differs from their insertion order.
ZudoRerazAccount fullAccountProtectedValue() {
    auto account = goldenAccount();
    account.accessToken = "eyJ" + std::string(1600, 'a') + "/+\"\\\n\x01\xe2\x82\xac";
    account.requiresGrantVerification = false;
    account.desktopOwnershipBindingID = platform::Uuid::parse("a1b2c3d4-0000-4000-8000-00000000000f");
    account.loginOwnerID = "owner/\xf0\x9f\x98\x80";
    account.sourceLastRefreshAt = platform::SwiftDate{-0.0};
    account.refreshAt = platform::SwiftDate{1e20};
    return account;
}

ZudoRerazAccount bareAccount() {
    ZudoRerazAccount account;
    account.refreshAt = platform::SwiftDate{0.1};
    return account;
}

ZudoRerazRecovery430 fullRecovery() {
    using testing::ledger::uuid;
    auto recovery =
        *testing::ledger::validRecoveryImport(ZudoRerazRecovery430::Mode::localOAuthOwnedRebind).recovery430;
    const auto cached = *testing::ledger::validRecoveryImport(ZudoRerazRecovery430::Mode::cachedCLIImport).recovery430;
    const auto owned = *testing::ledger::validRecoveryImport(ZudoRerazRecovery430::Mode::localOwnedRefresh).recovery430;
    recovery.source = testing::ledger::updateSource();
    recovery.source->journalDigest = "j/1";
    recovery.cachedCLISource = cached.cachedCLISource;
    recovery.localOwnedRefreshSource = owned.localOwnedRefreshSource;
    Dev2LocalInitialBindingSource initial;
    initial.contract = "contract/1";
    initial.owner = "owner";
    initial.operationID = uuid(1);
    initial.requiresLiveDevelopmentSelection = true;
    recovery.dev2LocalInitialSource = initial;
    recovery.expected = fullAccountProtectedValue();
    recovery.proposed = bareAccount();
    recovery.externalSyncWriteArmed = true;
    recovery.localRefreshRevokedAt = platform::SwiftDate{787'000'000.5};
    recovery.referencedRecords = {{"b", "1"}, {"B", "2"}, {"a/", "3"}, {"\xc3\xa9", "4"}};
    recovery.stage = ZudoRerazRecovery430::Stage::launchUnknown;
    recovery.accessVerified = ZudoRerazRecovery430::AccessProof{uuid(1),
                                                                std::string(64, 'a'),
                                                                "b/\u00e9",
                                                                platform::SwiftDate{787'000'010.5},
                                                                platform::SwiftDate{-0.0},
                                                                platform::SwiftDate{1e-5}};
    recovery.hostDescriptor = "{\"descriptor\":true}";
    recovery.hostTargetAuthDigest = std::string(64, 'h');
    recovery.dispatchArmedAt = platform::SwiftDate{1};
    recovery.responseReceivedAt = platform::SwiftDate{-1e-7};
    recovery.committedAt = platform::SwiftDate{9007199254740993.0};
    recovery.returnedFields = {"refresh_token", "id/token", ""};
    recovery.latestRefreshKnown = false;
    recovery.networkOutcome = "ok";
    recovery.revokedBindings = {uuid(7), uuid(3)};
    recovery.removedBindings = {uuid(9)};
    recovery.retainedHostGroup = goldenAccount();
    recovery.retainedHostExpected = fullAccountProtectedValue();
    recovery.stoppedSourceCaptured = true;
    return recovery;
}

TEST(ZudoRerazProtectedValueTests, DirectlyWrittenRecordsGiveTheBytesOfTheirTrees) {
    // Accounts and recovery records are written straight from their fields;
    // their bytes and digests must stay those of their toJson() trees.
    struct AccountCase {
        const char* name;
        ZudoRerazAccount account;
    };
    const AccountCase accounts[] = {
        {"golden", goldenAccount()},
        {"every optional", fullAccountProtectedValue()},
        {"no optional", bareAccount()},
    };
    for (const auto& testCase : accounts) {
        const auto tree = platform::canonicalJson(testCase.account.toJson());
        EXPECT_EQ(Protected::bytes(testCase.account), tree) << testCase.name;
        EXPECT_EQ(Protected::digest(testCase.account), platform::sha256Hex(tree)) << testCase.name;
        EXPECT_EQ(Protected::bytes(std::optional{testCase.account}), tree) << testCase.name;
    }

    struct RecoveryCase {
        std::string name;
        ZudoRerazRecovery430 recovery;
    };
    std::vector<RecoveryCase> recoveries = {{"every optional", fullRecovery()}};
    ZudoRerazRecovery430 bare;
    bare.expected = bareAccount();
    bare.proposed = bareAccount();
    recoveries.push_back({"no optional", bare});
    for (const auto& [mode, name] : platform::RawValueTable<ZudoRerazRecovery430::Mode>::entries) {
        recoveries.push_back({std::string(name), *testing::ledger::validRecoveryImport(mode).recovery430});
    }
    for (const auto& testCase : recoveries) {
        const auto tree = platform::canonicalJson(testCase.recovery.toJson());
        EXPECT_EQ(Protected::bytes(testCase.recovery), tree) << testCase.name;
        EXPECT_EQ(Protected::digest(testCase.recovery), platform::sha256Hex(tree)) << testCase.name;
    }
}

TEST(ZudoRerazProtectedValueTests, DirectlyWrittenRecordsFailAsTheirTreesDo) {
    const auto kindOf = [](const auto& write) {
        try {
            write();
        } catch (const platform::CanonicalJsonError& error) {
            return error.errorCase();
        }
        ADD_FAILURE() << "written";
        return platform::CanonicalJsonError::Case::unsupportedValue;
    };
    using Kind = platform::CanonicalJsonError::Case;
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        void (*breakIt)(ZudoRerazRecovery430&);
        Kind kind;
    };
    const Case cases[] = {
        {"date of a nested account", [](auto& r) { r.retainedHostExpected->refreshAt.secondsSinceReferenceDate = nan; },
         Kind::nonFiniteNumber},
        {"date of the record", [](auto& r) { r.committedAt = platform::SwiftDate{-HUGE_VAL}; }, Kind::nonFiniteNumber},
        {"date of the proof", [](auto& r) { r.accessVerified->validUntil.secondsSinceReferenceDate = nan; },
         Kind::nonFiniteNumber},
        {"text of a nested account", [](auto& r) { r.expected.idToken += "\xc3"; }, Kind::invalidUtf8},
        {"text of the record", [](auto& r) { r.owner = "\xff"; }, Kind::invalidUtf8},
        {"key of a map", [](auto& r) { r.referencedRecords["\xed\xa0\x80"] = "d"; }, Kind::invalidUtf8},
        {"text of a list", [](auto& r) { r.returnedFields.push_back("\x80"); }, Kind::invalidUtf8},
        {"text of a tree-written source", [](auto& r) { r.source->authDigest = "\xc0\xaf"; }, Kind::invalidUtf8},
    };
    for (const auto& testCase : cases) {
        auto recovery = fullRecovery();
        testCase.breakIt(recovery);
        EXPECT_EQ(kindOf([&] { (void)platform::canonicalJson(recovery.toJson()); }), testCase.kind) << testCase.name;
        EXPECT_EQ(kindOf([&] { (void)Protected::bytes(recovery); }), testCase.kind) << testCase.name;
        EXPECT_EQ(kindOf([&] { (void)Protected::digest(recovery); }), testCase.kind) << testCase.name;
        EXPECT_FALSE(Protected::same(recovery, recovery)) << testCase.name;
    }
}

TEST(ZudoRerazProtectedValueTests, DigestsAreSixtyFourLowerCaseHexDigits) {
    for (const auto& digest : {Protected::digest(goldenAccount()), Protected::digest(std::vector<std::string>{}),
                               Protected::digest(std::optional<ZudoRerazAccount>{})}) {
        ASSERT_EQ(digest.size(), 64u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    }
}

TEST(ZudoRerazProtectedValueTests, SamenessAndFailures) {
    const auto account = goldenAccount();
    auto copy = account;
    EXPECT_TRUE(Protected::same(account, copy));
    copy.refreshToken = "rt2";
    EXPECT_FALSE(Protected::same(account, copy));

    // A value that cannot be written fails bytes() and digest() and is not the
    // same as anything, itself included.
    auto broken = account;
    broken.refreshAt = platform::SwiftDate{std::numeric_limits<double>::quiet_NaN()};
    EXPECT_THROW(Protected::bytes(broken), platform::CanonicalJsonError);
    EXPECT_THROW(Protected::digest(broken), platform::CanonicalJsonError);
    EXPECT_FALSE(Protected::same(broken, broken));
    auto invalidText = account;
    invalidText.name = std::string("\xff");
    EXPECT_THROW(Protected::bytes(invalidText), platform::CanonicalJsonError);
    EXPECT_FALSE(Protected::same(invalidText, account));
}

} // namespace
} // namespace tessory::app
