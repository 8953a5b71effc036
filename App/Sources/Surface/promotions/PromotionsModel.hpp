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
// they run on the global thread pool; their answers come back to the GUI
// thread and are dropped when the request changed or the view went away.
//
// GUI thread only. Without a store every slot shows the built-in promotion
// from disk-less defaults (nothing is fetched).

#include "Promotions/slot/WorkspacePromotionSlot.hpp"
#include "Promotions/store/WorkspaceAdvertisementStore.hpp"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace tessory::app {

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

    PromotionSlotModel(std::shared_ptr<WorkspaceAdvertisementStore> store, std::function<void()> openDetails,
                       QObject* parent = nullptr);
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
    void setResult(Presentation result, AdvertisementSlot slot);
    Presentation shown() const;
    // Runs `work` on the pool and `done` back here, unless the request changed.
    void runOffThread(std::function<Presentation(std::stop_token)> work, std::function<void(Presentation)> done);

    std::shared_ptr<WorkspaceAdvertisementStore> store_;
    std::function<void()> openDetails_;
    double width_ = 0, height_ = 0;
    bool english_ = false, admitted_ = false, visible_ = false, animate_ = true;
    std::optional<Request> request_;
    std::uint64_t requestGeneration_ = 0;
    std::stop_source stop_;
    Presentation result_ = Presentation::bundled();
    std::optional<AdvertisementSlot> resultSlot_;
    WorkspacePromotionSlot::Visit visit_;
    QTimer rotation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PromotionsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    struct Dependencies {
        // The application's one store; none: every slot shows the built-in promotion.
        std::shared_ptr<WorkspaceAdvertisementStore> store;
        // The shell's open-promotion action (the plugin market page).
        std::function<void()> openPromotion;
    };

    explicit PromotionsModel(Dependencies dependencies, QObject* parent = nullptr);

    bool available() const noexcept { return dependencies_.store != nullptr; }

    // A slot for one view, owned by the caller (QML's garbage collector).
    Q_INVOKABLE tessory::app::PromotionSlotModel* newSlot();

    // The built-in promotion's card and one frame of its stage.
    Q_INVOKABLE QVariantMap storyboardLayout(double cardWidth, double cardHeight, bool english) const;
    Q_INVOKABLE QVariantMap storyboardFrame(double stageWidth, double stageHeight, double time, bool english) const;
    // Seconds since the loop began to the time within it.
    Q_INVOKABLE double storyboardTime(double secondsSinceStart) const;

private:
    Dependencies dependencies_;
};

} // namespace tessory::app
