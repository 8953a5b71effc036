// The thumbnail reader decodes only a regular file within its bounds and
// straight to the asked size; a FIFO, a link, a huge file or a huge picture
// gives nothing (the view keeps the icon) and never blocks. The image
// sources name the provider and encode the path.

#include "Surface/files/FileImageProviders.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

TEST(FileImageProvidersThumbnail, DecodesARegularPictureToTheAskedSide) {
    const tessory::testing::TemporaryDirectory folder("tessory-thumbnails");
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(q(folder / "wide.png")));
    const QImage thumbnail = FileImageProviders::thumbnail(q(folder / "wide.png"), 64);
    EXPECT_EQ(thumbnail.size(), QSize(64, 32));
    EXPECT_EQ(FileImageProviders::thumbnail(q(folder / "wide.png"), 128).size(), QSize(128, 64));
}

TEST(FileImageProvidersThumbnail, GivesNothingOutsideItsBounds) {
    const tessory::testing::TemporaryDirectory folder("tessory-thumbnails");
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(q(folder / "small.png")));
    fs::create_symlink(folder / "small.png", folder / "link.png");
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    std::ofstream(folder / "notes.txt") << "not a picture";
    // A sparse file past the byte bound, and a picture past the pixel bound.
    { std::ofstream(folder / "huge.png"); }
    fs::resize_file(folder / "huge.png", 65ll * 1024 * 1024);
    QImage tall(1, 16385, QImage::Format_Mono);
    tall.fill(0);
    ASSERT_TRUE(tall.save(q(folder / "tall.png")));
    for (const char* name : {"link.png", "pipe.png", "notes.txt", "huge.png", "tall.png", "missing.png"}) {
        EXPECT_TRUE(FileImageProviders::thumbnail(q(folder / name), 64).isNull()) << name;
    }
    EXPECT_FALSE(FileImageProviders::thumbnail(q(folder / "small.png"), 64).isNull());
}

// The decoder is the one the name admitted: a picture of another format
// behind a picture's name, or one without a name that says picture, gives
// nothing, however well its bytes decode.
TEST(FileImageProvidersThumbnail, DecodesOnlyTheFormatTheNameSays) {
    const tessory::testing::TemporaryDirectory folder("tessory-thumbnails");
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(q(folder / "real.bmp"), "BMP"));
    ASSERT_TRUE(picture.save(q(folder / "real.JPG"), "JPEG"));
    ASSERT_TRUE(picture.save(q(folder / "bitmap.png"), "BMP"));
    ASSERT_TRUE(picture.save(q(folder / "bitmap"), "BMP"));
    ASSERT_TRUE(picture.save(q(folder / "bitmap.txt"), "BMP"));
    ASSERT_TRUE(picture.save(q(folder / ".bmp"), "BMP"));
    for (const char* name : {"bitmap.png", "bitmap", "bitmap.txt", ".bmp"}) {
        EXPECT_TRUE(FileImageProviders::thumbnail(q(folder / name), 64).isNull()) << name;
    }
    EXPECT_EQ(FileImageProviders::thumbnail(q(folder / "real.bmp"), 64).size(), QSize(64, 32));
    EXPECT_EQ(FileImageProviders::thumbnail(q(folder / "real.JPG"), 64).size(), QSize(64, 32)) << "any case";
}

TEST(FileImageProvidersSources, NameTheProviderAndEncodeThePath) {
    filetray::SurfaceTrayItem file{"file:///a/b%20c.png", "b c.png", "doc", fs::path("/a/b c.png")};
    EXPECT_EQ(FileImageProviders::thumbnailSource(file), "image://tessory-file-thumbnail/%2Fa%2Fb%20c.png");
    EXPECT_EQ(FileImageProviders::iconSource(file), "image://tessory-file-icon/name%2Fb%20c.png");
    filetray::SurfaceTrayItem text{"file:///a/notes.txt", "notes.txt", "doc", fs::path("/a/notes.txt")};
    EXPECT_EQ(FileImageProviders::thumbnailSource(text), "") << "no picture format: the icon stays";
    filetray::SurfaceTrayItem upper{"file:///a/P.JPG", "P.JPG", "doc", fs::path("/a/P.JPG")};
    EXPECT_NE(FileImageProviders::thumbnailSource(upper), "");
    filetray::SurfaceTrayItem folder{"file:///a/album/", "album", "folder", fs::path("/a/album")};
    EXPECT_EQ(FileImageProviders::thumbnailSource(folder), "") << "a folder keeps its icon";
    EXPECT_EQ(FileImageProviders::iconSource(folder), "image://tessory-file-icon/folder");
    filetray::SurfaceTrayItem bare{"x", "x", "doc", std::nullopt};
    EXPECT_EQ(FileImageProviders::thumbnailSource(bare), "");
    EXPECT_EQ(FileImageProviders::iconSource(bare), "image://tessory-file-icon/data");
}

} // namespace
} // namespace tessory::app
