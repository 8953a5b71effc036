#pragma once
// A promotion's picture, or the video playing over it, clipped to a rounded
// rectangle ("PromotionRoundedPicture" in "Tessory.Shell"): the panel draws
// with Qt Quick's software renderer, whose clip is a rectangle, so the item
// paints the picture itself through a rounded path (edges smoothed).
//   `source`: the picture ("file:" or "qrc:"), read once per source; its
//   `status` is Image's (0 none, 1 ready, 3 unreadable);
//   `videoSink`: where a media player hands its frames (the player's
//   `videoOutput` is this item); the newest frame is painted in place of the
//   picture once one has come, when `showsVideo` holds;
//   `fillMode`: "fit" (whole, centred; the rounded corners are the drawn
//   picture's) or "crop" (fills the item, centred);
//   `offsetX`: how far the picture stands right of its place, clipped by the
//   item's rounded rectangle (it slides in); `pictureOpacity`.
// Takes no presses; hidden from accessibility. GUI thread only.

#include "Surface/paint/SurfaceDirectPaintedItem.hpp"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVideoSink>

class QVideoFrame;

namespace tessory::app {

struct PromotionRoundedLook {
    QSizeF size;
    double radius = 0;
    bool crop = false;
    double offsetX = 0;
    double opacity = 1;
};

// Where `picture` of that pixel size is drawn in the item: fitted whole and
// centred, or filling the item, centred; then shifted by the offset.
QRectF promotionPictureRect(QSizeF picture, const PromotionRoundedLook& look);

// Paints `picture` as the look says, clipped to the rounded rectangle of the
// drawn picture (fit) or of the item (crop) with the look's radius, capped at
// half the shorter side.
void paintPromotionRoundedPicture(QPainter& painter, const QImage& picture, const PromotionRoundedLook& look);

class PromotionRoundedPictureItem : public SurfaceDirectPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(QString fillMode READ fillMode WRITE setFillMode NOTIFY lookChanged)
    Q_PROPERTY(double offsetX READ offsetX WRITE setOffsetX NOTIFY lookChanged)
    Q_PROPERTY(double pictureOpacity READ pictureOpacity WRITE setPictureOpacity NOTIFY lookChanged)
    Q_PROPERTY(bool showsVideo READ showsVideo WRITE setShowsVideo NOTIFY lookChanged)
    Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT)

public:
    explicit PromotionRoundedPictureItem(QQuickItem* parent = nullptr);

    QUrl source() const { return source_; }
    void setSource(const QUrl& source);
    int status() const noexcept { return status_; }
    double radius() const noexcept { return radius_; }
    void setRadius(double radius);
    QString fillMode() const;
    void setFillMode(const QString& mode);
    double offsetX() const noexcept { return offsetX_; }
    void setOffsetX(double offset);
    double pictureOpacity() const noexcept { return opacity_; }
    void setPictureOpacity(double opacity);
    bool showsVideo() const noexcept { return showsVideo_; }
    void setShowsVideo(bool shows);
    // Asked for by the media player that this item is the output of.
    Q_INVOKABLE QVideoSink* videoSink();

    static void registerType();

signals:
    void sourceChanged();
    void statusChanged();
    void lookChanged();

protected:
    Painting painting() const override;

private:
    void takeFrame(const QVideoFrame& frame);

    QUrl source_;
    QImage picture_;
    QImage frame_;
    int status_ = 0;
    double radius_ = 0;
    bool crop_ = false;
    double offsetX_ = 0;
    double opacity_ = 1;
    bool showsVideo_ = false;
    QPointer<QVideoSink> sink_;
};

} // namespace tessory::app
