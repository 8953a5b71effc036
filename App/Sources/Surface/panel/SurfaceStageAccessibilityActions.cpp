/*
 * Gives the stage item an accessible button whose actions depend on the current stage. The item
 * holds the stage, the language and the texts, and offer() derives the available action from the
 * stage each time it is asked, so nothing is cached. The accessible element keeps no state beyond
 * a guarded pointer to the item and forwards its questions there. An activation travels from
 * doAction to perform, which checks the offer again and emits one signal. The factory that makes
 * the elements is installed by registerType.
 */
#include "Surface/panel/SurfaceStageAccessibilityActions.hpp"

#include "Surface/panel/SurfaceAccessibleValues.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml>

namespace tessory::app {

namespace {

// The item's accessible element: a button whose actions are the stage's
// offer. Its place in the tree is the nearest ancestor that has an element
// of its own (the one that lists it among its children), or the window.
class StageActionsAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit StageActionsAccessible(SurfaceStageAccessibilityActions* item) : QAccessibleObject(item), item_(item) {}

    QWindow* window() const override { return item_ ? item_->window() : nullptr; }

    // Climbs the item chain because an ancestor may have no element of its own; the first one that
    // has it is the parent. With none found, the window's element is used, and an item in no
    // window has no parent.
    QAccessibleInterface* parent() const override {
        if (!item_) return nullptr;
        for (QQuickItem* above = item_->parentItem(); above != nullptr; above = above->parentItem()) {
            if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(above)) return element;
        }
        return item_->window() ? QAccessible::queryAccessibleInterface(item_->window()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QRect rect() const override {
        if (!item_ || !item_->window()) return {};
        // Item coordinates go to the scene and then, from the window's position, to the screen.
        // Position and size are rounded separately: a scene origin of (10.4, 20.6) becomes (10,
        // 21) before the window's offset is added.
        const QRectF scene = item_->mapRectToScene(QRectF(0, 0, item_->width(), item_->height()));
        return {item_->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize()};
    }
    QString text(QAccessible::Text kind) const override {
        if (!item_) return {};
        switch (kind) {
        case QAccessible::Name: return item_->accessibleName();
        case QAccessible::Description: return item_->accessibleDescription();
        default: return {};
        }
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        // The element exists even in a stage that offers nothing, so it reports itself invisible
        // and disabled then. The same holds once the item is destroyed, when the pointer reads
        // null.
        if (!item_ || !item_->isVisible() || !item_->offersActions()) {
            state.invisible = true;
            state.disabled = true;
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType kind) override {
        // Qt finds the actions through this cast. The explicit static_cast matters: the action
        // interface is a second base, so its address differs from that of the object, and a void
        // pointer can't be adjusted later.
        if (kind == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return item_ ? item_->actionNames() : QStringList{}; }
    void doAction(const QString& actionName) override {
        // The name may come from an earlier stage or language; perform compares it with the
        // current offer and ignores it if it no longer matches.
        if (item_) item_->perform(actionName);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    // A named action's name is already in the product language.
    QString localizedActionName(const QString& actionName) const override {
        // The press action carries Qt's own identifier, so Qt supplies its translated label.
        if (actionName == pressAction()) return QAccessibleActionInterface::localizedActionName(actionName);
        return actionName;
    }
    QString localizedActionDescription(const QString& actionName) const override {
        if (actionName == pressAction()) return QAccessibleActionInterface::localizedActionDescription(actionName);
        return actionName;
    }

private:
    QPointer<SurfaceStageAccessibilityActions> item_;
};

// Qt asks the installed factories about any object, so null for other types is the normal answer
// and lets the next factory try. Qt's accessibility cache owns the returned element.
QAccessibleInterface* stageActionsElement(const QString&, QObject* object) {
    if (auto* item = qobject_cast<SurfaceStageAccessibilityActions*>(object)) return new StageActionsAccessible(item);
    return nullptr;
}

} // namespace

SurfaceStageAccessibilityActions::SurfaceStageAccessibilityActions(QQuickItem* parent) : QQuickItem(parent) {}

void SurfaceStageAccessibilityActions::setStage(const QString& stage) {
    if (stage == stage_) return;
    stage_ = stage;
    emit actionsChanged();
}

void SurfaceStageAccessibilityActions::setLanguage(const QString& language) {
    if (language == language_) return;
    language_ = language;
    emit actionsChanged();
}

void SurfaceStageAccessibilityActions::setAccessibleName(const QString& name) {
    if (name == accessibleName_) return;
    accessibleName_ = name;
    emit textsChanged();
    // The event is built only while assistive technology is in use; views hear of the change
    // through textsChanged in either case.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void SurfaceStageAccessibilityActions::setAccessibleDescription(const QString& description) {
    if (description == accessibleDescription_) return;
    accessibleDescription_ = description;
    emit textsChanged();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

// The single source of what is available: actionNames, offersActions and perform all ask here, so
// they can't disagree about a stage.
std::optional<SurfaceMorphShellRules::SurfaceStageAccessibilityOffer> SurfaceStageAccessibilityActions::offer() const {
    // A stage the shell does not name offers nothing.
    const auto stage = platform::fromRaw<boundary::SurfaceStage>(stage_.toStdString());
    return stage ? SurfaceMorphShellRules::stageAccessibilityOffer(*stage) : std::nullopt;
}

QStringList SurfaceStageAccessibilityActions::actionNames() const {
    const auto offered = offer();
    if (!offered) return {};
    // A default offer goes out under Qt's press name, which assistive technologies treat as plain
    // activation. Any other offer goes out under its product text.
    if (offered->isDefault) return {QAccessibleActionInterface::pressAction()};
    // Only the exact string "en" selects English; every other value, an empty one included, gives
    // Simplified Chinese.
    const auto language =
        language_ == QStringLiteral("en") ? product::ProductLanguage::english : product::ProductLanguage::simplifiedChinese;
    return {QString::fromStdString(product::ProductStrings::text(offered->name, language).str())};
}

bool SurfaceStageAccessibilityActions::perform(const QString& actionName) {
    const auto offered = offer();
    // The name has to match in the current language too: after a switch to "en", the Chinese name
    // of the same action returns false and emits nothing.
    if (!offered || !actionNames().contains(actionName)) return false;
    switch (offered->action) {
    case SurfaceMorphShellRules::SurfaceStageAccessibilityAction::openQuick: emit openQuick(); break;
    case SurfaceMorphShellRules::SurfaceStageAccessibilityAction::openControlCenter: emit openControlCenter(); break;
    }
    return true;
}

void SurfaceStageAccessibilityActions::registerType() {
    // A static initialiser runs once per process, so repeated calls to registerType don't install
    // the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(stageActionsElement);
        return true;
    }();
    (void)installed;
    // The views' text values, with the same reach.
    SurfaceAccessibleValues::install();
    qmlRegisterType<SurfaceStageAccessibilityActions>("Tessory.Shell", 1, 0, "SurfaceStageAccessibilityActions");
}

} // namespace tessory::app
