#pragma once
// The round parts of a launcher dock icon, which Qt Quick cannot clip to a
// circle by itself ("WorkspaceDockArtwork" and "WorkspaceDockRunningDot" in
// "Tessory.Shell").
//
// `WorkspaceDockArtworkItem` draws the 44-point disc: the grey ground, the
// application's image fitted to it, enlarged by `fillScale` and clipped to
// the circle, all at `imageOpacity`; over it the thin dark border and the
// gloss ring, whose gradient turns with `glossTurn` (0 at rest, 1 under the
// pointer) at `glossOpacity`. The image is read once per file (a file URL in
// `source`) and kept for every icon that shows it; `ready` says it could be
// read, so the view shows its placeholder otherwise.
//
// `WorkspaceDockRunningDotItem` draws the 5-point green dot with its soft
// green glow, centred in an item 9 points square.
//
// Both take no hits and are hidden from accessibility. GUI thread only.

#include "Surface/paint/SurfaceDirectPaintedItem.hpp"

#include <QImage>
#include <QString>

namespace tessory::app {

class WorkspaceDockArtworkItem : public SurfaceDirectPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY sourceChanged)
    Q_PROPERTY(double fillScale READ fillScale WRITE setFillScale NOTIFY lookChanged)
    Q_PROPERTY(double imageOpacity READ imageOpacity WRITE setImageOpacity NOTIFY lookChanged)
    Q_PROPERTY(double glossOpacity READ glossOpacity WRITE setGlossOpacity NOTIFY lookChanged)
    Q_PROPERTY(double glossTurn READ glossTurn WRITE setGlossTurn NOTIFY lookChanged)

public:
    explicit WorkspaceDockArtworkItem(QQuickItem* parent = nullptr);

    QString source() const { return source_; }
    void setSource(const QString& source);
    bool ready() const noexcept { return !image_.isNull(); }
    double fillScale() const noexcept { return fillScale_; }
    void setFillScale(double scale);
    double imageOpacity() const noexcept { return imageOpacity_; }
    void setImageOpacity(double opacity);
    double glossOpacity() const noexcept { return glossOpacity_; }
    void setGlossOpacity(double opacity);
    double glossTurn() const noexcept { return glossTurn_; }
    void setGlossTurn(double turn);

    static void registerType();

signals:
    void sourceChanged();
    void lookChanged();

protected:
    Painting painting() const override;

private:
    void set(double& field, double value);

    QString source_;
    QImage image_;
    double fillScale_ = 1.2;
    double imageOpacity_ = 1;
    double glossOpacity_ = 0;
    double glossTurn_ = 0;
};

class WorkspaceDockRunningDotItem : public SurfaceDirectPaintedItem {
    Q_OBJECT

public:
    explicit WorkspaceDockRunningDotItem(QQuickItem* parent = nullptr);

protected:
    Painting painting() const override;
};

} // namespace tessory::app
