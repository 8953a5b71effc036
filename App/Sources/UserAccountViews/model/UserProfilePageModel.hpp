#pragma once
// The profile page's model for QML: the rows the page decisions give for the
// editor's and the controller's latest snapshot and the page's own state (the
// typed code, the avatar file read in flight and its error, the edit form's
// page, the sign-out confirmations), and `act(action)`, which carries out the
// action a row names. Editor operations go through the page's runner: a
// press is carried out only when the session and the editor's draft it was
// made under are still current. A chosen or dropped avatar file is read off
// the GUI thread; a result overtaken by a newer read, another draft or
// another session is dropped.
//
// GUI thread only. Operations run on threads of their own; destroying the
// model waits for them.

// moc cannot parse the standard library's concepts these reach.
#ifndef Q_MOC_RUN
#include "UserAccountViews/decisions/ProfilePageContent.hpp"
#include "UserAccountViews/model/KeyedRowsModel.hpp"
#include "UserAccountViews/model/ProfilePageSource.hpp"
#include "UserAccountViews/model/ViewOperationThreads.hpp"
#include "UserAccountViews/model/AvatarPicture.hpp"

#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"
#endif

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessory::app {

class UserProfilePageModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The same rows as a list model: a republication keeps the rows that
    // stayed (a field being typed in keeps its focus and caret).
    Q_PROPERTY(QObject* rowList READ rowList CONSTANT)
    Q_PROPERTY(QString layout READ layout NOTIFY changed)
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY changed)
    Q_PROPERTY(bool inWorkspaceCard READ inWorkspaceCard WRITE setInWorkspaceCard NOTIFY changed)
    Q_PROPERTY(bool showsSocialNavigation READ showsSocialNavigation WRITE setShowsSocialNavigation NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)

public:
    // Asks the user for one PNG or JPEG file; answers its file URL, or nothing.
    using AvatarChooser = std::function<void(bool inWorkspaceCard, std::function<void(std::optional<QString> fileURL)>)>;

    explicit UserProfilePageModel(std::shared_ptr<profileviews::ProfilePageSource> source, QObject* parent = nullptr);
    ~UserProfilePageModel() override;

    QVariantList rows() const { return rows_; }
    QObject* rowList() const { return rowList_; }
    QString layout() const;
    bool english() const { return english_; }
    void setEnglish(bool english);
    bool inWorkspaceCard() const { return inWorkspaceCard_; }
    void setInWorkspaceCard(bool inCard);
    bool showsSocialNavigation() const { return showsSocialNavigation_; }
    void setShowsSocialNavigation(bool shows);
    QString code() const { return code_; }
    void setCode(const QString& code);
    QString displayName() const;
    void setDisplayName(const QString& name);
    QString email() const;
    void setEmail(const QString& email);
    QString mode() const;

    void setAvatarChooser(AvatarChooser chooser) { chooser_ = std::move(chooser); }
    void setNavigation(std::function<void()> openFriends, std::function<void()> openSharing) {
        openFriends_ = std::move(openFriends);
        openSharing_ = std::move(openSharing);
    }
    // The workspace entry the card form was opened with, and its one-shot
    // claim; the account entry starts the pages on their account page.
    void setWorkspaceEntry(profileviews::ProfileEntry entry, std::function<bool()> claim);

    const profileviews::ProfilePageSnapshot& snapshot() const noexcept { return snapshot_; }
    bool working() const noexcept { return running_.load() > 0; }
    bool avatarReading() const noexcept { return avatarRead_.has_value(); }
    bool avatarFileError() const noexcept { return avatarFileError_; }
    // Where the pages keep the authority their sign-out was asked under:
    // the page's own state, or a binding its holder gives (the workspace
    // card's form binds it to the panel's one sign-out authority). Without
    // a binding, or given an empty one, the page keeps its own.
    struct SignOutAuthorityBinding {
        std::function<std::optional<useraccounts::ProfileEditAuthority>()> read;
        std::function<void(std::optional<useraccounts::ProfileEditAuthority>)> write;
    };
    void bindSignOutAuthority(SignOutAuthorityBinding binding);
    // The bound value changed elsewhere: the pages are drawn again.
    void signOutAuthorityChanged() { rebuild(); }
    // The pages' sign-out asks for confirmation.
    bool signOutConfirming() const { return pagesLogout().has_value(); }
    // The section the page lies in goes back to its card: no confirmation stays asked.
    void dismissSignOutConfirmation();

    Q_INVOKABLE void act(const QString& action);
    // A file list dropped on the card form's avatar page; true when taken.
    Q_INVOKABLE bool dropAvatar(const QStringList& urls);
    Q_INVOKABLE void setAvatarDropTargeted(bool targeted);
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // A value row's context menu, or a copy of its selected text: the text
    // onto the clipboard as plain text, without the marks that let it wrap.
    Q_INVOKABLE void copyValue(const QString& text);
    // A wrapped value's text selected with the mouse: the X selection holds
    // it as plain text too.
    Q_INVOKABLE void selectValue(const QString& text);
    // Reads the file and hands it to the draft of `selection`, while still current.
    void queueAvatarRead(const QString& fileURL, platform::Uuid selection, useraccounts::ProfileEditAuthority authority);

signals:
    void changed();
    void rowsChanged();

private:
    void run(std::function<void(profileviews::ProfilePageSource&)> operation);
    // The page's runner: taken now, carried out on a worker if still current.
    void guarded(std::function<void(profileviews::ProfilePageSource&)> operation, bool requiresAuthority = true);
    void adopt();
    void rebuild();
    void chooseAvatar();
    void openWorkspaceEntry();
    std::optional<useraccounts::ProfileEditAuthority> pagesLogout() const;
    void setPagesLogout(std::optional<useraccounts::ProfileEditAuthority> authority);

    std::shared_ptr<profileviews::ProfilePageSource> source_;
    profileviews::ProfilePageSnapshot snapshot_;
    QVariantList rows_;
    KeyedRowsModel* rowList_;
    AvatarPictureCache avatar_;
    bool english_ = false;
    bool inWorkspaceCard_ = false;
    bool showsSocialNavigation_ = false;
    bool visible_ = false;
    // The page's own state.
    QString code_;
    bool avatarFileError_ = false;
    bool editsAvatar_ = false;
    bool avatarDropTargeted_ = false;
    std::optional<platform::Uuid> avatarRead_;
    std::optional<useraccounts::ProfileEditAuthority> recoveryLogout_;
    std::optional<useraccounts::ProfileEditAuthority> pagesLogout_;
    SignOutAuthorityBinding signOutBinding_;
    bool pagesShowAccount_ = false;
    std::optional<std::string> copiedFriendCode_;
    profileviews::ProfileEntry entry_;
    std::function<bool()> claim_;
    AvatarChooser chooser_;
    std::function<void()> openFriends_;
    std::function<void()> openSharing_;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::atomic<int> running_{0};
    ViewOperationThreads operations_;
};

// Puts the text on the clipboard in one write; whether it took.
bool copyToClipboard(const QString& text);
// Up to two upper-case initials of a name, in whole user-perceived characters.
QString avatarInitials(const QString& name);
// An icon of the product's catalogue as the views stroke it on its 24 x 24
// grid: seven numbers a command (kind, x1, y1, x2, y2, x, y).
QVariantList iconStrokes(boundary::TessoryIconRole role);
// The person icon a user avatar shows without picture or initials.
QVariantList personIconStrokes();
// A decision row as QML reads it.
// An avatar item's "image" is `avatar` (null for the initials).
QVariantList profileRowsForQml(const std::vector<profileviews::ProfileRow>& rows, const QImage& avatar);
// What tells each row apart from the others on its page, in the rows' order:
// the keys a `KeyedRowsModel` of the rows is published with.
std::vector<std::string> profileRowKeys(const std::vector<profileviews::ProfileRow>& rows);

} // namespace tessory::app
