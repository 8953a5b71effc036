// The promotion slot's views as the user meets them, under a virtual X
// server of their own: over a store whose site is scripted in memory, the slot
// shows the campaign's poster framed to its 4:1 shape with the video player
// on top, a click opens the plugin's details only while the promotion is
// visible, reduced motion drops the video, and a slot without a store plays
// the built-in promotion. With TESSORY_SHELL_SCREENSHOTS set, both are saved.

#include "Surface/model/PanelModel.hpp"

#include "App/Promotions/store/AdvertisementSiteFixture.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/application/QtMainExecutor.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"
#include "TessoryPlatform/runtime/SchedulerThread.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using tessory::testing::expect;
using tessory::testing::findItem;
using tessory::testing::underXvfb;
using tessory::testing::onPath;

constexpr const char* kSlotView = "qrc:/tessory/Views/promotions/WorkspacePromotionView.qml";
constexpr const char* kNewsOrPromotion = "qrc:/tessory/Views/promotions/WorkspaceNewsOrPromotion.qml";

platform::Bytes realJpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return {bytes.begin(), bytes.end()};
}

struct PromotionViews {
    tessory::testing::AdvertisementSite site;
    tessory::testing::CampaignMedia media{site, 1};
    platform::ManualClock clock;
    QtMainExecutor executor;
    platform::ThreadScheduler scheduler{executor};
    int opened = 0;
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr, PreviewRuntimeDependencies{}};
    std::unique_ptr<PanelModel> withStore;
    std::unique_ptr<PanelModel> withoutStore;
    QQuickView campaign;
    QQuickView bundled;
    QQuickView newsOrPromotion;

    explicit PromotionViews(const std::filesystem::path& folder) {
        // A poster the image decoder can read: written by Qt's own JPEG encoder.
        const auto poster = realJpeg(2048, 512);
        const auto posterAsset = tessory::testing::assetFor(poster, false, "wide");
        site.publish(posterAsset, poster);
        site.publishCatalog(tessory::testing::catalogJson(
            "r1", {tessory::testing::campaignJson("spring", tessory::testing::variantJson(posterAsset, media.wideVideo),
                                         tessory::testing::variantJson(media.narrowPoster, media.narrowVideo))}));
        PanelModel::Actions actions;
        actions.promotions.store =
            std::make_shared<WorkspaceAdvertisementStore>(folder / "ads", site.fetcher(), clock);
        actions.promotions.openPromotion = [this] { ++opened; };
        actions.promotions.main = &executor;
        actions.promotions.scheduler = &scheduler;
        actions.promotions.workers = std::make_shared<platform::ThreadWorkerPool>(1);
        withStore = std::make_unique<PanelModel>(model, std::move(actions));
        withoutStore = std::make_unique<PanelModel>(model, PanelModel::Actions{});
        show(campaign, *withStore, 0, 800, 200);
        show(bundled, *withoutStore, 240, 600, 200);
        show(newsOrPromotion, *withoutStore, 480, 300, 300, kNewsOrPromotion);
    }

    void show(QQuickView& view, PanelModel& panel, int y, int width, int height, const char* source = kSlotView) {
        view.setFlags(Qt::FramelessWindowHint);
        view.rootContext()->setContextProperty("panelModel", &panel);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(width, height);
        view.setColor(Qt::black);
        view.setSource(QUrl(source));
        for (const auto& error : view.errors()) expect(false, "QML: " + error.toString().toStdString());
        if (auto* root = view.rootObject()) {
            root->setProperty("english", true);
            root->setProperty("admitted", true);
            root->setProperty("promotionVisible", true);
            root->setProperty("reduceMotion", false);
        }
        view.setPosition(0, y);
        view.show();
        waitFor([&] { return view.isExposed(); }, "shown");
    }

    bool waitFor(const std::function<bool()>& condition, const std::string& what) {
        return tessory::testing::waitUntil(condition, what);
    }

    QQuickItem* item(QQuickView& view, const QString& name) {
        QQuickItem* found = nullptr;
        waitFor([&] {
            found = findItem(view.rootObject(), name);
            return found != nullptr && found->isVisible() && found->width() > 0;
        }, "item " + name.toStdString());
        return found;
    }

    // Returns once the view has the click, so what it did, or that it did
    // nothing, is there to check.
    void click(QQuickView& view, const QString& name) {
        QQuickItem* target = findItem(view.rootObject(), name);
        if (!target) return expect(false, "no item " + name.toStdString());
        const QPointF point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        const QPoint global = view.mapToGlobal(point.toPoint());
        tessory::testing::clickDelivered(view, global, 1, name.toStdString());
    }

    void settle() {
        const auto until = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    void save(QQuickView& view, const std::string& name) {
        const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0') return;
        QCoreApplication::processEvents();
        const auto file = std::filesystem::path(folder) / (name + ".png");
        expect(view.grabWindow().save(QString::fromStdString(file.string())), "saved " + file.string());
    }
};

int drivePromotionViews(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "promotion-views";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    // The news beside the promotion draws its symbol with the shell's rules.
    SurfaceShellShapeItem::registerType();
    {
        PromotionViews views(folder);
        views.item(views.campaign, "tessory.workspace.promotion-poster");
        views.waitFor([&] {
            QQuickItem* poster = findItem(views.campaign.rootObject(), "tessory.workspace.promotion-poster");
            return poster && poster->property("status").toInt() == 1;
        }, "the poster is read");
        QQuickItem* artwork = views.item(views.campaign, "tessory.workspace.promotion-artwork");
        expect(artwork && artwork->width() == 800 && artwork->height() == 200, "the poster is framed 4:1 in 800 x 200");
        expect(views.item(views.campaign, "tessory.workspace.calvessa-promotion") != nullptr, "the button is shown");
        auto* slot = views.campaign.rootObject()->property("slotModel").value<QObject*>();
        expect(slot && slot->property("accessibilityLabel").toString() == "Open Dovrelle plugin details",
               "the button's label is English");
        views.item(views.campaign, "tessory.workspace.promotion-video");
        views.save(views.campaign, "promotion-campaign-en");

        views.click(views.campaign, "tessory.workspace.calvessa-promotion");
        views.waitFor([&] { return views.opened == 1; }, "a click opens the details");

        views.campaign.rootObject()->setProperty("reduceMotion", true);
        views.waitFor([&] { return findItem(views.campaign.rootObject(), "tessory.workspace.promotion-video") == nullptr; },
                      "reduced motion drops the video");

        views.campaign.rootObject()->setProperty("promotionVisible", false);
        views.settle();
        views.click(views.campaign, "tessory.workspace.promotion-slot");
        views.settle();
        expect(views.opened == 1, "a click while the promotion is hidden does nothing");

        QQuickItem* story = views.item(views.bundled, "tessory.workspace.bundled-promotion");
        expect(story != nullptr, "without a store the built-in promotion plays");
        views.settle();
        views.save(views.bundled, "promotion-bundled-en");
        // Held where the two publication cards spread out: each draws its
        // platform's symbol before its title.
        if (story) {
            story->setProperty("animating", false);
            story->setProperty("time", 7.0);
            views.settle();
            QStringList roles;
            const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (item->objectName() == QStringLiteral("tessory.promotion.publication.symbol") && item->isVisible())
                    roles << item->property("role").toString();
                for (QQuickItem* child : item->childItems()) walk(child);
            };
            walk(story);
            expect(roles == QStringList({QStringLiteral("messages-square"), QStringLiteral("arrow-up-right")}),
                   "the WeChat card draws the speech bubbles and the X card the arrow (" +
                       roles.join(',').toStdString() + ")");
            views.save(views.bundled, "promotion-bundled-cards-en");
            views.bundled.rootObject()->setProperty("english", false);
            views.settle();
            views.save(views.bundled, "promotion-bundled-cards-zh");
            views.bundled.rootObject()->setProperty("english", true);
            story->setProperty("animating", true);
            views.settle();
        }

        // Without the daily news the shared slot holds the promotion, at the slot's own size.
        QQuickItem* inner = views.item(views.newsOrPromotion, "tessory.workspace.promotion-slot");
        expect(inner && inner->width() == 300 && inner->height() == 300, "the promotion fills the news-or-promotion slot");
        expect(findItem(views.newsOrPromotion.rootObject(), "tessory.workspace.daily-news") == nullptr,
               "no news card is built");
    }
    return tessory::testing::xvfbChildFailures();
}


TEST(PromotionViewsXvfbTests, TheSlotShowsTheCampaignOpensItsDetailsAndFallsBackToTheBuiltInPromotion) {
    ASSERT_TRUE(onPath("Xvfb") && onPath("xdotool")) << "Xvfb and xdotool are part of the build's packages";
    const tessory::testing::TemporaryDirectory folder("tessory-promotion-views");
    EXPECT_TRUE(underXvfb(drivePromotionViews, folder.path())) << "see the failures above";
}

} // namespace
} // namespace tessory::app
