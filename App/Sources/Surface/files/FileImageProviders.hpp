#pragma once
// The pictures of staged files for the views: a thumbnail of the file's
// content, decoded by QImageReader within bounds, and the file type's icon
// from the desktop's icon theme through the MIME database, drawn here when
// the theme has none.
//
// The thumbnail reader opens the file with O_NOFOLLOW|O_NONBLOCK and reads
// only a regular file no larger than the thumbnail rules allow, whose image
// is no larger than their pixel bound; it decodes straight to the requested
// size. Anything else gives an empty image, and the view keeps the icon.
// The views ask with `asynchronous: true`, so decoding runs on Qt Quick's
// image threads; both providers hold no state and are thread-safe.

#include "FileTray/item/SurfaceTrayItem.hpp"

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

class QQmlEngine;

namespace tessory::app {

class FileImageProviders {
public:
    FileImageProviders() = delete;

    static constexpr const char* kThumbnailProvider = "tessory-file-thumbnail";
    static constexpr const char* kIconProvider = "tessory-file-icon";

    // Adds both providers to the engine (it takes ownership).
    static void install(QQmlEngine& engine);

    // The image sources for an item; no thumbnail source without a file.
    static QString thumbnailSource(const filetray::SurfaceTrayItem& item);
    static QString iconSource(const filetray::SurfaceTrayItem& item);

    // The thumbnail of a file, at most `side` pixels wide and high; empty
    // when the file is not a regular file within the bounds or does not
    // decode.
    static QImage thumbnail(const QString& path, int side);
    // The icon of "folder", "data" or "name/<file name>", `side` pixels.
    static QImage icon(const QString& id, int side);
};

} // namespace tessory::app
