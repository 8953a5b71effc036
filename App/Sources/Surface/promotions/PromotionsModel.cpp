#include "Surface/promotions/PromotionsModel.hpp"

#include "Promotions/storyboard/WorkspacePromotionStoryboard.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QThreadPool>

namespace tessory::app {

namespace {

using Kind = WorkspaceAdvertisementStore::Presentation::Kind;
constexpr int kRotationMilliseconds = 120'000;

QUrl fileUrl(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

} // namespace

PromotionSlotModel::PromotionSlotModel(std::shared_ptr<WorkspaceAdvertisementStore> store,
                                       std::function<void()> openDetails, QObject* parent)
    : QObject(parent), store_(std::move(store)), openDetails_(std::move(openDetails)) {
    rotation_.setSingleShot(true);
    rotation_.setTimerType(Qt::PreciseTimer);
    connect(&rotation_, &QTimer::timeout, this, [this] { startLoad(true); });
}

PromotionSlotModel::~PromotionSlotModel() {
    *alive_ = false;
    stop_.request_stop();
}

void PromotionSlotModel::setAreaWidth(double width) {
    if (width_ == width) return;
    width_ = width;
    inputChanged();
}

void PromotionSlotModel::setAreaHeight(double height) {
    if (height_ == height) return;
    height_ = height;
    inputChanged();
}

void PromotionSlotModel::setEnglish(bool english) {
    if (english_ == english) return;
    english_ = english;
    inputChanged();
}

void PromotionSlotModel::setAdmitted(bool admitted) {
    if (admitted_ == admitted) return;
    admitted_ = admitted;
    inputChanged();
}

void PromotionSlotModel::setPromotionVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    emit inputsChanged();
    emit shownChanged();
}

void PromotionSlotModel::setAnimate(bool animate) {
    if (animate_ == animate) return;
    animate_ = animate;
    inputChanged();
}

void PromotionSlotModel::inputChanged() {
    emit inputsChanged();
    emit shownChanged();
    restart();
}

PromotionSlotModel::Presentation PromotionSlotModel::shown() const {
    return WorkspacePromotionSlot::shown(result_, resultSlot_, slot());
}

QString PromotionSlotModel::kind() const {
    switch (shown().kind) {
    case Kind::media:
        return QStringLiteral("media");
    case Kind::bundled:
        return QStringLiteral("bundled");
    case Kind::hidden:
        break;
    }
    return QStringLiteral("hidden");
}

bool PromotionSlotModel::showsButton() const { return visible_ && shown().kind != Kind::hidden; }

QUrl PromotionSlotModel::posterUrl() const {
    const auto presentation = shown();
    return presentation.kind == Kind::media ? fileUrl(presentation.poster) : QUrl();
}

QUrl PromotionSlotModel::videoUrl() const {
    const auto presentation = shown();
    if (presentation.kind != Kind::media || !presentation.video || !animate_) return {};
    return fileUrl(*presentation.video);
}

double PromotionSlotModel::artworkWidth() const { return WorkspacePromotionSlot::artworkSize(width_, height_, slot()).width; }

double PromotionSlotModel::artworkHeight() const {
    return WorkspacePromotionSlot::artworkSize(width_, height_, slot()).height;
}

QString PromotionSlotModel::accessibilityLabel() const {
    const auto language = english_ ? product::ProductLanguage::english : product::ProductLanguage::simplifiedChinese;
    return QString::fromStdString(product::ProductStrings::text("打开 Dovrelle 插件详情", language).str());
}

void PromotionSlotModel::activate() {
    if (visible_ && openDetails_) openDetails_();
}

void PromotionSlotModel::setResult(Presentation result, AdvertisementSlot slot) {
    if (result_ == result && resultSlot_ == slot) return;
    result_ = std::move(result);
    resultSlot_ = slot;
    emit shownChanged();
}

void PromotionSlotModel::runOffThread(std::function<Presentation(std::stop_token)> work,
                                      std::function<void(Presentation)> done) {
    const QPointer<PromotionSlotModel> guard(this);
    const std::uint64_t generation = requestGeneration_;
    const std::stop_token stop = stop_.get_token();
    QThreadPool::globalInstance()->start([guard, generation, stop, work = std::move(work), done = std::move(done)] {
        Presentation answer = work(stop);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, done, answer = std::move(answer)] {
                if (!guard || guard->requestGeneration_ != generation) return;
                done(answer);
            },
            Qt::QueuedConnection);
    });
}

void PromotionSlotModel::restart() {
    const Request request{slot(), admitted_, animate_};
    if (request_ == request) return;
    request_ = request;
    ++requestGeneration_;
    stop_.request_stop();
    stop_ = std::stop_source();
    rotation_.stop();
    const auto advance = visit_.start(request.canPrepare);
    if (!advance) return;
    if (!store_) {
        setResult(Presentation::bundled(), request.slot);
        return;
    }
    if (!resultSlot_ || *resultSlot_ != request.slot) {
        auto store = store_;
        runOffThread([store, request](std::stop_token) { return store->cached(request.slot, request.animate); },
                     [this, request, advance = *advance](Presentation answer) {
                         setResult(std::move(answer), request.slot);
                         startLoad(advance);
                     });
        return;
    }
    startLoad(*advance);
}

void PromotionSlotModel::startLoad(bool advance) {
    if (!request_ || !store_) return;
    const Request request = *request_;
    auto store = store_;
    const QPointer<PromotionSlotModel> guard(this);
    const std::uint64_t generation = requestGeneration_;
    // The handler runs on the store's worker; it is posted here and applied
    // before the load's own answer, which is posted after it.
    auto accepted = [guard, generation](const std::set<std::string>& ids) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, ids] {
                if (!guard || guard->requestGeneration_ != generation || !guard->resultSlot_) return;
                guard->setResult(WorkspacePromotionSlot::afterAcceptedCatalogue(guard->result_, ids), *guard->resultSlot_);
            },
            Qt::QueuedConnection);
    };
    runOffThread(
        [store, request, advance, accepted](std::stop_token stop) {
            return store->load({request.slot, request.animate, advance, false, accepted}, stop);
        },
        [this, request, store](Presentation answer) {
            const bool media = answer.kind == Kind::media;
            setResult(std::move(answer), request.slot);
            if (!media) {
                rotation_.start(kRotationMilliseconds);
                return;
            }
            runOffThread(
                [store, request](std::stop_token stop) {
                    store->prepareOtherSlots(request.slot, request.animate, stop);
                    return Presentation::hidden();
                },
                [this](Presentation) { rotation_.start(kRotationMilliseconds); });
        });
}

PromotionsModel::PromotionsModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

PromotionSlotModel* PromotionsModel::newSlot() {
    auto* slot = new PromotionSlotModel(dependencies_.store, dependencies_.openPromotion);
    QQmlEngine::setObjectOwnership(slot, QQmlEngine::JavaScriptOwnership);
    return slot;
}

QVariantMap PromotionsModel::storyboardLayout(double cardWidth, double cardHeight, bool english) const {
    const auto layout = WorkspacePromotionStoryboard::layout(cardWidth, cardHeight, english);
    return {{"wide", layout.wide},
            {"hasStage", layout.hasStage},
            {"messageWidth", layout.messageWidth},
            {"centred", layout.centred},
            {"spacing", layout.spacing},
            {"insetHorizontal", layout.insetHorizontal},
            {"insetVertical", layout.insetVertical},
            {"logoSide", layout.logoSide},
            {"brandSize", layout.brandSize},
            {"titleSize", layout.titleSize},
            {"titleLineLimit", layout.titleLineLimit},
            {"subtitle", layout.subtitle},
            {"title", QString::fromStdString(layout.title)},
            {"subtitleText", QString::fromStdString(layout.subtitleText)}};
}

QVariantMap PromotionsModel::storyboardFrame(double stageWidth, double stageHeight, double time, bool english) const {
    const auto f = WorkspacePromotionStoryboard::frame(stageWidth, stageHeight, time, english);
    return {{"compact", f.compact},
            {"glowOffsetX", f.glowOffsetX},
            {"glowOffsetY", f.glowOffsetY},
            {"editorPresent", f.editorPresent},
            {"editorWidth", f.editorWidth},
            {"editorHeight", f.editorHeight},
            {"editorRotation", f.editorRotation},
            {"editorScale", f.editorScale},
            {"editorOffsetX", f.editorOffsetX},
            {"editorOffsetY", f.editorOffsetY},
            {"editorOpacity", f.editorOpacity},
            {"typedTitle", QString::fromStdString(f.typedTitle)},
            {"cursorOpacity", f.cursorOpacity},
            {"pictureOpacity", f.pictureOpacity},
            {"publicationPresent", f.publicationPresent},
            {"publicationAmount", f.publicationAmount},
            {"publicationScale", f.publicationScale},
            {"publicationOpacity", f.publicationOpacity},
            {"publicationCardWidth", f.publicationCardWidth},
            {"publicationSpreadX", f.publicationSpreadX},
            {"publicationSpreadY", f.publicationSpreadY},
            {"signaturePresent", f.signaturePresent},
            {"signatureAmount", f.signatureAmount},
            {"signatureOpacity", f.signatureOpacity},
            {"logoScale", f.logoScale},
            {"logoOpacity", f.logoOpacity}};
}

double PromotionsModel::storyboardTime(double secondsSinceStart) const {
    return WorkspacePromotionStoryboard::loopTime(secondsSinceStart);
}

} // namespace tessory::app
