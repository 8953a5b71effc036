// The own account's pages that no flow of the shipped application opens,
// drawn in the real panel on the smaller and the larger screen, in both
// languages, over real controllers, the real client and the stateful fake
// account service over HTTPS: the profile summary (a controller without a
// profile editor, on the "My Tessory" page), the friends page and the full
// profile page (held by the page frame in the friends and sharing pages'
// place while this test runs). Each stands inside the page's body with its
// margins, its texts whole, nothing over another and no hole. With
// TESSORY_SHELL_SCREENSHOTS set, each picture is saved there.

#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/SignedInOwnAccount.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "UserAccountViews/model/ControllerProfilePageSource.hpp"
#include "UserAccountViews/model/FriendsPageModel.hpp"
#include "UserAccountViews/model/UserProfilePageModel.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"
#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"

#include <QQmlContext>
#include <QQuickItem>
#include <QResource>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tessory::app::testing {
namespace {

using namespace std::chrono_literals;
using namespace tessory::useraccounts;

// The visible items below `item`, in the scene's own tree.
std::vector<QQuickItem*> drawnUnder(QQuickItem* item) {
    // The walk goes depth first, each item before those below it, and leaves out `item` itself. A
    // hidden child is skipped together with its whole subtree. It follows childItems(), the visual
    // tree, so items made by a repeater or a loader are found whatever their QObject parent is.
    std::vector<QQuickItem*> drawn;
    for (auto* child : item->childItems()) {
        if (!child->isVisible()) continue;
        drawn.push_back(child);
        for (auto* below : drawnUnder(child)) drawn.push_back(below);
    }
    return drawn;
}

// Matching by the start of the name lets one entry stand for a family of items:
// "tessory.user.friends.row." is met by any row whatever its ending, while a full name still
// matches itself. `root` itself is not looked at.
bool shownUnder(QQuickItem* root, const QString& prefix) {
    for (auto* item : drawnUnder(root))
        if (item->objectName().startsWith(prefix)) return true;
    return false;
}

struct OwnPagesScreen {
    int width;
    int height;
};

class OwnAccountPagesInThePanelXvfbTests : public ::testing::TestWithParam<OwnPagesScreen> {};

// The order of the locals matters, as they are destroyed in reverse: the fake service outlives the
// accounts signed in to it, and the registered resource outlives the harness whose view draws from
// it.
TEST_P(OwnAccountPagesInThePanelXvfbTests, TheSummaryFriendsAndFullProfileStandWholeInThePagesBody) {
    const auto screen = GetParam();
    tessory::testing::FakeAccountService fake;
    fake.createAccount("ada@example.com", "Ada Lovelace");
    fake.createAccount("grace@example.com", "Grace Hopper");
    // The friends page needs something to list: the wait further down looks for a friend row, so
    // an account without a friend could not pass it.
    fake.befriend("ada@example.com", "grace@example.com");
    fake.addFriendRequest("ada@example.com", tessory::testing::FakeAccountService::makePeer("Hedy Lamarr"),
                          "incoming", "pending");
    fake.addBlock("ada@example.com", tessory::testing::FakeAccountService::makePeer("Mallory"));
    // Two controllers are needed because one has either an editor or none. Ada's, without one,
    // serves the summary and the friends page; Grace's, with one, serves the full profile. The
    // assertions below confirm that the last argument made that difference.
    auto summaryAccount = tessory::testing::signedInOwnAccount(fake, "ada@example.com", false);
    auto profileAccount = tessory::testing::signedInOwnAccount(fake, "grace@example.com", true);
    ASSERT_EQ(summaryAccount->state().phase, AccountPhase::signedIn);
    ASSERT_EQ(profileAccount->state().phase, AccountPhase::signedIn);
    ASSERT_FALSE(summaryAccount->profileEditor()) << "the summary is the page of a controller without an editor";
    ASSERT_TRUE(profileAccount->profileEditor());

    // The friends and full profile pages in the page frame, only while this test runs.
    struct Pages {
        const QString file = QStringLiteral(TESSORY_OWN_ACCOUNT_PAGES_RESOURCE);
        // Members are initialised in the order they are declared, so `file` must stay above
        // `registered`, which reads it.
        bool registered = QResource::registerResource(file);
        ~Pages() {
            // A registration outlives the test unless it is undone, and later tests in the same
            // process would then see these pages too. The destructor also runs when an assertion
            // leaves the test early.
            if (registered) QResource::unregisterResource(file);
        }
    } pages;
    ASSERT_TRUE(pages.registered) << pages.file.toStdString();

    ShellViewHarness harness(nullptr, {}, {}, QSize(screen.width, screen.height),
                             [&](PanelModel::Actions& actions) { actions.userAccounts = summaryAccount; });
    ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
    auto friends = DevelopmentFriendsPage::make(summaryAccount, platform::SystemClock::shared());
    ASSERT_TRUE(friends.has_value());
    auto source = std::make_shared<profileviews::ControllerProfilePageSource>(profileAccount, true);
    UserProfilePageModel fullProfile(source);
    fullProfile.setShowsSocialNavigation(true);
    // QML looks these names up at run time, so renaming one here is not caught by the compiler.
    // Both are set before the launch and before any page is opened.
    harness.view().rootContext()->setContextProperty("ownFriendsPage", friends->friends.get());
    harness.view().rootContext()->setContextProperty("ownProfilePage", &fullProfile);
    harness.launch();
    harness.request(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter), 2s);

    struct Shown {
        const char* page;
        const char* picture;
        const char* content; // an item the page's content holds once loaded
    };
    const Shown shown[] = {{"myTessory", "own-summary", "tessory.user.copy-id"},
                           {"friends", "own-friends", "tessory.user.friends.row."},
                           {"sharing", "own-full-profile", "tessory.user.open-friends"}};
    for (const bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        // The language is set in three places each round: on the panel's model here, and on the
        // two page models below, which this test makes itself.
        harness.model().setProductLanguage(english ? product::ProductLanguage::english
                                                   : product::ProductLanguage::simplifiedChinese);
        friends->friends->setEnglish(english);
        fullProfile.setEnglish(english);
        for (const auto& [page, picture, content] : shown) {
            SCOPED_TRACE(page);
            harness.coordinator->openProductPage(page);
            auto* root = harness.view().rootObject();
            const auto loaded = [&] { return shownUnder(root, QString::fromUtf8(content)); };
            // The condition does work as well as look: each try advances the harness by 200 ms and
            // renders before it searches the tree, so the page can load between tries.
            const bool held = tessory::testing::waitUntil(
                [&] {
                    harness.advance(200ms);
                    harness.render();
                    return loaded();
                },
                std::string("the page's content: ") + content);
            if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); !held && keep && *keep)
                harness.render().save(QString::fromUtf8(keep) + "/unloaded-" + page + ".png");
            // A failed ASSERT returns from the test, so the picture of the page that did not load
            // has to be saved before this line.
            ASSERT_TRUE(held);
            // The awaited item can be present before the page has come to rest, so three more
            // seconds are advanced, with a render after each, before the picture that is checked.
            for (int pass = 0; pass < 3; ++pass) {
                harness.advance(1s);
                harness.render();
            }
            const QImage drawn = harness.render();
            // The name serves both the saved picture and the failure messages: the friends page in
            // English on the smaller screen gives "own-friends-1280-en".
            const std::string name = std::string(picture) + "-" + std::to_string(screen.width) +
                (english ? "-en" : "-zh");
            if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep)
                drawn.save(QString::fromUtf8(keep) + "/" + QString::fromStdString(name) + ".png");

            LayoutAuditOptions options;
            options.picture = drawn;
            options.bodyName = QStringLiteral("pageBodyArea");
            options.expectsBody = true;
            options.contour = {harness.item("glass")};
            if (auto* glass = harness.item("glass")) options.contourBody = panelContourOf(glass).body;
            const auto findings = auditLayout(root, options);
            // EXPECT rather than ASSERT: a finding is reported and the remaining pages and
            // languages are still checked.
            EXPECT_TRUE(findings.empty()) << formatFindings(name, findings);

            // Everything the page draws stands in from the page's edges.
            auto* viewport = harness.item("pageScroller");
            ASSERT_TRUE(viewport);
            // The viewport and the items are both mapped to the scene, so their edges compare
            // directly however deeply an item is nested.
            const QRectF body = viewport->mapRectToScene(QRectF(0, 0, viewport->width(), viewport->height()));
            for (auto* item : drawnUnder(viewport)) {
                // Only items with a size and a name of the user pages are measured; unnamed
                // helpers and empty items are passed over.
                if (item->width() <= 0 || item->height() <= 0 ||
                    !item->objectName().startsWith(QStringLiteral("tessory.user.")))
                    continue;
                const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                // Half a unit of rounding is allowed: with the body's left edge at 100, an item at
                // 99.5 passes and one at 99.4 fails. Only the sides are compared, since a body
                // taller than the viewport scrolls and may rightly reach past its top or bottom.
                EXPECT_GE(box.left(), body.left() - 0.5) << name << ": " << describeItem(item).toStdString();
                EXPECT_LE(box.right(), body.right() + 0.5) << name << ": " << describeItem(item).toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, OwnAccountPagesInThePanelXvfbTests,
                         ::testing::Values(OwnPagesScreen{1280, 800}, OwnPagesScreen{1920, 1080}),
                         [](const ::testing::TestParamInfo<OwnPagesScreen>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name must be unique, hence "1280By800" and "1920By1080".
                             return std::to_string(info.param.width) + "By" + std::to_string(info.param.height);
                         });

} // namespace
} // namespace tessory::app::testing
