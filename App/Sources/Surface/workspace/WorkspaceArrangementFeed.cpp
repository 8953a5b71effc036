/*
 * Carries a card drag between the view and the arrangement in both directions. report() combines
 * the frames the view measured with the plan inputs kept by planned(), so a plan has to come
 * first. The resulting geometry goes to the arrangement, and publish() turns the arrangement's
 * pointer state back into values for the view. Both halves share canvas_, whose origin converts
 * scene coordinates into canvas coordinates.
 */
#include "Surface/workspace/WorkspaceArrangementFeed.hpp"

#include "Surface/workspace/WorkspaceModel.hpp"

#include <QQmlEngine>

namespace tessory::app {
namespace {

// QRectF::isNull() looks at the size alone: a rect at (5, 5) with width and height 0 becomes the
// null rect and loses its position.
foundation::WorkspaceRect rectOf(const QRectF& rect) {
    if (rect.isNull()) return foundation::WorkspaceRect::null();
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

WorkspaceArrangementFeed::WorkspaceArrangementFeed(WorkspaceModel& workspace, QObject* parent)
    : QObject(parent), workspace_(workspace) {
    connect(&workspace_, &WorkspaceModel::changed, this, [this] { publish(); });
    publish();
}

WorkspaceArrangementFeed::~WorkspaceArrangementFeed() = default;

void WorkspaceArrangementFeed::planned(const WorkspaceDashboardPlanInputs& inputs) { inputs_ = inputs; }

void WorkspaceArrangementFeed::report(const QVariantList& cards, const QRectF& canvas, const QRectF& viewport,
                                      const QRectF& root) {
    if (!inputs_) return;
    WorkspaceDashboardMeasurement measured;
    for (const auto& entry : cards) {
        const auto card = entry.toMap();
        const auto module = foundation::workspaceModuleFromRaw(card.value("module").toString().toStdString());
        if (!module) continue;
        measured.cards.push_back({*module,
                                  {card.value("x").toDouble(), card.value("y").toDouble(),
                                   card.value("width").toDouble(), card.value("height").toDouble()}});
    }
    measured.canvas = rectOf(canvas);
    measured.viewport = rectOf(viewport);
    measured.root = rectOf(root);
    canvas_ = measured.canvas;
    auto geometry = workspaceDashboardGeometry(*inputs_, measured);
    // An unchanged geometry does not reach the arrangement again.
    if (sent_ && *sent_ == geometry) return;
    // Recorded before the arrangement is told, so a report with the same geometry arriving during
    // that call stops at the comparison above.
    sent_ = geometry;
    // A drag the new geometry ends reaches the views through the workspace model.
    workspace_.arrangement().setGeometry(geometry);
    // The canvas origin is not among the workspace model's values, so a moved canvas may cause no
    // change signal there; x and y are recomputed here.
    publish();
}

QObject* WorkspaceArrangementFeed::dragSurface(const QString& module, QQuickItem* item) {
    if (!item || !item->window() || !foundation::workspaceModuleFromRaw(module.toStdString())) return nullptr;
    if (item->window() != window_) {
        // Another window: the surfaces of the old one go with its filter.
        for (auto& [name, surface] : surfaces_) surface->deleteLater();
        surfaces_.clear();
        window_ = item->window();
        // The old surfaces still share the previous pointer window, so its event filter stays
        // installed until the last holder lets go.
        pointerWindow_ = std::make_shared<WorkspacePanelPointerWindow>(window_.data());
    }
    auto& surface = surfaces_[module];
    if (!surface) {
        surface = new WorkspaceDragSurface(workspace_, pointerWindow_, this);
        surface->setModule(module);
        // The surface stays cached in surfaces_ and is handed out again, so the QML engine must
        // not collect it.
        QQmlEngine::setObjectOwnership(surface, QQmlEngine::CppOwnership);
    }
    return surface;
}

void WorkspaceArrangementFeed::publish() {
    auto& arrangement = workspace_.arrangement();
    QVariantMap next;
    const auto source = arrangement.pointerSource();
    next.insert("source", source ? QString::fromUtf8(foundation::workspaceModuleRaw(*source).data()) : QString());
    const auto target = arrangement.pointerTarget();
    next.insert("target", target ? QString::fromUtf8(foundation::workspaceModuleRaw(*target).data()) : QString());
    const auto frame = arrangement.pointerOriginalFrame();
    // With a card frame at x 340, a canvas at x 20 and a translation of 15, the card floats at 340
    // - 20 + 15 = 335. Without a source, frame or canvas, x and y are left out of the map.
    if (source && frame && !canvas_.isNull()) {
        next.insert("x", frame->x - canvas_.x + arrangement.pointerTranslation().width);
        next.insert("y", frame->y - canvas_.y + arrangement.pointerTranslation().height);
    }
    if (next == values_) return;
    values_ = std::move(next);
    emit changed();
}

} // namespace tessory::app
