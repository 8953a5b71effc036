/*
 * Chooses what a promotion slot shows and keeps it fresh, and turns the built-in promotion's
 * storyboard into maps for QML. In PromotionSlotModel an input setter leads to restart(), which
 * may show a cached answer before startLoad() asks the store; once that answer is in, a timer
 * starts the next load. Store calls run on workers and come back through the main executor,
 * carrying the requestGeneration_ they began with, so an answer to an outdated request is dropped.
 * PromotionsModel creates the slots and replaces the storyboard's title sizes with ones fitted to
 * real font measurements.
 */
#include "Surface/promotions/PromotionsModel.hpp"

#include "Promotions/storyboard/WorkspacePromotionStoryboard.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "UserAccountViews/decisions/TextBreaks.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QResource>
#include <QTextLayout>

namespace tessory::app {

namespace {

using Kind = WorkspaceAdvertisementStore::Presentation::Kind;
constexpr auto kRotation = std::chrono::seconds(120);

QUrl fileUrl(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

} // namespace

PromotionSlotModel::PromotionSlotModel(PromotionSlotDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

// Answers still on their way hold only a weak reference to self_ and find the model gone. Work
// that is already running is asked to stop but not waited for. The timer has to be cancelled
// because its callback captures `this` without that check.
PromotionSlotModel::~PromotionSlotModel() {
    *self_ = nullptr;
    stop_.request_stop();
    rotation_.cancel();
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

// Visibility is not part of Request, so hiding or showing leaves loading alone; it only affects
// the button, the video address and whether a tap acts.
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

// Views are told first because the artwork size and the shown kind follow the inputs at once;
// restart() then decides whether the change also needs new content.
void PromotionSlotModel::inputChanged() {
    emit inputsChanged();
    emit shownChanged();
    restart();
}

PromotionSlotModel::Presentation PromotionSlotModel::shown() const {
    // The held result can belong to an earlier slot: slot() follows the area immediately, while
    // answers arrive later. Both slots are passed so that the two can be told apart.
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
    // The player lives only while the promotion shows: hiding it ends playback.
    if (presentation.kind != Kind::media || !presentation.video || !animate_ || !visible_) return {};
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
    // The action is optional, and calling an empty std::function would throw.
    if (visible_ && dependencies_.openPromotion) dependencies_.openPromotion();
}

void PromotionSlotModel::setResult(Presentation result, AdvertisementSlot slot) {
    // The slot counts as well as the result, since shown() depends on both; an equal result for
    // another slot must still be stored and announced.
    if (result_ == result && resultSlot_ == slot) return;
    result_ = std::move(result);
    resultSlot_ = slot;
    emit shownChanged();
}

// Callers must have checked canLoad(), because the executor and the pool are used here without a
// test. `work` runs on a worker and must not touch the model; `done` runs on the GUI thread after
// the check below, which is why callers can capture `this` in it.
void PromotionSlotModel::runOffThread(std::function<Presentation(std::stop_token)> work,
                                      std::function<void(Presentation)> done) {
    const std::weak_ptr<PromotionSlotModel*> self = self_;
    // Stopping is only a request, so work may finish and post its answer anyway. The number
    // catches that: an answer begun under 4 is dropped once restart() has moved on to 5.
    const std::uint64_t generation = requestGeneration_;
    const std::stop_token stop = stop_.get_token();
    auto& main = *dependencies_.main;
    dependencies_.workers->post([&main, self, generation, stop, work = std::move(work), done = std::move(done)] {
        Presentation answer = work(stop);
        main.post([self, generation, done, answer = std::move(answer)] {
            const auto model = self.lock();
            // Checked on the GUI thread, where the model is also destroyed, so it cannot disappear
            // between this test and the call to `done`.
            if (!model || *model == nullptr || (*model)->requestGeneration_ != generation) return;
            done(answer);
        });
    });
}

void PromotionSlotModel::restart() {
    const Request request{slot(), admitted_, animate_};
    // Resizing within the same slot, or any other change that leaves the request equal, must not
    // interrupt a running load or reset the rotation. The first call always passes, since request_
    // starts empty.
    if (request_ == request) return;
    request_ = request;
    ++requestGeneration_;
    stop_.request_stop();
    // A stop source that has been triggered stays triggered, so the next request needs a fresh one
    // or its work would start out stopped.
    stop_ = std::stop_source();
    rotation_.cancel();
    const auto advance = visit_.start(request.canPrepare);
    // This tests whether there is a value, not the flag inside it: a held false still loads,
    // without advancing. With no value nothing is loaded, and the earlier load and timer have
    // already been ended above.
    if (!advance) return;
    if (!dependencies_.canLoad()) {
        setResult(Presentation::bundled(), request.slot);
        return;
    }
    // The cache is asked only when nothing is held for this slot. If just admission or motion
    // changed, the held result stays up and the load starts directly.
    if (!resultSlot_ || *resultSlot_ != request.slot) {
        auto store = dependencies_.store;
        runOffThread([store, request](std::stop_token) { return store->cached(request.slot, request.animate); },
                     [this, request, advance = *advance](Presentation answer) {
                         // The cached answer is set before the load begins, so it is on show while
                         // the store works. Both steps keep the same generation, so a restart in
                         // between drops the whole chain.
                         setResult(std::move(answer), request.slot);
                         startLoad(advance);
                     });
        return;
    }
    startLoad(*advance);
}

void PromotionSlotModel::startLoad(bool advance) {
    // Also reached from the rotation timer, so it reads the current request instead of taking one
    // as a parameter.
    if (!request_ || !dependencies_.canLoad()) return;
    const Request request = *request_;
    auto store = dependencies_.store;
    const std::weak_ptr<PromotionSlotModel*> self = self_;
    const std::uint64_t generation = requestGeneration_;
    auto& main = *dependencies_.main;
    // The handler runs on the store's worker; it is posted here and applied
    // before the load's own answer, which is posted after it.
    auto accepted = [&main, self, generation](const std::set<std::string>& ids) {
        main.post([self, generation, ids] {
            const auto model = self.lock();
            if (!model || *model == nullptr) return;
            auto& slot = **model;
            // The catalogue is applied to whatever is held at that moment, which needs a slot to
            // be stored under; before any result has been set there is nothing to adjust.
            if (slot.requestGeneration_ != generation || !slot.resultSlot_) return;
            slot.setResult(WorkspacePromotionSlot::afterAcceptedCatalogue(slot.result_, ids), *slot.resultSlot_);
        });
    };
    runOffThread(
        [store, request, advance, accepted](std::stop_token stop) {
            return store->load({request.slot, request.animate, advance, false, accepted}, stop);
        },
        [this, request, store](Presentation answer) {
            // Read before the next line moves the answer away.
            const bool media = answer.kind == Kind::media;
            setResult(std::move(answer), request.slot);
            // Anything but a campaign goes straight to the timer. After a campaign the other slots
            // are prepared first, and the 120 seconds begin only when that is done.
            if (!media) {
                scheduleRotation();
                return;
            }
            runOffThread(
                [store, request](std::stop_token stop) {
                    store->prepareOtherSlots(request.slot, request.animate, stop);
                    // Only fills the return type that runOffThread expects; the callback ignores
                    // it. Going through runOffThread means that a request changed meanwhile sets
                    // no timer here, as its own chain does so.
                    return Presentation::hidden();
                },
                [this](Presentation) { scheduleRotation(); });
        });
}

void PromotionSlotModel::scheduleRotation() {
    // Set only at the end of a load chain, so loads do not overlap within one request, and the
    // time between two starts is 120 seconds plus the time the work took. Each turn passes true,
    // asking the store to advance.
    rotation_ = dependencies_.scheduler->scheduleAfter(platform::MonotonicClock::continuous, kRotation,
                                                        [this] { startLoad(true); });
}

PromotionsModel::PromotionsModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

PromotionSlotModel* PromotionsModel::newSlot() {
    auto* slot = new PromotionSlotModel(dependencies_);
    // The slot is created without a parent because the QML engine does not collect an object that
    // has one. It gets its own copy of the dependencies; the executor and scheduler in it are
    // plain pointers and must outlive the slot.
    QQmlEngine::setObjectOwnership(slot, QQmlEngine::JavaScriptOwnership);
    return slot;
}

QVariantMap PromotionsModel::storyboardLayout(double cardWidth, double cardHeight, bool english) const {
    auto layout = WorkspacePromotionStoryboard::layout(cardWidth, cardHeight, english);
    // The title as the view draws it (its Chinese words kept whole, heavy,
    // wrapped at words and, for a word longer than the line, anywhere) on
    // the panel's line inside its insets.
    const double line = (layout.wide ? layout.messageWidth : cardWidth) - 2 * layout.insetHorizontal;
    const QString drawn = QString::fromStdString(TextBreaks::wordsKeptWhole(layout.title));
    // The fitter calls back with candidate sizes and gets the number of lines the title takes at
    // each, measured with the font the view uses. Its result replaces the layout's own title size.
    layout.titleSize = WorkspacePromotionStoryboard::fittedMessageTitleSize(layout, [&](double size) {
        QFont face = QGuiApplication::font();
        // Font pixel sizes are whole and must be above zero: 17.6 is measured at 18, and 0.3 at 1.
        face.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
        face.setWeight(QFont::ExtraBold);
        QTextLayout lines(drawn, face);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setUseDesignMetrics(true);
        lines.setTextOption(option);
        lines.beginLayout();
        int count = 0;
        // The width has to be set on each line before the next is created, since it decides how
        // much text the line takes. createLine() returns an invalid line once the text is used up,
        // which ends the count.
        for (QTextLine next = lines.createLine(); next.isValid(); next = lines.createLine()) {
            next.setLineWidth(std::max(0.0, line));
            ++count;
        }
        lines.endLayout();
        return count;
    });
    // QML reads these values by key, so a renamed key reaches the views as undefined, with no
    // compile error.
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
            {"messageAlone", layout.messageAlone},
            {"title", QString::fromStdString(layout.title)},
            {"subtitleText", QString::fromStdString(layout.subtitleText)}};
}

QVariantMap PromotionsModel::storyboardFrame(double stageWidth, double stageHeight, double time, bool english) const {
    auto f = WorkspacePromotionStoryboard::frame(stageWidth, stageHeight, time, english);
    // The whole title in the editor's face (heavy, as the view draws it),
    // in the line's room beside the cursor (2 apart, 2 wide).
    QFont face = QGuiApplication::font();
    face.setPixelSize(std::max(1, static_cast<int>(std::lround(f.editorTitleSize))));
    face.setWeight(QFont::ExtraBold);
    // The full title is measured, not the part typed so far, so the font size stays the same while
    // the letters appear.
    const auto full = WorkspacePromotionStoryboard::fullTitle(english);
    const double advance =
        QFontMetricsF(face).horizontalAdvance(QString::fromUtf8(full.data(), static_cast<qsizetype>(full.size())));
    // The 4 is the cursor's gap and width together: an editor 200 wide with an inset of 12 leaves
    // 172 for the title.
    f.editorTitleSize =
        WorkspacePromotionStoryboard::fittedTitleSize(f.editorTitleSize, advance, f.editorWidth - 2 * f.editorInset - 4);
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
            {"pictureOffsetX", f.pictureOffsetX},
            {"editorRowSpacing", f.editorRowSpacing},
            {"editorInset", f.editorInset},
            {"editorCornerRadius", f.editorCornerRadius},
            {"editorShadowRadius", f.editorShadowRadius},
            {"editorTitleSize", f.editorTitleSize},
            {"cursorHeight", f.cursorHeight},
            {"editorBodySpacing", f.editorBodySpacing},
            {"editorLineSpacing", f.editorLineSpacing},
            {"editorLineTrailingInset", f.editorLineTrailingInset},
            {"pictureWidth", f.pictureWidth},
            {"pictureHeight", f.pictureHeight},
            {"pictureCornerRadius", f.pictureCornerRadius},
            {"publicationSpacing", f.publicationSpacing},
            {"publicationHeaderSize", f.publicationHeaderSize},
            {"publicationPictureWidth", f.publicationPictureWidth},
            {"publicationPictureHeight", f.publicationPictureHeight},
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

// QResource takes the ":/" form and QML the "qrc:/" address of the same resource, so both strings
// must name the same path. The static keeps the first answer for later calls.
QString PromotionsModel::editorialArtwork() const {
    // A resource compiled into the application, not a file on disk.
    static const QString artwork = QResource(QStringLiteral(":/tessory/PluginPromotions/Calvessa-Editorial-Art.png")).isValid()
                                       ? QStringLiteral("qrc:/tessory/PluginPromotions/Calvessa-Editorial-Art.png")
                                       : QString();
    return artwork;
}

double PromotionsModel::storyboardTime(double secondsSinceStart) const {
    return WorkspacePromotionStoryboard::loopTime(secondsSinceStart);
}

} // namespace tessory::app
