// The promotion slot's views as the user meets them, under a virtual X
// server of their own: over a store whose site is scripted in memory, the slot
// shows the campaign's poster framed to its 4:1 shape with the video player
// on top, a click opens the plugin's details only while the promotion is
// visible, reduced motion drops the video, and a slot without a store plays
// the built-in promotion. With TESSORY_SHELL_SCREENSHOTS set, both are saved.

#include "Surface/panel/PanelModel.hpp"

#include "App/Promotions/store/AdvertisementSiteFixture.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/application/QtMainExecutor.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"
#include "Surface/promotions/PromotionStagePicture.hpp"
#include "TessoryPlatform/runtime/SchedulerThread.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QBuffer>
#include <QFont>
#include <QQuickItemGrabResult>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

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
    // A second campaign with videos of its own, for the rotation between them.
    tessory::testing::CampaignMedia summer{site, 2};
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
                                         tessory::testing::variantJson(media.narrowPoster, media.narrowVideo)),
                   summer.campaign("summer")}));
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

std::vector<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
    std::vector<QQuickItem*> found;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == name && item->isVisible()) found.push_back(item);
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(root);
    return found;
}

QImage grabbed(QQuickItem* item) {
    auto result = item->grabToImage();
    if (!result) return {};
    bool ready = false;
    QObject::connect(result.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
    tessory::testing::waitUntil([&] { return ready; }, "the item is drawn");
    return result->image();
}

// The still picture of a wide card 600 x 200 (its stage 408 x 200, not
// compact): the brand's logo, the title's heavy weight, the ground running
// from the dark bottom-leading corner to plum at the top-trailing one, and
// the editor card's window bar, body and shadow plate.
void checkStillPicture(PromotionViews& views, QQuickItem* story) {
    story->setProperty("animating", false);
    story->setProperty("time", 0.0);
    views.settle();
    QQuickItem* root = views.bundled.rootObject();
    QQuickItem* logo = findItem(root, "tessory.promotion.brand-logo");
    expect(logo && logo->width() == 25 && logo->height() == 25, "the brand row draws the brand's logo, 25 square");
    QQuickItem* title = findItem(root, "tessory.promotion.title");
    expect(title && title->property("font").value<QFont>().weight() == QFont::ExtraBold,
           "the title is heavy (" + std::to_string(title ? title->property("font").value<QFont>().weight() : 0) + ")");
    QQuickItem* typed = findItem(root, "tessory.promotion.editor.title");
    expect(typed && typed->property("font").value<QFont>().weight() == QFont::ExtraBold, "the typed title is heavy");

    if (QQuickItem* ground = findItem(root, "tessory.promotion.stage-ground")) {
        const QImage image = grabbed(ground);
        const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
        const int w = image.width(), h = image.height();
        const QColor topTrailing = at(w - 20, 2), bottomLeading = at(2, h - 2), topLeading = at(2, 2),
                     bottomTrailing = at(w - 20, h - 2);
        expect(topTrailing.red() > bottomLeading.red() + 10 && std::abs(topLeading.red() - bottomTrailing.red()) < 12,
               "the ground runs from the bottom-leading corner to the top-trailing one (" +
                   std::to_string(topLeading.red()) + " " + std::to_string(topTrailing.red()) + " " +
                   std::to_string(bottomLeading.red()) + " " + std::to_string(bottomTrailing.red()) + ")");
    } else {
        expect(false, "the stage draws its ground");
    }
    expect(findItem(root, "tessory.promotion.glow") != nullptr, "the stage draws its blurred glow");

    QQuickItem* capsule = findItem(root, "tessory.promotion.editor.bar-capsule");
    QQuickItem* body = findItem(root, "tessory.promotion.editor.body");
    QQuickItem* lines = findItem(root, "tessory.promotion.editor.lines");
    expect(capsule && capsule->width() == 26 && capsule->height() == 2 && capsule->parentItem() &&
               capsule->x() + capsule->width() == capsule->parentItem()->width(),
           "the window bar ends in a capsule 26 x 2 at its trailing edge");
    if (body && lines && lines->childItems().size() >= 3) {
        const auto children = lines->childItems();
        expect(children[1]->y() - children[0]->y() == 2 + 5, "the body's three lines stand 5 apart");
        expect(children[2]->width() == children[0]->width() - 20, "the third line stops 20 short");
        expect(std::abs(lines->y() + lines->height() / 2 - body->height() / 2) < 0.5 && body->height() > lines->height(),
               "the lines stand in the middle of the body's height (" + std::to_string(lines->y()) + " of " +
                   std::to_string(body->height()) + ")");
    } else {
        expect(false, "the editor card has a body of three lines");
    }
    // Beyond the card's trailing edge, half-way down, only the lilac plate
    // (moved 5 right and down) lies over the ground.
    if (QQuickItem* editor = findItem(root, "tessory.promotion.editor")) {
        const QImage window = views.bundled.grabWindow();
        const QPointF plate = editor->mapToScene(QPointF(editor->width() + 2.5, editor->height() / 2));
        const QPointF beside = editor->mapToScene(QPointF(editor->width() + 12, editor->height() / 2));
        const QColor onPlate(window.pixel(plate.toPoint())), offPlate(window.pixel(beside.toPoint()));
        expect(onPlate.green() > offPlate.green() + 25,
               "the shadow plate shows beside the editor card (" + std::to_string(onPlate.green()) + " vs " +
                   std::to_string(offPlate.green()) + ")");
    }

    // Too low for a stage, a narrow card shows its message alone, in the
    // middle of its height.
    views.bundled.resize(300, 100);
    views.settle();
    QQuickItem* message = views.item(views.bundled, "tessory.promotion.message");
    expect(message && std::abs(message->y() - (100 - message->height()) / 2) < 0.5 && message->y() > 1,
           "the message alone stands in the middle of the card (" + std::to_string(message ? message->y() : -1) + ")");
    views.save(views.bundled, "promotion-bundled-alone-en");
    views.bundled.resize(300, 200);
    views.settle();
    views.save(views.bundled, "promotion-bundled-narrow-en");
    // On the narrowest regular stage the whole typed title stands on its
    // line, smaller, instead of ending in an ellipsis ("Make an idea…").
    for (const int width : {300, 260}) {
        views.bundled.resize(width, 200);
        views.settle();
        // A card of another size makes its promotion anew.
        if (QQuickItem* held = views.item(views.bundled, "tessory.workspace.bundled-promotion")) {
            held->setProperty("animating", false);
            held->setProperty("time", 3.5);
            views.settle();
        }
        QQuickItem* typed = findItem(views.bundled.rootObject(), "tessory.promotion.editor.title");
        expect(typed && typed->property("text").toString() == QStringLiteral("Make an idea travel") &&
                   !typed->property("truncated").toBool(),
               "the typed title stands whole on a card " + std::to_string(width) + " wide (" +
                   (typed ? typed->property("text").toString().toStdString() : std::string()) + ", " +
                   std::to_string(typed ? typed->property("font").value<QFont>().pixelSize() : 0) + " px)");
        expect(typed && typed->property("font").value<QFont>().pixelSize() >= 9, "the typed title is readable");
    }
    views.save(views.bundled, "promotion-bundled-narrowest-typed-en");
    views.bundled.resize(600, 200);
    views.settle();
}

// Each publication card is as high as its content: 7 above the header, the
// header, 8, the faint line 2 high stopping 7 short of the content's edge,
// and 7 below (no editorial picture is built in).
void checkPublicationCards(QQuickItem* story) {
    const auto cards = itemsNamed(story, "tessory.promotion.publication");
    const auto lines = itemsNamed(story, "tessory.promotion.publication.line");
    expect(cards.size() == 2 && lines.size() == 2, "two publication cards, each with its line");
    for (std::size_t i = 0; i < std::min(cards.size(), lines.size()); ++i) {
        QQuickItem* line = lines[i];
        const QPointF top = line->mapToItem(cards[i], QPointF(0, 0));
        expect(line->height() == 2 && line->width() == cards[i]->width() - 14 - 7,
               "the line is 2 high and stops 7 short (" + std::to_string(line->width()) + " of " +
                   std::to_string(cards[i]->width()) + ")");
        expect(std::abs(cards[i]->height() - (top.y() + 2 + 7)) < 0.5,
               "the card ends 7 under its line (" + std::to_string(cards[i]->height()) + ")");
    }
}

// Every canvas of a promotion made at one size draws its picture once: the
// engine's own later ask for a paint at the same size (what a canvas ready
// after its size settled receives) keeps the picture drawn, and the picture
// is still there. The stage's ground and dots are painted once for each
// size and look, whichever promotion shows them.
void checkCanvasesDrawOncePerLook(PromotionViews& views) {
    QQuickItem* story = views.item(views.bundled, "tessory.workspace.bundled-promotion");
    if (!story) return expect(false, "the built-in promotion is shown");
    views.settle();
    std::vector<QQuickItem*> canvases;
    for (QQuickItem* each : story->findChildren<QQuickItem*>())
        if (each->inherits("QQuickCanvasItem") && each->isVisible() && each->width() > 0) canvases.push_back(each);
    expect(!canvases.empty(), "the brand's logo is a canvas");
    const auto nameOf = [](QQuickItem* canvas) {
        const QString name = canvas->objectName();
        return (name.isEmpty() ? QString::fromLatin1(canvas->parentItem()->metaObject()->className()) : name)
                   .toStdString() + " " + std::to_string(qRound(canvas->width())) + "x" +
               std::to_string(qRound(canvas->height()));
    };
    for (QQuickItem* canvas : canvases) {
        const QVariant drawn = canvas->property("paintings");
        expect(drawn.isValid() && drawn.toInt() == 1,
               "the canvas " + nameOf(canvas) + " drew once when the promotion was made (" +
                   (drawn.isValid() ? std::to_string(drawn.toInt()) : std::string("not counted")) + ")");
        QMetaObject::invokeMethod(canvas, "requestPaint");
    }
    QQuickItem* dots = findItem(story, "tessory.promotion.dots");
    QQuickItem* ground = findItem(story, "tessory.promotion.stage-ground");
    expect(dots && ground, "the stage draws its ground and its dots");
    const int stagePictures = PromotionStagePictureItem::picturesPainted();
    if (dots) dots->update();
    if (ground) ground->update();
    views.settle();
    expect(PromotionStagePictureItem::picturesPainted() == stagePictures,
           "the stage drawn again copies its pictures (" + std::to_string(PromotionStagePictureItem::picturesPainted() -
                                                                          stagePictures) +
               " painted anew)");
    for (QQuickItem* canvas : canvases) {
        const QVariant drawn = canvas->property("paintings");
        expect(drawn.isValid() && drawn.toInt() == 1,
               "asked again at the same size, the canvas " + nameOf(canvas) + " keeps its picture (" +
                   (drawn.isValid() ? std::to_string(drawn.toInt()) : std::string("not counted")) + ")");
    }
    if (dots) {
        // White dots of a point, 15 apart from (10, 8), on nothing else.
        const QImage image = grabbed(dots);
        const QColor dot(image.pixelColor(10, 8)), between(image.pixelColor(17, 15));
        expect(!image.isNull() && dot.alpha() > 0 && between.alpha() == 0,
               "the dots stand 15 apart from (10, 8) (" + std::to_string(dot.alpha()) + " " +
                   std::to_string(between.alpha()) + ")");
    }
    if (QQuickItem* ground = findItem(story, "tessory.promotion.stage-ground")) {
        const QImage image = grabbed(ground);
        const QColor middle(image.pixelColor(image.width() / 2, image.height() / 2));
        expect(!image.isNull() && middle.alpha() == 255 && middle.blue() > middle.green(),
               "the ground kept its picture (" + std::to_string(middle.red()) + " " + std::to_string(middle.green()) +
                   " " + std::to_string(middle.blue()) + " " + std::to_string(middle.alpha()) + ")");
    }
}

// The message title stands whole, within its line limit, on every wide card
// the home lays out (490 gives the narrowest panel, 550 x 427 is the card of
// a home 1280 wide), in both languages: smaller where the font needs it,
// never under the narrow panel's 15.
void checkTitleStandsWhole(PromotionViews& views) {
    struct Card {
        int width, height;
    };
    for (const bool english : {true, false}) {
        views.bundled.rootObject()->setProperty("english", english);
        for (const Card card : {Card{490, 200}, Card{550, 427}, Card{600, 200}, Card{760, 427}}) {
            views.bundled.resize(card.width, card.height);
            views.settle();
            if (QQuickItem* held = views.item(views.bundled, "tessory.workspace.bundled-promotion")) {
                held->setProperty("animating", false);
                held->setProperty("time", 0.0);
                views.settle();
            }
            const std::string where = std::to_string(card.width) + " x " + std::to_string(card.height) +
                                      (english ? " in English" : " in Chinese");
            QQuickItem* title = findItem(views.bundled.rootObject(), "tessory.promotion.title");
            if (!title) {
                expect(false, "a title on the card " + where);
                continue;
            }
            const int size = title->property("font").value<QFont>().pixelSize();
            const int lines = title->property("lineCount").toInt();
            expect(!title->property("truncated").toBool() && lines >= 1 && lines <= 3 &&
                       title->property("contentWidth").toDouble() <= title->width() + 0.5,
                   "the title stands whole on the card " + where + " (" + std::to_string(lines) + " lines at " +
                       std::to_string(size) + " px)");
            expect(size >= 15 && size <= 23, "the title keeps a wide panel's size on the card " + where + " (" +
                                                 std::to_string(size) + " px)");
            if (card.width == 550)
                views.save(views.bundled, std::string("promotion-bundled-home-1280-") + (english ? "en" : "zh"));
        }
    }
    views.bundled.rootObject()->setProperty("english", true);
    views.bundled.resize(600, 200);
    views.settle();
}

// Each rotation to the other campaign's video makes a new player for it,
// which starts that video from its start, rather than handing the old
// player a new location; two rotations come back to the first campaign.
void checkEachVideoGetsItsOwnPlayer(PromotionViews& views) {
    QQuickItem* root = views.campaign.rootObject();
    auto* slot = root->property("slotModel").value<QObject*>();
    if (!slot) return expect(false, "the view has its slot model");
    for (int rotation = 0; rotation < 2; ++rotation) {
        // Null once the old player is gone, so a new one at its address still counts as new.
        const QPointer<QQuickItem> before = views.item(views.campaign, "tessory.workspace.promotion-video");
        const QUrl location = slot->property("videoUrl").toUrl();
        expect(before && before->property("source").toUrl() == location, "the player plays the slot's video");
        // A new visit of the workspace moves the rotation on.
        root->setProperty("admitted", false);
        views.settle();
        root->setProperty("admitted", true);
        views.waitFor([&] {
            const QUrl now = slot->property("videoUrl").toUrl();
            return !now.isEmpty() && now != location;
        }, "the rotation shows the other campaign's video");
        QQuickItem* after = nullptr;
        views.waitFor([&] {
            after = findItem(root, "tessory.workspace.promotion-video");
            return after != nullptr && after != before.data();
        }, "a new player for the new video");
        expect(after && after->property("source").toUrl() == slot->property("videoUrl").toUrl(),
               "the new player plays the new video");
    }
}

// Hiding the promotion dismantles its artwork and player, so nothing decodes
// while the panel is closed; showing it again makes a new player for the video.
void checkHidingDismantlesThePlayer(PromotionViews& views) {
    QQuickItem* root = views.campaign.rootObject();
    auto* slot = root->property("slotModel").value<QObject*>();
    if (!slot) return expect(false, "the view has its slot model");
    root->setProperty("promotionVisible", false);
    expect(views.waitFor([&] {
        return findItem(root, "tessory.workspace.promotion-video") == nullptr &&
               findItem(root, "tessory.workspace.promotion-artwork") == nullptr;
    }, "no player while hidden"), "a hidden promotion holds no player and no artwork");
    views.settle();
    expect(findItem(root, "tessory.workspace.promotion-video") == nullptr, "no player is made while hidden");
    root->setProperty("promotionVisible", true);
    QQuickItem* player = views.item(views.campaign, "tessory.workspace.promotion-video");
    expect(player && player->property("source").toUrl() == slot->property("videoUrl").toUrl() &&
               !player->property("source").toUrl().isEmpty(),
           "showing the promotion makes a player for its video");
    expect(player && player->property("started").toBool(), "the new player is started");
}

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
        // The button's shape is rounded (radius 12): a press in its corner,
        // outside the rounding, misses it.
        tessory::testing::clickDelivered(views.campaign, views.campaign.mapToGlobal(QPoint(1, 1)), 1, "the corner");
        views.settle();
        expect(views.opened == 1, "a click in the slot's corner does nothing");
        checkEachVideoGetsItsOwnPlayer(views);
        checkHidingDismantlesThePlayer(views);

        views.campaign.rootObject()->setProperty("reduceMotion", true);
        views.waitFor([&] { return findItem(views.campaign.rootObject(), "tessory.workspace.promotion-video") == nullptr; },
                      "reduced motion drops the video");
        // The poster is clipped to the artwork's rounded rectangle (radius
        // 12): its corners show what lies under it, its edges the poster.
        if (artwork) {
            views.settle();
            const QImage shown = views.campaign.grabWindow();
            const QPointF origin = artwork->mapToScene(QPointF(0, 0));
            const auto at = [&](double x, double y) {
                return QColor(shown.pixel(QPointF(origin.x() + x, origin.y() + y).toPoint()));
            };
            const auto poster = [](const QColor& colour) {
                return std::abs(colour.red() - 200) < 12 && std::abs(colour.green() - 80) < 12 &&
                       std::abs(colour.blue() - 120) < 12;
            };
            expect(poster(at(400, 100)) && poster(at(400, 1)) && poster(at(1, 100)), "the poster fills its artwork");
            for (const auto& [x, y] : {std::pair{1.0, 1.0}, std::pair{798.0, 1.0}, std::pair{1.0, 198.0},
                                       std::pair{798.0, 198.0}})
                expect(!poster(at(x, y)), "the poster's corner at " + std::to_string(x) + "," + std::to_string(y) +
                                              " is rounded off");
        }

        views.campaign.rootObject()->setProperty("promotionVisible", false);
        views.settle();
        views.click(views.campaign, "tessory.workspace.promotion-slot");
        views.settle();
        expect(views.opened == 1, "a click while the promotion is hidden does nothing");

        QQuickItem* story = views.item(views.bundled, "tessory.workspace.bundled-promotion");
        expect(story != nullptr, "without a store the built-in promotion plays");
        views.settle();
        views.save(views.bundled, "promotion-bundled-en");
        if (story) checkStillPicture(views, story);
        checkCanvasesDrawOncePerLook(views);
        checkTitleStandsWhole(views);
        // A card too small for the slot's promotion makes it anew.
        story = views.item(views.bundled, "tessory.workspace.bundled-promotion");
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
            checkPublicationCards(story);
            // The editor's picture, whole in its rounded window.
            story->setProperty("time", 4.5);
            views.settle();
            views.save(views.bundled, "promotion-bundled-picture-en");
            story->setProperty("time", 8.0);
            views.settle();
            views.save(views.bundled, "promotion-bundled-signature-en");
            story->setProperty("time", 7.0);
            views.settle();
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
