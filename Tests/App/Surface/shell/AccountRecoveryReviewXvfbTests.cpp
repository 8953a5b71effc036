// The review of a held account operation as a user meets it: in the real
// shell, on the home's accounts card, while an update waits for the
// operation. Its explanation, button and note stand inside the card, clear of
// the card's edges, and the card inside the panel, in both languages; with
// TESSORY_SHELL_SCREENSHOTS set, the panel is saved there as
// account-recovery-review-LANGUAGE.png.

#include "App/Surface/support/FurnishedShell.hpp"
#include "App/Surface/support/XvfbChild.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tessory::app::testing {
namespace {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;

QRectF sceneBox(const QQuickItem& item) { return item.mapRectToScene(QRectF(0, 0, item.width(), item.height())); }

// The first item of that name that is on screen, below `item`.
QQuickItem* shownItem(QQuickItem* item, const QString& name) {
    if (item == nullptr || !item->isVisible()) return nullptr;
    if (item->objectName() == name && item->width() > 0 && item->height() > 0) return item;
    for (QQuickItem* child : item->childItems()) {
        if (auto* found = shownItem(child, name)) return found;
    }
    return nullptr;
}

class AccountRecoveryReviewXvfbTests : public ::testing::TestWithParam<QSize> {};

TEST_P(AccountRecoveryReviewXvfbTests, TheReviewStandsInsideTheHomesAccountsCardInBothLanguages) {
    const QSize screen = GetParam();
    FurnishedShell shell;
    // As the application gives it: the review the controller runs.
    FurnishedShell::Options options;
    options.furnish = [](PanelModel::Actions& actions) { actions.settings.reviewAccountRecovery = [](bool) {}; };
    const std::string failure = shell.start(screen, QStringLiteral("account-recovery-review"), options);
    ASSERT_TRUE(failure.empty()) << failure;
    ShellViewHarness& harness = *shell.harness;
    harness.request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    harness.coordinator->openProductPage("home");
    // A held operation waits for its review, and an update waits for it.
    auto& accounts = *harness.panelModel().accounts();
    accounts.operations().setRecoveryReviewPresented(true);
    accounts.refresh();
    harness.model().noteUpdateWaitedForAccountRecovery();
    harness.panelModel().settings()->refresh();

    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        const bool english = language == product::ProductLanguage::english;
        SCOPED_TRACE(english ? "English" : "Chinese");
        harness.model().setProductLanguage(language);
        shell.settle();
        const QImage image = harness.render();
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep)
            image.save(QString::fromUtf8(keep) + QStringLiteral("/account-recovery-review-") +
                       (english ? "en" : "zh") + QStringLiteral("-%1.png").arg(screen.width()));

        const auto shown = [&](const char* name) { return shownItem(harness.view().rootObject(), QString::fromUtf8(name)); };
        auto* card = shown("tessory.workspace.card.accounts");
        auto* column = shown("tessory.workspace.chatgpt.accounts-column");
        ASSERT_TRUE(card && column) << "the home shows its accounts card";
        const QRectF room = sceneBox(*card);
        const QRectF across = sceneBox(*column);
        const auto panel = drawnBox(image);
        EXPECT_GE(room.left(), panel.x) << "the card lies inside the panel";
        EXPECT_LE(room.right(), panel.x + panel.width);
        EXPECT_LE(room.bottom(), panel.y + panel.height);
        auto* review = shown("tessory.update.account-recovery.review");
        ASSERT_TRUE(review && review->isVisible() && review->width() > 0) << "the review button shows";
        EXPECT_EQ(review->property("label").toString(),
                  english ? QStringLiteral("Review protected account operation") : QStringLiteral("核对账号保护记录"));
        // The card keeps its body in from its edges, as it keeps the grid,
        // and each line within the accounts' column, clear of the plugins
        // beside it.
        for (const char* name : {"tessory.account.recovery.explanation", "tessory.update.account-recovery.review",
                                 "tessory.update.account-recovery.note"}) {
            auto* item = shown(name);
            ASSERT_TRUE(item) << name;
            const QRectF box = sceneBox(*item);
            EXPECT_GE(box.left(), room.left() + 8) << name << " stands at the card's leading edge";
            EXPECT_GE(box.left(), across.left() - 0.5) << name;
            EXPECT_LE(box.right(), across.right() + 0.5)
                << name << " runs " << box.right() - across.right() << " past the accounts' column";
            EXPECT_GE(box.top(), room.top() + 8) << name << " stands at the card's top";
            EXPECT_LE(box.bottom(), room.bottom() - 4) << name << " runs past the card's foot";
        }
        // The button's label is drawn within the button.
        auto* label = review->childItems().isEmpty() ? nullptr : [&]() -> QQuickItem* {
            for (QQuickItem* child : review->childItems())
                if (child->property("text").toString() == review->property("label").toString()) return child;
            return nullptr;
        }();
        ASSERT_TRUE(label) << "the review button draws its label";
        const QRectF text = label->mapRectToScene(QRectF(0, 0, label->property("contentWidth").toDouble(),
                                                         label->property("contentHeight").toDouble()));
        const QRectF plate = sceneBox(*review);
        EXPECT_GE(text.left(), plate.left() - 0.5) << "the label starts before the button";
        EXPECT_LE(text.right(), plate.right() + 0.5) << "the label runs past the button";
        EXPECT_LE(text.bottom(), plate.bottom() + 0.5) << "the label runs below the button";
    }
    shell.finish();
}

INSTANTIATE_TEST_SUITE_P(Screens, AccountRecoveryReviewXvfbTests, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

} // namespace
} // namespace tessory::app::testing
