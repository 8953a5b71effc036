// The handoff's records: who a scope is for and how its identifier is
// derived, which sources are sound, which stored record a removal names, and
// the one byte form of the pending record.

#include "DEV2HandoffTestSupport.hpp"

#include "TessorySharingWire/wire/SharingWire.hpp"
#include "TessoryDevelopmentHandoff/storage/DEV2HandoffStorage.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tessory::dev2::testing {
namespace {

using storage::DesktopSwitchError;
using Code = DesktopSwitchError::Case;

// "switch" for a switch error, "data" for invalid data, "ok" for none.
std::string outcomeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DesktopSwitchError& error) {
        return std::string(storage::toString(error.errorCase()));
    } catch (const sharing::SharingError& error) {
        return std::string(sharing::toString(error.errorCase()));
    }
    return "ok";
}

platform::Uuid uuid(const char* text) { return *platform::Uuid::parse(text); }

TEST(DEV2HostRecordsTests, AScopeIsAnHttpsOriginOfAValidHostForOneUserAndDevice) {
    const std::string label63(63, 'a');
    std::string host253 = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
        std::string(61, 'd');
    ASSERT_EQ(host253.size(), 253u);
    struct Case {
        std::string origin;
        std::string actor;
        std::string expected;
    };
    const std::vector<Case> cases{
        {kOrigin, kActor, "ok"},
        {"https://" + label63 + ".test", kActor, "ok"},
        {"https://" + std::string(64, 'a') + ".test", kActor, "unsupportedConfiguration"},
        {"https://" + host253, kActor, "ok"},
        {"https://" + host253 + "e", kActor, "unsupportedConfiguration"},
        {kOrigin + "/", kActor, "unsupportedConfiguration"},
        {"https://Accounts.example.test", kActor, "unsupportedConfiguration"},
        {"http://accounts.example.test", kActor, "unsupportedConfiguration"},
        {"HTTPS://accounts.example.test", kActor, "unsupportedConfiguration"},
        {kOrigin + ":443", kActor, "unsupportedConfiguration"},
        {"https://localhost", kActor, "unsupportedConfiguration"},
        {"https://10.0.0.1", kActor, "unsupportedConfiguration"},
        {"https://-accounts.example.test", kActor, "unsupportedConfiguration"},
        {"https://accounts..example.test", kActor, "unsupportedConfiguration"},
        {"https://user@accounts.example.test", kActor, "unsupportedConfiguration"},
        // The user is looked at before the origin.
        {"http://x", "5B0E4C1E-8A3D-4F6B-9C2A-1D7E3F4A5B6C", "invalidData"},
        {kOrigin, "5b0e4c1e-8a3d-1f6b-9c2a-1d7e3f4a5b6c", "invalidData"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeOf([&] { (void)DEV2HostScope(c.origin, c.actor, kDevice); }), c.expected) << c.origin;
    }
}

TEST(DEV2HostRecordsTests, TheScopeIdentifierIsTheDigestOfItsFramedFieldsAndIsCheckedAgain) {
    const auto scope = testScope();
    // SHA-256 of the label and the five length-prefixed parts, computed apart.
    EXPECT_EQ(scope.identifier, "47708ec962673e2dae6ec136bbc50efcce03b84cd881eb46e2c54cd604d9fe37");
    EXPECT_NE(DEV2HostScope(kOrigin, kActor, "1f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b").identifier, scope.identifier);
    EXPECT_NE(DEV2HostScope("https://other.example.test", kActor, kDevice).identifier, scope.identifier);
    const auto otherDevice = DEV2HostScope(kOrigin, kActor, "1f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b").identifier;
    EXPECT_EQ(outcomeOf([&] { DEV2HostScope::stored(kOrigin, kActor, kDevice, otherDevice).validate(); }),
              "unsupportedConfiguration");
}

TEST(DEV2HostRecordsTests, ASourceIsSoundOnlyInTheShapeOfItsKind) {
    const auto scope = testScope();
    const auto now = platform::WallTime(std::chrono::seconds(1'754'500'000));
    struct Case {
        const char* what;
        std::function<void(DEV2HostSource&)> change;
        std::string expected;
    };
    const std::vector<Case> owned{
        {"sound", [](DEV2HostSource&) {}, "ok"},
        {"without its kind", [](DEV2HostSource& s) { s.ownedKind.reset(); }, "invalidGrant"},
        {"with a grant", [](DEV2HostSource& s) { s.grant = sharedSource().grant; }, "invalidGrant"},
        {"with an upper-case row digest",
         [](DEV2HostSource& s) { s.row.digest = std::string(64, 'A'); }, "invalidData"},
    };
    for (const auto& c : owned) {
        auto source = ownedSource();
        c.change(source);
        EXPECT_EQ(outcomeOf([&] { source.validate(scope, now, true); }), c.expected) << "owned " << c.what;
    }
    using GrantFields = sharing::SharingGrant::Fields;
    using ContextFields = sharing::SharingContext::Fields;
    const auto grantChange = [](std::function<void(GrantFields&)> change) {
        return [=](DEV2HostSource& s) {
            auto fields = s.grant->fields();
            change(fields);
            s.grant = sharing::SharingGrant(fields);
        };
    };
    const auto contextChange = [grantChange](std::function<void(ContextFields&)> change) {
        return grantChange([=](GrantFields& f) {
            auto context = f.context.fields();
            change(context);
            f.context = sharing::SharingContext(context);
        });
    };
    const std::vector<Case> shared{
        {"sound", [](DEV2HostSource&) {}, "ok"},
        {"with an owned kind", [](DEV2HostSource& s) { s.ownedKind = DEV2HostSource::OwnedKind::json; }, "invalidGrant"},
        {"without its grant", [](DEV2HostSource& s) { s.grant.reset(); }, "invalidGrant"},
        {"offered", grantChange([](GrantFields& f) { f.state = sharing::SharingGrantState::offered; }), "invalidGrant"},
        {"still reserved",
         grantChange([](GrantFields& f) {
             f.state = sharing::SharingGrantState::reserved;
             f.envelopeHash.reset();
         }),
         "invalidGrant"},
        {"for another device",
         contextChange([](ContextFields& c) { c.recipientDeviceID = "1f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b"; }),
         "invalidGrant"},
        {"for another user",
         contextChange([](ContextFields& c) { c.recipientUserID = "2f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b"; }),
         "invalidGrant"},
        {"for another row", [](DEV2HostSource& s) { s.row.rowID = platform::Uuid::random(); }, "invalidGrant"},
        {"expired", contextChange([](ContextFields& c) { c.notAfter = "2025-08-06T17:06:40.000Z"; }), "expiredGrant"},
        {"a millisecond from its end",
         contextChange([](ContextFields& c) { c.notAfter = "2025-08-06T17:06:40.001Z"; }), "ok"},
    };
    for (const auto& c : shared) {
        auto source = sharedSource();
        c.change(source);
        EXPECT_EQ(outcomeOf([&] { source.validate(scope, now, true); }), c.expected) << "shared " << c.what;
    }
    auto expired = sharedSource();
    contextChange([](ContextFields& c) { c.notAfter = "2025-08-06T17:00:00.000Z"; })(expired);
    EXPECT_EQ(outcomeOf([&] { expired.validate(scope, now, false); }), "ok") << "not live";
}

TEST(DEV2HostRecordsTests, LeavesAndRemovalBindingsNameTheSourcesTheyBelongTo) {
    const auto owned = ownedSource();
    const auto shared = sharedSource();
    EXPECT_EQ(owned.leafParts(), std::vector<std::string>{"owned"});
    EXPECT_EQ(ownedSource("99999999-2222-4333-8444-555555555555").leafParts(), std::vector<std::string>{"owned"});
    EXPECT_EQ(shared.leafParts(), (std::vector<std::string>{"shared", "9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d"}));

    const auto ownedBinding = DEV2HostRemovalBinding::owned(owned.bindingID);
    const auto sharedBinding = DEV2HostRemovalBinding::shared(shared.bindingID, shared.row.rowID);
    EXPECT_TRUE(ownedBinding.matches(owned));
    EXPECT_FALSE(DEV2HostRemovalBinding::owned(shared.bindingID).matches(shared));
    EXPECT_TRUE(sharedBinding.matches(shared));
    EXPECT_EQ(sharedBinding.leafParts(), shared.leafParts());
    // A grant of another identifier (a canonical grant is never upper case).
    auto otherGrant = shared;
    auto fields = otherGrant.grant->fields();
    auto context = fields.context.fields();
    context.grantID = "1a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d";
    fields.context = sharing::SharingContext(context);
    otherGrant.grant = sharing::SharingGrant(fields);
    EXPECT_FALSE(sharedBinding.matches(otherGrant));
    EXPECT_FALSE(DEV2HostRemovalBinding::shared(shared.bindingID, platform::Uuid::random()).matches(shared));
}

TEST(DEV2HostRecordsTests, TheTargetNeverPrintsItsLoginAndNeedsItsRefreshTime) {
    DEV2World world;
    std::ostringstream text;
    text << world.target("acct-target");
    EXPECT_EQ(text.str(), "<dev2-host-target>");
    EXPECT_EQ(outcomeOf([&] { DEV2OpaqueHostTarget(world.grant("acct-target"), std::nullopt); }), "invalidGrant");
}

DEV2HostPending goldenRecord() {
    return DEV2HostPending{
        .scope = testScope(),
        .source = ownedSource(),
        .operationID = uuid("c0ffee00-1234-4abc-8def-0123456789ab"),
        .createdAt = "2025-03-04T05:06:07.089Z",
        .initialHostDigest = std::string(64, '1'),
        .stoppedHostDigest = std::nullopt,
        .targetHostDigest = std::string(64, '2'),
        .descriptorDigest = std::string(64, '3'),
        .stage = DEV2HostStage::prepared,
        .launchedInstanceDigest = std::nullopt,
    };
}

TEST(DEV2HostRecordsTests, ThePendingRecordHasOneByteForm) {
    const auto record = goldenRecord();
    const std::string expected =
        R"({"createdAt":"2025-03-04T05:06:07.089Z","descriptorDigest":")" + std::string(64, '3') +
        R"(","domain":"QV_DEV2_HOST_PENDING_V1","initialHostDigest":")" + std::string(64, '1') +
        R"(","operationID":"C0FFEE00-1234-4ABC-8DEF-0123456789AB","owner":"tessory.mac.dev2",)"
        R"("purpose":"explicit-current-access-handoff","schema":"1","scope":{"actorUserID":")" +
        kActor + R"(","deviceID":")" + kDevice +
        R"(","identifier":"47708ec962673e2dae6ec136bbc50efcce03b84cd881eb46e2c54cd604d9fe37",)"
        R"("origin":"https://accounts.example.test"},"source":{"bindingID":"11111111-2222-4333-8444-555555555555",)"
        R"("kind":"owned","ownedKind":"oauth","row":{"digest":"03fb27bfbfa97a50d70d431259af3b9643cb62d2f8d05d5c8e7e0ad8beaee1a8",)"
        R"("revision":"0A0B0C0D-1E1F-4A2B-8C3D-4E5F6A7B8C9D","rowID":"A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D"}},)"
        R"("stage":"prepared","targetHostDigest":")" + std::string(64, '2') + R"("})";
    EXPECT_EQ(platform::toString(record.encode()), expected);

    platform::ManualClock clock;
    const DEV2HandoffStorage storage("/nowhere/.codex", "/nowhere", clock);
    EXPECT_EQ(storage.decodeMetadata(platform::asBytes(expected), record.scope, record.source), record);
    auto launched = record;
    launched.stage = DEV2HostStage::outcomeUnknown;
    launched.stoppedHostDigest = std::string(64, '4');
    launched.launchedInstanceDigest = std::string(64, '5');
    launched.source = sharedSource();
    const auto bytes = storage.metadata(launched);
    EXPECT_EQ(storage.decodeMetadata(bytes, launched.scope, launched.source), launched);

    const auto replaced = [&](const std::string& from, const std::string& to) {
        auto text = expected;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::vector<std::pair<const char*, std::string>> refused{
        {"keys in another order",
         replaced(R"("createdAt":"2025-03-04T05:06:07.089Z","descriptorDigest":")" + std::string(64, '3') + "\"",
                  R"("descriptorDigest":")" + std::string(64, '3') + R"(","createdAt":"2025-03-04T05:06:07.089Z")")},
        {"a missing key", replaced(R"("createdAt":"2025-03-04T05:06:07.089Z",)", "")},
        {"one space", replaced(R"("schema":"1")", R"("schema": "1")")},
        {"an escaped slash", replaced("https://", R"(https:\/\/)")},
        {"a null", replaced(R"("stage":"prepared",)", R"("stage":"prepared","stoppedHostDigest":null,)")},
        {"an undeclared key", replaced(R"("schema":"1",)", R"("schema":"1","extra":"1",)")},
        {"a lower-case UUID", replaced("C0FFEE00-1234-4ABC-8DEF-0123456789AB", "c0ffee00-1234-4abc-8def-0123456789ab")},
        {"an unknown stage", replaced(R"("stage":"prepared")", R"("stage":"finished")")},
    };
    for (const auto& [what, text] : refused) {
        EXPECT_EQ(outcomeOf([&] { (void)storage.decodeMetadata(platform::asBytes(text), record.scope, record.source); }),
                  "conflict")
            << what;
    }
}

TEST(DEV2HostRecordsTests, APendingRecordIsValidatedAgainstWhatItsReaderExpects) {
    struct Case {
        const char* what;
        std::function<void(DEV2HostPending&)> change;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"sound", [](DEV2HostPending&) {}, "ok"},
        {"at an unsettled stage", [](DEV2HostPending& p) { p.stage = DEV2HostStage::outcomeUnknown; }, "ok"},
        {"of another schema", [](DEV2HostPending& p) { p.schema = "2"; }, "conflict"},
        {"of another scope identifier", [](DEV2HostPending& p) { p.scope.identifier = std::string(64, 'e'); }, "conflict"},
        {"of another source", [](DEV2HostPending& p) { p.source = sharedSource(); }, "conflict"},
        {"created without milliseconds", [](DEV2HostPending& p) { p.createdAt = "2025-03-04T05:06:07Z"; }, "invalidData"},
        {"with an upper-case digest", [](DEV2HostPending& p) { p.targetHostDigest = std::string(64, 'A'); }, "invalidData"},
    };
    const auto expected = goldenRecord();
    for (const auto& c : cases) {
        auto record = goldenRecord();
        c.change(record);
        EXPECT_EQ(outcomeOf([&] { record.validate(expected.scope, expected.source); }), c.expected) << c.what;
    }
}

TEST(DEV2HostRecordsTests, AnInstanceDigestReadsItsProcessLaunchAndBundle) {
    const storage::DesktopAccessHostInstance instance{
        4100, platform::WallTime(std::chrono::milliseconds(1'754'500'000'250)), "/opt/Chat GPT"};
    EXPECT_EQ(instanceDigestText(instance), "4100\n1754500000.25\nfile:///opt/Chat%20GPT");
    EXPECT_EQ(instanceDigest(instance), "91851ea00c71af4e25dc4bcaa60bf6c348122cc8d98f057d07abd0e83f554fa5");
    const storage::DesktopAccessHostInstance whole{7, platform::WallTime(std::chrono::seconds(12)), "/a"};
    EXPECT_EQ(instanceDigestText(whole), "7\n12.0\nfile:///a");
}

TEST(DEV2HostRecordsTests, OwnedRemovalsNameAtLeastOneAndAtMost512Identifiers) {
    std::set<platform::Uuid> many;
    while (many.size() < 512) many.insert(platform::Uuid::random());
    EXPECT_EQ(outcomeOf([&] { validateOwnedRemovalAssociation(many, {}); }), "ok");
    EXPECT_EQ(outcomeOf([&] { validateOwnedRemovalAssociation({}, {}); }), "conflict");
    many.insert(platform::Uuid::random());
    EXPECT_EQ(outcomeOf([&] { validateOwnedRemovalAssociation(many, {}); }), "conflict");
    EXPECT_EQ(outcomeOf([&] { validateOwnedRemovalAssociation({platform::Uuid::random()}, many); }), "conflict");
}

} // namespace
} // namespace tessory::dev2::testing
