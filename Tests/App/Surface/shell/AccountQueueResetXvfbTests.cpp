// The accounts overview in the real shell over the real account controller,
// whose account queue's store was restored from a backup taken during an
// account's erasure, so every queue read is refused for the other copy's
// clean-up: the header offers the reset, named and described in the panel's
// language and pressed through the accessibility interface, and after it the
// store is empty, the notice says so and the offer is gone. On the smaller
// and the larger screen, in both languages. With TESSORY_SHELL_SCREENSHOTS
// set, each picture is saved there.

#include "AccountController/core/ResettableQueueStorage.hpp"
#include "App/AccountController/support/HarnessController.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tessory::app::testing {
namespace {

using namespace std::chrono_literals;
using StoreError = foundation::AccountQueueGenerationStoreError;

// A queue store holding another copy's unfinished erasure until it is reset.
struct RestoredQueueStore final : foundation::AccountQueueSettingsDataStorage {
    bool foreign = true;
    std::optional<platform::Bytes> read() override {
        if (foreign) throw StoreError(StoreError::Case::foreignRedoLog);
        return std::nullopt;
    }
    void commit(const platform::Bytes&, const std::optional<platform::Bytes>&) override {
        if (foreign) throw StoreError(StoreError::Case::foreignRedoLog);
    }
};

struct QueueResetScreen {
    int width;
    int height;
};

class AccountQueueResetXvfbTests : public ::testing::TestWithParam<QueueResetScreen> {};

TEST_P(AccountQueueResetXvfbTests, TheHeaderOffersTheResetOfARestoredQueueStoreInTheShownLanguage) {
    const auto screen = GetParam();
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        const bool english = language == product::ProductLanguage::english;
        SCOPED_TRACE(english ? "English" : "Chinese");
        tessory::testing::ControllerHarness accounts;
        const auto account = tessory::testing::savedAccount(1);
        accounts.seedAccounts({account});
        accounts.transport->answerAlways(
            tessory::testing::TransportCall::usage,
            tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
        accounts.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
        const auto store = std::make_shared<RestoredQueueStore>();
        store->foreign = false;
        int resets = 0;
        const auto queue = std::make_shared<app::ResettableQueueStorage>(store, [&] {
            ++resets;
            store->foreign = false;
        });
        std::shared_ptr<app::ZudoRerazAccountController> controller;
        ShellViewHarness harness(
            nullptr, {},
            [&](PreviewRuntimeDependencies& runtime) {
                runtime.makeZudoReraz = [&] {
                    controller = tessory::testing::makeHarnessController(
                        accounts, tessory::testing::HarnessControllerOptions{.queueStorage = queue});
                    return controller;
                };
            },
            QSize(screen.width, screen.height));
        ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
        harness.launch();
        accounts.drain();
        harness.model().setProductLanguage(language);
        harness.request(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter), 2s);
        ASSERT_TRUE(controller);
        // The folder restored from a backup: the next queue read is refused.
        store->foreign = true;
        EXPECT_FALSE(controller->rebindAccount(account.seatID()));
        for (int pass = 0; pass < 3; ++pass) {
            harness.advance(2s);
            accounts.drain();
            harness.render();
        }
        ASSERT_TRUE(harness.model().zudoRerazState().accountQueueResetOffered);
        harness.coordinator->openProductPage("accountOverview");
        for (int pass = 0; pass < 2; ++pass) {
            harness.advance(1s);
            accounts.drain();
            harness.render();
        }
        const QImage image = harness.render();
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            image.save(QString::fromUtf8(keep) + QStringLiteral("/account-queue-reset-") +
                       QString::number(screen.width) + (english ? QStringLiteral("-en") : QStringLiteral("-zh")) +
                       QStringLiteral(".png"));
        }
        // The page's own button (the home's stays below the page).
        auto* page = harness.item("pageScroller");
        ASSERT_TRUE(page);
        auto* button = tessory::testing::findItem(page, QStringLiteral("tessory.account.queue-reset"));
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->isEnabled());
        const auto label = product::ProductStrings::text("重置账号队列", language);
        const auto help = product::ProductStrings::text(app::kAccountQueueResetHelp, language);
        // What an assistive technology reads and presses: through the item's
        // interface, or (when the process made none for it) the same
        // attached values and press action the interface forwards.
        QAccessible::setActive(true);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        const auto attached = [&](const char* name) {
            return QQmlProperty(button, QString::fromLatin1(name), qmlContext(button)).read().toString().toStdString();
        };
        const std::string name = face ? face->text(QAccessible::Name).toStdString() : attached("Accessible.name");
        const std::string description =
            face ? face->text(QAccessible::Description).toStdString() : attached("Accessible.description");
        EXPECT_EQ(name, std::string(label.view()));
        EXPECT_EQ(description, std::string(help.view()));
        EXPECT_EQ(QQmlProperty(button, QStringLiteral("Accessible.role"), qmlContext(button)).read().toInt(),
                  static_cast<int>(QAccessible::Button));
        auto* viewport = page;
        ASSERT_TRUE(viewport);
        const QRectF visible = viewport->mapRectToScene(QRectF(0, 0, viewport->width(), viewport->height()));
        const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_GE(box.left(), visible.left() - 0.5);
        EXPECT_LE(box.right(), visible.right() + 0.5) << "the button runs past the page";

        if (face && face->actionInterface()) {
            face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        } else {
            QMetaObject::invokeMethod(button, "clicked");
        }
        for (int pass = 0; pass < 2; ++pass) {
            harness.advance(1s);
            accounts.drain();
            harness.render();
        }
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            harness.render().save(QString::fromUtf8(keep) + QStringLiteral("/account-queue-reset-") +
                                  QString::number(screen.width) +
                                  (english ? QStringLiteral("-en") : QStringLiteral("-zh")) +
                                  QStringLiteral("-done.png"));
        }
        EXPECT_EQ(resets, 1);
        EXPECT_FALSE(harness.model().zudoRerazState().accountQueueResetOffered);
        EXPECT_EQ(harness.model().zudoRerazState().notice, std::optional<std::string>(app::kAccountQueueResetNotice));
        EXPECT_FALSE(button->isVisible()) << "offered only while the store refuses";
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, AccountQueueResetXvfbTests,
                         ::testing::Values(QueueResetScreen{1280, 800}, QueueResetScreen{1920, 1080}),
                         [](const ::testing::TestParamInfo<QueueResetScreen>& info) {
                             return std::to_string(info.param.width) + "By" + std::to_string(info.param.height);
                         });

} // namespace
} // namespace tessory::app::testing
