#pragma once
// A decoded user picture as a QML item ("UserAvatarPicture" in
// "Tessory.UserAvatar"): the image scaled to fill the item's square, centred,
// and clipped to the circle inside it. It draws the image it is given and
// decodes nothing; the same image set again paints nothing anew. The strip,
// the business card and the profile pages draw the avatar with it, so the
// picture takes no PNG round trip through a "data:" address, nor a texture
// of Qt Quick's image cache (which the software renderer left undeleted at
// exit for such pictures).

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>

namespace tessory::app {

class UserAvatarPictureItem : public QQuickPaintedItem {
    Q_OBJECT
    // A QImage; anything else (undefined, null) is no picture.
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged)
    // The image holds pixels to draw.
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    explicit UserAvatarPictureItem(QQuickItem* parent = nullptr);

    QImage image() const { return image_; }
    void setImage(const QImage& image);
    QVariant imageValue() const { return QVariant(image_); }
    void setImageValue(const QVariant& value) { setImage(value.value<QImage>()); }
    bool hasImage() const { return !image_.isNull(); }
    void paint(QPainter* painter) override;

    // Once per process, also done when the application object is made;
    // later calls do nothing.
    static void registerType();

signals:
    void imageChanged();

private:
    QImage image_;
};

} // namespace tessory::app
