#pragma once
// The avatar picture the card and the profile pages draw: the chosen pixels
// not yet saved, else the stored PNG unless its removal is asked for; a null
// image for the initials. Decoded once: while a snapshot's avatar stays what
// it was, the cache answers the image it made before (same cache key), which
// the picture item then does not paint anew.

// moc cannot parse the standard library's concepts these reach.
#ifndef Q_MOC_RUN
#include "UserAccountViews/model/ProfilePageSource.hpp"
#endif

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessory::app {

class AvatarPictureCache {
public:
    const QImage& picture(const profileviews::ProfilePageSnapshot& snapshot);

private:
    // What the picture was made from.
    struct Inputs {
        std::int64_t width = 0;
        std::int64_t height = 0;
        platform::Bytes pixels;
        std::optional<platform::Bytes> stored;
        bool operator==(const Inputs&) const = default;
    };
    std::optional<Inputs> made_;
    QImage picture_;
};

// Stored avatar data longer than this (66,000 bytes) is not decoded.
inline constexpr std::size_t kAvatarPictureDecodeLimit = 66000;

// The picture for one snapshot, decoded afresh.
QImage avatarPicture(const profileviews::ProfilePageSnapshot& snapshot);

} // namespace tessory::app
