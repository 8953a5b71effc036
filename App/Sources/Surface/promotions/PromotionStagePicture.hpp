#pragma once
// The built-in promotion's painted stage ("PromotionStagePicture" in
// "Tessory.Shell"), one of its two layers by `part`:
//   "ground": the stage's ground, a gradient from `from` at the bottom-leading
//   corner to `to` at the top-trailing one (even along the other diagonal, as
//   on a unit square stretched to the stage), rounded by `cornerRadius` where
//   the stage meets the card's corners: the trailing ones beside the message
//   (`wide`), the bottom ones under it;
//   "dots": a grid of dots of one point, 15 apart from (10, 8), white at 0.17.
// The glow lies between the two. Each picture is painted once for each size
// and look and kept for the process: the first opening of the panel drew
// them with a canvas in the frame the promotion first showed. Takes no
// presses; hidden from accessibility. GUI thread only.

#include "Surface/paint/SurfaceDirectPaintedItem.hpp"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace tessory::app {

struct PromotionStageLook {
    enum class Part { ground, dots };
    Part part = Part::ground;
    QSize size;
    double cornerRadius = 0;
    bool wide = false;
    QColor from;
    QColor to;
    bool operator==(const PromotionStageLook&) const = default;
};

// The picture of `look`, at one pixel a point; empty for an empty size.
QImage paintPromotionStage(const PromotionStageLook& look);

class PromotionStagePictureItem : public SurfaceDirectPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString part READ part WRITE setPart NOTIFY lookChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY lookChanged)
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY lookChanged)
    Q_PROPERTY(QColor from READ from WRITE setFrom NOTIFY lookChanged)
    Q_PROPERTY(QColor to READ to WRITE setTo NOTIFY lookChanged)

public:
    explicit PromotionStagePictureItem(QQuickItem* parent = nullptr);

    QString part() const;
    void setPart(const QString& part);
    double cornerRadius() const noexcept { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool wide() const noexcept { return wide_; }
    void setWide(bool wide);
    QColor from() const { return from_; }
    void setFrom(const QColor& color);
    QColor to() const { return to_; }
    void setTo(const QColor& color);

    static void registerType();
    // How many pictures this process has painted (a copy is not a painting).
    static int picturesPainted() noexcept;

signals:
    void lookChanged();

protected:
    Painting painting() const override;

private:
    PromotionStageLook::Part part_ = PromotionStageLook::Part::ground;
    double cornerRadius_ = 0;
    bool wide_ = false;
    QColor from_;
    QColor to_;
};

} // namespace tessory::app
