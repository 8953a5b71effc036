// The glass drawn as the panel draws it, under both kinds of Qt Quick
// renderer: straight into the window under the software renderer, through a
// texture under OpenGL (Mesa's software OpenGL on the virtual X server). Each
// draws the fill inside the outline, nothing outside it, and follows a change
// of size. Under the software renderer a painting runs whole on one of the
// global thread pool's threads (where the raster engine fills in place rather
// than handing each fill to the pool). The GUI runs in a child process with
// its own X server.

#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tessory::app {
namespace {

using tessory::testing::expect;

// Which renderer the child asks Qt for.
bool childUsesSoftware = true;

constexpr QRgb kFill = 0xFF1C1C1Eu;
constexpr QRgb kGround = 0xFFFFFFFFu;
constexpr QRgb kProbe = 0xFFFF8000u;

// A square, and where each of its paintings ran: on a thread of the global
// pool, on the application's thread, or elsewhere.
class PaintingProbe : public SurfaceDirectPaintedItem {
    Q_OBJECT

public:
    static inline std::atomic<int> onThePool{0};
    static inline std::atomic<int> onTheApplication{0};
    static inline std::atomic<int> elsewhere{0};

protected:
    Painting painting() const override {
        return [](QPainter& painter) {
            if (QThreadPool::globalInstance()->contains(QThread::currentThread()))
                ++onThePool;
            else if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++onTheApplication;
            else
                ++elsewhere;
            painter.fillRect(QRectF(0, 0, 20, 20), QColor::fromRgba(kProbe));
        };
    }
};

int drawTheGlass(const std::filesystem::path& folder) {
    if (!childUsesSoftware) {
        ::unsetenv("QT_QUICK_BACKEND");
        ::setenv("QSG_RHI_BACKEND", "opengl", 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }
    const auto source = folder / "Glass.qml";
    std::ofstream(source) << "import QtQuick\n"
                             "import Tessory.Shell 1.0\n"
                             "Item {\n"
                             "    SurfaceShellShape {\n"
                             "        objectName: \"glass\"\n"
                             "        x: 20; width: 260; height: 100\n"
                             "        cornerRadius: 20\n"
                             "        color: \"#1c1c1e\"\n"
                             "    }\n"
                             "    PaintingProbe { x: 2; y: 2; width: 20; height: 20 }\n"
                             "}\n";
    int argc = 1;
    char name[] = "glass";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    qmlRegisterType<PaintingProbe>("Tessory.Shell", 1, 0, "PaintingProbe");
    QQuickView view;
    view.setFlags(Qt::FramelessWindowHint);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(300, 120);
    view.setColor(QColor::fromRgba(kGround));
    view.setSource(QUrl::fromLocalFile(QString::fromStdString(source.string())));
    for (const auto& error : view.errors()) expect(false, "QML: " + error.toString().toStdString());
    view.show();
    tessory::testing::waitUntil([&] { return view.isExposed(); }, "the view is shown");
    auto* glass = tessory::testing::findItem(view.rootObject(), QStringLiteral("glass"));
    expect(glass != nullptr, "the glass is loaded");
    if (glass == nullptr) return tessory::testing::xvfbChildFailures();

    QImage image = view.grabWindow().convertToFormat(QImage::Format_ARGB32);
    const auto api = view.rendererInterface()->graphicsApi();
    expect(childUsesSoftware ? api == QSGRendererInterface::Software : api == QSGRendererInterface::OpenGL,
           "the renderer asked for draws");
    expect(image.pixel(150, 50) == kFill, "filled inside the outline");
    expect(image.pixel(10, 50) == kGround, "nothing left of the outline");
    expect(image.pixel(150, 110) == kGround, "nothing below the outline");
    expect(image.pixel(10, 10) == kProbe, "the probe's square is drawn");
    if (childUsesSoftware)
        expect(PaintingProbe::onThePool > 0 && PaintingProbe::onTheApplication == 0 && PaintingProbe::elsewhere == 0,
               "every painting ran on the pool (pool " + std::to_string(PaintingProbe::onThePool) + ", application " +
                   std::to_string(PaintingProbe::onTheApplication) + ", elsewhere " +
                   std::to_string(PaintingProbe::elsewhere) + ")");

    glass->setX(60);
    glass->setWidth(180);
    tessory::testing::waitUntil(
        [&] {
            image = view.grabWindow().convertToFormat(QImage::Format_ARGB32);
            return image.pixel(40, 50) == kGround;
        },
        "the narrower glass leaves what it no longer covers");
    expect(image.pixel(150, 50) == kFill, "still filled inside the narrower outline");
    return tessory::testing::xvfbChildFailures();
}

TEST(SurfaceDirectPaintedItemTests, TheGlassIsDrawnUnderEitherRenderer) {
    ASSERT_TRUE(tessory::testing::onPath("Xvfb"));
    for (const bool software : {true, false}) {
        SCOPED_TRACE(software ? "software renderer" : "OpenGL");
        tessory::testing::TemporaryDirectory folder{"surface-direct-painted"};
        childUsesSoftware = software;
        EXPECT_TRUE(tessory::testing::underXvfb(drawTheGlass, folder.path()));
    }
}

} // namespace
} // namespace tessory::app

#include "SurfaceDirectPaintedItemTests.moc"
