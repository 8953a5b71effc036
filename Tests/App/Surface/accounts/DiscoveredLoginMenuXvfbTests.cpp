// The accounts header's question for a login found in the desktop
// application, in the real shell: "添加当前账号？" takes the status place as a
// menu button named "tessory.account.discovered-add"; pressed (by a screen
// reader's press, by Return, by the pointer) it opens its menu, whose items
// are, in order, the question "添加当前 ChatGPT 账号？", "继续官方登录" and "暂不添加";
// each answer is handed to the accounts model once and closes the menu; a
// disabled button opens nothing, and an open menu closes when the button
// turns disabled. On the smaller and the larger screen, in both languages;
// with TESSORY_SHELL_SCREENSHOTS set, the open menu is saved there.
//
// The controller reports a discovered login only for a desktop application
// whose host process it reads, which the controller's harness does not
// stand in for; the header is given the discovered state by a stand-in of
// the accounts model's header (the real model's texts, its status and
// gate set as the model sets them for a discovered login).

#include "App/AccountController/support/HarnessController.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tessory::app::testing {
namespace {

using namespace std::chrono_literals;

struct DiscoveredLoginScreen {
    int width;
    int height;
};

class DiscoveredLoginMenuXvfbTests : public ::testing::TestWithParam<DiscoveredLoginScreen> {};

// The accounts model as the header reads it, with the discovered login's
// state: its header's values, the answers it was handed.
constexpr const char* kDiscoveredModel = R"(
import QtQuick
QtObject {
    property var real: null
    property var header: ({})
    property int allowed: 0
    property int rejected: 0
    function allowDiscoveredLogin() { allowed += 1 }
    function rejectDiscoveredLogin() { rejected += 1 }
    function moreMenuX(width, menuWidth, x) { return real.moreMenuX(width, menuWidth, x) }
    function pageIndicatorPixelSize(text, room, scale) { return real.pageIndicatorPixelSize(text, room, scale) }
    function movePage(step) {}
    function openAdd() {}
    function performMore(id) {}
    function refreshAll() {}
    function cancelOperation() {}
}
)";

QString shownText(product::ProductLanguage language, std::string_view key) {
    return QString::fromStdString(std::string(product::ProductStrings::text(key, language).view()));
}

TEST_P(DiscoveredLoginMenuXvfbTests, TheQuestionOpensItsMenuAndHandsEachAnswerOnOnce) {
    const auto screen = GetParam();
    for (const auto language : {product::ProductLanguage::simplifiedChinese, product::ProductLanguage::english}) {
        const bool english = language == product::ProductLanguage::english;
        SCOPED_TRACE(english ? "English" : "Chinese");
        tessory::testing::ControllerHarness accounts;
        accounts.seedAccounts({tessory::testing::savedAccount(1)});
        accounts.transport->answerAlways(
            tessory::testing::TransportCall::usage,
            tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
        accounts.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
        accounts.desktop->script.isRunning.returns(true);
        ShellViewHarness harness(
            nullptr, {},
            [&](PreviewRuntimeDependencies& runtime) {
                runtime.makeZudoReraz = [&] { return tessory::testing::makeHarnessController(accounts); };
            },
            QSize(screen.width, screen.height));
        ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
        harness.launch();
        accounts.drain();
        harness.model().setProductLanguage(language);
        harness.request(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter), 2s);
        // Every module on, so the home draws the accounts card.
        for (const QVariant& entry : harness.panelModel().dashboard()->moduleSwitches()) {
            const auto module = entry.toMap();
            if (!module.value("on").toBool() && module.value("enabled").toBool())
                harness.panelModel().workspace()->setModuleEnabled(module.value("module").toString(), true);
        }
        harness.coordinator->openProductPage("home");
        for (int pass = 0; pass < 3; ++pass) {
            harness.advance(1s);
            accounts.drain();
            harness.render();
        }
        QQuickItem* header = tessory::testing::findItem(harness.view().rootObject(),
                                                        QStringLiteral("tessory.account.workspace-header"));
        ASSERT_TRUE(header) << "the home's accounts card draws its header";
        QObject* real = harness.panelModel().accounts();
        ASSERT_TRUE(real);

        // The discovered login's header: the real model's texts, with the
        // status and the gate it sets for a discovered login.
        QQmlComponent component(harness.view().engine());
        component.setData(kDiscoveredModel, QUrl(QStringLiteral("file:///tessory-test/DiscoveredModel.qml")));
        std::unique_ptr<QObject> standIn(component.create(harness.view().rootContext()));
        ASSERT_TRUE(standIn) << component.errorString().toStdString();
        standIn->setProperty("real", QVariant::fromValue(real));
        auto values = real->property("header").toMap();
        values.insert(QStringLiteral("statusKind"), QStringLiteral("discovered"));
        values.insert(QStringLiteral("statusText"), shownText(language, "添加当前账号？"));
        values.insert(QStringLiteral("discoveredEnabled"), true);
        standIn->setProperty("header", values);
        header->setProperty("model", QVariant::fromValue(standIn.get()));
        harness.render();

        QQuickItem* button = tessory::testing::findItem(header, QStringLiteral("tessory.account.discovered-add"));
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isVisible() && button->isEnabled());
        EXPECT_EQ(button->property("text").toString(), shownText(language, "添加当前账号？"));
        EXPECT_EQ(button->property("text").toString(), english ? QStringLiteral("Add current account?")
                                                               : QStringLiteral("添加当前账号？"));
        EXPECT_FALSE(tessory::testing::findItem(header, QStringLiteral("tessory.account.gui-display-status")) &&
                     tessory::testing::findItem(header, QStringLiteral("tessory.account.gui-display-status"))->isVisible())
            << "the menu takes the recognition line's place";
        QAccessible::setActive(true);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(face && face->actionInterface());
        EXPECT_EQ(face->role(), QAccessible::ButtonMenu);
        EXPECT_EQ(face->text(QAccessible::Name), button->property("text").toString());

        // A screen reader's press opens the menu: the question, then its two answers.
        const auto menu = [&] { return tessory::testing::findItem(header, QStringLiteral("tessory.account.discovered-add.menu")); };
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        harness.render();
        ASSERT_TRUE(menu() && menu()->isVisible()) << "the press opens the menu";
        QQuickItem* allow = tessory::testing::findItem(menu(), QStringLiteral("tessory.account.discovered-add.allow"));
        QQuickItem* reject = tessory::testing::findItem(menu(), QStringLiteral("tessory.account.discovered-add.reject"));
        ASSERT_TRUE(allow && reject);
        EXPECT_EQ(allow->property("text").toString(), shownText(language, "继续官方登录"));
        EXPECT_EQ(reject->property("text").toString(), shownText(language, "暂不添加"));
        EXPECT_EQ(allow->property("text").toString(),
                  english ? QStringLiteral("Continue to official sign-in") : QStringLiteral("继续官方登录"));
        EXPECT_EQ(reject->property("text").toString(), english ? QStringLiteral("Not now") : QStringLiteral("暂不添加"));
        const QString question = shownText(language, "添加当前 ChatGPT 账号？");
        EXPECT_EQ(question, english ? QStringLiteral("Add the current ChatGPT account?")
                                    : QStringLiteral("添加当前 ChatGPT 账号？"));
        QQuickItem* questionText = nullptr;
        for (QQuickItem* line : menu()->childItems().value(0)->childItems())
            if (line->property("plainText").toString() == question) questionText = line;
        ASSERT_TRUE(questionText) << "the menu asks its question";
        const auto top = [&](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
        EXPECT_LT(top(questionText), top(allow));
        EXPECT_LT(top(allow), top(reject)) << "the question, then continue, then not now";
        const QRectF box = menu()->mapRectToScene(QRectF(0, 0, menu()->width(), menu()->height()));
        const QRectF stage = harness.view().contentItem()->mapRectToScene(
            QRectF(0, 0, harness.view().contentItem()->width(), harness.view().contentItem()->height()));
        EXPECT_TRUE(stage.contains(box)) << "the menu lies in the panel";
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep)
            harness.render().save(QString::fromUtf8(keep) + QStringLiteral("/account-discovered-menu-") +
                                  QString::number(screen.width) + (english ? QStringLiteral("-en") : QStringLiteral("-zh")) +
                                  QStringLiteral(".png"));

        // Not now: handed on once, and the menu closes.
        QMetaObject::invokeMethod(reject, "clicked");
        harness.render();
        EXPECT_EQ(standIn->property("rejected").toInt(), 1);
        EXPECT_EQ(standIn->property("allowed").toInt(), 0);
        EXPECT_FALSE(menu()) << "an answer closes the menu";

        // Continue: opened again by the pointer's press, handed on once.
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        harness.render();
        ASSERT_TRUE(menu());
        QMetaObject::invokeMethod(tessory::testing::findItem(menu(), QStringLiteral("tessory.account.discovered-add.allow")),
                                  "clicked");
        harness.render();
        EXPECT_EQ(standIn->property("allowed").toInt(), 1);
        EXPECT_EQ(standIn->property("rejected").toInt(), 1);
        EXPECT_FALSE(menu());

        // Open while the controller turns busy: the menu closes, and the
        // disabled button opens nothing.
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        harness.render();
        ASSERT_TRUE(menu());
        values.insert(QStringLiteral("discoveredEnabled"), false);
        standIn->setProperty("header", values);
        harness.render();
        EXPECT_FALSE(menu()) << "a disabled question's menu closes";
        EXPECT_FALSE(button->isEnabled());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        harness.render();
        EXPECT_FALSE(menu()) << "a disabled question opens nothing";
        header->setProperty("model", QVariant::fromValue(real));
        harness.render();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, DiscoveredLoginMenuXvfbTests,
                         ::testing::Values(DiscoveredLoginScreen{1280, 800}, DiscoveredLoginScreen{1920, 1080}),
                         [](const ::testing::TestParamInfo<DiscoveredLoginScreen>& info) {
                             return std::to_string(info.param.width) + "By" + std::to_string(info.param.height);
                         });

} // namespace
} // namespace tessory::app::testing
