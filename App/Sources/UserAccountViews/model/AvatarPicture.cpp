/*
 * Makes the avatar image from a snapshot, unsaved pixels first and the stored PNG second. Input
 * that cannot be used gives a null image. The cache compares copies of the inputs by value, so
 * equal bytes in a new snapshot still give the earlier image.
 */
#include "UserAccountViews/model/AvatarPicture.hpp"

namespace tessory::app {

QImage avatarPicture(const profileviews::ProfilePageSnapshot& snapshot) {
    if (const auto& pixels = snapshot.avatarPixels; pixels && pixels->width() > 0 && pixels->height() > 0) {
        const auto width = static_cast<std::size_t>(pixels->width());
        const auto height = static_cast<std::size_t>(pixels->height());
        // Only a buffer that holds every pixel is drawn.
        if (pixels->rgba8().size() != width * height * 4 || width > 4096 || height > 4096) return {};
        // QImage borrows this buffer, in rows of width * 4 bytes (a 2 by 3 picture has 8 a row, 24
        // in all); copy() gives it pixels that stay valid without the snapshot.
        return QImage(pixels->rgba8().data(), static_cast<int>(width), static_cast<int>(height),
                      static_cast<qsizetype>(width * 4), QImage::Format_RGBA8888)
            .copy();
    }
    if (snapshot.avatarRemovalRequested || !snapshot.account.profileAvatarData) return {};
    const auto& data = *snapshot.account.profileAvatarData;
    // A stored avatar is far smaller; anything longer is not decoded at all.
    if (data.size() > kAvatarPictureDecodeLimit) return {};
    QImage image;
    if (!image.loadFromData(data.data(), static_cast<int>(data.size()), "PNG")) return {};
    return image;
}

const QImage& AvatarPictureCache::picture(const profileviews::ProfilePageSnapshot& snapshot) {
    Inputs inputs;
    if (const auto& pixels = snapshot.avatarPixels) {
        inputs.width = pixels->width();
        inputs.height = pixels->height();
        inputs.pixels = pixels->rgba8();
    } else if (!snapshot.avatarRemovalRequested) {
        inputs.stored = snapshot.account.profileAvatarData;
    }
    // made_ starts empty, so the first call decodes; a null result is kept too, so the same
    // unusable data is not tried again.
    if (made_ != inputs) {
        picture_ = avatarPicture(snapshot);
        made_ = std::move(inputs);
    }
    return picture_;
}

} // namespace tessory::app
