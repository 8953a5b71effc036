/*
 * Checks the values a profile change is made of: avatar metadata and pixels, edited names and
 * addresses, flow states, commands with their responses, and the pending record that issues
 * commands. Limits are tested with a value on each side, and JSON forms are written, parsed and
 * read back to an equal value. Flow identifiers tie the later tests together: a response answers a
 * command only when its kind fits and, for flow commands, its identifier matches too. Types that
 * hold personal data or secrets are streamed to check that a fixed placeholder comes out.
 */
#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"
#include "TessoryUserAccounts/session/ProfileServiceError.hpp"
#include "TessoryUserAccounts/profile/ProfileChange.hpp"
#include "TessoryUserAccounts/profile/ProfileCommand.hpp"
#include "TessoryUserAccounts/state/ProfilePending.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace tessory::useraccounts {
namespace {

using platform::Uuid;
using tessory::testing::errorOf;

// 64 lowercase hex digits, the form metadata accepts; the table below refuses 63 digits and
// uppercase ones.
const std::string kAvatarDigest(64, 'a');

UserProfile profileOwner() {
    return {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", "qv_0123456789abcdef0123456789abcdef", "Ada", "ada@example.com",
            3};
}

template <class Value>
std::string printedText(const Value& value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

Uuid changeUuid(std::string_view text) { return *Uuid::parse(text); }

TEST(ProfileChangeTests, DetailsTakeOnlyACanonicalFriendCode) {
    EXPECT_EQ(UserProfileDetails::make(profileOwner(), "QV-ABCD-EFGH", std::nullopt).friendCode, "QV-ABCD-EFGH");
    // The same code in lowercase is refused rather than converted, so callers must pass the
    // canonical form.
    EXPECT_ERROR_CASE(ProfileServiceError, UserProfileDetails::make(profileOwner(), "qv-abcd-efgh", std::nullopt),
                      ProfileServiceErrorCase::invalidInput);
}

TEST(ProfileChangeTests, AvatarMetadataKeepsItsBoundsAndRefusesAsAnInvalidAvatar) {
    struct Case {
        std::int64_t revision, width, height;
        std::string digest;
        std::int64_t length;
        bool accepted;
    };
    // The upper limits are tried together in the second row: revision 9,007,199,254,740,991 (2^53
    // - 1, the last in the run of integers a double holds exactly), a 128-pixel side and 66,000
    // bytes. Each refused row then breaks one rule and keeps the other fields valid, so a wrong
    // verdict points to that rule.
    const std::vector<Case> cases = {
        {1, 1, 1, kAvatarDigest, 1, true},
        {9'007'199'254'740'991, 128, 128, kAvatarDigest, 66'000, true},
        {0, 1, 1, kAvatarDigest, 1, false},
        {9'007'199'254'740'992, 1, 1, kAvatarDigest, 1, false},
        {1, 0, 1, kAvatarDigest, 1, false},
        {1, 1, 129, kAvatarDigest, 1, false},
        {1, 1, 1, std::string(64, 'A'), 1, false},
        {1, 1, 1, std::string(63, 'a'), 1, false},
        {1, 1, 1, kAvatarDigest, 0, false},
        {1, 1, 1, kAvatarDigest, 66'001, false},
    };
    for (const auto& c : cases) {
        const auto error = errorOf<ProfileServiceError>(
            [&] { (void)ProfileAvatarMetadata::make(c.revision, c.width, c.height, c.digest, c.length); });
        EXPECT_EQ(!error.has_value(), c.accepted) << c.revision << " " << c.width << " " << c.length;
        if (error) {
            EXPECT_EQ(error->errorCase(), ProfileServiceErrorCase::invalidAvatar);
        }
    }
    // Five different numbers and texts are used so that two fields swapped in writing or reading
    // would make the result unequal.
    const auto metadata = ProfileAvatarMetadata::make(7, 2, 3, kAvatarDigest, 90);
    const auto json = nlohmann::json::parse(toJson(metadata).dump());
    EXPECT_EQ(readProfileAvatarMetadata(platform::JsonValueReader(json)), metadata);
}

TEST(ProfileChangeTests, AvatarPixelsHoldExactlyTheirRowsAndNeverPrintThem) {
    // The size must be width * height * 4: 2 by 3 needs 24 bytes, and 2 by 2 needs 16, so 15 and
    // 17 fail. Rows 129 by 1 with 516 bytes and -1 by -1 with 4 satisfy the product, so they are
    // refused for their sides alone.
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::size_t, bool>> cases = {
        {1, 1, 4, true}, {128, 128, 65'536, true}, {2, 3, 24, true}, {0, 1, 0, false},
        {129, 1, 516, false}, {2, 2, 15, false}, {2, 2, 17, false}, {-1, -1, 4, false},
    };
    for (const auto& [width, height, size, accepted] : cases) {
        const auto error = errorOf<ProfileAvatarNormalizationError>(
            [&] { (void)ProfileAvatarPixels(width, height, platform::Bytes(size, 0x7f)); });
        EXPECT_EQ(!error.has_value(), accepted) << width << "x" << height << " " << size;
        if (error) {
            EXPECT_EQ(error->errorCase(), ProfileAvatarNormalizationErrorCase::invalidDimensions);
        }
    }
    EXPECT_EQ(printedText(ProfileAvatarPixels(1, 1, platform::Bytes{1, 2, 3, 4})), "<avatar-pixels>");
    EXPECT_EQ(platform::fromRaw<ProfileAvatarNormalizationErrorCase>("renderFailed"),
              ProfileAvatarNormalizationErrorCase::renderFailed);
    // Raw texts are matched by case; an unknown text gives an empty optional instead of an error.
    EXPECT_FALSE(platform::fromRaw<ProfileAvatarNormalizationErrorCase>("RenderFailed"));
}

TEST(ProfileChangeTests, EditValuesCheckTheNameAndNormaliseTheNewAddress) {
    const ProfileEditValues values(" Ada ", "  Ada@Example.COM\n", ProfileAvatarKeep{});
    // The name keeps its outer spaces, although a name of spaces alone is refused below.
    EXPECT_EQ(values.displayName(), " Ada ");
    // Outer white space goes and the domain becomes lowercase, but the local part keeps its
    // capital "A".
    EXPECT_EQ(values.newEmail(), "Ada@example.com");
    EXPECT_EQ(printedText(values), "<profile-edit-values>");
    // No new address stays empty, which keeps "unchanged" apart from an invalid address, which
    // throws.
    EXPECT_FALSE(ProfileEditValues("Ada", std::nullopt, ProfileAvatarRemove{}).newEmail());
    EXPECT_ERROR_CASE(AccountError, ProfileEditValues("   ", std::nullopt, ProfileAvatarKeep{}),
                      AccountErrorCase::invalidDisplayName);
    EXPECT_ERROR_CASE(AccountError, ProfileEditValues("Ada", "not an address", ProfileAvatarKeep{}),
                      AccountErrorCase::invalidEmail);
}

TEST(ProfileChangeTests, FlowStatesReadOnlyTheirServiceTexts) {
    // The service's text has an underscore; the C++ spelling of the same state must not be read.
    EXPECT_EQ(platform::fromRaw<ProfileFlowState>("current_verified"), ProfileFlowState::currentVerified);
    EXPECT_FALSE(platform::fromRaw<ProfileFlowState>("currentVerified"));
    EXPECT_EQ(platform::toRaw(ProfileCommitOutcome::reauthenticationRequired), "applied_reauthentication_required");
    EXPECT_EQ(platform::fromRaw<ProfileRecoveryOutcome>("cancelled"), ProfileRecoveryOutcome::cancelled);
    // Walks the whole enumeration, so a state added later is expected to be non-terminal until it
    // is listed here.
    for (auto state : platform::allCases<ProfileFlowState>()) {
        const bool terminal = state == ProfileFlowState::applied || state == ProfileFlowState::cancelled ||
                              state == ProfileFlowState::expired;
        EXPECT_EQ(isTerminal(state), terminal) << platform::toRaw(state);
    }
    // Only accepted and queued count as on their way; a delivery state added later is expected not
    // to.
    for (auto state : platform::allCases<ProfileDeliveryState>()) {
        EXPECT_EQ(isCodeOnItsWay(state),
                  state == ProfileDeliveryState::accepted || state == ProfileDeliveryState::queued);
    }
}

TEST(ProfileChangeTests, AChangeFlowHasOneJsonFormAndReadsBackEqual) {
    // The identifier is given in lowercase to show that the JSON writes it in uppercase. The
    // fraction .25 is exact in binary, so the date compares equal after the round trip.
    ProfileChangeFlow flow{.flowID = changeUuid("5b3e4c2a-1d9f-4e8b-a7c6-0f1e2d3c4b5a"),
                           .state = ProfileFlowState::newPending,
                           .expectedRevision = 12,
                           .expiresAt = platform::SwiftDate{789'000'000.25},
                           .currentDelivery = ProfileDeliveryState::accepted,
                           .newDelivery = ProfileDeliveryState::uncertain};
    // The expected text fixes every byte: keys in alphabetical order, no spaces, and the states in
    // the service's spelling. Renaming a key or changing a format breaks it even if reading still
    // works.
    const auto bytes = platform::canonicalJson(toJson(flow), {.escapeSlashes = false});
    EXPECT_EQ(bytes, R"({"currentDelivery":"accepted","expectedRevision":12,"expiresAt":789000000.25,)"
                     R"("flowID":"5B3E4C2A-1D9F-4E8B-A7C6-0F1E2D3C4B5A","newDelivery":"uncertain","state":"new_pending"})");
    const auto read = [](const std::string& text) {
        const auto json = nlohmann::json::parse(text);
        return readProfileChangeFlow(platform::JsonValueReader(json));
    };
    EXPECT_EQ(read(bytes), flow);

    // Empty deliveries must leave their keys out instead of writing null; searching for "Delivery"
    // covers both key names at once.
    flow.currentDelivery.reset();
    flow.newDelivery.reset();
    const auto bare = platform::canonicalJson(toJson(flow), {.escapeSlashes = false});
    EXPECT_EQ(bare.find("Delivery"), std::string::npos);
    EXPECT_EQ(read(bare), flow);

    // The state is spelled "newPending" where the service text is "new_pending"; the other
    // required fields are present, so the spelling is what fails.
    EXPECT_TRUE(errorOf<platform::JsonReadError>([&] {
        (void)read(R"({"expectedRevision":1,"expiresAt":1,"flowID":"5B3E4C2A-1D9F-4E8B-A7C6-0F1E2D3C4B5A","state":"newPending"})");
    }));
    // Here the state is valid and flowID is absent, so a missing identifier must raise a read
    // error rather than yield a default one.
    EXPECT_TRUE(errorOf<platform::JsonReadError>(
        [&] { (void)read(R"({"expectedRevision":1,"expiresAt":1,"state":"ready"})"); }));
}

TEST(ProfileChangeTests, CommandsNeverPrintAndPairWithTheirOneAnswer) {
    const auto flowID = Uuid::random();
    const ProfileCommand confirm =
        profilecommand::ConfirmNew{flowID, Uuid::random(), FlowVerifier(), VerificationCode("12345678")};
    EXPECT_EQ(printedText(confirm), "<profile-command>");
    // The announced length of 73 agrees with the 73 bytes of content.
    EXPECT_EQ(printedText(ProfileAvatarContent{ProfileAvatarMetadata::make(1, 1, 1, kAvatarDigest, 73), platform::Bytes(73)}),
              "<profile-avatar-content>");

    const ProfileCommand commit = profilecommand::Commit{flowID, Uuid::random(), FlowVerifier()};
    const ProfileCommand cancel = profilecommand::Cancel{flowID, Uuid::random(), FlowVerifier()};
    const ProfileCommand reconcile = profilecommand::Reconcile{flowID, Uuid::random(), FlowVerifier(), Uuid::random()};
    EXPECT_FALSE(commit.isRecovery());
    EXPECT_FALSE(cancel.isRecovery());
    EXPECT_TRUE(reconcile.isRecovery());
    // A command outside a flow reports no identifier, so callers must handle an empty optional.
    EXPECT_FALSE(ProfileCommand(profilecommand::Details{}).flowID());
    EXPECT_EQ(confirm.flowID(), flowID);

    // These three helpers build otherwise valid responses around a chosen flow identifier, so a
    // pairing can differ in that identifier alone.
    const auto flowOf = [](Uuid id) {
        return ProfileChangeFlow{id, ProfileFlowState::ready, 1, platform::SwiftDate{1}, std::nullopt, std::nullopt};
    };
    const auto committed = [](Uuid id) {
        return ProfileCommitResult{id, Uuid::random(), ProfileCommitOutcome::applied, std::nullopt};
    };
    const auto recovered = [](Uuid id) {
        return ProfileRecoveryResult{id, Uuid::random(), ProfileRecoveryOutcome::cancelled};
    };
    const auto sameFlow = flowOf(flowID);
    const auto otherFlow = flowOf(Uuid::random());
    struct Pairing {
        const char* name;
        ProfileCommand command;
        ProfileResponse response;
        bool answers;
    };
    // Two kinds of mismatch are covered. "confirm/other flow" and "reconcile/other" have the right
    // response type but a foreign identifier; "cancel/commit result" and "commit/flow" have the
    // right identifier but the wrong type. Checking either half alone would accept some of these
    // rows.
    const std::vector<Pairing> pairings = {
        {"activity", profilecommand::Activity{true}, ProfileActivityDays{0}, true},
        {"activity/details", profilecommand::Activity{false}, UserProfileDetails{}, false},
        {"peer", profilecommand::PeerDetails{"qv_x"}, ProfilePeerDetails{}, true},
        {"peerAvatar", profilecommand::PeerAvatar{"qv_x"}, ProfileAvatarContent{}, true},
        {"avatar", profilecommand::Avatar{}, ProfileAvatarContent{}, true},
        {"details", profilecommand::Details{}, UserProfileDetails{}, true},
        {"invite", profilecommand::Invite{"QV-ABCD-EFGH", Uuid::random()}, FriendRequest{}, true},
        {"confirm", confirm, sameFlow, true},
        {"confirm/other flow", confirm, otherFlow, false},
        {"cancel/commit result", cancel, committed(flowID), false},
        {"commit", commit, committed(flowID), true},
        {"commit/flow", commit, sameFlow, false},
        {"reconcile", reconcile, recovered(flowID), true},
        {"reconcile/other", reconcile, recovered(Uuid::random()), false},
        {"flow", profilecommand::Flow{flowID}, sameFlow, true},
    };
    for (const auto& pairing : pairings) {
        EXPECT_EQ(answers(pairing.response, pairing.command), pairing.answers) << pairing.name;
    }
}

// Each identifier is drawn separately, so a command that takes its value from the wrong field,
// such as the commit identifier for the start one, fails the comparison. Each call therefore also
// gives a different record.
ProfilePendingRecord newPendingRecord() {
    return {.actorUserID = Uuid::random(),
            .deviceID = Uuid::random(),
            .originalSessionID = Uuid::random(),
            .ownerNonce = Uuid::random(),
            .flowID = Uuid::random(),
            .startOperationID = Uuid::random(),
            .commitOperationID = Uuid::random(),
            .expectedRevision = 4,
            .values = ProfileEditValues("Ada", "new@example.com", ProfileAvatarRemove{}),
            .verifier = FlowVerifier(),
            .stage = ProfilePendingStage::start,
            .flow = std::nullopt,
            .actionIDs = {},
            .refusedActions = {}};
}

TEST(ProfileChangeTests, ARecordStartsUnderItsStartIdentifierAndRecoversUnderItsCommit) {
    const auto record = newPendingRecord();
    EXPECT_EQ(printedText(record), "<profile-pending-record>");
    const auto start = record.startCommand();
    // as gives a null pointer when the command holds another kind, so the assertion must stop the
    // test before the fields are read.
    const auto* startCase = start.as<profilecommand::Start>();
    ASSERT_NE(startCase, nullptr);
    EXPECT_EQ(startCase->operationID, record.startOperationID);
    EXPECT_EQ(startCase->flowID, record.flowID);
    EXPECT_EQ(startCase->expectedRevision, 4);
    EXPECT_EQ(startCase->values.newEmail(), "new@example.com");

    // Recovery asks about the commit, so it carries commitOperationID and not the start
    // identifier, along with the device and the same verifier.
    const auto recovery = record.recoveryCommand();
    const auto* reconcile = recovery.as<profilecommand::Reconcile>();
    ASSERT_NE(reconcile, nullptr);
    EXPECT_TRUE(recovery.isRecovery());
    EXPECT_EQ(reconcile->deviceID, record.deviceID);
    EXPECT_EQ(reconcile->commitOperationID, record.commitOperationID);
    // Both texts are readable only inside withValue, so the calls are nested and just the result
    // of the comparison comes out.
    const auto same = [](const FlowVerifier& a, const FlowVerifier& b) {
        return a.withValue([&](std::string_view x) { return b.withValue([&](std::string_view y) { return x == y; }); });
    };
    EXPECT_TRUE(same(reconcile->verifier, record.verifier));
}

TEST(ProfileChangeTests, BindingsDifferingOnlyInTheGenerationDiffer) {
    const ProfileSessionBinding binding{
        .authority = {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", Uuid::random(), 5},
        .sessionInstanceID = Uuid::random(),
        .deviceID = Uuid::random()};
    auto later = binding;
    // Equality is checked before the edit, so the later difference can come only from the
    // generation, 5 against 6.
    EXPECT_EQ(later, binding);
    later.authority.generation = 6;
    EXPECT_NE(later, binding);
}

} // namespace
} // namespace tessory::useraccounts
