#include "Surface/panel/SurfaceQtDisplays.hpp"

#include "Surface/base/PortalFileChooser.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace tessory::app {

SurfaceQtCoordinateSpace SurfaceQtCoordinateSpace::current() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return {};
    const QRect geometry = primary->geometry();
    return {static_cast<double>(geometry.y() + geometry.height())};
}

boundary::SurfaceScreenRecord surfaceScreenRecord(const QScreen& screen, std::uint32_t number,
                                                  const SurfaceQtCoordinateSpace& space) {
    boundary::SurfaceScreenRecord record;
    record.displayNumber = number;
    record.frame = space.toSurface(QRectF(screen.geometry()));
    record.visibleFrame = space.toSurface(QRectF(screen.availableGeometry()));
    record.backingScaleFactor = screen.devicePixelRatio();
    record.localizedName = screen.name().toStdString();
    return record;
}

std::optional<boundary::SurfaceScreenRecord> surfaceScreenRecord(const QScreen* screen) {
    if (screen == nullptr) return std::nullopt;
    const auto screens = QGuiApplication::screens();
    const auto index = screens.indexOf(const_cast<QScreen*>(screen));
    if (index < 0) return std::nullopt;
    return surfaceScreenRecord(*screen, static_cast<std::uint32_t>(index + 1), SurfaceQtCoordinateSpace::current());
}

std::vector<boundary::SurfaceScreenRecord> SurfaceQtDisplayEnvironment::screens() const {
    const auto space = SurfaceQtCoordinateSpace::current();
    std::vector<boundary::SurfaceScreenRecord> records;
    std::uint32_t number = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        records.push_back(surfaceScreenRecord(*screen, ++number, space));
    }
    return records;
}

std::optional<boundary::SurfaceScreenRecord> SurfaceQtDisplayEnvironment::mainScreen() const {
    return surfaceScreenRecord(QGuiApplication::primaryScreen());
}

boundary::SurfaceDisplayPoint SurfaceQtDisplayEnvironment::mouseLocation() const {
    return SurfaceQtCoordinateSpace::current().toSurface(QPointF(QCursor::pos()));
}

bool SurfaceQtDisplayEnvironment::mouseButtonPressed() const {
    return QGuiApplication::mouseButtons() != Qt::NoButton;
}

bool SurfaceQtDisplayEnvironment::applicationHasModalWindow() const { return QGuiApplication::modalWindow() != nullptr; }

bool SurfaceQtDisplayEnvironment::savePanelVisible() const { return PortalFileChooser::waitingRequests() > 0; }

} // namespace tessory::app
