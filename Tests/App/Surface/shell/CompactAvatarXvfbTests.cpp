// The strip's avatar of a signed-in user on a virtual X server, over a real
// controller, the real client and the stateful fake account service over
// HTTPS: signed in without a loaded picture the strip shows the portrait;
// once the profile is loaded (as the home's business card loads it) it draws
// the stored picture, round, inside its ring, decoded once however often the
// strip is drawn; opening the profile from it records today's activity;
// signed out, the portrait again.

#include "App/Surface/support/PresenceStrip.hpp"
#include "App/Surface/support/SurfaceFakes.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/base/QtCompactTextMeasure.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"
#include "UserAccounts/editor/UserProfileEditor.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tessory::app {
namespace {

using namespace tessory::useraccounts;
using ::tessory::testing::expect;
using ::tessory::testing::findItem;
namespace xvfb = ::tessory::testing;
using namespace std::chrono_literals;

// The address ties the two sides together: the fake stores the picture and the mailed code under
// it, the controller signs in with it, and the activity count is read back by it. A different
// address in one of these places would test an account without the picture.
constexpr const char* kEmail = "ada@example.com";
// The three channels differ widely, so a swap of red and blue on the way to the screen would miss
// by 190 and fail closeTo.
const QColor kPictureColour(230, 60, 40);

// Both vaults sit on fresh in-memory storage, so a run starts without a session and leaves nothing
// on disk. The driver declares the fake before the controller, so the service outlives the client
// built over it.
std::shared_ptr<UserAccountController> controllerOver(tessory::testing::FakeAccountService& fake) {
    // Static, so the scope outlives any vault made with it.
    static const DEV2StagingScope staging("https://staging.tessory.test", AccountEnvironment::dev2());
    auto client = tessory::testing::accountClientOver(fake);
    auto vault = std::make_shared<AtomicProtectedSessionVault>(AccountEnvironment::dev2(),
                                                               std::make_shared<MemoryProtectedBlobStorage>(),
                                                               std::make_shared<MemoryQuarantineStorage>());
    // The pending vault and the controller must get the same device id, so it is drawn once and
    // passed to both.
    const auto device = platform::Uuid::random();
    auto pending =
        std::make_shared<AtomicProfilePendingVault>(staging, device, std::make_shared<MemoryProtectedBlobStorage>());
    return std::make_shared<UserAccountController>(client, vault, AccountEnvironment::dev2(), device,
                                                   platform::SystemClock::shared(),
                                                   UserAccountController::StorageReset{}, pending);
}

// Each channel may be off by at most 23, which leaves room for rounding while drawing: a red of
// 230 accepts 207 to 253. Alpha is not compared.
bool closeTo(QColor drawn, QColor expected) {
    return std::abs(drawn.red() - expected.red()) < 24 && std::abs(drawn.green() - expected.green()) < 24 &&
        std::abs(drawn.blue() - expected.blue()) < 24;
}

// Body of the child process. A failed expect does not leave the function, so values that later
// lines depend on are guarded separately, and the failures are returned at the end.
int driveTheAvatar(const std::filesystem::path& folder) {
    const ::tessory::testing::ChildGuiApplication application("strip-avatar");
    SurfaceShellShapeItem::registerType();

    // The service holds the user's picture: an 8 × 8 square of one colour.
    tessory::testing::FakeAccountService fake;
    // Four bytes a pixel in the order red, green, blue, alpha, with alpha at 255 for opaque. The
    // 64 rounds must match the 8 × 8 passed to setAvatar.
    platform::Bytes pixels;
    for (int i = 0; i < 64; ++i)
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(kPictureColour.red()),
                                     static_cast<std::uint8_t>(kPictureColour.green()),
                                     static_cast<std::uint8_t>(kPictureColour.blue()), 255});
    fake.setAvatar(kEmail, 8, 8, pixels);

    // The order matters: start makes the service issue a code and opens the flow, and verify needs
    // both that code and the flow's id. The state is read straight after each call without
    // pumping, so this setup relies on the calls being finished when they return.
    auto controller = controllerOver(fake);
    controller->restore();
    controller->start(kEmail, "Tessory");
    const auto code = fake.latestCode(kEmail);
    expect(code.has_value() && controller->state().flow.has_value(), "the service mailed a code");
    // Without this return the next line would dereference an empty optional.
    if (!code || !controller->state().flow) return xvfb::xvfbChildFailures();
    controller->verify(*code, controller->state().flow->id);
    expect(controller->state().phase == AccountPhase::signedIn, "signed in with the mailed code");

    ::tessory::app::testing::CoordinatorWorld world;
    // Put in place before makeCoordinator, so that the coordinator is made with the real text
    // measure.
    world.runtime.compactTextMeasure = std::make_shared<QtCompactTextMeasure>();
    world.makeCoordinator();
    PanelModel::Actions actions;
    // The pointer is copied, not moved, because the test goes on driving the same controller
    // below.
    actions.userAccounts = controller;
    // Declared before the view, which gets a raw pointer to it: locals are destroyed in reverse,
    // so the view goes first.
    auto panelModel = std::make_unique<PanelModel>(world.coordinator->surfaceModel(), std::move(actions));
    QQuickView view;
    ::tessory::app::testing::showPresenceStrip(world, view, panelModel.get());
    // The world's scheduler moves on only when told to, so each wait below is given this step to
    // let scheduled work run.
    const auto pump = [&] { world.scheduler.advance(50ms); };
    xvfb::waitUntil([&] { return view.isExposed(); }, "the strip is shown", pump);
    const auto face = [&] { return panelModel->compact()->identity().value("face").toString(); };
    // Looks the item up afresh on each call and counts a missing one as not shown, so it can be
    // polled at any stage.
    const auto pictureShown = [&] {
        auto* picture = findItem(view.rootObject(), "compactAvatarPicture");
        return picture != nullptr && picture->isVisible() && picture->property("hasImage").toBool();
    };

    // Signed in, no picture loaded yet: the portrait.
    xvfb::waitUntil([&] { return panelModel->compact()->identity().value("light").toString() == "animated"; },
                    "the signed-in user's avatar carries the turning ring", pump);
    // Checked after the light has become animated, so this is the portrait of a signed-in user and
    // not a state from before the sign-in reached the strip.
    expect(face() == "portrait", "without a loaded picture the strip shows the portrait");
    expect(!pictureShown(), "and no picture");

    // The home's business card loads the profile and its picture when it appears.
    controller->profileEditor()->appear();
    // Waits for both sides, since the model may name the picture before the item has an image to
    // draw.
    xvfb::waitUntil([&] { return face() == "picture" && pictureShown(); }, "the strip shows the user's picture", pump);
    auto* picture = findItem(view.rootObject(), "compactAvatarPicture");
    if (picture) {
        expect(std::abs(picture->width() - 14) < 0.01 && std::abs(picture->height() - 14) < 0.01,
               "the picture fills the 14-point avatar");
        // Lets 250 ms of scheduler time pass before the grab, and gives the strip further chances
        // to decode again, which the count below would show.
        for (int frame = 0; frame < 5; ++frame) pump();
        const QImage drawn = view.grabWindow();
        // (7, 7) is the middle of the 14-point square. (0.5, 0.5) lies about 9.2 from it, beyond
        // the circle's radius of 7, so the picture's colour must be missing there. Scene points
        // serve directly as image pixels, which assumes a device pixel ratio of 1.
        const QPointF centre = picture->mapToScene(QPointF(7, 7));
        const QPointF corner = picture->mapToScene(QPointF(0.5, 0.5));
        const QColor atCentre = drawn.pixelColor(centre.toPoint());
        expect(closeTo(atCentre, kPictureColour),
               "the stored picture is drawn: " + atCentre.name().toStdString() + " at its centre");
        expect(!closeTo(drawn.pixelColor(corner.toPoint()), kPictureColour), "clipped to its circle");
        auto* ring = findItem(view.rootObject(), "compactAvatarRing");
        expect(ring && ring->isVisible(), "inside the turning ring");
        // Saves the grab when the variable names a folder. The folder must exist, because
        // QImage::save does not create it and a failed save counts as a failure.
        if (const char* shots = std::getenv("TESSORY_SHELL_SCREENSHOTS"); shots && *shots) {
            const auto file = std::filesystem::path(shots) / "compact-avatar-picture.png";
            expect(drawn.save(QString::fromStdString(file.string())), "saved " + file.string());
        }
    }
    expect(panelModel->stableAvatar().decodes() == 1, "decoded once however often the strip was drawn");

    // The strip's identity opens the user's profile, which records today's activity.
    expect(fake.profileOf(kEmail)->activeDays == 0, "no activity recorded yet");
    expect(panelModel->openUserProfile(), "the identity opens the profile");
    // Polls the service's own record, so the wait ends when the request has arrived and not when
    // the client has merely sent it.
    xvfb::waitUntil([&] { return fake.profileOf(kEmail)->activeDays == 1; }, "today's activity reaches the service",
                    pump);

    // Signed out: the portrait again, and nothing kept.
    controller->logout();
    xvfb::waitUntil([&] { return face() == "portrait" && !pictureShown(); }, "signed out, the portrait returns", pump);
    // Hiding the picture is not enough: the model must also let go of the decoded image.
    expect(!panelModel->stableAvatar().holds(), "no picture is kept for a signed-out user");
    (void)folder;
    return xvfb::xvfbChildFailures();
}

TEST(CompactAvatarXvfbTests, TheSignedInUsersStoredPictureIsDrawnInTheStrip) {
    // ASSERT ends the test here as failed, not skipped, when the server program is not installed.
    ASSERT_TRUE(xvfb::onPath("Xvfb")) << "Xvfb is part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-strip-avatar");
    EXPECT_TRUE(xvfb::underXvfb(driveTheAvatar, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
