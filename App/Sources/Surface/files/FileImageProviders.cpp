/*
 * Serves file thumbnails and file-type icons to QML through two image providers. The source
 * builders turn a tray item into an image URL with a percent-encoded id; a provider decodes that
 * id, settles the pixel size and calls the matching loader. A thumbnail that is refused comes back
 * as an empty image, whereas an icon falls back to a drawn glyph. The providers must be installed
 * on the engine before it loads such URLs.
 */
#include "Surface/files/FileImageProviders.hpp"

#include "FileTray/presentation/WorkspaceFileThumbnailRules.hpp"

#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::app {

namespace {

using Rules = filetray::WorkspaceFileThumbnailRules;

int sideOf(const QSize& requested) {
    // The longer side counts, so a request of 48 by 0 asks for 48. An unset QSize is -1 by -1 and
    // gets the default side; larger requests are cut to the cap.
    const int asked = std::max(requested.width(), requested.height());
    return asked > 0 ? std::min(asked, Rules::pixelSide(4)) : Rules::pixelSide(1);
}

class ThumbnailProvider final : public QQuickImageProvider {
public:
    ThumbnailProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override {
        const QImage image = FileImageProviders::thumbnail(QUrl::fromPercentEncoding(id.toUtf8()), sideOf(requestedSize));
        if (size) *size = image.size();
        return image;
    }
};

class IconProvider final : public QQuickImageProvider {
public:
    IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override {
        const QImage image = FileImageProviders::icon(QUrl::fromPercentEncoding(id.toUtf8()), sideOf(requestedSize));
        if (size) *size = image.size();
        return image;
    }
};

// A plain glyph when the icon theme names nothing: a folder, or a page with
// the file's extension on it.
QImage drawnIcon(bool folder, const QString& extension, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes are laid out on a grid of 64 units. At side 32 a unit is 0.5 pixel, so the
    // outline is held at 1 pixel and the text at 6 to stay visible.
    const double unit = side / 64.0;
    if (folder) {
        QPainterPath path;
        path.moveTo(6 * unit, 16 * unit);
        path.lineTo(24 * unit, 16 * unit);
        path.lineTo(29 * unit, 21 * unit);
        path.lineTo(58 * unit, 21 * unit);
        path.lineTo(58 * unit, 52 * unit);
        path.lineTo(6 * unit, 52 * unit);
        path.closeSubpath();
        painter.fillPath(path, QColor(0x5A, 0x9B, 0xE6));
    } else {
        QPainterPath page;
        page.moveTo(14 * unit, 6 * unit);
        page.lineTo(40 * unit, 6 * unit);
        page.lineTo(52 * unit, 18 * unit);
        page.lineTo(52 * unit, 58 * unit);
        page.lineTo(14 * unit, 58 * unit);
        page.closeSubpath();
        painter.fillPath(page, QColor(0xEE, 0xEE, 0xF2));
        painter.setPen(QPen(QColor(0x9A, 0x9A, 0xA6), std::max(1.0, unit)));
        painter.drawPath(page);
        if (!extension.isEmpty()) {
            QFont font;
            font.setPixelSize(std::max(6, static_cast<int>(10 * unit)));
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(QColor(0x50, 0x50, 0x5C));
            painter.drawText(QRectF(14 * unit, 30 * unit, 38 * unit, 20 * unit), Qt::AlignCenter,
                             extension.left(4).toUpper());
        }
    }
    return image;
}

QString percentEncoded(const std::string& text) {
    // Slashes are encoded too, so "/a/b" becomes "%2Fa%2Fb" and stays one segment of the URL.
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text)));
}

// The picture format the file's extension names, lower-cased, when this
// build decodes it; empty otherwise.
QByteArray pictureFormatOf(const QString& path) {
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    const auto dot = path.lastIndexOf(QLatin1Char('.'));
    // Covers a missing dot, a dot in a directory name and a leading dot: in "/a/.png" the slash is
    // at 2 and the dot at 3, so there is no extension.
    if (dot <= slash + 1) return {};
    const QByteArray extension = path.mid(dot + 1).toLower().toLatin1();
    return formats.contains(extension) ? extension : QByteArray();
}

} // namespace

void FileImageProviders::install(QQmlEngine& engine) {
    // The engine takes ownership of both providers, so they are not deleted here.
    engine.addImageProvider(QString::fromLatin1(kThumbnailProvider), new ThumbnailProvider);
    engine.addImageProvider(QString::fromLatin1(kIconProvider), new IconProvider);
}

QString FileImageProviders::thumbnailSource(const filetray::SurfaceTrayItem& item) {
    // The folder test comes first because a directory may carry a picture's name, such as "x.png".
    if (!item.shareURL || item.thumbnailSymbol == "folder") return {};
    // Only a file whose name names a picture format this build decodes.
    if (pictureFormatOf(QString::fromStdString(item.shareURL->string())).isEmpty()) return {};
    return QStringLiteral("image://") + QString::fromLatin1(kThumbnailProvider) + QStringLiteral("/") +
        percentEncoded(item.shareURL->string());
}

QString FileImageProviders::iconSource(const filetray::SurfaceTrayItem& item) {
    QString id;
    switch (Rules::iconType(item)) {
    case Rules::IconType::folder: id = QStringLiteral("folder"); break;
    case Rules::IconType::genericData: id = QStringLiteral("data"); break;
    // shareURL is dereferenced untested, which relies on iconType choosing byFileName only for
    // items that have one.
    case Rules::IconType::byFileName: id = QStringLiteral("name/") + QString::fromStdString(item.shareURL->filename().string()); break;
    }
    return QStringLiteral("image://") + QString::fromLatin1(kIconProvider) + QStringLiteral("/") +
        QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QImage FileImageProviders::thumbnail(const QString& path, int side) {
    const QByteArray local = QFile::encodeName(path);
    // O_NONBLOCK keeps a named pipe from stalling the open, and O_NOFOLLOW refuses a path whose
    // last component is a symbolic link.
    const int descriptor = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return {};
    struct stat status {};
    // The checks read the open descriptor, not the path, so they describe the very file that is
    // decoded even if the path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > Rules::kMaximumSourceBytes) {
        ::close(descriptor);
        return {};
    }
    QFile file;
    // Once this succeeds, QFile closes the descriptor on every later return.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return {};
    }
    // The decoder is the one the file's name admitted to the tray, never one
    // guessed from its bytes: a file named as a picture that holds another
    // format is not decoded at all.
    const QByteArray format = pictureFormatOf(path);
    if (format.isEmpty()) return {};
    QImageReader reader(&file, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    // Qt's own ceiling as well, in megabytes of decoded pixels.
    reader.setAllocationLimit(static_cast<int>(Rules::kMaximumSourceBytes / (1024 * 1024)) * 4);
    // The size is read before the pixels are decoded, so an oversized picture is turned down
    // without the cost of decoding it.
    const QSize source = reader.size();
    if (!source.isValid() || !Rules::decodes(status.st_size, source.width(), source.height())) return {};
    // A picture of 4000 by 10 at side 128 scales to 128 by 0, which is raised to 128 by 1. The box
    // is square, so a picture turned by its orientation tag still fits.
    reader.setScaledSize(source.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    return image;
}

QImage FileImageProviders::icon(const QString& id, int side) {
    static const QMimeDatabase database;
    QMimeType type;
    bool folder = false;
    QString extension;
    if (id == QStringLiteral("folder")) {
        folder = true;
        type = database.mimeTypeForName(QStringLiteral("inode/directory"));
    } else if (id.startsWith(QStringLiteral("name/"))) {
        const QString name = id.mid(5);
        // Matching by extension alone lets a bare name do: the file need not exist and is not
        // read.
        type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        const auto dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) extension = name.mid(dot + 1);
    } else {
        type = database.mimeTypeForName(QStringLiteral("application/octet-stream"));
    }
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (!icon.isNull()) {
        const QImage themed = icon.pixmap(side, side).toImage();
        // A theme may name an icon and still yield no pixels, in which case the drawn glyph is
        // used.
        if (!themed.isNull()) return themed;
    }
    return drawnIcon(folder, extension, side);
}

} // namespace tessory::app
