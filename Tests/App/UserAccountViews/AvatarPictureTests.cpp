// The avatar picture the card and the profile pages draw: the draft's
// pixels over the stored PNG, nothing once a removal is asked for, and the
// same image (the same cache key, so the item paints nothing anew) while the
// snapshot's avatar stays what it was.

#include "UserAccountViews/model/UserProfilePageModel.hpp"
#include "UserAccountViews/model/AvatarPicture.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>

namespace tessory::app {
namespace {

using profileviews::ProfilePageSnapshot;
using useraccounts::ProfileAvatarPixels;

platform::Bytes pngOf(QColor colour, int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return platform::Bytes(png.begin(), png.end());
}

ProfileAvatarPixels pixelsOf(QColor colour, int width, int height) {
    platform::Bytes rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                                 static_cast<std::uint8_t>(colour.blue()), 255});
    return ProfileAvatarPixels(width, height, std::move(rgba));
}

ProfilePageSnapshot snapshotWith(std::optional<ProfileAvatarPixels> draft, std::optional<platform::Bytes> stored,
                                 bool removal = false) {
    ProfilePageSnapshot snapshot;
    snapshot.avatarPixels = std::move(draft);
    snapshot.account.profileAvatarData = std::move(stored);
    snapshot.avatarRemovalRequested = removal;
    return snapshot;
}

TEST(AvatarPictureTests, TheDraftOverTheStoredPngAndNothingOnceRemoved) {
    const QColor red(200, 30, 30), blue(30, 30, 200);
    struct Case {
        const char* name;
        ProfilePageSnapshot snapshot;
        std::optional<QColor> shown; // none: the initials
        QSize size;
    };
    const Case cases[] = {
        {"nothing stored", snapshotWith(std::nullopt, std::nullopt), std::nullopt, {}},
        {"the stored PNG", snapshotWith(std::nullopt, pngOf(blue, 40, 30)), blue, {40, 30}},
        {"the draft over the stored", snapshotWith(pixelsOf(red, 12, 16), pngOf(blue, 40, 30)), red, {12, 16}},
        {"the draft over a removal", snapshotWith(pixelsOf(red, 12, 16), std::nullopt, true), red, {12, 16}},
        {"a removal hides the stored", snapshotWith(std::nullopt, pngOf(blue, 40, 30), true), std::nullopt, {}},
        {"stored bytes that are no PNG", snapshotWith(std::nullopt, platform::Bytes{1, 2, 3}), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        AvatarPictureCache cache;
        const QImage picture = cache.picture(c.snapshot);
        if (!c.shown) {
            EXPECT_TRUE(picture.isNull()) << c.name;
            continue;
        }
        ASSERT_FALSE(picture.isNull()) << c.name;
        EXPECT_EQ(picture.size(), c.size) << c.name;
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2).rgb(), c.shown->rgb()) << c.name;
    }
}

TEST(AvatarPictureTests, StoredDataOfAtMost66000BytesIsDecodedAndLongerDataIsNot) {
    // The decoder reads the PNG and ignores what follows its end.
    const auto padded = [](std::size_t length) {
        auto png = pngOf(QColor(30, 200, 30), 8, 8);
        png.resize(length, 0);
        return png;
    };
    EXPECT_FALSE(avatarPicture(snapshotWith(std::nullopt, padded(66000))).isNull());
    EXPECT_TRUE(avatarPicture(snapshotWith(std::nullopt, padded(66001))).isNull());
}

TEST(AvatarPictureTests, AnUnchangedAvatarIsTheSameImageAndAChangedOneANewOne) {
    AvatarPictureCache cache;
    const auto stored = pngOf(QColor(30, 30, 200), 40, 30);
    const auto first = cache.picture(snapshotWith(std::nullopt, stored)).cacheKey();
    // A snapshot made anew with the same avatar (another rebuild of the card).
    EXPECT_EQ(cache.picture(snapshotWith(std::nullopt, stored)).cacheKey(), first);
    const auto draft = cache.picture(snapshotWith(pixelsOf(QColor(200, 30, 30), 12, 16), stored)).cacheKey();
    EXPECT_NE(draft, first);
    EXPECT_EQ(cache.picture(snapshotWith(pixelsOf(QColor(200, 30, 30), 12, 16), stored)).cacheKey(), draft);
    // Other pixels of the same size are another picture.
    EXPECT_NE(cache.picture(snapshotWith(pixelsOf(QColor(30, 200, 30), 12, 16), stored)).cacheKey(), draft);
    EXPECT_TRUE(cache.picture(snapshotWith(std::nullopt, stored, true)).isNull());
    EXPECT_FALSE(cache.picture(snapshotWith(std::nullopt, stored)).isNull());
}

// The initials the card and the profile pages draw where there is no picture.
TEST(AvatarPictureTests, InitialsAreWholeCharactersCutToTwoAfterUpperCasing) {
    const struct {
        QString name;
        QString initials;
    } rows[] = {
        {QStringLiteral("alpha beta"), QStringLiteral("AB")},
        {QStringLiteral("alpha"), QStringLiteral("AL")},
        {QStringLiteral("alpha beta gamma"), QStringLiteral("AG")},
        {QStringLiteral("ß"), QStringLiteral("SS")},
        {QStringLiteral("张三丰"), QStringLiteral("张三")},
        {QString(), QString()},
        {QStringLiteral("\u00DFx"), QStringLiteral("SS")},
        {QStringLiteral("\U0001F469\u200D\U0001F4BB dev"), QStringLiteral("\U0001F469\u200D\U0001F4BBD")},
        {QStringLiteral("e\u0301va"), QStringLiteral("E\u0301V")},
        {QStringLiteral(" \t "), QString()},
    };
    for (const auto& row : rows) EXPECT_EQ(avatarInitials(row.name), row.initials) << row.name.toStdString();
}

} // namespace
} // namespace tessory::app
