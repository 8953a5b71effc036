// The accounts overview in the real shell over the real account controller,
// whose import ledger a previous run left holding three unfinished records: a
// refresh the sign-in service refused, a session set aside after its identity
// check, and a second session of a saved account. The page lists one status
// line for each, numbered as the controller numbers them, in the panel's
// language, whole (wrapped, never cut), one under another between the header
// and the cards, on the smaller and the larger screen. With
// TESSORY_SHELL_SCREENSHOTS set, each picture is saved there.

#include "App/AccountController/support/HarnessController.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QFont>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tessory::app::testing {
namespace {

using namespace std::chrono_literals;

// The digit fills the first eight places of the id, so '2' gives
// 22222222-0000-4000-8000-000000000000 and the three records stay distinct. It must be a
// hexadecimal digit, because the parse result is dereferenced at once. Phase and outcome flags are
// left to the caller.
app::ZudoRerazPendingImport pendingRecordNumbered(char digit, const app::ZudoRerazAccount& candidate) {
    app::ZudoRerazPendingImport record;
    record.id = *platform::Uuid::parse(std::string(8, digit) + "-0000-4000-8000-000000000000");
    record.candidate = candidate;
    return record;
}

// One screen size in pixels; the width also goes into the picture's file name, and both numbers
// into the test case's name.
struct PendingRecordsScreen {
    int width;
    int height;
};

class AccountOverviewPendingRecordsXvfbTests : public ::testing::TestWithParam<PendingRecordsScreen> {};

// Runs once per screen size. Accounts, ledger, transport answer and preference are all set before
// the launch, so the controller starts with the records already there; both languages are then
// checked on the same open page.
TEST_P(AccountOverviewPendingRecordsXvfbTests, EachUnfinishedRecordHasItsStatusLineInTheShownLanguage) {
    const auto screen = GetParam();
    tessory::testing::ControllerHarness accounts;
    accounts.seedAccounts(tessory::testing::savedAccounts(2));
    // Refused: the candidate is no saved account.
    auto refused = pendingRecordNumbered('1', tessory::testing::savedAccount(5));
    refused.phase = app::ZudoRerazPendingImport::Phase::requestUnknown;
    // The 401 given here is the number the first expected line must show as "HTTP 401".
    refused.rejection.emplace(401, std::nullopt);
    auto rejected = pendingRecordNumbered('2', tessory::testing::savedAccount(6));
    rejected.phase = app::ZudoRerazPendingImport::Phase::received;
    rejected.identityRejected = true;
    // The phase equals the previous record's, so the duplicateSession flag and the candidate are
    // what set this one apart.
    auto duplicate = pendingRecordNumbered('3', tessory::testing::rotatedAccount(1));
    duplicate.phase = app::ZudoRerazPendingImport::Phase::received;
    duplicate.duplicateSession = true;
    // The order here fixes the numbering the page must show: refused is item 1, rejected item 2,
    // duplicate item 3.
    accounts.seedLedger({{refused, rejected, duplicate}, {}});
    accounts.transport->answerAlways(
        tessory::testing::TransportCall::usage,
        tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
    accounts.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
    // The callback captures the accounts by reference, so they are declared before the shell and
    // outlive it.
    ShellViewHarness harness(
        nullptr, {},
        [&](PreviewRuntimeDependencies& runtime) {
            runtime.makeZudoReraz = [&] { return tessory::testing::makeHarnessController(accounts); };
        },
        QSize(screen.width, screen.height));
    ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
    harness.launch();
    accounts.drain();
    // Checked on the model first, so a record lost by the controller is told apart from one the
    // page fails to draw.
    ASSERT_EQ(harness.model().zudoRerazState().pendingImportStatuses.size(), 3u);

    // The page opens in English, so the loop's Chinese round also tests a change of language on a
    // page already shown.
    harness.model().setProductLanguage(product::ProductLanguage::english);
    harness.request(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter), 2s);
    harness.coordinator->openProductPage("accountOverview");
    // Lines stand in ledger order. The third English sentence is looked up by its Chinese text, so
    // only its prefix is pinned here; the other lines are pinned word for word.
    const std::vector<std::pair<product::ProductLanguage, std::vector<std::string>>> languages = {
        {product::ProductLanguage::english,
         {"Recovery item 1 · This account is not in the account pool yet; the sign-in service refused the check "
          "(HTTP 401) and it was not sent again. New valid sign-in data is needed.",
          "Recovery item 2 · The identity check conflicted. The session was set aside and not added to the account "
          "pool.",
          "Recovery item 3 · " +
              std::string(product::ProductStrings::text("同一账号已有另一会话，原会话未替换，新会话已保全。",
                                                        product::ProductLanguage::english)
                              .view())}},
        {product::ProductLanguage::simplifiedChinese,
         {"恢复项 1 · 该账号尚未加入账号池；授权服务已拒绝核验（HTTP 401），未重复发送。需要新的有效登录数据。",
          "恢复项 2 · 身份核验冲突，已隔离且未加入账号池。",
          "恢复项 3 · 同一账号已有另一会话，原会话未替换，新会话已保全。"}},
    };
    for (const auto& [language, expected] : languages) {
        const bool english = language == product::ProductLanguage::english;
        SCOPED_TRACE(english ? "English" : "Chinese");
        harness.model().setProductLanguage(language);
        // Each round moves time on by two seconds, drains the accounts' work and draws, so a later
        // round can show what an earlier one changed.
        for (int pass = 0; pass < 3; ++pass) {
            harness.advance(2s);
            accounts.drain();
            harness.render();
        }
        const QImage image = harness.render();
        // An unset or empty variable saves nothing. The width and language keep the pictures
        // apart, as in account-overview-pending-1280-en.png.
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            image.save(QString::fromUtf8(keep) + QStringLiteral("/account-overview-pending-") +
                       QString::number(screen.width) + (english ? QStringLiteral("-en") : QStringLiteral("-zh")) +
                       QStringLiteral(".png"));
        }
        auto* viewport = harness.item("pageScroller");
        ASSERT_TRUE(viewport);
        // Boxes are compared in scene coordinates, since the items may have different parents.
        const QRectF visible = viewport->mapRectToScene(QRectF(0, 0, viewport->width(), viewport->height()));
        auto* root = harness.view().rootObject();
        auto* grid = tessory::testing::findItem(root, QStringLiteral("tessory.account.overview-grid"));
        auto* recognition = tessory::testing::findItem(root, QStringLiteral("tessory.account.gui-display-status"));
        ASSERT_TRUE(grid && recognition);
        // Holds the lowest edge so far: first the recognition line's, then each status line's in
        // turn. With it at 200, the next line must start at 199.5 or lower on the screen.
        double above = recognition->mapRectToScene(QRectF(0, 0, recognition->width(), recognition->height())).bottom();
        for (std::size_t index = 0; index < expected.size(); ++index) {
            // Item names count from 1, the vector from 0.
            const auto name = "tessory.account.pending-status." + std::to_string(index + 1);
            auto* line = tessory::testing::findItem(root, QString::fromStdString(name));
            ASSERT_TRUE(line) << name;
            EXPECT_TRUE(line->isVisible()) << name;
            EXPECT_EQ(line->property("text").toString().toStdString(), expected[index]) << name;
            // The text property keeps the full string even when the drawing is elided, so equal
            // text alone does not prove the line is whole.
            EXPECT_FALSE(line->property("truncated").toBool()) << name << " is cut";
            // QFont gives -1 for a size set in points, so such a font fails here too.
            EXPECT_GE(line->property("font").value<QFont>().pixelSize(), 11) << name;
            const QRectF box = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
            EXPECT_GE(box.top(), above - 0.5) << name << " overlaps what lies above it";
            EXPECT_GE(box.left(), visible.left() - 0.5) << name;
            EXPECT_LE(box.right(), visible.right() + 0.5) << name << " runs past the page";
            EXPECT_LE(box.bottom(), visible.bottom() + 0.5) << name << " lies outside the page's view";
            // The drawn text must be neither squeezed to almost nothing nor wider than its item,
            // as an unwrapped line would be.
            EXPECT_GE(line->property("contentWidth").toDouble(), 40) << name;
            EXPECT_LE(line->property("contentWidth").toDouble(), line->width() + 0.5) << name;
            above = box.bottom();
        }
        const QRectF cards = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
        // By now this is the bottom of the third line.
        EXPECT_GE(cards.top(), above) << "the cards start under the last status line";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, AccountOverviewPendingRecordsXvfbTests,
                         ::testing::Values(PendingRecordsScreen{1280, 800}, PendingRecordsScreen{1920, 1080}),
                         [](const ::testing::TestParamInfo<PendingRecordsScreen>& info) {
                             // Gives names such as 1280By800; GoogleTest needs them unique and
                             // free of punctuation.
                             return std::to_string(info.param.width) + "By" + std::to_string(info.param.height);
                         });

} // namespace
} // namespace tessory::app::testing
