// The signed-in user's avatar as the panel keeps it: decoded once for each
// session, announced avatar and bytes, kept while only those hold, never
// shown for another session even with the same bytes, and not shown at all
// for bytes that are not the service's PNG of the announced avatar. The
// strip's face for each kind of user, and when the profile editor holds the
// panel open.

#include "Surface/panel/PanelModelUserAccountAvatar.hpp"
#include "Surface/shell/CompactAvatarMotion.hpp"

#include "App/UserAccounts/UserAccountControllerTestSupport.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TestSupport/CanonicalAvatarPng.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace useraccounts;
using namespace useraccounts::controllertesting;

// Fills a square image with one opaque colour, four bytes a pixel in the order red, green, blue,
// alpha. Side 4 gives 16 pixels and 64 bytes. Only the red value varies, so a test that reads a
// pixel back can tell which avatar it came from.
platform::Bytes pixelsOf(std::uint32_t side, std::uint8_t red) {
    platform::Bytes rgba;
    for (std::uint32_t i = 0; i < side * side; ++i) rgba.insert(rgba.end(), {red, 40, 200, 255});
    return rgba;
}

// An announced avatar together with the PNG it announces. The two are plain separate fields, so a
// test can change one side alone and make them disagree.
struct Avatar {
    useraccounts::ProfileAvatarMetadata metadata;
    platform::Bytes png;
};

// Digest and byte length are computed from the encoded PNG itself, so the pair agrees until a test
// alters it. The revision is free: two avatars may have equal bytes and still differ in revision.
Avatar avatarOf(std::int64_t revision, std::uint8_t red, std::uint32_t side = 4) {
    auto png = tessory::testing::canonicalAvatarPng(side, side, pixelsOf(side, red));
    return {useraccounts::ProfileAvatarMetadata{revision, side, side, platform::sha256Hex(png), static_cast<std::int64_t>(png.size())},
            png};
}

// Checks the two rules as plain functions, with no controller, service or decoder. Most rows
// depart from the kept key in a single input, so a failing row points at the comparison that
// broke.
TEST(StableAvatarRulesTests, AChangeOfSessionAvatarOrBytesDecodesAgainAndAMissingPieceClears) {
    const auto avatar = avatarOf(3, 10);
    const useraccounts::ProfileEditAuthority authority{"user-1", platform::Uuid::random(), 2};
    const StableAvatarKey kept{authority, avatar.metadata, avatar.png};
    auto newer = avatar.metadata;
    // Only the revision moves, from 3 to 4, while digest, size and bytes stay equal. A rule that
    // compared digests alone would wrongly keep the old image.
    newer.revision = 4;
    auto otherBytes = avatar.png;
    // Flips the lowest bit of the last byte, so the length stays the same. The metadata is left as
    // it was, so the row using this shows that the bytes themselves are compared and not just what
    // was announced about them.
    otherBytes.back() ^= 1;
    auto nextGeneration = authority;
    nextGeneration.generation = 3;
    auto otherUser = authority;
    otherUser.actorUserID = "user-2";
    auto otherController = authority;
    otherController.controllerID = platform::Uuid::random();
    using R = StableAvatarRules::Refresh;
    // A null pointer or an empty optional stands for a piece that is absent. The pointers refer to
    // locals of the test, which outlive the table.
    struct Row {
        const char* what;
        bool keeps;
        std::optional<useraccounts::ProfileEditAuthority> authority;
        const useraccounts::ProfileAvatarMetadata* metadata;
        const platform::Bytes* bytes;
        R expected;
    };
    // The first three rows have a key kept, so they show that a missing piece clears even when an
    // image is there to keep. Of the authority, each of user, controller and generation is changed
    // alone and must be enough to decode again.
    const std::vector<Row> rows{
        {"no session authority", true, std::nullopt, &avatar.metadata, &avatar.png, R::clear},
        {"no announced avatar", true, authority, nullptr, &avatar.png, R::clear},
        {"no bytes loaded", true, authority, &avatar.metadata, nullptr, R::clear},
        {"nothing kept yet", false, authority, &avatar.metadata, &avatar.png, R::decode},
        {"the same three", true, authority, &avatar.metadata, &avatar.png, R::keep},
        {"a new generation", true, nextGeneration, &avatar.metadata, &avatar.png, R::decode},
        {"another user", true, otherUser, &avatar.metadata, &avatar.png, R::decode},
        {"another controller", true, otherController, &avatar.metadata, &avatar.png, R::decode},
        {"a new revision alone", true, authority, &newer, &avatar.png, R::decode},
        {"other bytes", true, authority, &avatar.metadata, &otherBytes, R::decode},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(StableAvatarRules::refresh(row.keeps ? &kept : nullptr, {row.authority, row.metadata, row.bytes}),
                  row.expected)
            << row.what;
    }

    // The reading side takes a ready answer on whether the session is current, not an authority to
    // compare. Its result is yes or no, as a read may not start a decode.
    struct Shown {
        const char* what;
        bool keeps;
        bool current;
        const useraccounts::ProfileAvatarMetadata* metadata;
        const platform::Bytes* bytes;
        bool expected;
    };
    // Only the first row may show the image. Each later row takes away or changes one condition,
    // and that alone must hide it.
    const std::vector<Shown> shown{
        {"kept, current, the same avatar and bytes", true, true, &avatar.metadata, &avatar.png, true},
        {"nothing kept", false, true, &avatar.metadata, &avatar.png, false},
        {"its session is no longer current", true, false, &avatar.metadata, &avatar.png, false},
        {"the details announce a new revision", true, true, &newer, &avatar.png, false},
        {"the details announce none", true, true, nullptr, &avatar.png, false},
        {"other bytes loaded", true, true, &avatar.metadata, &otherBytes, false},
        {"no bytes loaded", true, true, &avatar.metadata, nullptr, false},
    };
    for (const auto& row : shown) {
        EXPECT_EQ(StableAvatarRules::shown(row.keeps ? &kept : nullptr, row.current, row.metadata, row.bytes),
                  row.expected)
            << row.what;
    }
}

// Runs a real controller against a scripted service. The members are initialised in the order they
// are declared, so clock and service exist before the controller that is given them, and are
// destroyed after it.
class StableUserAvatarTests : public ::testing::Test {
protected:
    StableUserAvatarTests() {
        signsInAda(*service, clock);
        service->onRevoke = [](const PendingRevocation&) {};
    }

    // Takes the controller through both sign-in steps; each has finished when its call returns, as
    // the phase is checked straight after. The authority must be present too, since without one a
    // refresh would clear instead of decode.
    void signIn() {
        controller->start("ada@example.com", "Desk");
        controller->verify("12345678");
        ASSERT_EQ(controller->state().phase, AccountPhase::signedIn);
        ASSERT_TRUE(controller->currentProfileEditAuthority());
    }

    // The controller's state with the avatar's details and bytes loaded.
    UserAccountState withAvatar(const Avatar& avatar) const {
        // Works on a copy, so the controller's own state never carries the avatar. It dereferences
        // the profile and therefore needs a signed-in user.
        auto state = controller->state();
        state.profileDetails = UserProfileDetails{*state.profile(), "QV-ABCD-EFGH", avatar.metadata};
        state.profileAvatarData = avatar.png;
        return state;
    }

    platform::ManualClock clock;
    std::shared_ptr<ScriptedAccountService> service = std::make_shared<ScriptedAccountService>();
    std::shared_ptr<UserAccountController> controller = std::make_shared<UserAccountController>(
        service, std::make_shared<FaultyVault>(), AccountEnvironment::dev2(), platform::Uuid::random(), clock);
};

TEST_F(StableUserAvatarTests, TheAvatarIsDecodedOncePerChangeAndShownOnlyForItsSession) {
    signIn();
    StableUserAvatar avatar;
    const auto first = avatarOf(1, 200);
    const auto state = withAvatar(first);
    // The first pass finds nothing kept and decodes; the other two meet the same session, metadata
    // and bytes and keep the image.
    for (int refresh = 0; refresh < 3; ++refresh) avatar.refresh(controller.get(), state);
    EXPECT_EQ(avatar.decodes(), 1u) << "refreshed three times, decoded once";
    QImage image;
    for (int read = 0; read < 5; ++read) image = avatar.image(controller.get(), state);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(avatar.decodes(), 1u) << "reads decode nothing";
    EXPECT_EQ(image.size(), QSize(4, 4));
    // The expected colour follows from pixelsOf: red 200 as passed to avatarOf, with the fixed
    // green 40 and blue 200.
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(200, 40, 200));

    // A new revision alone is checked and decoded again.
    auto revised = first;
    // The bytes and their digest stay those of the first avatar. Until the next refresh the kept
    // image belongs to revision 1 and is withheld, although it would look the same.
    revised.metadata.revision = 2;
    EXPECT_TRUE(avatar.image(controller.get(), withAvatar(revised)).isNull()) << "not shown for another revision";
    avatar.refresh(controller.get(), withAvatar(revised));
    EXPECT_EQ(avatar.decodes(), 2u);
    EXPECT_FALSE(avatar.image(controller.get(), withAvatar(revised)).isNull());

    // Signed out and in again: the same bytes belong to another session.
    controller->logout();
    // Controller and user are the same as before, so only what the new sign-in changes in the
    // authority can tell the two sessions apart.
    signIn();
    EXPECT_TRUE(avatar.image(controller.get(), withAvatar(revised)).isNull())
        << "an avatar decoded for the first session is not shown in the next";
    avatar.refresh(controller.get(), withAvatar(revised));
    // Three decodes in all: revision 1, revision 2, and revision 2 again for the new session.
    EXPECT_EQ(avatar.decodes(), 3u);
    EXPECT_FALSE(avatar.image(controller.get(), withAvatar(revised)).isNull());

    // Signed out: nothing to show, nothing kept.
    controller->logout();
    // The state after logout carries no loaded avatar, and a refresh has to drop the kept image,
    // not merely hide it. A null controller is accepted as well and counts as no session.
    avatar.refresh(controller.get(), controller->state());
    EXPECT_FALSE(avatar.holds());
    avatar.refresh(nullptr, controller->state());
    EXPECT_TRUE(avatar.image(nullptr, controller->state()).isNull());
}

TEST_F(StableUserAvatarTests, BytesThatAreNotTheServicesPngOfTheAnnouncedAvatarShowNothing) {
    signIn();
    const auto good = avatarOf(1, 90);
    struct Row {
        const char* what;
        std::function<void(Avatar&)> spoil;
    };
    // The first three rows falsify the metadata and leave the PNG intact. The last damages the PNG
    // but renews its digest and keeps its length, so those two checks pass. A PNG ends with a
    // chunk's 4-byte CRC and the 12-byte end chunk, so the byte 20 from the end lies in that
    // chunk's data, which then no longer fits its CRC.
    const std::vector<Row> rows{
        {"another digest", [](Avatar& a) { a.metadata.sha256 = std::string(64, '0'); }},
        {"another byte length", [](Avatar& a) { a.metadata.byteLength += 1; }},
        {"another width", [](Avatar& a) { a.metadata.width = 5; }},
        {"a flipped pixel byte under its own digest",
         [](Avatar& a) {
             a.png[a.png.size() - 20] ^= 0x55;
             a.metadata.sha256 = platform::sha256Hex(a.png);
         }},
    };
    for (const auto& row : rows) {
        auto spoilt = good;
        row.spoil(spoilt);
        // A new object for each row, so neither an image nor a decode count can carry over from
        // the row before.
        StableUserAvatar avatar;
        avatar.refresh(controller.get(), withAvatar(spoilt));
        EXPECT_FALSE(avatar.holds()) << row.what;
        EXPECT_EQ(avatar.decodes(), 0u) << row.what << ": refused before decoding";
        EXPECT_TRUE(avatar.image(controller.get(), withAvatar(spoilt)).isNull()) << row.what;
    }
    // A decoder that gives nothing leaves no image either.
    StableUserAvatar blind([](platform::ByteView) { return QImage(); });
    // The avatar is intact and passes the checks, so the decoder is called. The count rises to 1
    // although the result is null: it counts attempts, not images gained.
    blind.refresh(controller.get(), withAvatar(good));
    EXPECT_EQ(blind.decodes(), 1u);
    EXPECT_FALSE(blind.holds());
}

// Guest is decided first and outweighs a picture. A signed-in user gets the picture, or else the
// portrait even when initials exist. Initials and icon are left for someone who is neither, as
// while a session is being restored.
TEST(CompactAvatarFaceTests, TheStripShowsThePortraitThePictureTheInitialsOrTheIcon) {
    using F = CompactAvatarFace;
    struct Row {
        const char* who;
        bool guest, authenticated, picture, initials;
        F expected;
    };
    const std::vector<Row> rows{
        {"a guest", true, false, false, true, F::portrait},
        {"a guest, even with a picture", true, false, true, true, F::portrait},
        {"signed in without a picture", false, true, false, true, F::portrait},
        {"signed in with a picture", false, true, true, true, F::picture},
        {"restoring, with a name", false, false, false, true, F::initials},
        {"restoring, without a name", false, false, false, false, F::icon},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CompactAvatarMotion::face(row.guest, row.authenticated, row.picture, row.initials), row.expected)
            << row.who;
    }
}

// The panel is held when the profile is presented and the editor is either not just viewing, or
// busy, or has something pending. In the last row both busy and pending are set, yet nothing is
// held because no profile is presented.
TEST(ProfileEditorHoverExitTests, AnOpenProfileHoldsThePanelOnlyWhileTheEditorIsMoreThanViewing) {
    struct Row {
        bool presented, viewing, busy, pending, holds;
    };
    const std::vector<Row> rows{
        {true, true, false, false, false},  {true, false, false, false, true}, {true, true, true, false, true},
        {true, true, false, true, true},    {false, false, true, true, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(profileEditorHoldsHoverExit(row.presented, row.viewing, row.busy, row.pending), row.holds)
            << row.presented << row.viewing << row.busy << row.pending;
    }
}

} // namespace
} // namespace tessory::app
