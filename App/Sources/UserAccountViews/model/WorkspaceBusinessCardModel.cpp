/*
 * Builds the signed-in user's card as one map of values for QML, from the source's latest snapshot
 * and the card's own flags and size. A change in the source reaches adopt, which replaces the
 * snapshot, settles which loads go on and calls rebuild; setters and presses change a flag and
 * call rebuild too. Activity loads and the editor's appear call run on worker threads, which take
 * the authority they were asked under by value. Those tied to the card's time on screen carry the
 * token of one stop source, which is replaced at each restart.
 */
#include "UserAccountViews/model/WorkspaceBusinessCardModel.hpp"

#include "UserAccountViews/decisions/AvatarFileIntake.hpp"
#include "UserAccountViews/model/UserProfilePageModel.hpp"
#include "UserAccountViews/model/GuiThreadDelivery.hpp"
#include "UserAccountViews/model/UserAvatarPictureItem.hpp"

#include <QClipboard>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace tessory::app {

namespace {

using namespace profileviews;

// The same gap goes to QML and into the width calculations below, so the measured text fits only
// while both use this value.
constexpr double kDetailsGap = 12;
constexpr int kEmailFontSize = 11;
// The smallest size the action buttons' labels shrink to (the views' own floor).
constexpr int kActionMinimumPixelSize = 9;

QString cardQtText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

WorkspaceBusinessCardModel::WorkspaceBusinessCardModel(std::shared_ptr<ProfilePageSource> source, Open open,
                                                       QObject* parent)
    : QObject(parent), source_(std::move(source)), open_(std::move(open)) {
    UserAvatarPictureItem::registerType();
    if (source_) {
        snapshot_ = source_->snapshot();
        // The snapshot and the card map have no lock, so the notification is passed through
        // onGuiThread and adopt does not run beside the GUI thread's own reads.
        source_->setObserver(this, onGuiThread(this, [this] { adopt(); }));
    }
    rebuild();
}

// The order matters: the observer goes first so that no new notification is asked for, then the
// bound load is told to stop, and last the threads are joined, because their jobs still write
// running_ through this object.
WorkspaceBusinessCardModel::~WorkspaceBusinessCardModel() {
    if (source_) source_->setObserver(this, nullptr);
    boundLoad_.request_stop();
    operations_.joinAll();
}

// Callers dereference the authority or the profile once this holds, so cardShows must answer false
// while either is missing.
bool WorkspaceBusinessCardModel::shows() const {
    return cardShows(snapshot_.presentationAuthenticated, snapshot_.authority, snapshot_.account.profile());
}

void WorkspaceBusinessCardModel::setEnglish(bool english) {
    if (english == english_) return;
    english_ = english;
    rebuild();
}

void WorkspaceBusinessCardModel::setCanOpen(bool canOpen) {
    if (canOpen == canOpen_) return;
    canOpen_ = canOpen;
    rebuild();
}

// An unchanged size returns early, so repeated reports from the view cost no rebuild and no
// changed signal.
void WorkspaceBusinessCardModel::setSize(double width, double height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    rebuild();
}

void WorkspaceBusinessCardModel::loadActivity(bool refresh, std::stop_token cancel) {
    if (!source_ || !shows()) return;
    // Counted before the thread starts, so the load already shows as running when this call
    // returns; the job takes the count back when its update ends.
    ++running_;
    operations_.start([this, source = source_, authority = *snapshot_.authority, refresh, cancel = std::move(cancel)] {
        source->updateProfileActivity(false, authority, refresh, cancel);
        --running_;
    });
}

void WorkspaceBusinessCardModel::restartBoundLoad() {
    boundLoad_.request_stop();
    // A stop source cannot be reset once stopped, so a new one replaces it. Jobs already started
    // keep the old token and stay stopped.
    boundLoad_ = std::stop_source();
    loadActivity(false, boundLoad_.get_token());
}

void WorkspaceBusinessCardModel::appearEditor() {
    if (!appearsEditor_ || !source_ || !snapshot_.authority || !snapshot_.presentationAuthenticated) return;
    ++running_;
    // Bound to the card's time on screen and its authority, as its load is.
    operations_.start([source = source_, authority = *snapshot_.authority, cancel = boundLoad_.get_token(), this] {
        // Checked on the worker, as the card may have gone or the authority changed between the
        // press of events and the thread's start.
        if (!cancel.stop_requested() && source->isCurrent(authority)) source->appear();
        --running_;
    });
}

void WorkspaceBusinessCardModel::toggleLevel() {
    if (!snapshot_.activeDays) return;
    showsLevel_ = !showsLevel_;
    // The panel's own load outlives the card, as a press's answer does.
    if (showsLevel_) loadActivity(true, {});
    rebuild();
}

void WorkspaceBusinessCardModel::copyPersonalID() {
    if (!source_) return;
    // The ID comes from the snapshot the card was drawn from, the rest from a fresh one. An
    // account change not yet adopted is thus seen before the ID on screen is copied.
    const auto shown = personalID(snapshot_.account.profileDetails);
    const auto fresh = source_->snapshot();
    if (!shown || !copyMayProceed(*shown, fresh.authority, fresh.authority && source_->isCurrent(*fresh.authority),
                                  fresh.presentationAuthenticated, fresh.account.profileDetails))
        return;
    // Holds the result of the clipboard write: a failed one leaves the button's label at "copy",
    // even after an earlier success.
    copied_ = copyToClipboard(cardQtText(*shown));
    rebuild();
}

// The flag also feeds cardLayout, so the rebuild recomputes the card's measures and not only the
// email text.
void WorkspaceBusinessCardModel::expandEmail() {
    showsFullEmail_ = true;
    rebuild();
}

void WorkspaceBusinessCardModel::closeEmail() {
    showsFullEmail_ = false;
    rebuild();
}

// Editing and choosing an avatar need canEdit and carry the authority the card was drawn under.
// The account entry needs only canOpen_ and carries none. Any other name does nothing.
void WorkspaceBusinessCardModel::open(const QString& entry) {
    if (!open_ || !shows()) return;
    const auto& authority = *snapshot_.authority;
    const bool canEdit = cardCanEdit(canOpen_, snapshot_.editor);
    if (entry == QLatin1String("edit") && canEdit) open_({ProfileEntry::Kind::edit, authority});
    if (entry == QLatin1String("chooseAvatar") && canEdit) open_({ProfileEntry::Kind::chooseAvatar, authority});
    if (entry == QLatin1String("account") && canOpen_) open_({ProfileEntry::Kind::account, std::nullopt});
}

// Takes exactly one file: a drop of two is refused whole, not cut down to the first. The answer is
// that of open_, so a drop the opener declines counts as not taken.
bool WorkspaceBusinessCardModel::dropAvatar(const QStringList& urls) {
    if (!open_ || !shows() || !cardCanEdit(canOpen_, snapshot_.editor) || urls.size() != 1) return false;
    const auto url = urls.front().toStdString();
    const auto path = avatarFilePath(url);
    if (!path || !isAvatarImageName(*path)) return false;
    return open_({ProfileEntry::Kind::droppedAvatar, *snapshot_.authority, url});
}

void WorkspaceBusinessCardModel::appear() {
    visible_ = true;
    showsLevel_ = showsFullEmail_ = copied_ = false;
    // Must come before appearEditor, which copies the current token: after a disappear the old
    // token is stopped, and the editor's job would skip its call.
    restartBoundLoad();
    appearEditor();
    rebuild();
}

// Stops only the load bound to the card. The flags keep their values until the next appear clears
// them.
void WorkspaceBusinessCardModel::disappear() {
    visible_ = false;
    boundLoad_.request_stop();
    rebuild();
}

void WorkspaceBusinessCardModel::adopt() {
    if (!source_) return;
    // The old snapshot and its gate are read before the replacement, since shows() judges whatever
    // snapshot_ holds. For example, with the same authority, a gate going from closed to open
    // gives shownBefore false and restarts the load.
    const auto before = snapshot_;
    const bool shownBefore = shows();
    snapshot_ = source_->snapshot();
    const bool authorityChanged = snapshot_.authority != before.authority;
    if (authorityChanged) showsLevel_ = showsFullEmail_ = copied_ = false;
    // The load belongs to the drawn card: it starts again for a new authority,
    // and when the card draws again after its gate had closed; a closed gate stops it.
    if (!shows())
        boundLoad_.request_stop();
    else if (visible_ && (authorityChanged || !shownBefore))
        restartBoundLoad();
    // The stop source is settled by now: a restarted load has given a new token, and a closed gate
    // has stopped the current one, so the editor's job then does nothing.
    if (visible_ && authorityChanged) appearEditor();
    const auto emailOf = [](const ProfilePageSnapshot& s) { return s.account.profile() ? s.account.profile()->email : ""; };
    // A missing profile counts as an empty address, so the full view also closes when a profile
    // with an address goes away.
    if (emailOf(snapshot_) != emailOf(before)) showsFullEmail_ = false;
    rebuild();
}

// Starts from an empty map each time, so a closed gate publishes an empty card and no value of the
// former account lingers.
void WorkspaceBusinessCardModel::rebuild() {
    QVariantMap card;
    if (shows()) {
        const auto& profile = *snapshot_.account.profile();
        const auto texts = cardTexts(english_);
        const auto layout = cardLayout(width_, height_, showsFullEmail_);
        const bool canEdit = cardCanEdit(canOpen_, snapshot_.editor);
        const auto days = snapshot_.activeDays;
        card["title"] = cardQtText(texts.title);
        card["status"] = status_.isEmpty() ? (english_ ? QStringLiteral("Signed in") : QStringLiteral("已登录")) : status_;
        card["displayName"] = cardQtText(profile.ownDisplayName());
        const QString initials = avatarInitials(cardQtText(profile.ownDisplayName()));
        card["initials"] = initials;
        // The card shows the stored avatar, not a draft's.
        const QImage& picture = avatar_.picture({.account = snapshot_.account});
        card["avatar"] = picture;
        card["personIcon"] = personIconStrokes();
        // Stored data and a usable picture are passed separately, so an avatar whose data gives no
        // image can be told from having no avatar.
        card["avatarFace"] = cardQtText(std::string(avatarFaceName(
            cardAvatarFace(snapshot_.account.profileAvatarData.has_value(), !picture.isNull(), initials.toStdString()))));
        card["narrow"] = layout.narrow;
        card["spacing"] = layout.spacing;
        card["margin"] = layout.margin;
        card["avatarDiameter"] = layout.avatarDiameter;
        card["nameBottom"] = layout.nameBottom;
        card["metadataSpacing"] = layout.metadataSpacing;
        card["actionsTop"] = layout.actionsTop;
        card["detailsGap"] = kDetailsGap;
        card["canEdit"] = canEdit;
        card["canOpen"] = canOpen_;
        card["prominentOffOpacity"] = prominentOffOpacity();
        card["plainOffOpacity"] = plainOffOpacity();
        card["levelShown"] = days.has_value();
        // showsLevel_ can outlast the days it was opened for, so both are required here.
        card["showsLevel"] = showsLevel_ && days.has_value();
        card["showsFullEmail"] = showsFullEmail_;
        card["copied"] = copied_;
        if (days) {
            const auto panel = activityPanel(static_cast<int>(*days), english_);
            card["levelLabel"] = cardQtText(levelLabel(panel.level));
            card["levelSymbol"] = cardQtText(std::string(levelSymbol(panel.level)));
            const auto icon = levelIcon(levelSymbol(panel.level));
            card["levelIcon"] = icon.role ? iconStrokes(*icon.role) : QVariantList();
            card["levelGlyph"] = cardQtText(std::string(icon.glyph));
            card["activeDays"] = cardQtText(panel.activeDays);
            card["nextLevel"] = cardQtText(panel.nextLevel);
            card["progress"] = panel.progress;
        }
        if (const auto id = personalID(snapshot_.account.profileDetails)) {
            card["personalID"] = cardQtText(*id);
            card["personalIDSize"] = kPersonalIDFontSize;
            card["personalIDMinimumSize"] = smallestPixelSize(kPersonalIDFontSize, kPersonalIDMinimumScale);
            QVariantList dots;
            for (const auto& dot : personalMark(*id, 14, 16))
                dots.push_back(QVariantMap{{"x", dot.x}, {"y", dot.y}, {"size", dot.size}, {"radius", dot.radius}});
            card["mark"] = dots;
        }
        const QString email = cardQtText(profile.email);
        card["email"] = email;
        QFont font;
        // The fit below holds only for an email drawn in the default font at this pixel size.
        font.setPixelSize(kEmailFontSize);
        const QFontMetricsF metrics(font);
        const TextAdvance advance = [&](std::u16string_view text) {
            return metrics.horizontalAdvance(
                QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
        };
        // The buttons' titles at the smallest size their labels shrink to.
        QFont actionFont;
        actionFont.setPixelSize(kActionMinimumPixelSize);
        actionFont.setBold(true);
        const QFontMetricsF actionMetrics(actionFont);
        // The wider title decides for both buttons, so they switch to short titles together. With
        // widths of 60 and 48, 60 is tested. The help texts keep the full titles.
        const double widestTitle = std::max(actionMetrics.horizontalAdvance(cardQtText(texts.edit)),
                                            actionMetrics.horizontalAdvance(cardQtText(texts.account)));
        const bool shortTitles = cardActionsUseShortTitles(width_, height_, kDetailsGap, widestTitle);
        const auto address = email.toStdU16String();
        const auto fitted = emailThatFits(address, emailAvailableWidth(width_, height_, kDetailsGap), advance);
        // When no shortened form fits, emailFitted is empty and emailFits is false, while "email"
        // still holds the whole address.
        card["emailFits"] = fitted.has_value();
        card["emailFitted"] = fitted ? QString::fromStdU16String(*fitted) : QString();
        card["texts"] = QVariantMap{{"levelHelp", cardQtText(texts.levelHelp)},
                                    {"chooseAvatar", cardQtText(texts.chooseAvatar)},
                                    {"edit", cardQtText(shortTitles ? texts.editShort : texts.edit)},
                                    {"editHelp", cardQtText(texts.edit)},
                                    {"account", cardQtText(shortTitles ? texts.accountShort : texts.account)},
                                    {"accountHelp", cardQtText(texts.account)},
                                    {"levelProgress", cardQtText(texts.levelProgress)},
                                    {"copy", cardQtText(copied_ ? texts.copied : texts.copy)},
                                    {"personalID", cardQtText(texts.personalIDLabel)},
                                    {"signInEmail", cardQtText(texts.signInEmail)},
                                    {"viewFullEmail", cardQtText(texts.viewFullEmail)},
                                    {"closeEmail", cardQtText(texts.closeEmail)}};
    }
    // Stored before the signal, so a handler reading the card gets the new map.
    card_ = card;
    emit changed();
}

} // namespace tessory::app
