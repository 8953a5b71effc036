// The surface's stage actions as an assistive technology finds them in the
// real panel: from the window's accessible element down through its
// children, the element of the surface's content offers the default action
// in presence (it asks for Quick, which the product takes on to the control
// centre), one named "打开控制中心" (its English in English) in Quick (it
// asks for the control centre), and nothing hidden or in the control
// centre; each activation is one request through the shell's checks.

#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/panel/SurfaceStageAccessibilityActions.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using tessory::testing::expect;

constexpr const char* kStageActionsName = "tessory.surface.stage-actions";

// Every element below `element`, walked as an assistive technology walks
// the tree: by child index (bounded in depth).
void collectStageElements(QAccessibleInterface* element, int depth, std::vector<QAccessibleInterface*>& into) {
    if (!element || !element->isValid() || depth > 48) return;
    into.push_back(element);
    for (int index = 0; index < element->childCount(); ++index)
        collectStageElements(element->child(index), depth + 1, into);
}

// The elements of the surface's content that the walk from the window finds.
std::vector<QAccessibleInterface*> stageElementsOf(QWindow* window) {
    std::vector<QAccessibleInterface*> all;
    collectStageElements(QAccessible::queryAccessibleInterface(window), 0, all);
    std::vector<QAccessibleInterface*> found;
    for (QAccessibleInterface* element : all)
        if (element->object() && element->object()->objectName() == QLatin1String(kStageActionsName))
            found.push_back(element);
    return found;
}

QStringList actionNamesOf(QAccessibleInterface* element) {
    auto* actions = element ? element->actionInterface() : nullptr;
    return actions ? actions->actionNames() : QStringList{};
}

std::string joined(const QStringList& names) { return names.join(QStringLiteral(", ")).toStdString(); }

int driveTheStageActions(const fs::path& folder) {
    tessory::testing::usePrivateHome(folder);
    const tessory::testing::ChildGuiApplication application("stage-actions");
    testing::RealPanelSession panel;
    panel.model().setProductLanguage(product::ProductLanguage::simplifiedChinese);
    if (!panel.openPresence()) {
        expect(false, "the panel exists");
        return 1;
    }
    const auto settle = [&](SurfaceStage stage, const char* what) {
        panel.waitFor([&] { return panel.model().state().stage == stage && panel.window->isExposed(); }, what);
        for (int round = 0; round < 20; ++round) {
            panel.advance();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    };
    settle(SurfaceStage::presence, "the panel shows its presence");
    QQuickItem* item = tessory::testing::findItem(panel.window->contentItem(), QString::fromLatin1(kStageActionsName));
    expect(item != nullptr, "the surface's content carries its stage actions");
    if (!item) return 1;
    QQuickItem* surface = tessory::testing::findItem(panel.window->contentItem(), QStringLiteral("tessory.surface.preview"));

    // Presence: one element, the default action alone, in its place in the tree.
    auto found = stageElementsOf(panel.window);
    expect(found.size() == 1, "in presence the walk finds the surface's stage element once: " +
                                  std::to_string(found.size()));
    if (found.size() != 1) return 1;
    QAccessibleInterface* element = found.front();
    expect(actionNamesOf(element) == QStringList{QAccessibleActionInterface::pressAction()},
           "in presence it offers the default action alone: " + joined(actionNamesOf(element)));
    expect(element->role() == QAccessible::Button && !element->state().invisible,
           "it is a button an assistive technology sees");
    expect(!element->text(QAccessible::Name).isEmpty() &&
               element->text(QAccessible::Name) == panel.panelModel->compact()->accessibilityLabel(),
           "it is named as the surface is: " + element->text(QAccessible::Name).toStdString());
    QAccessibleInterface* parent = element->parent();
    expect(parent && parent->indexOfChild(element) >= 0, "its parent lists it among its children");
    expect(!element->rect().isEmpty(), "it covers the surface on the screen");
    // The surface itself offers none of Qt's standard stage stand-ins.
    if (QAccessibleInterface* shell = surface ? QAccessible::queryAccessibleInterface(surface) : nullptr) {
        const QStringList offered = actionNamesOf(shell);
        expect(!offered.contains(QAccessibleActionInterface::increaseAction()) &&
                   !offered.contains(QAccessibleActionInterface::pressAction()),
               "the surface's own element offers no stage action: " + joined(offered));
    }
    panel.stageRequests.clear();
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The product never rests in Quick: it takes a request for it on to the
    // control centre.
    settle(SurfaceStage::controlCenter, "the default action opens the panel");
    expect(panel.stageRequests == std::vector{SurfaceRequest::request(SurfaceStage::quick)},
           "one activation is one request for Quick: " + std::to_string(panel.stageRequests.size()));

    // The control centre and hidden: nothing is offered, and the element
    // steps out of the tree.
    const auto offersNothing = [&](const char* stage) {
        expect(stageElementsOf(panel.window).empty(), std::string(stage) + ": the walk finds no stage element");
        QAccessibleInterface* own = QAccessible::queryAccessibleInterface(item);
        expect(own && actionNamesOf(own).isEmpty(),
               std::string(stage) + ": its element offers no action: " + joined(actionNamesOf(own)));
        panel.stageRequests.clear();
        if (own && own->actionInterface()) {
            own->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            own->actionInterface()->doAction(QStringLiteral("打开控制中心"));
        }
        for (int round = 0; round < 10; ++round) panel.advance();
        expect(panel.stageRequests.empty(), std::string(stage) + ": performing anything asks for nothing");
    };
    offersNothing("in the control centre");
    panel.coordinator.request(SurfaceRequest::hide(), boundary::SurfaceMotionPreference::reduceMotion,
                              boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
    panel.waitFor([&] { return panel.model().state().stage == SurfaceStage::hidden; }, "the panel hides");
    for (int round = 0; round < 20; ++round) {
        panel.advance();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    offersNothing("hidden");

    // Quick, which this product passes through without resting: the
    // surface's content told it is there (a write the shell's binding undoes
    // at its next change) offers the one named action, in the
    // product language; performing it asks once, and the shell's own check
    // (the surface is not in Quick) lets nothing through.
    panel.coordinator.request(SurfaceRequest::showPresence(), boundary::SurfaceMotionPreference::reduceMotion,
                              boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
    settle(SurfaceStage::presence, "the presence again");
    item->setProperty("stage", QStringLiteral("quick"));
    QCoreApplication::processEvents();
    int asked = 0;
    const auto counting = QObject::connect(qobject_cast<SurfaceStageAccessibilityActions*>(item),
                                           &SurfaceStageAccessibilityActions::openControlCenter, [&] { ++asked; });
    found = stageElementsOf(panel.window);
    expect(found.size() == 1, "in Quick the walk finds the stage element once");
    if (found.size() != 1) return 1;
    element = found.front();
    expect(actionNamesOf(element) == QStringList{QStringLiteral("打开控制中心")},
           "in Quick it offers the one named action: " + joined(actionNamesOf(element)));
    panel.model().setProductLanguage(product::ProductLanguage::english);
    settle(SurfaceStage::presence, "the panel speaks English");
    // The surface's stage, told again: the shell's binding gave it back.
    item->setProperty("stage", QStringLiteral("quick"));
    const QString english = QString::fromStdString(
        product::ProductStrings::text("打开控制中心", product::ProductLanguage::english).str());
    expect(english == QStringLiteral("Open Control Center") && actionNamesOf(element) == QStringList{english},
           "in English the action is named " + joined(actionNamesOf(element)));
    panel.stageRequests.clear();
    // A name not offered now does nothing: the Chinese one, the default one.
    element->actionInterface()->doAction(QStringLiteral("打开控制中心"));
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    expect(asked == 0, "an action not offered asks for nothing");
    element->actionInterface()->doAction(english);
    expect(asked == 1, "one activation is one request for the control centre");
    for (int round = 0; round < 10; ++round) panel.advance();
    expect(panel.stageRequests.empty() && panel.model().state().stage == SurfaceStage::presence,
           "the shell's check refuses it outside Quick: " + std::to_string(panel.stageRequests.size()) + " requests, stage " +
               std::string(platform::toRaw(panel.model().state().stage)));
    QObject::disconnect(counting);
    return tessory::testing::xvfbChildFailures();
}

TEST(SurfaceStageActionsXvfbTests, TheSurfaceOffersOpenQuickInPresenceAndTheNamedControlCentreActionInQuickOnly) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheStageActions, "tessory-stage-actions", {"Xvfb"}));
}

} // namespace
} // namespace tessory::app
