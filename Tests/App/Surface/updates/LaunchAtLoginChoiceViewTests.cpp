// The first-launch question on a real view under Xvfb: offered, it stands in
// place of the page content in the panel's language; answered, the page is
// back and the question is gone for good.

#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/ModalMeasurements.hpp"
#include "App/Surface/support/MemoryLaunchAtLoginDefaults.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "TessoryFoundation/workspace/WorkspaceLauncherDock.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace tessory::app::testing {
namespace {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using Status = boundary::LaunchAtLoginStatus;
using tessory::testing::MemoryLaunchAtLoginDefaults;
using namespace std::chrono_literals;

struct NotRegisteredService final : boundary::LaunchAtLoginService {
    Status current = Status::notRegistered;
    int registers = 0;
    Status status() const override { return current; }
    Status registerItem() override {
        ++registers;
        return current = Status::enabled;
    }
    Status unregisterItem() override { return current = Status::notRegistered; }
};

// A wrapped text draws its words joined; it reads as written in `plainText`.
QString textOf(QQuickItem* item) {
    if (!item) return {};
    const QVariant plain = item->property("plainText");
    return plain.isValid() ? plain.toString() : item->property("text").toString();
}

// What a screen reader does to a button: its press action.
bool pressAccessibly(QQuickItem* item) {
    QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// On the laptop's screen, answered "Allow", and on a large one, answered
// "Not now", each through the button's accessible press.
TEST(LaunchAtLoginChoiceViewTests, theQuestionStandsInPlaceOfThePageUntilItIsAnswered) {
  for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
    SCOPED_TRACE(screen.width());
    auto service = std::make_shared<NotRegisteredService>();
    auto login = std::make_shared<LaunchAtLoginController>(service, std::make_shared<MemoryLaunchAtLoginDefaults>());
    ShellViewHarness harness(login, {}, {}, screen);
    ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
    harness.launch();
    login->prepareFirstChoice();
    ASSERT_TRUE(login->shouldOfferFirstChoice());
    for (const auto& [language, title] :
         {std::pair{product::ProductLanguage::english, "Open Tessory when you sign in to your computer?"},
          std::pair{product::ProductLanguage::simplifiedChinese, "登录电脑后自动启动 Tessory？"}}) {
        harness.model().setProductLanguage(language);
        harness.request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
        harness.coordinator->openProductPage("home");
        harness.advance(2s);
        // The question's size reaches the model after its first frame; the
        // panel then takes that size beside the rail (its gap 12 and width
        // 36, within the insets), not the home's.
        harness.render();
        harness.advance(2s);
        const QImage image = harness.render();
        const auto modal = harness.model().modalNaturalSize();
        ASSERT_TRUE(modal) << "the question's size reached the model under its identity";
        // The surface the contour draws (the window is the room around it).
        const auto& frame = harness.model().presentation().bounds;
        EXPECT_DOUBLE_EQ(frame.width, std::min(modal->width() + 12 + 36 + 44, harness.model().maximumSurfaceWidth()));
        EXPECT_DOUBLE_EQ(frame.height, std::min(std::max(modal->height(), ProductContentFrameRules::leastContentHeight(false)) + 20,
                                                harness.model().maximumSurfaceHeight()));
        EXPECT_LT(frame.height, foundation::WorkspaceLauncherDock::homeBodyHeight) << "not the home's height";
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            image.save(QString::fromUtf8(keep) + "/first-launch-choice-" +
                       QString::fromUtf8(platform::toRaw(language).data()) + "-" + QString::number(screen.width()) +
                       ".png");
        }
        auto* choice = harness.item("tessory.startup.choice");
        ASSERT_TRUE(choice);
        EXPECT_TRUE(choice->isVisible());
        EXPECT_GT(choice->width(), 100);
        EXPECT_FALSE(harness.item("pageFrame")->isVisible());
        EXPECT_TRUE(harness.item("tessory.startup.allow")->isVisible());
        EXPECT_TRUE(harness.item("tessory.startup.not-now")->isVisible());
        bool titleShown = false;
        for (auto* child : choice->findChildren<QQuickItem*>()) titleShown |= textOf(child) == QString::fromUtf8(title);
        EXPECT_TRUE(titleShown) << title;
        // While it is asked the rail takes no input and the language guide keeps away.
        EXPECT_TRUE(harness.panelModel().rail()->disabled());
        EXPECT_FALSE(harness.panelModel().rail()->languageGuideMayAppear());
        // Nor does the home's plugin card, which follows the rail's plugin control, offer its page.
        std::optional<bool> pluginsOffered;
        for (const auto& entry : harness.panelModel().rail()->controls()) {
            const auto control = entry.toMap();
            if (control.value("identifier").toString() == QLatin1String("tessory.workspace.chatgpt-plugins"))
                pluginsOffered = control.value("enabled").toBool();
        }
        EXPECT_EQ(pluginsOffered, std::optional(false));
    }

    const bool allows = screen.width() == 1280;
    ASSERT_TRUE(pressAccessibly(harness.item(allows ? "tessory.startup.allow" : "tessory.startup.not-now")))
        << "the button offers a press action";
    harness.advance(1s);
    harness.render();
    EXPECT_EQ(service->registers, allows ? 1 : 0);
    EXPECT_FALSE(harness.item("tessory.startup.choice")->isVisible());
    EXPECT_TRUE(harness.item("pageFrame")->isVisible());
    EXPECT_FALSE(harness.panelModel().rail()->disabled());
    EXPECT_TRUE(harness.panelModel().rail()->languageGuideMayAppear());
    EXPECT_TRUE(harness.errors().isEmpty()) << harness.errors().toStdString();
  }
}

// Every size of the question the model is given is the one it has laid out
// at its natural width (its widest line, capped by the widest a page may be
// beside the rail), its height there rounded up: never one taken at the
// width the page happens to have while the panel still moves towards it.
TEST(LaunchAtLoginChoiceViewTests, theQuestionIsMeasuredOnlyWhereItIsLaidOutAtItsCappedWidth) {
  for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080)}) {
    SCOPED_TRACE(screen.width());
    auto service = std::make_shared<NotRegisteredService>();
    auto login = std::make_shared<LaunchAtLoginController>(service, std::make_shared<MemoryLaunchAtLoginDefaults>());
    ShellViewHarness harness(login, {}, {}, screen);
    ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
    harness.launch();
    using Delivery = tessory::testing::ModalMeasurement;
    std::vector<Delivery> deliveries;
    std::optional<std::pair<std::string, QSizeF>> seen;
    const auto observer = harness.model().addChangeObserver([&] {
        const auto modal = harness.model().modalNaturalSize();
        if (!modal) return;
        const auto identity = harness.model().modalMeasurementIdentity();
        if (seen == std::pair(identity, *modal)) return;
        seen = std::pair(identity, *modal);
        QQuickItem* choice = harness.item("tessory.startup.choice");
        const double widest = ProductContentFrameRules::pageMaximumWidth(harness.model().maximumSurfaceWidth(),
                                                                         harness.model().workspaceNavigationGap());
        const double ideal = choice ? choice->property("naturalWidth").toDouble() : 0;
        deliveries.push_back({*modal, choice ? choice->width() : 0, std::min(std::max(std::ceil(ideal), 1.0), widest),
                              choice ? std::ceil(choice->property("naturalHeight").toDouble()) : 0, identity});
    });
    login->prepareFirstChoice();
    ASSERT_TRUE(login->shouldOfferFirstChoice());
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        SCOPED_TRACE(platform::toRaw(language));
        deliveries.clear();
        harness.model().setProductLanguage(language);
        // From a page of another size, so the frame moves while it is asked.
        harness.coordinator->openProductPage("diagnostics");
        harness.request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
        harness.coordinator->openProductPage("home");
        for (int pass = 0; pass < 4; ++pass) {
            harness.render();
            harness.advance(1s);
        }
        ASSERT_FALSE(deliveries.empty()) << "the question's size reached the model";
        tessory::testing::expectMeasuredOnlyAtTheCappedWidth(deliveries);
        // As shown, it stands at that width, centred where the page stands.
        QQuickItem* choice = harness.item("tessory.startup.choice");
        ASSERT_TRUE(choice);
        const auto modal = harness.model().modalNaturalSize();
        ASSERT_TRUE(modal);
        EXPECT_DOUBLE_EQ(choice->width(), modal->width());
        EXPECT_DOUBLE_EQ(std::ceil(choice->property("naturalHeight").toDouble()), modal->height());
        const double room = choice->parentItem() ? choice->parentItem()->width() : 0;
        EXPECT_NEAR(choice->x(), (room - choice->width()) / 2, 1);
    }
    harness.model().removeChangeObserver(observer);
    EXPECT_TRUE(harness.errors().isEmpty()) << harness.errors().toStdString();
  }
}

} // namespace
} // namespace tessory::app::testing
