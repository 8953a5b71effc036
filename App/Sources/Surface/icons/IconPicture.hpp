#pragma once

// An icon of the catalogue, stroked once for each look and kept: the panel
// shows the same few looks on every opening, and stroking each icon on its
// first frame was a large part of what the first opening painted.

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QString>

namespace tessory::app {

struct IconLook {
    QString role;
    // The item's size in scene units and the screen's pixels per unit.
    double width = 0;
    double height = 0;
    double devicePixelRatio = 1;
    QColor color;
    // In grid units, on the icon's 24 x 24 grid.
    double strokeWidth = 2;
    // Closed shapes filled lightly beneath the line.
    bool filled = false;
    // Closed shapes filled whole.
    bool solid = false;
    // The secondary layer's opacity; 1 draws the icon as one path.
    double secondaryOpacity = 1;
};

// Where the 24 x 24 grid lands in a frame of (width x height): scaled to fit
// the shorter side, centred along the longer one, never stretched.
struct IconPlacement {
    double scale = 0;
    double x = 0;
    double y = 0;
    friend bool operator==(const IconPlacement&, const IconPlacement&) = default;
};
IconPlacement iconPlacement(double width, double height) noexcept;

// The icon at its look, (width x height) times the pixel ratio, premultiplied,
// the ratio set on it; null for an unknown role or no size. Made on the first
// ask for a look, then the same image is returned.
QImage iconPicture(const IconLook& look);
// How many pictures this process has stroked.
int iconPicturesMade();
// The most looks kept at once.
inline constexpr int kIconPicturesKept = 256;

class IconPictureItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString pictureRole MEMBER role_ WRITE setPictureRole NOTIFY pictureChanged)
    Q_PROPERTY(QColor pictureColor MEMBER color_ WRITE setPictureColor NOTIFY pictureChanged)
    Q_PROPERTY(double pictureStrokeWidth MEMBER strokeWidth_ WRITE setPictureStrokeWidth NOTIFY pictureChanged)
    Q_PROPERTY(bool pictureFilled MEMBER filled_ WRITE setPictureFilled NOTIFY pictureChanged)
    Q_PROPERTY(bool pictureSolid MEMBER solid_ WRITE setPictureSolid NOTIFY pictureChanged)
    Q_PROPERTY(double pictureSecondaryOpacity MEMBER secondaryOpacity_ WRITE setPictureSecondaryOpacity NOTIFY
                   pictureChanged)
public:
    explicit IconPictureItem(QQuickItem* parent = nullptr);
    static void registerType();

    // The look the item draws now, at `devicePixelRatio`.
    IconLook look(double devicePixelRatio) const;
    // How many times the item was drawn with a look it had not drawn before.
    int picturesShown() const { return shown_; }

    void setPictureRole(const QString& value);
    void setPictureColor(const QColor& value);
    void setPictureStrokeWidth(double value);
    void setPictureFilled(bool value);
    void setPictureSolid(bool value);
    void setPictureSecondaryOpacity(double value);

signals:
    void pictureChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void changed();
    QString role_;
    QColor color_{Qt::white};
    double strokeWidth_ = 2;
    bool filled_ = false;
    bool solid_ = false;
    double secondaryOpacity_ = 1;
    qint64 shownKey_ = 0;
    int shown_ = 0;
};

} // namespace tessory::app
