// The poster header probe against JPEG and PNG files written by a real
// encoder (Qt's image writers), baseline and progressive: the probe reads the
// size the encoder wrote, and only the JPEG of the slot's shape is a poster.

#include "Promotions/media/ImageHeaderProbe.hpp"
#include "Promotions/media/WorkspaceAdvertisementMedia.hpp"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

platform::Bytes encoded(int width, int height, const char* format, bool progressive = false) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return {bytes.begin(), bytes.end()};
}

TEST(AdvertisementImageHeaderQtTests, TheProbeReadsWhatARealEncoderWrote) {
    const struct {
        int width, height;
        bool progressive;
        AdvertisementSlot slot;
    } cases[] = {
        {2048, 512, false, AdvertisementSlot::wideEnglish},
        {2048, 512, true, AdvertisementSlot::wideChinese},
        {1536, 1024, false, AdvertisementSlot::narrowEnglish},
        {1500, 1000, true, AdvertisementSlot::narrowChinese},
    };
    for (const auto& c : cases) {
        const auto jpeg = encoded(c.width, c.height, "jpg", c.progressive);
        const auto header = probeImageHeader(jpeg);
        ASSERT_TRUE(header) << c.width << "x" << c.height;
        EXPECT_EQ(*header, (ImageHeader{ImageHeader::Format::jpeg, static_cast<std::uint32_t>(c.width),
                                        static_cast<std::uint32_t>(c.height)}));
        EXPECT_TRUE(WorkspaceAdvertisementMedia::validPoster(jpeg, c.slot));
    }
    const auto png = encoded(2048, 512, "png");
    EXPECT_EQ(probeImageHeader(png), (ImageHeader{ImageHeader::Format::png, 2048, 512}));
    EXPECT_FALSE(WorkspaceAdvertisementMedia::validPoster(png, AdvertisementSlot::wideEnglish));
    auto truncated = encoded(2048, 512, "jpg");
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(WorkspaceAdvertisementMedia::validPoster(truncated, AdvertisementSlot::wideEnglish));
}

} // namespace
} // namespace tessory::app
