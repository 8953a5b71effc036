/*
 * Supplies the views with the permission page, the language callout and the monitor card's
 * outline. Permission rows and the callout's visibility go out through publish, which signals only
 * when something differs from what was last shown. Questions that take time are bracketed by
 * beginQuestion and endQuestion, so that one is open at a time and a held request is given back.
 * The callout is driven by chrome changes, anchor updates and a single-shot timer, which meet in
 * scheduleLanguageGuide.
 */
#include "Surface/guides/GuidesModel.hpp"

#include "Surface/guides/CodexMonitorFrameShape.hpp"
#include "Surface/guides/WorkspaceLanguageGuide.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"

#include "TessoryProductModel/preferences/WorkspaceLanguageGuidePreferences.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>

#include <cmath>

namespace tessory::app {

namespace {

QString qGuidesModel(const std::string& text) { return QString::fromStdString(text); }
// The Chinese text comes first and the English second; both are read as UTF-8.
QString pick(bool english, const char* chinese, const char* inEnglish) {
    return QString::fromUtf8(english ? inEnglish : chinese);
}

} // namespace

// The callout's whole state. The anchor and the enabled flag come from the view, the drawn box is
// reported back by it, and wasEligible is the eligibility refresh last saw, kept so that only a
// change restarts the waiting.
struct GuidesModel::LanguageGuide {
    WorkspaceLanguageGuide::Anchor anchor;
    bool enabled = false;
    WorkspaceLanguageGuide::State state;
    bool wasEligible = false;
    bool animates = true;
    QRectF drawn;
};

GuidesModel::GuidesModel(PreviewSurfaceModel& model, Dependencies dependencies, QObject* parent)
    : QObject(parent), model_(model), dependencies_(std::move(dependencies)),
      language_(std::make_unique<LanguageGuide>()) {
    timer_.setSingleShot(true);
    // The timer does not show the callout itself; it runs the whole decision again, so whatever
    // changed during the wait counts.
    connect(&timer_, &QTimer::timeout, this, [this] { scheduleLanguageGuide(); });
    chromeObserver_ = model_.renderedMotion().chrome().addObserver([this](const auto&) { refresh(); });
    // Ends in publish, which reads the callout's state too, so language_ must exist by now.
    openPermissions();
}

GuidesModel::~GuidesModel() {
    // The observer captures this object and must not outlive it.
    model_.renderedMotion().chrome().removeObserver(chromeObserver_);
    // A question never answered leaves no request standing.
    endQuestion();
}

bool GuidesModel::english() const { return model_.resolvedLanguage() == product::ProductLanguage::english; }

// Seconds since the SwiftDate reference date, not since the Unix epoch; an installed clock must
// use the same scale.
double GuidesModel::now() const {
    if (dependencies_.now) return dependencies_.now();
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 -
        platform::SwiftDate::kReferenceDateUnixSeconds;
}

// ---- permissions ----

void GuidesModel::openPermissions() {
    permissions_ = std::make_unique<WorkspacePermissionGuide>(WorkspacePermissionGuide::Sources{
        .modules = model_.workspaceFacts().enabledModules,
        .capabilities = dependencies_.capabilities,
        .preferences = dependencies_.defaults,
        .notesAccess = dependencies_.notesAccess});
    permissions_->open();
    publish();
}

bool GuidesModel::requestInFlight() const {
    // The object's own flag counts as well, because a question can be open without a
    // beginPermissionRequest callback installed.
    return model_.workspaceFacts().permissionRequestInFlight || asked_;
}

// Gives the rows as last published, so a view reads what the latest rowsChanged announced.
QVariantList GuidesModel::permissionRows() const { return rows_; }

QStringList GuidesModel::permissionOrder() const {
    QStringList order;
    if (!permissions_) return order;
    for (const auto& key : permissions_->pageOrder()) order.push_back(qGuidesModel(key));
    return order;
}

// Stores the new values before emitting, so a handler that reads back gets them. Calling it when
// nothing changed is harmless, which lets callers publish without checking first. A value left out
// of the list below would change without changed() being emitted.
void GuidesModel::publish() {
    auto rows = computeRows();
    if (rows != rows_) {
        rows_ = std::move(rows);
        emit rowsChanged();
    }
    // Everything else the views read, in one comparable list.
    QVariantList shown{english(), requestInFlight(), model_.updateInstallationLocked(), reduceMotion(),
                       languageGuideShown(), languageGuideWidth(), languageGuideCenterX(), languageGuideCenterY(),
                       playbackStatus(), showsPlaybackBlock()};
    if (shown != shown_) {
        shown_ = std::move(shown);
        emit changed();
    }
}

QVariantList GuidesModel::computeRows() const {
    QVariantList rows;
    for (const auto& row : permissions_->rows(english(), requestInFlight(), model_.updateInstallationLocked())) {
        QVariantMap map;
        map.insert("key", qGuidesModel(row.key));
        map.insert("title", qGuidesModel(row.title));
        map.insert("purpose", qGuidesModel(row.purpose));
        // A missing status becomes an empty string, so each row's map has the same keys.
        map.insert("status", row.status ? qGuidesModel(*row.status) : QString());
        map.insert("showsButtons", row.showsButtons);
        map.insert("allowLabel", qGuidesModel(row.allowLabel));
        map.insert("declineLabel", qGuidesModel(row.declineLabel));
        map.insert("enabled", row.enabled);
        rows.push_back(map);
    }
    return rows;
}

QVariantMap GuidesModel::permissionTexts() const {
    const bool en = english();
    QVariantMap texts;
    texts.insert("title", pick(en, "系统权限", "System permissions"));
    texts.insert("playbackTitle", pick(en, "在刘海显示正在播放的歌曲", "Show the current song in the notch"));
    texts.insert("playbackPurpose", pick(en, "先打开一个媒体播放器。Tessory 仅读取播放状态和当前曲名。",
                                         "Open a media player first. Tessory reads only playback status and the current song title."));
    texts.insert("playbackButton", pick(en, "允许读取音乐播放状态", "Allow reading Music playback"));
    texts.insert("done", pick(en, "完成", "Done"));
    return texts;
}

bool GuidesModel::showsPlaybackBlock() const { return permissions_->showsPlaybackBlock(); }

QString GuidesModel::playbackStatus() const {
    const auto status = permissions_->playbackStatus(english());
    return status ? qGuidesModel(*status) : QString();
}

// Keys are answered at once by the permission guide, except the declined-notes key when a recheck
// callback is installed: that one opens a question and waits for the folder to be read.
void GuidesModel::allowPermission(const QString& key) {
    if (key.toStdString() != WorkspacePermissionGuide::kNotesDeclinedKey || !dependencies_.recheckNotes) {
        if (permissions_->allow(key.toStdString(), requestInFlight(), model_.updateInstallationLocked())) publish();
        return;
    }
    // beginQuestion stands last because it may take a request that has to be given back; the
    // earlier checks return with nothing held.
    if (requestInFlight() || model_.updateInstallationLocked() || !beginQuestion()) return;
    // The folder is read on a worker: the panel goes on drawing meanwhile.
    dependencies_.recheckNotes(this, [this](WorkspacePermissionGuide::NotesAccess access) {
        // The flag is cleared and the request released before publish, which reads the flag
        // through requestInFlight; published earlier, the rows would still be computed as if the
        // question were open.
        asked_ = false;
        if (permissions_) permissions_->answerNotes(access);
        endQuestion();
        publish();
    });
}

void GuidesModel::declinePermission(const QString& key) {
    permissions_->decline(key.toStdString());
    publish();
}

void GuidesModel::allowPlaybackReading() {
    if (!permissions_ || requestInFlight() || model_.updateInstallationLocked()) return;
    // With no way to ask, the answer is recorded as unknown straight away and no request is taken.
    if (!dependencies_.playerRunning) {
        permissions_->answerPlaybackReading(std::nullopt);
        publish();
        return;
    }
    // The question is opened before asking, since the answer may arrive before the call returns.
    if (!beginQuestion()) return;
    // The bus may be slow to answer: the panel goes on drawing meanwhile.
    dependencies_.playerRunning(this, [this](std::optional<bool> running) {
        asked_ = false;
        if (permissions_) permissions_->answerPlaybackReading(running);
        endQuestion();
        publish();
    });
}

// Returns false, with no state changed, when the installed callback refuses the request.
// holdsRequest_ is set only after it grants one, so endQuestion never gives back a request that
// was not taken here. Publishing at once shows the question as in flight while the answer is
// pending.
bool GuidesModel::beginQuestion() {
    if (dependencies_.beginPermissionRequest) {
        if (!dependencies_.beginPermissionRequest()) return false;
        holdsRequest_ = true;
    }
    asked_ = true;
    publish();
    return true;
}

void GuidesModel::endQuestion() {
    if (!holdsRequest_) return;
    // Cleared before the callback runs, so a nested call or the destructor cannot release the
    // request twice. The asked_ flag is left to the callers.
    holdsRequest_ = false;
    if (dependencies_.endPermissionRequest) dependencies_.endPermissionRequest();
}

void GuidesModel::finishPermissions() {
    if (dependencies_.finishPermissions) dependencies_.finishPermissions();
}

// ---- language guide ----

bool GuidesModel::eligible() const {
    return WorkspaceLanguageGuide::eligible(language_->enabled,
                                            model_.renderedMotion().chrome().value().workspaceFullyExpanded, language_->anchor);
}

// Eligibility is worked out afresh here, so the callout counts as hidden as soon as it may not
// show, even before refresh has cleared isPresented.
bool GuidesModel::languageGuideShown() const { return eligible() && language_->state.isPresented; }
double GuidesModel::languageGuideWidth() const { return WorkspaceLanguageGuide::width(language_->anchor); }
double GuidesModel::languageGuideCenterX() const { return WorkspaceLanguageGuide::center(language_->anchor).x; }
double GuidesModel::languageGuideCenterY() const { return WorkspaceLanguageGuide::center(language_->anchor).y; }

QVariantMap GuidesModel::languageGuideTexts() const {
    const auto language = model_.resolvedLanguage();
    const auto text = [language](std::string_view source) {
        // The Chinese source text is what the lookup is given, so rewording it here also changes
        // what is looked up.
        return qGuidesModel(product::ProductStrings::text(source, language).str());
    };
    QVariantMap texts;
    texts.insert("hint", text("点击右侧语言按钮，在中文和 English 之间切换。"));
    texts.insert("acknowledge", text("知道了"));
    texts.insert("disable", text("以后不再显示"));
    return texts;
}

bool GuidesModel::languageGuideAnimates() const { return language_->animates; }

QRectF GuidesModel::languageGuideDrawnBox() const { return language_->drawn; }

void GuidesModel::setLanguageGuideDrawnBox(const QRectF& box) {
    // QRectF compares approximately, so a box that differs by rounding alone emits nothing and
    // cannot set off another layout round.
    if (box == language_->drawn) return;
    language_->drawn = box;
    emit languageGuideDrawnBoxChanged();
}

// A gap under the callout's foot, as between two rows of a card.
constexpr double kClearanceUnderLanguageGuide = 6;

QVariantMap GuidesModel::clearanceUnderLanguageGuide(const QRectF& card, double leastRoom) const {
    WorkspaceLanguageGuide::Clearance clearance;
    // The drawn box keeps its last value after the callout hides, so it is consulted only while
    // the callout is shown; otherwise the default clearance goes out under the same three keys.
    if (languageGuideShown()) {
        const QRectF& drawn = language_->drawn;
        clearance = WorkspaceLanguageGuide::clearance({card.x(), card.y(), card.width(), card.height()},
                                                      {drawn.x(), drawn.y(), drawn.width(), drawn.height()},
                                                      kClearanceUnderLanguageGuide, leastRoom);
    }
    return {{QStringLiteral("top"), clearance.top},
            {QStringLiteral("trailing"), clearance.trailing},
            {QStringLiteral("covered"), clearance.covered}};
}

bool GuidesModel::cornerStripGivesWayUnderLanguageGuide(double room, double strip, double row) const {
    return languageGuideShown() && WorkspaceLanguageGuide::cornerStripGivesWay(room, strip, row);
}

void GuidesModel::setLanguageGuideAnimates(bool animates) {
    if (language_->animates == animates) return;
    language_->animates = animates;
    emit languageGuideAnimatesChanged();
}

bool GuidesModel::reduceMotion() const {
    return model_.motionPreference() == boundary::SurfaceMotionPreference::reduceMotion;
}

void GuidesModel::setLanguageGuideAnchor(double x, double y, double width, double height, bool enabled) {
    language_->anchor = {x, y, width, height};
    language_->enabled = enabled;
    // Needed even when eligibility stays the same: a moved anchor changes the callout's width and
    // centre, which refresh then publishes.
    refresh();
}

void GuidesModel::refresh() {
    // This local is the current eligibility and hides the clock method of the same name.
    const bool now = eligible();
    if (now != language_->wasEligible) {
        language_->wasEligible = now;
        // Hidden at once when it may no longer show; the waiting starts anew.
        if (!now && language_->state.isPresented) {
            language_->state.isPresented = false;
            // Switched off before publish, so the views already know not to animate when they hear
            // that the callout is gone.
            setLanguageGuideAnimates(false);
        }
        // Runs on both changes: on gaining eligibility it starts the wait, on losing it it merely
        // stops the timer.
        scheduleLanguageGuide();
    }
    publish();
}

// Decides whether the callout shows now, later or not at all. It is called again after each event
// that could alter the answer, and drops any earlier wait first, so at most one is pending.
void GuidesModel::scheduleLanguageGuide() {
    timer_.stop();
    if (!eligible() || language_->state.isPresented) return;
    const platform::SwiftDate at{now()};
    // Without stored preferences the delay is zero, which is not the same as an empty delay; both
    // are passed on to waitSeconds.
    const std::optional<double> delay =
        dependencies_.defaults ? product::WorkspaceLanguageGuidePreferences(dependencies_.defaults).delayUntilEligible(at)
                               : std::optional<double>(0);
    const auto wait = WorkspaceLanguageGuide::waitSeconds(delay, language_->state, at);
    // No wait at all means no timer: nothing happens until something calls this again.
    if (!wait) return;
    if (*wait > 0) {
        // Rounded up to whole milliseconds, so 0.0004 seconds becomes 1 and not 0. Should the
        // timer still fire early, this function runs again and waits out the rest.
        timer_.start(static_cast<int>(std::ceil(*wait * 1000)));
        return;
    }
    // Reset for each new presentation, so languageGuideAppeared records it once.
    language_->state.hasRecordedPresentation = false;
    language_->state.isPresented = true;
    setLanguageGuideAnimates(true);
    publish();
}

void GuidesModel::languageGuideAppeared() {
    // A report that comes after the callout lost eligibility is ignored, as is a second report of
    // the same presentation.
    if (!eligible() || language_->state.hasRecordedPresentation) return;
    if (dependencies_.defaults) product::WorkspaceLanguageGuidePreferences(dependencies_.defaults).recordShown(platform::SwiftDate{now()});
    language_->state.hasRecordedPresentation = true;
}

void GuidesModel::acknowledgeLanguageGuide() {
    WorkspaceLanguageGuide::acknowledge(language_->state, platform::SwiftDate{now()});
    setLanguageGuideAnimates(true);
    publish();
    // Comes after the acknowledgement, because the next wait is worked out from the state it has
    // just changed.
    scheduleLanguageGuide();
}

void GuidesModel::disableLanguageGuide() {
    // Stored before the scheduling below, which reads the preferences again.
    if (dependencies_.defaults) product::WorkspaceLanguageGuidePreferences(dependencies_.defaults).setDisabled(true);
    language_->state.isPresented = false;
    setLanguageGuideAnimates(true);
    publish();
    scheduleLanguageGuide();
}

// Answers true or false when the bus lists its names, and nothing when that cannot be known. A
// player counts as running if a name on the bus begins with the MPRIS prefix. Without a connection
// the answer is given before this returns; otherwise it comes later from the event loop.
void GuidesModel::askMediaPlayerRunning(const QDBusConnection& bus, QObject* context,
                                        std::function<void(std::optional<bool>)> answer) {
    if (!bus.isConnected()) return answer(std::nullopt);
    const auto question = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                         QStringLiteral("/org/freedesktop/DBus"),
                                                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    // The context is both the watcher's parent and the receiver, so if it is destroyed first the
    // answer is never called.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(question), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* done) {
                         // Deleted later because the watcher is still emitting this signal;
                         // without it, each question would leave a watcher behind until the
                         // context goes.
                         done->deleteLater();
                         const QDBusPendingReply<QStringList> reply = *done;
                         if (reply.isError()) return answer(std::nullopt);
                         for (const auto& name : reply.value()) {
                             if (name.startsWith(QStringLiteral("org.mpris.MediaPlayer2."))) return answer(true);
                         }
                         answer(false);
                     });
}

// ---- monitor frame ----

QString GuidesModel::monitorFramePath(double width, double height) const {
    using Kind = CodexMonitorFrameShape::Element::Kind;
    // Written as SVG path data from the origin. A 100 by 40 card begins with "M 4.5696 1.2304 ".
    QString path;
    // Fixed notation with four decimals avoids exponents, and QString::number writes a dot
    // whatever the locale.
    const auto number = [](double value) { return QString::number(value, 'f', 4); };
    for (const auto& element : CodexMonitorFrameShape::path(0, 0, width, height)) {
        switch (element.kind) {
        case Kind::move: path += "M " + number(element.to.x) + " " + number(element.to.y) + " "; break;
        case Kind::line: path += "L " + number(element.to.x) + " " + number(element.to.y) + " "; break;
        case Kind::quad:
            // SVG wants the control point before the end point, the reverse of the element's field
            // order.
            path += "Q " + number(element.control.x) + " " + number(element.control.y) + " " + number(element.to.x) +
                " " + number(element.to.y) + " ";
            break;
        case Kind::close: path += "Z"; break;
        }
    }
    return path;
}

} // namespace tessory::app
