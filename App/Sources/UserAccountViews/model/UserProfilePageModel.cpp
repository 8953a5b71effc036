/*
 * Turns the latest snapshot of a profile source into rows for QML, and turns named actions, typed
 * text and chosen or dropped files into calls on that source. Setters, actions and the source's
 * notifications lead to rebuild(), which asks profilePage() for the content and publishes it.
 * Operations handed to run() work on threads of their own; what they change comes back through the
 * source's observer or through calls queued to the application object. An authority or selection
 * captured at a click is compared again before the work takes effect, because the source may have
 * moved on meanwhile.
 */
#include "UserAccountViews/model/UserProfilePageModel.hpp"

#include "UserAccountViews/decisions/AvatarFileIntake.hpp"
#include "UserAccountViews/decisions/TextBreaks.hpp"
#include "UserAccountViews/decisions/WorkspaceBusinessCard.hpp"
#include "UserAccountViews/model/GuiThreadDelivery.hpp"
#include "UserAccountViews/model/UserAvatarPictureItem.hpp"

#include "TessoryAppBoundary/surface/SurfaceRowChanges.hpp"
#include "UserAccounts/page/UserAccountPage.hpp"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

namespace tessory::app {

namespace {

using namespace profileviews;
using Source = ProfilePageSource;

// The size is passed explicitly, so a text with a zero byte inside is converted whole. Bytes that
// are not valid UTF-8 become replacement characters instead of failing.
QString profileQtText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The switch has no default, which lets the compiler warn when a new kind is missing here. A value
// outside the enum ends up as "text".
QString profileKindName(ProfileItem::Kind kind) {
    switch (kind) {
    case ProfileItem::Kind::text: return QStringLiteral("text");
    case ProfileItem::Kind::button: return QStringLiteral("button");
    case ProfileItem::Kind::iconButton: return QStringLiteral("iconButton");
    case ProfileItem::Kind::tab: return QStringLiteral("tab");
    case ProfileItem::Kind::nameField: return QStringLiteral("nameField");
    case ProfileItem::Kind::emailField: return QStringLiteral("emailField");
    case ProfileItem::Kind::codeField: return QStringLiteral("codeField");
    case ProfileItem::Kind::value: return QStringLiteral("value");
    case ProfileItem::Kind::avatar: return QStringLiteral("avatar");
    case ProfileItem::Kind::spacer: return QStringLiteral("spacer");
    case ProfileItem::Kind::navigation: return QStringLiteral("navigation");
    case ProfileItem::Kind::personalID: return QStringLiteral("personalID");
    }
    return QStringLiteral("text");
}

QString profileStyleName(ProfileItem::Style style) {
    switch (style) {
    case ProfileItem::Style::body: return QStringLiteral("body");
    case ProfileItem::Style::title: return QStringLiteral("title");
    case ProfileItem::Style::semibold: return QStringLiteral("semibold");
    case ProfileItem::Style::callout: return QStringLiteral("callout");
    case ProfileItem::Style::caption: return QStringLiteral("caption");
    case ProfileItem::Style::secondary: return QStringLiteral("secondary");
    case ProfileItem::Style::secondaryCallout: return QStringLiteral("secondaryCallout");
    case ProfileItem::Style::secondaryCaption: return QStringLiteral("secondaryCaption");
    case ProfileItem::Style::monospacedCallout: return QStringLiteral("monospacedCallout");
    }
    return QStringLiteral("body");
}

QString containerName(ProfileRow::Container container) {
    switch (container) {
    case ProfileRow::Container::plain: return QStringLiteral("plain");
    case ProfileRow::Container::column: return QStringLiteral("column");
    case ProfileRow::Container::card: return QStringLiteral("card");
    case ProfileRow::Container::drop: return QStringLiteral("drop");
    case ProfileRow::Container::hero: return QStringLiteral("hero");
    case ProfileRow::Container::details: return QStringLiteral("details");
    }
    return QStringLiteral("plain");
}

} // namespace

QString avatarInitials(const QString& name) {
    // Counted in user-perceived characters, so an emoji or a letter with its
    // combining mark stays whole, and cut to two after upper-casing.
    const QByteArray utf8 = name.toUtf8();
    return profileQtText(useraccounts::AccountPage::initials(std::string_view(utf8.constData(), utf8.size())));
}

bool copyToClipboard(const QString& text) {
    // One write replaces the clipboard's contents: a write that fails leaves
    // what the user had copied before.
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // setText() reports no result, so success is judged by reading the text back. act() marks the
    // personal ID as copied only on true.
    return clipboard->text() == text;
}

// Flattens the icon into seven numbers per command: kind, x1, y1, x2, y2, x, y. An icon of three
// commands gives 21 entries, and the reader has to step by seven in this order; where one element
// ends and the next begins is not kept.
QVariantList iconStrokes(boundary::TessoryIconRole role) {
    QVariantList strokes;
    for (const auto& element : boundary::TessoryIconCatalog::definition(role).elements)
        for (const auto& command : element.commands)
            strokes << static_cast<int>(command.kind) << command.x1 << command.y1 << command.x2 << command.y2
                    << command.x << command.y;
    return strokes;
}

QVariantList personIconStrokes() {
    // Built on the first call and kept for the life of the process; callers get implicitly shared
    // copies.
    static const QVariantList strokes = iconStrokes(boundary::TessoryIconRole::userRound);
    return strokes;
}

namespace {

// The catalogue's picture of an item's symbol: a navigation row always draws
// one, another item only a symbol the catalogue has.
QVariantList symbolStrokes(const ProfileItem& item) {
    // A navigation row with an unknown symbol falls back to the circleHelp icon, while any other
    // item with an unknown symbol gets an empty list.
    if (item.kind == ProfileItem::Kind::navigation)
        return iconStrokes(boundary::legacySymbol(item.symbol).value_or(boundary::TessoryIconRole::circleHelp));
    if (const auto role = boundary::legacySymbol(item.symbol)) return iconStrokes(*role);
    return {};
}

// What tells a row apart from the others on the page: its identifier, else
// its kind and those of its items, else what its items are and say.
std::string profileRowKey(const ProfileRow& row) {
    if (!row.identifier.empty()) return row.identifier;
    // The container's number leads the key, so the same items in another container make another
    // row. With container number 2 and items identified as a and b, the key is "2", "a" and "b",
    // each followed by a newline; items without an identifier are left out.
    std::string key = std::to_string(static_cast<int>(row.container)) + '\n';
    bool identified = false;
    for (const auto& item : row.items) {
        if (item.identifier.empty()) continue;
        key += item.identifier + '\n';
        identified = true;
    }
    if (identified) return key;
    // With no identifier anywhere the texts become part of the key, so such a row counts as a
    // different one as soon as its wording changes, for instance when the language is switched.
    for (const auto& item : row.items) key += std::to_string(static_cast<int>(item.kind)) + ':' + item.text + '\n';
    return key;
}

} // namespace

std::vector<std::string> profileRowKeys(const std::vector<ProfileRow>& rows) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows) keys.push_back(profileRowKey(row));
    // Keys can still repeat here, for instance for two rows of the same container that hold
    // nothing but an empty spacer, so the whole list goes through uniqueRowKeys. It is built in
    // row order, because rebuild() publishes rows and keys side by side.
    return boundary::uniqueRowKeys(std::move(keys));
}

QVariantList profileRowsForQml(const std::vector<ProfileRow>& rows, const QImage& avatar) {
    QVariantList list;
    for (const auto& row : rows) {
        QVariantList items;
        for (const auto& item : row.items) {
            const QString text = profileQtText(item.text);
            const bool isAvatar = item.kind == ProfileItem::Kind::avatar;
            const QString initials = isAvatar ? avatarInitials(text) : QString();
            // Each item gets the same set of entries, with initials, face, image and personIcon
            // left empty unless it is an avatar, so QML can read them without asking for the kind
            // first. An empty shownText is replaced by the text itself. The action travels as a
            // name, which act() looks up again.
            items.push_back(QVariantMap{{"kind", profileKindName(item.kind)},
                                        {"text", text},
                                        {"title", profileQtText(item.title)},
                                        {"help", profileQtText(item.help)},
                                        {"identifier", profileQtText(item.identifier)},
                                        {"symbol", profileQtText(item.symbol)},
                                        {"style", profileStyleName(item.style)},
                                        {"enabled", item.enabled},
                                        {"selected", item.selected},
                                        {"destructive", item.destructive},
                                        {"prominent", item.prominent},
                                        {"wraps", item.wraps},
                                        {"shownText", item.shownText.empty() ? text : profileQtText(item.shownText)},
                                        {"selectable", item.selectable},
                                        {"lineLimit", item.lineLimit},
                                        {"size", item.size},
                                        {"frameWidth", item.frameWidth},
                                        {"frameHeight", item.frameHeight},
                                        {"feedbackDiameter", item.feedbackDiameter},
                                        {"pointerFeedback", item.pointerFeedback},
                                        {"feedbackAvatar", item.feedbackAvatar},
                                        {"initials", initials},
                                        {"face", isAvatar ? profileQtText(std::string(avatarFaceName(userAvatarFace(
                                                                !avatar.isNull(), true, initials.toStdString()))))
                                                          : QString()},
                                        {"image", isAvatar ? QVariant(avatar) : QVariant()},
                                        {"personIcon", isAvatar ? personIconStrokes() : QVariantList()},
                                        {"caption", profileQtText(item.caption)},
                                        {"copyLabel", profileQtText(item.copyLabel)},
                                        {"actionLabel", profileQtText(item.actionLabel)},
                                        {"iconStrokes", symbolStrokes(item)},
                                        {"action", profileQtText(std::string(toString(item.action)))}});
        }
        list.push_back(QVariantMap{{"container", containerName(row.container)},
                                   {"identifier", profileQtText(row.identifier)},
                                   {"highlighted", row.highlighted},
                                   {"spacing", row.spacing},
                                   {"spacingAbove", row.spacingAbove},
                                   {"items", items}});
    }
    return list;
}

UserProfilePageModel::UserProfilePageModel(std::shared_ptr<Source> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), rowList_(new KeyedRowsModel(this)) {
    // Done before the first rows are built, as they may carry a picture that QML draws with this
    // type.
    UserAvatarPictureItem::registerType();
    if (source_) {
        snapshot_ = source_->snapshot();
        // The source may report from an operation's thread, while adopt() changes members that the
        // GUI thread reads, hence the wrapper. The page's address is the key under which the
        // destructor takes the observer out again.
        source_->setObserver(this, onGuiThread(this, [this] { adopt(); }));
    }
    rebuild();
}

UserProfilePageModel::~UserProfilePageModel() {
    *alive_ = false;
    if (source_) source_->setObserver(this, nullptr);
    // The threads started by run() still count down running_ on this object when they finish, so
    // they have to end before its members are destroyed. The observer is removed first, so that
    // operations ending during the wait no longer report to this page.
    operations_.joinAll();
}

QString UserProfilePageModel::layout() const {
    switch (profilePageLayout({.editor = snapshot_.editor,
                               .showsSocialNavigation = showsSocialNavigation_,
                               .inWorkspaceCard = inWorkspaceCard_})) {
    case ProfilePageContent::Layout::workspaceCard: return QStringLiteral("workspaceCard");
    case ProfilePageContent::Layout::compactPages: return QStringLiteral("compactPages");
    case ProfilePageContent::Layout::fullPage: return QStringLiteral("fullPage");
    }
    return QStringLiteral("fullPage");
}

QString UserProfilePageModel::mode() const {
    // The mode's numeric value is the index, so this array has to follow the order of EditorMode
    // and hold a name for each of its values. A mode added to the enum needs its name at the same
    // place here.
    static const char* const names[] = {"viewing",    "editing",     "confirmCurrent",  "sendNew",
                                        "confirmNew", "unconfirmed", "recoveryRequired"};
    return QString::fromLatin1(names[static_cast<int>(snapshot_.editor.mode)]);
}

void UserProfilePageModel::setEnglish(bool english) {
    // An unchanged value returns early because rebuild() emits changed(); a two-way binding in QML
    // could otherwise keep triggering itself. The setters below follow the same rule.
    if (english == english_) return;
    english_ = english;
    rebuild();
}

void UserProfilePageModel::setInWorkspaceCard(bool inCard) {
    if (inCard == inWorkspaceCard_) return;
    inWorkspaceCard_ = inCard;
    rebuild();
}

void UserProfilePageModel::setShowsSocialNavigation(bool shows) {
    if (shows == showsSocialNavigation_) return;
    showsSocialNavigation_ = shows;
    rebuild();
}

void UserProfilePageModel::setCode(const QString& code) {
    if (code == code_) return;
    code_ = code;
    rebuild();
}

QString UserProfilePageModel::displayName() const { return profileQtText(snapshot_.draftDisplayName); }

void UserProfilePageModel::setDisplayName(const QString& name) {
    if (!source_ || name == displayName()) return;
    // The local snapshot takes the text before the source does, so the rebuild and displayName()
    // show what was typed without waiting for the source to report it back.
    snapshot_.draftDisplayName = name.toStdString();
    source_->setDraftDisplayName(snapshot_.draftDisplayName);
    rebuild();
}

QString UserProfilePageModel::email() const { return profileQtText(snapshot_.draftEmail); }

void UserProfilePageModel::setEmail(const QString& email) {
    if (!source_ || email == this->email()) return;
    snapshot_.draftEmail = email.toStdString();
    source_->setDraftEmail(snapshot_.draftEmail);
    // The draft email is not among the values rebuild() hands to profilePage(); what matters here
    // is that it emits changed(), upon which QML reads email() again.
    rebuild();
}

void UserProfilePageModel::run(std::function<void(Source&)> operation) {
    if (!source_) return;
    // Counted before the thread starts, so there is no gap in which a requested operation goes
    // unnoticed. The operation itself runs away from the GUI thread: it works on the source it is
    // given and has to queue a call back for anything that concerns the page.
    ++running_;
    operations_.start([this, source = source_, operation = std::move(operation)] {
        operation(*source);
        --running_;
    });
}

void UserProfilePageModel::guarded(std::function<void(Source&)> operation, bool requiresAuthority) {
    if (!source_) return;
    // The press is captured at the click and asked again on the operation's thread just before the
    // work. If it no longer holds, or none was given, the operation is dropped silently.
    auto press = source_->capturePress(requiresAuthority);
    run([press = std::move(press), operation = std::move(operation)](Source& source) {
        if (press && press()) operation(source);
    });
}

void UserProfilePageModel::act(const QString& name) {
    if (!source_) return;
    const auto action = profileActionNamed(name.toStdString());
    // This is a reference into snapshot_. The signOut case copies it into its lambda, so the
    // thread compares the authority of the click and not that of a later snapshot.
    const auto& authority = snapshot_.authority;
    if (clearsAvatarFileError(action, inWorkspaceCard_)) avatarFileError_ = false;
    switch (action) {
    case ProfileAction::none: return;
    case ProfileAction::beginEdit: guarded([](Source& s) { s.beginEdit(); }); break;
    case ProfileAction::chooseAvatar: chooseAvatar(); break;
    case ProfileAction::removeAvatar:
        // Called directly on this thread, unlike the operations handed to run(). The new snapshot
        // is therefore taken at once, and the rebuild at the end already shows the result.
        source_->removeAvatar();
        snapshot_ = source_->snapshot();
        break;
    case ProfileAction::cancel: guarded([](Source& s) { s.cancel(); }); break;
    case ProfileAction::cancelChanges:
        code_.clear();
        guarded([](Source& s) { s.cancel(); });
        break;
    case ProfileAction::save:
        guarded([](Source& s) { s.save(); });
        break;
    case ProfileAction::checkPending: guarded([](Source& s) { s.checkPending(); }); break;
    case ProfileAction::submitCode: {
        // Text and mode are copied before the field is cleared and the thread starts, since the
        // editor may enter another mode meanwhile and the code belongs to the step it was typed
        // for. In a mode other than the two confirmations nothing is sent, yet the field is
        // emptied.
        const auto typed = code_.toStdString();
        const auto mode = snapshot_.editor.mode;
        code_.clear();
        guarded([typed, mode](Source& s) {
            if (mode == EditorMode::confirmNew) s.confirmNew(typed);
            if (mode == EditorMode::confirmCurrent) s.confirmCurrent(typed);
        });
        break;
    }
    case ProfileAction::sendNewCode: guarded([](Source& s) { s.sendNewCode(); }); break;
    // The false asks for a press that requires no authority, so a page that has none can still try
    // to load again.
    case ProfileAction::retryLoad: guarded([](Source& s) { s.appear(); }, false); break;
    case ProfileAction::profileTab: pagesShowAccount_ = false; break;
    case ProfileAction::accountTab: pagesShowAccount_ = true; break;
    // The question is stored as the authority it was asked under, not as a flag. rebuild() shows
    // it only while that equals the snapshot's authority; with no authority nothing is asked.
    case ProfileAction::requestSignOut: setPagesLogout(authority); break;
    case ProfileAction::recoverySignOut: recoveryLogout_ = authority; break;
    case ProfileAction::dismissSignOut: setPagesLogout(std::nullopt); break;
    case ProfileAction::dismissRecoverySignOut: recoveryLogout_.reset(); break;
    case ProfileAction::confirmSignOut:
    case ProfileAction::confirmRecoverySignOut: {
        // The stored question is read first and then cleared, before the operation starts, so a
        // second click on confirm finds nothing and starts no second logout.
        const auto requested = action == ProfileAction::confirmSignOut ? pagesLogout() : recoveryLogout_;
        if (action == ProfileAction::confirmSignOut) setPagesLogout(std::nullopt);
        else recoveryLogout_.reset();
        if (requested)
            run([requested = *requested](Source& s) {
                // Checked on the operation's thread as well: if the account changed between the
                // question and the logout, the new one is not signed out by an answer meant for
                // the old.
                if (s.isCurrent(requested)) s.logout();
            });
        break;
    }
    case ProfileAction::detailsTab: editsAvatar_ = false; break;
    case ProfileAction::avatarTab: editsAvatar_ = true; break;
    case ProfileAction::openFriends:
        if (openFriends_) openFriends_();
        break;
    case ProfileAction::openSharing:
        if (openSharing_) openSharing_();
        break;
    case ProfileAction::signOut:
        run([authority](Source& s) {
            if (authority && s.isCurrent(*authority)) s.logout();
        });
        break;
    case ProfileAction::copyPersonalID: {
        // The text on screen may be older than the source's state, so the shown ID is checked
        // against a fresh snapshot before it is copied. Copying changes neither the clipboard nor
        // the mark when that check fails.
        const auto fresh = source_->snapshot();
        const auto shown = personalID(snapshot_.account.profileDetails);
        if (shown && copyMayProceed(*shown, fresh.authority, fresh.authority && source_->isCurrent(*fresh.authority),
                                    fresh.presentationAuthenticated, fresh.account.profileDetails)) {
            // The check shows only when the clipboard took the text.
            if (copyToClipboard(profileQtText(*shown))) {
                // The code itself is remembered, and rebuild() passes it on, so the page can tell
                // whether the mark belongs to the code it shows now.
                copiedFriendCode_ = snapshot_.account.profileDetails->friendCode;
            } else {
                copiedFriendCode_.reset();
            }
        }
        break;
    }
    }
    // Operations handed to run() may still be in progress here. This rebuild shows the local
    // changes, such as a switched tab or a cleared code, and the outcome follows through adopt().
    rebuild();
}

void UserProfilePageModel::chooseAvatar() {
    // Both are captured before the chooser opens, so a file picked after the selection or account
    // has changed is recognised as late in queueAvatarRead(). With either missing, no chooser
    // opens.
    const auto selection = snapshot_.avatarSelectionID;
    const auto authority = snapshot_.authority;
    if (!selection || !authority || !chooser_) return;
    QPointer<UserProfilePageModel> self(this);
    // The answer may come after the page is gone, hence the QPointer. An answer without a URL
    // changes nothing.
    chooser_(inWorkspaceCard_, [self, selection = *selection, authority = *authority](std::optional<QString> url) {
        if (self && url) self->queueAvatarRead(*url, selection, authority);
    });
}

void UserProfilePageModel::queueAvatarRead(const QString& fileURL, platform::Uuid selection,
                                           useraccounts::ProfileEditAuthority authority) {
    if (!source_) return;
    snapshot_ = source_->snapshot();
    if (snapshot_.avatarSelectionID != selection || !source_->isCurrent(authority)) return;
    // Tells this read from a later one. If read A is still running when B starts, avatarRead_
    // holds B; A's answer then finds sameRead false, leaves B's marker in place and is judged as
    // an outdated result.
    const auto readID = platform::Uuid::random();
    avatarRead_ = readID;
    avatarFileError_ = false;
    rebuild();
    QPointer<UserProfilePageModel> self(this);
    run([self, readID, selection, authority, url = fileURL.toStdString()](Source&) {
        auto bytes = readAvatarFile(url);
        // The file is read on the operation's thread, and only the outcome is queued to the GUI
        // thread. The application object is the receiver because the page may go away meanwhile;
        // self is tested once the call runs there.
        QMetaObject::invokeMethod(
            qApp,
            [self, readID, selection, authority, bytes = std::move(bytes)]() mutable {
                if (!self) return;
                const bool sameRead = self->avatarRead_ == readID;
                if (sameRead) self->avatarRead_.reset();
                const auto now = self->source_->snapshot();
                // Read, selection and authority are all compared afresh, since each may have
                // changed while the file was being read. An outdated result neither shows an error
                // nor reaches the source.
                if (!avatarReadResultCurrent(sameRead, now.avatarSelectionID == selection,
                                             self->source_->isCurrent(authority))) {
                    self->rebuild();
                    return;
                }
                self->avatarFileError_ = !bytes;
                if (bytes)
                    self->run([bytes = std::move(*bytes), selection](Source& s) mutable {
                        s.selectAvatar(std::move(bytes), selection);
                    });
                self->rebuild();
            },
            Qt::QueuedConnection);
    });
}

bool UserProfilePageModel::dropAvatar(const QStringList& urls) {
    avatarDropTargeted_ = false;
    if (!source_) return false;
    snapshot_ = source_->snapshot();
    std::vector<std::string> list;
    for (const auto& url : urls) list.push_back(url.toStdString());
    // The code after this test takes the first URL and dereferences selection and authority, so
    // avatarDropTaken() has to refuse an empty list and a missing value of either.
    if (!avatarDropTaken(list, snapshot_.avatarSelectionID.has_value(), snapshot_.authority.has_value())) {
        rebuild();
        return false;
    }
    queueAvatarRead(urls.front(), *snapshot_.avatarSelectionID, *snapshot_.authority);
    // True means the drop was accepted for reading. Whether the file can be used turns out later
    // and shows as avatarFileError_.
    return true;
}

void UserProfilePageModel::setAvatarDropTargeted(bool targeted) {
    if (targeted == avatarDropTargeted_) return;
    avatarDropTargeted_ = targeted;
    rebuild();
}

// Only stores the entry; appear() opens it, so the entry has to be set before the page is shown.
// The tab is chosen right away from the entry's kind.
void UserProfilePageModel::setWorkspaceEntry(profileviews::ProfileEntry entry, std::function<bool()> claim) {
    pagesShowAccount_ = entry.kind == profileviews::ProfileEntry::Kind::account;
    entry_ = std::move(entry);
    claim_ = std::move(claim);
    rebuild();
}

void UserProfilePageModel::appear() {
    visible_ = true;
    if (!source_) return;
    if (!inWorkspaceCard_) {
        run([](Source& s) { s.appear(); });
        return;
    }
    if (entry_.authority) {
        openWorkspaceEntry();
    } else {
        run([](Source& s) { s.appear(); });
    }
}

void UserProfilePageModel::openWorkspaceEntry() {
    const auto authority = *entry_.authority;
    // claim_() stands last so that it is called only for an entry that could be opened; an entry
    // under an outdated authority is not claimed. The caller has already made sure that source_
    // and the entry's authority exist.
    if (!inWorkspaceCard_ || !source_->isCurrent(authority) || !claim_ || !claim_()) return;
    QPointer<UserProfilePageModel> self(this);
    const auto entry = entry_;
    run([self, entry, authority](Source& s) {
        s.beginEdit();
        QMetaObject::invokeMethod(
            qApp,
            [self, entry, authority] {
                // Queued after beginEdit() has returned, so the snapshot below reflects its
                // effect. If the page was left in the meantime, no chooser opens and no file is
                // read.
                if (!self || !self->visible_) return;
                self->snapshot_ = self->source_->snapshot();
                // A reference into snapshot_, which queueAvatarRead() replaces; the ID is
                // therefore handed over by value.
                const auto& selection = self->snapshot_.avatarSelectionID;
                const auto follow = entryFollowUp(entry, self->snapshot_.editor.mode,
                                                  self->source_->isCurrent(authority), selection.has_value());
                if (follow != EntryFollowUp::nothing) self->editsAvatar_ = true;
                if (follow == EntryFollowUp::readDroppedFile)
                    self->queueAvatarRead(QString::fromStdString(entry.droppedURL), *selection, authority);
                if (follow == EntryFollowUp::chooseAvatar) self->chooseAvatar();
                self->rebuild();
            },
            Qt::QueuedConnection);
    });
}

void UserProfilePageModel::dismissSignOutConfirmation() {
    if (!pagesLogout()) return;
    setPagesLogout(std::nullopt);
    rebuild();
}

void UserProfilePageModel::bindSignOutAuthority(SignOutAuthorityBinding binding) {
    signOutBinding_ = std::move(binding);
    rebuild();
}

std::optional<useraccounts::ProfileEditAuthority> UserProfilePageModel::pagesLogout() const {
    // A binding's read and write are tested separately, so a host has to supply both or neither.
    // With one alone, the question would be written in one place and looked for in another.
    return signOutBinding_.read ? signOutBinding_.read() : pagesLogout_;
}

void UserProfilePageModel::setPagesLogout(std::optional<useraccounts::ProfileEditAuthority> authority) {
    if (signOutBinding_.write) signOutBinding_.write(std::move(authority));
    else pagesLogout_ = std::move(authority);
}

namespace {

QString withoutBreakMarks(const QString& text) {
    return QString::fromStdString(TextBreaks::plain(text.toStdString()));
}

} // namespace

void UserProfilePageModel::copyValue(const QString& text) {
    const QString plain = withoutBreakMarks(text);
    if (!plain.isEmpty()) copyToClipboard(plain);
}

void UserProfilePageModel::selectValue(const QString& text) {
    auto* clipboard = QGuiApplication::clipboard();
    const QString plain = withoutBreakMarks(text);
    // The selection clipboard exists only on some platforms, such as X11. Elsewhere selecting a
    // value does nothing, and the ordinary clipboard is left alone in either case.
    if (plain.isEmpty() || !clipboard->supportsSelection()) return;
    clipboard->setText(plain, QClipboard::Selection);
}

void UserProfilePageModel::disappear() {
    visible_ = false;
    code_.clear();
    // A file read still running then finds another marker than its own, so its result is treated
    // as outdated when it arrives.
    avatarRead_.reset();
    recoveryLogout_.reset();
    // A sign-out question is answered on the page that asked it: coming back
    // shows the tabs again.
    setPagesLogout(std::nullopt);
    rebuild();
}

void UserProfilePageModel::adopt() {
    if (!source_) return;
    const auto before = snapshot_;
    snapshot_ = source_->snapshot();
    if (snapshot_.account != before.account) source_->synchronizeIdentity();
    if (snapshot_.editor.mode != before.editor.mode) {
        // A code belongs to the step it was typed in: one entered for confirmCurrent must not
        // stand in the field when confirmNew begins.
        code_.clear();
        // Outside editing there is no picture to work on, so the avatar tab, its error and any
        // read under way are dropped together.
        if (snapshot_.editor.mode != EditorMode::editing) {
            editsAvatar_ = false;
            avatarFileError_ = false;
            avatarRead_.reset();
        }
        recoveryLogout_.reset();
    }
    // Withdraws a question asked under another authority. If it was asked under A and the snapshot
    // now has B, or none, it is cleared instead of returning should A become current again.
    if (snapshot_.authority != before.authority && pagesLogout() && pagesLogout() != snapshot_.authority)
        setPagesLogout(std::nullopt);
    rebuild();
}

void UserProfilePageModel::rebuild() {
    const auto current = [&](const std::optional<useraccounts::ProfileEditAuthority>& asked) {
        // Both have to be present: two empty optionals compare equal, and without these tests a
        // page with no question and no authority would show the confirmation.
        return asked && snapshot_.authority && *asked == *snapshot_.authority;
    };
    const auto content = profilePage({.english = english_,
                                      .editor = snapshot_.editor,
                                      .profile = snapshot_.account.profile(),
                                      .details = snapshot_.account.profileDetails,
                                      .showsSocialNavigation = showsSocialNavigation_,
                                      .inWorkspaceCard = inWorkspaceCard_,
                                      .code = code_.toStdString(),
                                      .avatarFileError = avatarFileError_,
                                      .editsAvatar = editsAvatar_,
                                      .avatarDropTargeted = avatarDropTargeted_,
                                      .avatarReadInFlight = avatarRead_.has_value(),
                                      .recoveryLogoutCurrent = current(recoveryLogout_),
                                      .pagesLogoutCurrent = current(pagesLogout()),
                                      .pagesShowAccount = pagesShowAccount_,
                                      .draftDisplayName = snapshot_.draftDisplayName,
                                      .copiedFriendCode = copiedFriendCode_});
    const auto rows = profileRowsForQml(content.rows, avatar_.picture(snapshot_));
    // Compared before rows_ is replaced, so rowsChanged() is emitted only for a real difference.
    // changed() follows in any case, because values outside the rows, such as the code or the
    // mode, may have changed alone.
    const bool different = rows != rows_;
    // The list first: the rows it keeps keep their items, and what they read
    // from `rows` afterwards stands at the same places.
    rowList_->publish(rows, profileRowKeys(content.rows));
    rows_ = rows;
    if (different) emit rowsChanged();
    emit changed();
}

} // namespace tessory::app
