#pragma once
// A recessed plate's picture ("WorkspaceInsetPicture" in "Tessory.Shell"):
// its faint diagonal gradient under a dark inner shade along the top and
// leading edges and a light one along the bottom and trailing edges, each
// shade the plate's shape less eight grown or shrunk copies of it moved by
// the shade's offset. The plate's shape is given as path steps in its own
// coordinates ({x, y} lines, {curve, cx, cy} quadratic curves), or a rounded
// rectangle of `radius` when empty.
//
// A page draws many plates of one size and look (the empty slots of the
// accounts' grid): the picture is painted once for each size and look, kept
// for the process (the last few looks) and copied for every plate that shows
// it. It takes no presses and is hidden from accessibility. GUI thread only
// (its painting may run on the render thread with the GUI thread blocked).

#include "Surface/paint/SurfaceDirectPaintedItem.hpp"

#include <QVariant>

#include <vector>

namespace tessory::app {

class WorkspaceInsetPictureItem : public SurfaceDirectPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(double shadowScale READ shadowScale WRITE setShadowScale NOTIFY lookChanged)
    Q_PROPERTY(double lightShadeOpacity READ lightShadeOpacity WRITE setLightShadeOpacity NOTIFY lookChanged)
    Q_PROPERTY(QVariant shape READ shape WRITE setShape NOTIFY lookChanged)

public:
    // One step of the plate's outline.
    struct Step {
        double x = 0;
        double y = 0;
        bool curve = false;
        double cx = 0;
        double cy = 0;
        bool operator==(const Step&) const = default;
    };

    explicit WorkspaceInsetPictureItem(QQuickItem* parent = nullptr);

    double radius() const noexcept { return radius_; }
    void setRadius(double radius);
    double shadowScale() const noexcept { return shadowScale_; }
    void setShadowScale(double scale);
    double lightShadeOpacity() const noexcept { return lightShadeOpacity_; }
    void setLightShadeOpacity(double opacity);
    QVariant shape() const { return shapeValue_; }
    void setShape(const QVariant& shape);

    static void registerType();
    // How many pictures this process has painted (a copy is not a painting).
    static int picturesPainted() noexcept;

signals:
    void lookChanged();

protected:
    Painting painting() const override;

private:
    double radius_ = 10;
    double shadowScale_ = 1;
    double lightShadeOpacity_ = 0.12;
    QVariant shapeValue_;
    std::vector<Step> steps_;
};

} // namespace tessory::app
