#pragma once
// The promotion slot as its views read it, exposed as `panelModel.promotions`.
// Each slot view makes its own PromotionSlotModel (`newSlot()`), gives it its
// area, the language, whether the panel admits interaction, whether the
// promotion is visible and whether motion is allowed, and draws what it
// computes: the kind ("media", "bundled", "hidden"), the poster and the video
// to loop, the artwork's size and the button's label. The built-in
// promotion's loop comes from `storyboardFrame` and `storyboardLayout`.
//
// Loading follows the slot's rules: the disk first when the slot changed,
// then the store, then every 120 seconds while the panel admits interaction,
// preparing the other slots after a campaign answer. Store calls block, so
// they run on the model's workers; their answers come back through the main
// executor and are dropped when the request changed or the view went away.
// The 120 seconds are a timer of the scheduler on the continuous clock, which
// counts through a system sleep.
//
// GUI thread (the main executor's) only. Without a store, or without the
// runtime to call it, every slot shows the built-in promotion.

#include "Promotions/slot/WorkspacePromotionSlot.hpp"
#include "Promotions/store/WorkspaceAdvertisementStore.hpp"
#include "TessoryPlatform/runtime/MainExecutor.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessory::app {

// How a slot reaches its store: the store, the runtime that calls it off the
// GUI thread, and the host's action for a tap.
struct PromotionSlotDependencies {
    // The application's one store; none: every slot shows the built-in promotion.
    std::shared_ptr<WorkspaceAdvertisementStore> store;
    // The shell's open-promotion action (the plugin market page).
    std::function<void()> openPromotion;
    platform::MainExecutor* main = nullptr;
    platform::Scheduler* scheduler = nullptr;
    std::shared_ptr<platform::WorkerPool> workers;

    bool canLoad() const noexcept { return store && main && scheduler && workers; }
};

class PromotionSlotModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double areaWidth READ areaWidth WRITE setAreaWidth NOTIFY inputsChanged)
    Q_PROPERTY(double areaHeight READ areaHeight WRITE setAreaHeight NOTIFY inputsChanged)
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY inputsChanged)
    Q_PROPERTY(bool admitted READ admitted WRITE setAdmitted NOTIFY inputsChanged)
    Q_PROPERTY(bool promotionVisible READ promotionVisible WRITE setPromotionVisible NOTIFY inputsChanged)
    Q_PROPERTY(bool animate READ animate WRITE setAnimate NOTIFY inputsChanged)
    Q_PROPERTY(QString kind READ kind NOTIFY shownChanged)
    Q_PROPERTY(bool showsButton READ showsButton NOTIFY shownChanged)
    Q_PROPERTY(QUrl posterUrl READ posterUrl NOTIFY shownChanged)
    Q_PROPERTY(QUrl videoUrl READ videoUrl NOTIFY shownChanged)
    Q_PROPERTY(double artworkWidth READ artworkWidth NOTIFY shownChanged)
    Q_PROPERTY(double artworkHeight READ artworkHeight NOTIFY shownChanged)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY shownChanged)

public:
    using Presentation = WorkspaceAdvertisementStore::Presentation;

    explicit PromotionSlotModel(PromotionSlotDependencies dependencies, QObject* parent = nullptr);
    ~PromotionSlotModel() override;

    double areaWidth() const { return width_; }
    double areaHeight() const { return height_; }
    bool english() const { return english_; }
    bool admitted() const { return admitted_; }
    bool promotionVisible() const { return visible_; }
    bool animate() const { return animate_; }
    void setAreaWidth(double width);
    void setAreaHeight(double height);
    void setEnglish(bool english);
    void setAdmitted(bool admitted);
    void setPromotionVisible(bool visible);
    void setAnimate(bool animate);

    QString kind() const;
    bool showsButton() const;
    QUrl posterUrl() const;
    QUrl videoUrl() const;
    double artworkWidth() const;
    double artworkHeight() const;
    QString accessibilityLabel() const;

    // A tap: opens the details only while the promotion is visible.
    Q_INVOKABLE void activate();
    // Whether a press at (x, y) in the area lies on the button's rounded shape.
    Q_INVOKABLE bool tapContains(double x, double y) const {
        return WorkspacePromotionSlot::tapShapeContains(width_, height_, x, y);
    }

    AdvertisementSlot slot() const { return WorkspacePromotionSlot::slotFor(width_, height_, english_); }
    // For tests: what the slot holds now.
    const Presentation& result() const noexcept { return result_; }

signals:
    void inputsChanged();
    void shownChanged();

private:
    struct Request {
        AdvertisementSlot slot;
        bool canPrepare;
        bool animate;
        friend bool operator==(const Request&, const Request&) = default;
    };

    void inputChanged();
    void restart();
    void startLoad(bool advance);
    void scheduleRotation();
    void setResult(Presentation result, AdvertisementSlot slot);
    Presentation shown() const;
    // Runs `work` on the pool and `done` back here, unless the request changed.
    void runOffThread(std::function<Presentation(std::stop_token)> work, std::function<void(Presentation)> done);

    PromotionSlotDependencies dependencies_;
    double width_ = 0, height_ = 0;
    bool english_ = false, admitted_ = false, visible_ = false, animate_ = true;
    std::optional<Request> request_;
    std::uint64_t requestGeneration_ = 0;
    std::stop_source stop_;
    Presentation result_ = Presentation::bundled();
    std::optional<AdvertisementSlot> resultSlot_;
    WorkspacePromotionSlot::Visit visit_;
    platform::TimerHandle rotation_;
    // Checked on the GUI thread by every answer posted back: gone with the model.
    std::shared_ptr<PromotionSlotModel*> self_ = std::make_shared<PromotionSlotModel*>(this);
};

class PromotionsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    using Dependencies = PromotionSlotDependencies;

    explicit PromotionsModel(Dependencies dependencies, QObject* parent = nullptr);

    bool available() const noexcept { return dependencies_.canLoad(); }

    // A slot for one view, owned by the caller (QML's garbage collector).
    Q_INVOKABLE tessory::app::PromotionSlotModel* newSlot();

    // The built-in promotion's card and one frame of its stage.
    Q_INVOKABLE QVariantMap storyboardLayout(double cardWidth, double cardHeight, bool english) const;
    Q_INVOKABLE QVariantMap storyboardFrame(double stageWidth, double stageHeight, double time, bool english) const;
    // Seconds since the loop began to the time within it.
    Q_INVOKABLE double storyboardTime(double secondsSinceStart) const;
    // The storyboard's optional editorial picture, looked for once per
    // process: its address, or empty when the build carries none (the cards
    // then leave their picture slots out).
    Q_INVOKABLE QString editorialArtwork() const;

private:
    Dependencies dependencies_;
};

} // namespace tessory::app
