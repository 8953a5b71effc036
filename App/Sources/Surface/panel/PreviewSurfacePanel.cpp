#include "Surface/panel/PreviewSurfacePanel.hpp"

#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"

#include "Surface/coordinator/PreviewPanelCoordinator.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/panel/SurfacePanelWindowFit.hpp"
#include "Surface/panel/SurfaceQtDisplays.hpp"
#include "Surface/shell/SurfaceMorphShellRules.hpp"

#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QStyleHints>
#include <QMimeData>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQuickItem>
#include <QRegion>

namespace tessory::app {

PreviewSurfacePanel::PreviewSurfacePanel(PreviewPanelCoordinator& coordinator, PanelModel& panelModel)
    : coordinator_(coordinator) {
    // Frameless, above everything, no taskbar entry, placed by us (it may stand
    // in the top band where a window manager would push it down), never
    // focused by the window manager.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
             Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    setObjectName(kIdentifier);
    setTitle(title(applicationDisplayName()));
    setColor(Qt::transparent);
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(420, 180);
    rootContext()->setContextProperty(QStringLiteral("panelModel"), &panelModel);
    setSource(QUrl(QStringLiteral("qrc:/tessory/Views/PreviewRootView.qml")));
}

PreviewSurfacePanel::~PreviewSurfacePanel() = default;

QString PreviewSurfacePanel::title(const std::optional<QString>& displayName) {
    if (displayName && !displayName->isEmpty()) return *displayName;
    return QString::fromLatin1(kFallbackTitle);
}

std::optional<QString> PreviewSurfacePanel::applicationDisplayName() {
    const QString name = QGuiApplication::applicationDisplayName();
    if (!name.isEmpty() && name != QCoreApplication::applicationName()) return name;
    // Without a bundle, the display name the build was configured with is the
    // bundle's: the shipped window reads "Tessory".
    const auto configured = product::configuredBuildConstants().displayName;
    if (configured.empty()) return std::nullopt;
    return QString::fromUtf8(configured.data(), static_cast<qsizetype>(configured.size()));
}

namespace {

// What the file drag host judges of a drag: its local files, whether the
// source lets them be copied, and where the pointer is in the envelope
// (the window's `origin` in it added to the window's point).
SurfaceFileDragHost::Offer dragOffer(const QDropEvent& drag, QPointF origin) {
    SurfaceFileDragHost::Offer offer;
    if (const auto* data = drag.mimeData(); data != nullptr && data->hasUrls()) {
        for (const auto& url : data->urls()) {
            if (url.isLocalFile()) offer.paths.push_back(url.toLocalFile().toStdString());
        }
    }
    offer.copyAllowed = drag.possibleActions().testFlag(Qt::CopyAction);
    offer.x = drag.position().x() + origin.x();
    offer.y = drag.position().y() + origin.y();
    return offer;
}

void answerDrag(QDropEvent& drag, bool copy) {
    if (copy) {
        drag.setDropAction(Qt::CopyAction);
        drag.accept();
    } else {
        drag.setDropAction(Qt::IgnoreAction);
        drag.ignore();
    }
}

} // namespace

boundary::SurfaceDisplayRect PreviewSurfacePanel::frame() const {
    return SurfaceQtCoordinateSpace::current().toSurface(QRectF(envelope_.isEmpty() ? geometry() : envelope_));
}

void PreviewSurfacePanel::setFrame(const boundary::SurfaceDisplayRect& frame) {
    envelope_ = SurfaceQtCoordinateSpace::current().toQt(frame).toAlignedRect();
    windowRect_ = QRect();
    fitWindow(true);
}

bool PreviewSurfacePanel::fitWindow(bool settled) {
    if (envelope_.isEmpty()) return false;
    // A contour at rest is all the window needs; a moving one, what it moves to besides.
    if (settled) morphBounds_ = QRectF();
    const QRectF bounds = morphBounds_.isEmpty() ? contourBounds_ : contourBounds_.united(morphBounds_);
    const QRect needed = SurfacePanelWindowFit::needed(envelope_.size(), bounds);
    const QRect next = SurfacePanelWindowFit::next(windowRect_, needed, settled);
    if (next == windowRect_ && geometry() == next.translated(envelope_.topLeft())) return false;
    windowRect_ = next;
    setGeometry(next.translated(envelope_.topLeft()));
    placeRoot();
    // The shape follows the window's new origin.
    if (!contourPath_.isEmpty()) applyMask();
    return true;
}

void PreviewSurfacePanel::applyMask() {
    QRegion region(contourPath_.translated(-QPointF(windowRect_.topLeft())).toFillPolygon().toPolygon(),
                   Qt::WindingFill);
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

void PreviewSurfacePanel::placeRoot() {
    auto* root = rootObject();
    if (root == nullptr) return;
    if (envelope_.isEmpty()) {
        root->setPosition(QPointF(0, 0));
        root->setSize(QSizeF(size()));
        return;
    }
    root->setPosition(-QPointF(windowRect_.topLeft()));
    root->setSize(QSizeF(envelope_.size()));
}

void PreviewSurfacePanel::resizeEvent(QResizeEvent* event) {
    // Not the view's own resize, which would size the root to the window.
    QQuickWindow::resizeEvent(event);
    placeRoot();
}

bool PreviewSurfacePanel::isVisible() const { return QQuickView::isVisible(); }

void PreviewSurfacePanel::orderFront() {
    show();
    raise();
}

void PreviewSurfacePanel::orderOut() { hide(); }

bool PreviewSurfacePanel::isKeyWindow() const { return isActive(); }

void PreviewSurfacePanel::makeKey() {
    if (!allowsKeyWindow_) return;
    // Focus is refused by default so that showing the panel never takes it.
    if (flags().testFlag(Qt::WindowDoesNotAcceptFocus)) setFlag(Qt::WindowDoesNotAcceptFocus, false);
    requestActivate();
}

void PreviewSurfacePanel::resignKey() {
    // An override-redirect window holds focus only while the user works in
    // it; the next click elsewhere takes it away. Nothing to hand back here,
    // but no key counts as held any more.
    keys_.clear();
}

void PreviewSurfacePanel::setAllowsKeyWindow(bool allows) {
    allowsKeyWindow_ = allows;
    if (!allows && !flags().testFlag(Qt::WindowDoesNotAcceptFocus)) setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

std::optional<boundary::SurfaceScreenRecord> PreviewSurfacePanel::screen() const {
    return surfaceScreenRecord(QQuickView::screen());
}

QSizeF PreviewSurfacePanel::maskBounds() const { return QSizeF(envelope_.isEmpty() ? size() : envelope_.size()); }

void PreviewSurfacePanel::morphTowards(const QRectF& targetBounds) { morphBounds_ = targetBounds; }

void PreviewSurfacePanel::applyContour(const SurfaceContour& contour) {
    contourPath_ = contour.shown;
    contourBounds_ = contour.path.boundingRect();
    if (!fitWindow(false)) applyMask();
    // Once the contour rests this long the window may shrink: the frames of
    // one morph come every 1/60 s.
    constexpr auto settleDelay = std::chrono::milliseconds(250);
    if (!settle_.rescheduleAfter(settleDelay)) {
        settle_ = coordinator_.scheduler().scheduleAfter(platform::MonotonicClock::uptime, settleDelay,
                                                         [this] { fitWindow(true); });
    }
}

bool PreviewSurfacePanel::outlineMoving() const {
    if (coordinator_.surfaceModel().renderedMotion().value().contourInFlight) return true;
    // A fit still to come that leaves the window as it is moves nothing.
    return settle_.isActive() && !envelope_.isEmpty() &&
        SurfacePanelWindowFit::needed(envelope_.size(), contourBounds_) != windowRect_;
}

double PreviewSurfacePanel::uptime() const {
    return std::chrono::duration<double>(coordinator_.scheduler().clock().uptime()).count();
}

namespace {

// The first item of that name that is on screen, below `item`.
const QQuickItem* shownItem(const QQuickItem* item, const QString& name) {
    if (item == nullptr || !item->isVisible()) return nullptr;
    if (item->objectName() == name && item->width() > 0 && item->height() > 0) return item;
    for (const QQuickItem* child : item->childItems()) {
        if (const auto* found = shownItem(child, name)) return found;
    }
    return nullptr;
}

} // namespace

std::optional<QRectF> PreviewSurfacePanel::dropZone(DropZone zone) const {
    auto* root = rootObject();
    // The tray is the home's file section; the avatar the user card's: the
    // plain summary's, or the business card's that stands in its place.
    const auto* item = shownItem(root, zone == DropZone::tray ? QStringLiteral("tessory.workspace.files")
                                                              : QStringLiteral("tessory.user.workspace-avatar"));
    if (item == nullptr && zone == DropZone::avatar) {
        item = shownItem(shownItem(root, QStringLiteral("tessory.workspace.user.summary-card")),
                         QStringLiteral("tessory.user.card-choose-avatar"));
    }
    if (item == nullptr) return std::nullopt;
    return item->mapRectToItem(root, item->boundingRect());
}

bool PreviewSurfacePanel::hasActiveKeyPress() {
    // X11 tells a client its repeat rate but not its delay: the server's
    // default delay stands in (the limit is at least a second anyway).
    constexpr double repeatDelay = 0.66;
    const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
    const double interval = rate > 0 ? 1.0 / rate : 0.03;
    return keys_.hasActiveKeyPress(isActive(), uptime(), repeatDelay, interval);
}

namespace {

// The same key goes down and up with the same hardware code; keys without
// one (synthesised) by their key.
std::uint32_t keyCode(const QKeyEvent& key) {
    return key.nativeScanCode() != 0 ? key.nativeScanCode() : 0x8000'0000u | static_cast<std::uint32_t>(key.key());
}

// A text field or area has the keyboard: it takes Space, and Escape ends
// its composition first.
bool focusTakesText() {
    QObject* focus = QGuiApplication::focusObject();
    if (focus == nullptr) return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// The item with the keyboard lies in a view over the page that ends on
// Escape itself (its `takesEscape`, as the files' quick look does).
bool focusTakesEscape(QQuickItem* focused) {
    for (QQuickItem* item = focused; item != nullptr; item = item->parentItem())
        if (item->property("takesEscape").toBool()) return true;
    return false;
}

} // namespace

bool PreviewSurfacePanel::textEntryFocused() const { return isKeyWindow() && focusTakesText(); }

void PreviewSurfacePanel::clearFocusedView() {
    // No field keeps the focus: each item that holds it gives it up to its
    // focus scope, up to the content item. (Forcing the focus onto the
    // content item did nothing: as the window's root scope it always has
    // the focus, so the field below it kept the keyboard.)
    auto* content = contentItem();
    for (int scope = 0; scope < 64; ++scope) {
        QQuickItem* focused = activeFocusItem();
        if (focused == nullptr || focused == content) return;
        focused->setFocus(false);
        if (activeFocusItem() == focused) return;
    }
}

bool PreviewSurfacePanel::keyPressed(QKeyEvent& key) {
    if (keys_.keyDown(keyCode(key), isActive(), uptime())) coordinator_.keyInput();
    if (key.key() == Qt::Key_Escape) {
        // A module card being dragged takes Escape itself.
        if (coordinator_.defersEscapeToWorkspaceDrag()) return false;
        if (coordinator_.cancelNativeMenu() || coordinator_.cancelUserQuitIfPresented()) return true;
        // An input method's composition ends first, in its field.
        if (composing_ && focusTakesText()) return false;
        // A view over the page closes first; the page stays.
        if (focusTakesEscape(activeFocusItem())) return false;
        if (coordinator_.cancelTextEntry()) return true;
        const auto contract = coordinator_.navigationSafety(SurfaceVisibleActionID::panelEscapeKeyDown);
        if (SurfaceMorphShellRules::performs(contract)) {
            coordinator_.cancelOperation(contract);
            return true;
        }
        return false;
    }
    if (key.key() == Qt::Key_Space &&
        SurfacePanelInput::spaceMayActivate({.autoRepeat = key.isAutoRepeat(),
                                             .modifierHeld = key.modifiers() != Qt::NoModifier,
                                             .textEntryFocused = focusTakesText()})) {
        const auto contract = coordinator_.navigationSafety(SurfaceVisibleActionID::panelSpace);
        if (SurfaceMorphShellRules::performs(contract) && coordinator_.activateFocusedShellPrimaryControl(contract)) {
            return true;
        }
    }
    return false;
}

QPoint PreviewSurfacePanel::windowOrigin() const {
    return envelope_.isEmpty() ? geometry().topLeft() : envelope_.topLeft() + windowRect_.topLeft();
}

bool PreviewSurfacePanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // The server places a pointer event against the window's frame as it
        // stands when the event happens; a move or resize asked for since
        // (the delayed shrink, a morph's growth) carries the views away from
        // that frame before the event is read. The point on the screen holds:
        // the event is handed on from there, against the window as it is now.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF local = mouse->globalPosition() - QPointF(windowOrigin());
        if (local == mouse->position()) break;
        QMouseEvent placed(mouse->type(), local, local, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                           mouse->modifiers(), mouse->pointingDevice());
        placed.setTimestamp(mouse->timestamp());
        const bool handled = PreviewSurfacePanel::event(&placed);
        mouse->setAccepted(placed.isAccepted());
        return handled;
    }
    default: break;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        if (keyPressed(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyRelease:
        if (keys_.keyUp(keyCode(*static_cast<QKeyEvent*>(event)))) coordinator_.keyInput();
        break;
    case QEvent::InputMethod:
        composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        break;
    case QEvent::FocusOut: {
        // The keyboard went elsewhere: nothing is held or composed here.
        keys_.clear();
        composing_ = false;
        const bool handled = QQuickView::event(event);
        // After the focus change has settled, not inside it.
        QMetaObject::invokeMethod(this, [this] { coordinator_.windowDidResignKey(); }, Qt::QueuedConnection);
        return handled;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        const QPointF point = toEnvelope(mouse->position());
        shellMouseDownWasAdmitted_ = coordinator_.containsSurfaceLocation(point.x(), point.y());
        if (!shellMouseDownWasAdmitted_) {
            // Dropped: no view sees it, the panel does not take focus.
            event->accept();
            return true;
        }
        const auto* hints = QGuiApplication::styleHints();
        clickCount_ = clicks_.press(uptime(), point.x(), point.y(), hints->mouseDoubleClickInterval() / 1000.0,
                                    hints->mouseDoubleClickDistance());
        if (allowsKeyWindow_) {
            makeKey();
            if (coordinator_.containsSurfaceLocation(point.x(), point.y())) coordinator_.explicitPointerFocus();
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The second press of a double click, told again: it goes where its press went.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !shellMouseDownWasAdmitted_) {
            event->accept();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        const bool admitted = shellMouseDownWasAdmitted_;
        shellMouseDownWasAdmitted_ = false;
        // The views see the release before a click is formed.
        const bool handled = QQuickView::event(event);
        if (admitted && SurfacePanelInput::formsClickCandidate(clickCount_)) {
            const auto action =
                clickCount_ == 2 ? SurfaceVisibleActionID::panelMouseDouble : SurfaceVisibleActionID::panelMouseSingle;
            if (SurfaceMorphShellRules::performs(coordinator_.navigationSafety(action))) {
                coordinator_.handleShellClickCandidate(clickCount_);
            }
        }
        return handled;
    }
    // File drags go to the coordinator's host, never to the views.
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto& drag = *static_cast<QDragMoveEvent*>(event);
        auto& host = coordinator_.fileDragHost();
        const auto offer = dragOffer(drag, QPointF(windowRect_.topLeft()));
        answerDrag(drag, event->type() == QEvent::DragEnter ? host.entered(offer) : host.updated(offer));
        return true;
    }
    case QEvent::DragLeave: coordinator_.fileDragHost().exited(); return true;
    case QEvent::Drop: {
        auto& drop = *static_cast<QDropEvent*>(event);
        answerDrag(drop, coordinator_.fileDragHost().perform(dragOffer(drop, QPointF(windowRect_.topLeft()))));
        return true;
    }
    case QEvent::Expose: {
        // X11 reports exposure, not occlusion: a window no longer exposed is
        // covered. Told after the event, never from inside a show or hide the
        // coordinator is making, and as the window is then.
        const bool handled = QQuickView::event(event);
        QMetaObject::invokeMethod(this, [this] { coordinator_.windowDidChangeOcclusionState(isExposed()); },
                                  Qt::QueuedConnection);
        return handled;
    }
    // The shell's hover carries the shell's own motion.
    case QEvent::Enter: coordinator_.pointerHoverChanged(true, coordinator_.shellMotion()); break;
    case QEvent::Leave: coordinator_.pointerHoverChanged(false, coordinator_.shellMotion()); break;
    default: break;
    }
    return QQuickView::event(event);
}

} // namespace tessory::app
