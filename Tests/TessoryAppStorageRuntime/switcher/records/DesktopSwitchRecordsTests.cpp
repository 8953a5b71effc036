#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherTestSupport.hpp"

#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryAppStorageRuntime/switcher/host/DesktopHostTransferPurpose.hpp"
#include "TessoryAppStorageRuntime/switcher/finalization/DesktopOrdinaryFinalizationWitness.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"
#include "TessoryAppStorageRuntime/switcher/errors/DesktopSwitchDiagnostics.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <gtest/gtest.h>

namespace tessory::storage {
namespace {

using DesktopSwitchRecordsCode = DesktopSwitchError::Case;
using namespace storage::testing;
using Json = nlohmann::json;

const platform::WallTime kDesktopSwitchRecordsNow{std::chrono::seconds(1'754'500'000)};
constexpr std::int64_t kDesktopSwitchRecordsNowSeconds = 1'754'500'000;

std::string tokenWith(const std::string& payloadText) {
    return "eyJhbGciOiJSUzI1NiJ9." + platform::base64UrlEncode(platform::asBytes(payloadText)) + ".c2ln";
}

// A grant whose tokens carry integer expiries, as the authorization service writes them.
DesktopLoginGrant grantExpiring(std::int64_t expiry) {
    const std::string claims =
        R"({"https://api.openai.com/auth":{"chatgpt_account_id":"acct-0001","chatgpt_user_id":"user-AAAA"},"exp":)" +
        std::to_string(expiry) + "}";
    return DesktopLoginGrant{"acct-0001", "user-AAAA", tokenWith(claims), "rt_1", tokenWith(claims), {}, {}};
}

DesktopReplacementOperation operation() {
    return {*platform::Uuid::parse("11111111-2222-3333-4444-555555555555"),
            *platform::Uuid::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), "acct-0001", "user-AAAA"};
}

TEST(DesktopCurrentAccessTargetTests, StrictTokensAndTheRefreshWindow) {
    struct Case {
        std::string name;
        std::optional<platform::WallTime> refresh;
        std::int64_t expiryOffset;
        std::optional<DesktopSwitchRecordsCode> error;
    };
    const std::vector<Case> cases{
        {"exactly 600 s of access", kDesktopSwitchRecordsNow, 600, std::nullopt},
        {"599 s of access", kDesktopSwitchRecordsNow, 599, DesktopSwitchRecordsCode::expiredGrant},
        {"no refresh time", std::nullopt, 3600, DesktopSwitchRecordsCode::invalidGrant},
        {"refresh 60 s ahead", kDesktopSwitchRecordsNow + std::chrono::seconds(60), 3600, std::nullopt},
        {"refresh 60.001 s ahead", kDesktopSwitchRecordsNow + std::chrono::milliseconds(60'001), 3600, DesktopSwitchRecordsCode::invalidGrant},
        {"refresh before 1970", platform::WallTime(std::chrono::seconds(-1)), 3600, DesktopSwitchRecordsCode::invalidGrant},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const DesktopCurrentAccessTarget target(grantExpiring(kDesktopSwitchRecordsNowSeconds + entry.expiryOffset), entry.refresh);
        if (entry.error) {
            EXPECT_EQ(switchErrorOf([&] { target.authData(kDesktopSwitchRecordsNow); }), *entry.error);
        } else {
            EXPECT_NO_THROW(target.authData(kDesktopSwitchRecordsNow));
        }
    }

    const auto target =
        DesktopCurrentAccessTarget::legacy(grantExpiring(kDesktopSwitchRecordsNowSeconds + 3600), kDesktopSwitchRecordsNow - std::chrono::milliseconds(1500));
    EXPECT_EQ(target.refreshFieldOrigin, DesktopCurrentAccessTarget::RefreshFieldOrigin::legacyReexport);
    const auto written = Json::parse(platform::toString(target.authData(kDesktopSwitchRecordsNow)));
    EXPECT_EQ(written["last_refresh"], "2025-08-06T17:06:38.500Z");
    const std::string text = platform::toString(target.authData(kDesktopSwitchRecordsNow));
    EXPECT_TRUE(text.starts_with(
        R"({"auth_mode":"chatgpt","last_refresh":"2025-08-06T17:06:38.500Z","OPENAI_API_KEY":null,"tokens":{)"));
}

TEST(DesktopCurrentAccessTargetTests, MalformedExpiriesAndPayloadsAreRefused) {
    const std::string auth =
        R"("https://api.openai.com/auth":{"chatgpt_account_id":"acct-0001","chatgpt_user_id":"user-AAAA"})";
    const std::string far = std::to_string(kDesktopSwitchRecordsNowSeconds + 3600);
    const std::vector<std::string> expiries{far + ".0", "1.7e9", "\"" + far + "\"", "-5", "+" + far, "253402300800"};
    for (const auto& expiry : expiries) {
        SCOPED_TRACE(expiry);
        auto grant = grantExpiring(kDesktopSwitchRecordsNowSeconds + 3600);
        grant.accessToken = tokenWith("{" + auth + ",\"exp\":" + expiry + "}");
        EXPECT_EQ(switchErrorOf([&] { DesktopCurrentAccessTarget(grant, kDesktopSwitchRecordsNow).authData(kDesktopSwitchRecordsNow); }), DesktopSwitchRecordsCode::invalidGrant);
    }

    using namespace DesktopCurrentAccessTokens;
    const std::string good = "{" + auth + ",\"exp\":" + far + "}";
    const std::string middle = platform::base64UrlEncode(platform::asBytes(good));
    EXPECT_TRUE(payload("h." + middle + ".s"));
    EXPECT_FALSE(payload("h." + middle + "=.s")); // padding
    EXPECT_FALSE(payload("." + middle + ".s")); // an empty piece
    EXPECT_FALSE(payload("h." + middle + ".s.t"));
    EXPECT_FALSE(payload("h." + platform::base64UrlEncode(platform::asBytes(std::string("[1]"))) + ".s"));
    // "e30" and "e31" decode to the same bytes; only the canonical form passes.
    EXPECT_TRUE(payload("h.e30.s"));
    EXPECT_FALSE(payload("h.e31.s"));
    EXPECT_FALSE(members(R"({"a":1,"a":2})"));
    EXPECT_EQ((*members(R"( { "a" : [1, {"b": "}"}] , "c":"x\"y" } )"))["a"], R"([1, {"b": "}"}])");

    EXPECT_FALSE(identityClaimsValid(R"({"email":5})"));
    EXPECT_TRUE(identityClaimsValid(R"({"https://api.openai.com/profile":null,"email":null})"));
    EXPECT_TRUE(identityClaimsValid(R"({"https://api.openai.com/auth":{"chatgpt_account_is_fedramp":true}})"));
    EXPECT_FALSE(identityClaimsValid(R"({"https://api.openai.com/auth":{"chatgpt_account_is_fedramp":null}})"));
    EXPECT_FALSE(identityClaimsValid(R"({"https://api.openai.com/auth":{"chatgpt_account_is_fedramp":"true"}})"));
    EXPECT_FALSE(identityClaimsValid(R"({"https://api.openai.com/auth":{"user_id":7}})"));
}

TEST(DesktopCurrentAccessProofTests, WindowRules) {
    const platform::WallTime now = kDesktopSwitchRecordsNow;
    DesktopCurrentAccessProof proof{operation().id,
                                    now - std::chrono::seconds(5),
                                    now + std::chrono::seconds(100),
                                    now + std::chrono::seconds(3600),
                                    now - std::chrono::seconds(10),
                                    90.0};
    const auto uptime = std::chrono::seconds(100); // 10 s since the intent
    EXPECT_NO_THROW(proof.check(now, uptime, std::chrono::seconds(2)));

    struct Case {
        std::string name;
        std::function<void(DesktopCurrentAccessProof&)> change;
        std::chrono::nanoseconds uptime;
    };
    const std::vector<Case> refused{
        {"61 s of uptime", [](auto&) {}, std::chrono::seconds(151)},
        {"uptime before the intent", [](auto&) {}, std::chrono::seconds(80)},
        {"window ended", [&](auto& p) { p.validUntil = now; }, uptime},
        {"window longer than 120 s", [&](auto& p) { p.validUntil = p.verifiedAt + std::chrono::seconds(121); }, uptime},
        {"verified in the future", [&](auto& p) { p.verifiedAt = now + std::chrono::seconds(1); }, uptime},
        {"clocks disagree", [&](auto& p) { p.intentStartedAt = now - std::chrono::seconds(13); }, uptime},
        {"access ends within 600 s", [&](auto& p) { p.accessExpiresAt = now + std::chrono::seconds(599); }, uptime},
    };
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.name);
        auto changed = proof;
        entry.change(changed);
        EXPECT_EQ(switchErrorOf([&] { changed.check(now, entry.uptime, std::chrono::seconds(2)); }),
                  DesktopSwitchRecordsCode::expiredGrant);
    }
}

TEST(DesktopSwitchRecordsTests, ReplacementRecordsCodeAsTheirFieldNames) {
    DesktopReplacementSnapshot snapshot{operation(), DesktopReplacementSnapshot::Stage::written, std::nullopt};
    const auto encoded = snapshot.encodeJson();
    EXPECT_EQ(
        platform::canonicalJson(encoded),
        R"({"operation":{"accountID":"acct-0001","id":"11111111-2222-3333-4444-555555555555","targetBindingID":"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE","userID":"user-AAAA"},"stage":"written"})");
    EXPECT_EQ(DesktopReplacementSnapshot::decodeJson(encoded), snapshot);

    auto wrongCase = encoded;
    wrongCase["stage"] = "Written";
    EXPECT_THROW(DesktopReplacementSnapshot::decodeJson(wrongCase), platform::JsonReadError);
    auto badID = encoded;
    badID["operation"]["id"] = "not-a-uuid";
    EXPECT_THROW(DesktopReplacementSnapshot::decodeJson(badID), platform::JsonReadError);
    auto missing = encoded;
    missing["operation"].erase("userID");
    EXPECT_THROW(DesktopReplacementSnapshot::decodeJson(missing), platform::JsonReadError);

    DesktopAccountUpdateSource source{"tessory.mac.stable", "stable", 2049, 77, "gen", {}, {}, {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(source.encodeJson().size(), 5u);
    EXPECT_EQ(DesktopAccountUpdateSource::decodeJson(source.encodeJson()), source);
    auto withPrior = source;
    withPrior.priorReplacement = snapshot;
    auto otherPrior = withPrior;
    otherPrior.priorReplacement->qualifiedGrantDigest = std::string(64, 'a');
    EXPECT_NE(withPrior, otherPrior);
    EXPECT_EQ(DesktopAccountUpdateSource::decodeJson(otherPrior.encodeJson()), otherPrior);

    DesktopCurrentAccessSnapshot access{operation(), DesktopCurrentAccessSnapshot::Stage::launchUnknown, "d", "desc"};
    EXPECT_EQ(DesktopCurrentAccessSnapshot::decodeJson(access.encodeJson()), access);
    for (const auto stage : platform::allCases<DesktopCurrentAccessSnapshot::Stage>()) {
        EXPECT_EQ(platform::fromRaw<DesktopCurrentAccessSnapshot::Stage>(platform::toRaw(stage)), stage);
    }
    EXPECT_FALSE(platform::fromRaw<DesktopCurrentAccessSnapshot::Stage>("Launched"));
}

TEST(DesktopSwitchRecordsTests, DiagnosticsVocabulary) {
    using Failure = DesktopRecoveryReadDiagnostic::Failure;
    EXPECT_EQ(DesktopRecoveryReadDiagnostic::classify(std::make_exception_ptr(platform::CancellationError())),
              Failure(DesktopSwitchRecordsCode::cancelled));
    EXPECT_EQ(DesktopRecoveryReadDiagnostic::classify(std::make_exception_ptr(DesktopSwitchError(DesktopSwitchRecordsCode::cancelled))),
              Failure(DesktopSwitchRecordsCode::cancelled));
    EXPECT_EQ(DesktopRecoveryReadDiagnostic::classify(std::make_exception_ptr(DesktopSwitchError(DesktopSwitchRecordsCode::busy))),
              Failure(DesktopSwitchRecordsCode::busy));
    EXPECT_EQ(DesktopRecoveryReadDiagnostic::classify(
                  std::make_exception_ptr(DesktopSwitchError(DesktopSwitchRecordsCode::replacementActivationUnknown))),
              Failure(DesktopSwitchRecordsCode::replacementActivationUnknown));
    EXPECT_EQ(DesktopRecoveryReadDiagnostic::classify(std::make_exception_ptr(std::runtime_error("x"))),
              Failure(Failure::Kind::unknown));
    // The switch errors repeat in Failure under the same names.
    for (const auto code : platform::allCases<DesktopSwitchRecordsCode>()) {
        EXPECT_EQ(
            platform::toRaw(DesktopRecoveryReadDiagnostic::classify(std::make_exception_ptr(DesktopSwitchError(code)))),
            platform::toRaw(code));
    }
    EXPECT_EQ(platform::allCases<Failure>().size(), 31u);
    // Each case reads back from its name, and a switch error is no other kind.
    for (const auto failure : platform::allCases<Failure>()) {
        EXPECT_EQ(platform::fromRaw<Failure>(platform::toRaw(failure)), failure) << platform::toRaw(failure);
        EXPECT_NE(failure.switchError().has_value(), failure.kind().has_value()) << platform::toRaw(failure);
    }
    EXPECT_EQ(platform::allCases<Failure>().front(), Failure());
    EXPECT_EQ(platform::toRaw(platform::allCases<Failure>()[2]), "busy");
    EXPECT_EQ(platform::toRaw(platform::allCases<Failure>().back()), "desktopRefreshPending");

    using Checkpoint = DesktopCLIReadDiagnostic::Checkpoint;
    const auto checkpoints = platform::allCases<Checkpoint>();
    ASSERT_EQ(checkpoints.size(), 32u);
    EXPECT_EQ(checkpoints.front(), Checkpoint::none);
    EXPECT_EQ(checkpoints.back(), Checkpoint::runtimeUnavailable);
    EXPECT_EQ(platform::allCases<DesktopCLIReadDiagnostic::Result>().size(), 5u);
    EXPECT_EQ(platform::allCases<DesktopRecoveryReadDiagnostic::Checkpoint>().size(), 23u);
    EXPECT_EQ(platform::fromRaw<Checkpoint>("hostManagedPreferences"), Checkpoint::hostManagedPreferences);
    for (const auto* text : {"", "HostManagedPreferences", "host_managed_preferences"}) {
        EXPECT_FALSE(platform::fromRaw<Checkpoint>(text)) << text;
    }

    DesktopCLIReadDiagnostic cli(Checkpoint::runtimeUnavailable);
    auto timed = cli;
    timed.microseconds[Checkpoint::complete] = 5;
    timed.guiPresent = true;
    EXPECT_EQ(cli, timed);
    timed.failure = Failure(DesktopSwitchRecordsCode::busy);
    EXPECT_NE(cli, timed);
    cli.mark(Checkpoint::complete);
    cli.beginTiming();
    cli.finishTiming();
    EXPECT_EQ(cli.checkpoint, Checkpoint::complete);
    EXPECT_TRUE(cli.microseconds.empty());

    DesktopRecoveryReadDiagnostic recovery;
    auto other = recovery;
    other.ordinaryRequired = DesktopRecoveryReadDiagnostic::Presence::present;
    EXPECT_NE(recovery, other);
}

TEST(DesktopHostProtocolTests, DefaultsAndIdentities) {
    platform::ManualTaskRuntime runtime;
    PlainDesktopHost plain;
    plain.preflightFailure = DesktopSwitchRecordsCode::unsupportedConfiguration;
    EXPECT_EQ(switchErrorOf([&] { plain.preflightCLIObservation(); }), DesktopSwitchRecordsCode::unsupportedConfiguration);
    EXPECT_EQ(dynamic_cast<DesktopCurrentAccessHost*>(static_cast<DesktopSwitchHost*>(&plain)), nullptr);

    // A current-access host that gives only its descriptor.
    class DescriptorOnly final : public DesktopCurrentAccessHost {
    public:
        std::optional<DesktopSwitchRecordsCode> failure;
        void preflight() override {}
        bool isRunning() const override { return false; }
        platform::Task<void> quitNormally() override { co_return; }
        platform::Task<void> launch() override { co_return; }
        std::string currentAccessDescriptor() override {
            if (failure) throw DesktopSwitchError(*failure);
            return "d-1";
        }
        std::vector<DesktopAccessHostInstance> currentAccessInstances() override { return {}; }
        platform::Task<void> quitCurrentAccessHost(std::vector<DesktopAccessHostInstance>, Checkpoint) override {
            co_return;
        }
        platform::Task<std::optional<DesktopAccessHostInstance>> launchCurrentAccessHost(std::string,
                                                                                        Checkpoint) override {
            co_return DesktopAccessHostInstance{};
        }
    } host;
    EXPECT_EQ(host.revalidateCurrentAccessDescriptor(), "d-1");
    EXPECT_EQ(runTask(runtime, host.revalidateCurrentAccessDescriptorAsync()), "d-1");
    host.failure = DesktopSwitchRecordsCode::conflict;
    EXPECT_EQ(switchErrorOfTask(runtime,
                                [](DescriptorOnly& h) -> platform::Task<void> {
                                    co_await h.revalidateCurrentAccessDescriptorAsync();
                                }(host)),
              DesktopSwitchRecordsCode::conflict);

    const DesktopAccessHostInstance first{42, kDesktopSwitchRecordsNow, "/opt/host"};
    auto reused = first;
    reused.launchedAt = kDesktopSwitchRecordsNow + std::chrono::seconds(1);
    EXPECT_NE(first, reused);

    const auto id = operation().id;
    EXPECT_NE(DesktopHostTransferPurpose::currentAccessHandoff(id),
              DesktopHostTransferPurpose::heldSourceReplacement(id));
    EXPECT_NE(DesktopHostTransferPurpose::ordinaryRecovery("a"), DesktopHostTransferPurpose::ordinaryRecovery("b"));

    // The fake host's launch with a stale descriptor runs the checkpoint, then refuses.
    FakeDesktopHost fake;
    int checkpoints = 0;
    EXPECT_EQ(switchErrorOfTask(runtime,
                                [](FakeDesktopHost& h, int& count) -> platform::Task<void> {
                                    co_await h.launchCurrentAccessHost("stale", [&count] { ++count; });
                                }(fake, checkpoints)),
              DesktopSwitchRecordsCode::conflict);
    EXPECT_EQ(checkpoints, 1);
    EXPECT_EQ(fake.launches, 0);
}

// ---- The ordinary finalization marker ----

DesktopOrdinaryFinalizationWitness witness() {
    DesktopOrdinaryFinalizationWitness value;
    value.owner = "tessory.mac.stable";
    value.source = {2049,
                    10,
                    040700,
                    2049,
                    11,
                    040700,
                    std::string(64, 'a'),
                    std::string(64, 'b'),
                    std::string(64, 'c'),
                    std::nullopt,
                    std::string(64, 'd'),
                    "completed"};
    DesktopOrdinaryPoolWitness pool;
    pool.accountID = "acct/1";
    pool.userID = "user-AAAA";
    pool.seatID = DesktopOrdinaryPoolWitness::seatIDFor(pool.accountID, pool.userID);
    pool.nonce = operation().id;
    pool.protectedValueDigest = std::string(64, 'e');
    value.pool = pool;
    return value;
}

TEST(DesktopOrdinaryFinalizationWitnessTests, FormatRules) {
    const auto marker = witness();
    const auto bytes = marker.encode();
    const std::string text = platform::toString(bytes);
    EXPECT_EQ(text.find("authDigest"), std::string::npos);
    EXPECT_EQ(text.find("bindingID"), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_TRUE(text.starts_with(
        R"({"mode":"ordinaryFinalization","owner":"tessory.mac.stable","pool":{"accountID":"acct\/1",)"));
    EXPECT_EQ(DesktopOrdinaryFinalizationWitness::decodeValidated(bytes, "tessory.mac.stable"), marker);
    EXPECT_FALSE(marker.restored());
    EXPECT_EQ(switchErrorOf([&] { DesktopOrdinaryFinalizationWitness::decodeValidated(bytes, std::nullopt); }),
              DesktopSwitchRecordsCode::conflict);

    struct Case {
        std::string name;
        std::function<void(Json&)> change;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"extra top-level key", [](Json& j) { j["x"] = 1; }, false},
        {"extra source key", [](Json& j) { j["source"]["x"] = 1; }, false},
        {"extra pool key", [](Json& j) { j["pool"]["x"] = 1; }, false},
        {"version 2", [](Json& j) { j["version"] = 2; }, false},
        {"other mode", [](Json& j) { j["mode"] = "ordinaryFinalizationRequired"; }, false},
        {"upper-case digest", [](Json& j) { j["source"]["journalDigest"] = std::string(64, 'D'); }, false},
        {"63-digit digest", [](Json& j) { j["source"]["rootACL"] = std::string(63, 'a'); }, false},
        {"outcome launched", [](Json& j) { j["source"]["outcome"] = "launched"; }, false},
        {"restored", [](Json& j) { j["source"]["outcome"] = "restored"; }, true},
        {"seat from account first",
         [](Json& j) { j["pool"]["seatID"] = DesktopOrdinaryPoolWitness::seatIDFor("user-AAAA", "acct/1"); }, false},
        {"empty account",
         [](Json& j) {
             j["pool"]["accountID"] = "";
             j["pool"]["seatID"] = DesktopOrdinaryPoolWitness::seatIDFor("", "user-AAAA");
         },
         false},
        {"4096-byte account",
         [](Json& j) {
             j["pool"]["accountID"] = std::string(4096, 'a');
             j["pool"]["seatID"] = DesktopOrdinaryPoolWitness::seatIDFor(std::string(4096, 'a'), "user-AAAA");
         },
         true},
        {"4097-byte account",
         [](Json& j) {
             j["pool"]["accountID"] = std::string(4097, 'a');
             j["pool"]["seatID"] = DesktopOrdinaryPoolWitness::seatIDFor(std::string(4097, 'a'), "user-AAAA");
         },
         false},
        // 4096 entries would pass the count rule but not the 262,144-byte bound.
        {"3000 retiring seats",
         [](Json& j) { j["pool"]["retiringSeats"] = Json(std::vector<std::string>(3000, std::string(64, 'f'))); },
         true},
        {"4097 retiring seats",
         [](Json& j) { j["pool"]["retiringSeats"] = Json(std::vector<std::string>(4097, std::string(64, 'f'))); },
         false},
        {"empty retiring seats", [](Json& j) { j["pool"]["retiringSeats"] = Json::array(); }, true},
        {"no pool", [](Json& j) { j.erase("pool"); }, true},
        {"no source", [](Json& j) { j.erase("source"); }, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        Json document = Json::parse(text);
        entry.change(document);
        const auto changed = platform::canonicalJsonBytes(document);
        if (entry.accepted) {
            EXPECT_NO_THROW(DesktopOrdinaryFinalizationWitness::decodeValidated(changed, "tessory.mac.stable"));
        } else {
            EXPECT_EQ(switchErrorOf(
                          [&] { DesktopOrdinaryFinalizationWitness::decodeValidated(changed, "tessory.mac.stable"); }),
                      DesktopSwitchRecordsCode::conflict);
        }
    }
}

TEST(DesktopOrdinaryFinalizationWitnessTests, DigestsAreSixtyFourLowerCaseHexDigits) {
    const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(isLowercaseDigest(digest));
    EXPECT_TRUE(isLowercaseDigest(std::string(64, '9')));
    EXPECT_FALSE(isLowercaseDigest(digest.substr(1)));
    EXPECT_FALSE(isLowercaseDigest(digest + "0"));
    EXPECT_FALSE(isLowercaseDigest(""));
    // Each byte next to the admitted ranges, and bytes beyond ASCII, at the
    // first, a middle and the last position.
    for (const char outsider : {'/', ':', '`', 'g', 'A', 'F', ' ', '\0', '\x80', '\xb0', '\xff'}) {
        for (const std::size_t position : {std::size_t{0}, std::size_t{31}, std::size_t{63}}) {
            auto changed = digest;
            changed[position] = outsider;
            EXPECT_FALSE(isLowercaseDigest(changed)) << static_cast<int>(outsider) << " at " << position;
        }
    }
}

} // namespace
} // namespace tessory::storage
