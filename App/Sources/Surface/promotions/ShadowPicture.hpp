#pragma once

// The soft shadow of a rounded card, blurred once for each look and kept:
// the blur is the costly part of drawing a shadow, and every opening of the
// panel draws the same few. The item draws the kept picture itself, straight
// into the window: a painted item would hold another image of its size (and
// a copy of it at each repaint) for a picture that is already kept.

#include "Surface/paint/SurfaceDirectPaintedItem.hpp"

#include <QColor>
#include <QImage>

namespace tessory::app {

struct ShadowLook {
    int width = 0;
    int height = 0;
    double cornerRadius = 0;
    // As a canvas's shadow blur: twice the deviation of the Gaussian.
    double blur = 0;
    QColor color;
    // A second card behind the first, moved right and down, casting its own
    // shadow at its colour's opacity (none when its opacity is 0).
    double plateOffset = 0;
    double plateOpacity = 0;
};

// How far the picture reaches past the card on every side.
int shadowReach(const ShadowLook& look);
// The shadow, (width + 2 reach) x (height + 2 reach), the card's corner at
// (reach, reach); premultiplied. Made on the first ask for a look, then the
// same image is returned.
QImage shadowPicture(const ShadowLook& look);
// How many pictures this process has blurred.
int shadowPicturesMade();

class ShadowPictureItem : public SurfaceDirectPaintedItem {
    Q_OBJECT
    Q_PROPERTY(double shapeWidth MEMBER shapeWidth_ WRITE setShapeWidth NOTIFY lookChanged)
    Q_PROPERTY(double shapeHeight MEMBER shapeHeight_ WRITE setShapeHeight NOTIFY lookChanged)
    Q_PROPERTY(double cornerRadius MEMBER cornerRadius_ WRITE setCornerRadius NOTIFY lookChanged)
    Q_PROPERTY(double blur MEMBER blur_ WRITE setBlur NOTIFY lookChanged)
    Q_PROPERTY(QColor color MEMBER color_ WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(double plateOffset MEMBER plateOffset_ WRITE setPlateOffset NOTIFY lookChanged)
    Q_PROPERTY(double plateOpacity MEMBER plateOpacity_ WRITE setPlateOpacity NOTIFY lookChanged)
    Q_PROPERTY(int reach READ reach NOTIFY lookChanged)
public:
    explicit ShadowPictureItem(QQuickItem* parent = nullptr);
    int reach() const;
    static void registerType();

    void setShapeWidth(double value);
    void setShapeHeight(double value);
    void setCornerRadius(double value);
    void setBlur(double value);
    void setColor(const QColor& value);
    void setPlateOffset(double value);
    void setPlateOpacity(double value);

signals:
    void lookChanged();

protected:
    Painting painting() const override;

private:
    ShadowLook look() const;
    void changed();
    double shapeWidth_ = 0;
    double shapeHeight_ = 0;
    double cornerRadius_ = 0;
    double blur_ = 0;
    QColor color_{0, 0, 0, 77};
    double plateOffset_ = 0;
    double plateOpacity_ = 0;
    // The kept picture of the look painted last; blurred when first painted.
    mutable QImage picture_;
};

} // namespace tessory::app
