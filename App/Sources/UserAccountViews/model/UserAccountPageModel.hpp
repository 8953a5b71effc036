#pragma once
// The account page's model for QML: the rows the page decisions give for the
// controller's latest state, the two fields' texts, and `act(action)`, which
// starts the controller operation a row names. With no controller (a build
// without an account service) the page says so and offers nothing; while the
// host could not build the account stack it says so and offers a retry, and
// the controller the retry builds is attached then.
//
// GUI thread only. Operations run on threads of their own, so a cancel can
// reach the controller while a code is being checked; the controller's
// published states come back to the GUI thread. Destroying the model waits
// for the operations still running.

#include "TessoryUserAccounts/errors/LockRefusal.hpp"
#include "UserAccounts/controller/UserAccountController.hpp"
#include "UserAccounts/page/AccountPageRefreshOwner.hpp"
#include "UserAccounts/page/UserAccountPage.hpp"
#include "UserAccountViews/model/AccountRecoveryFeedbackModel.hpp"
#include "UserAccountViews/model/KeyedRowsModel.hpp"
#include "UserAccountViews/model/ViewOperationThreads.hpp"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <atomic>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessory::app {

class UserAccountPageModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // The same rows as a list model: a republication keeps the rows that
    // stayed (a field being typed in keeps its focus and caret).
    Q_PROPERTY(QObject* rowList READ rowList CONSTANT)
    // The identifier of the account service content as a whole.
    Q_PROPERTY(QString identifier READ identifier NOTIFY changed)
    Q_PROPERTY(bool configured READ configured NOTIFY changed)
    // The sign-in field that should hold the keyboard focus ("tessory.user.email",
    // "tessory.user.code"), empty for none.
    Q_PROPERTY(QString loginFocus READ loginFocus NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY changed)
    Q_PROPERTY(bool compactLogin READ compactLogin WRITE setCompactLogin NOTIFY changed)
    Q_PROPERTY(bool inWorkspaceCard READ inWorkspaceCard WRITE setInWorkspaceCard NOTIFY changed)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // The recovery feedback above the sign-in form, while the controller has
    // a profile editor and the page shows the sign-in; null otherwise.
    Q_PROPERTY(QObject* recovery READ recovery NOTIFY changed)

public:
    UserAccountPageModel(std::shared_ptr<useraccounts::UserAccountController> controller, const platform::Clock& clock,
                         QObject* parent = nullptr);
    ~UserAccountPageModel() override;

    QVariantList rows() const { return rows_; }
    QObject* rowList() const { return rowList_; }
    bool configured() const { return controller_ != nullptr; }
    QString identifier() const { return identifier_; }
    QString email() const { return email_; }
    void setEmail(const QString& email);
    QString code() const { return code_; }
    void setCode(const QString& code);
    bool english() const { return english_; }
    void setEnglish(bool english);
    bool compactLogin() const { return compactLogin_; }
    void setCompactLogin(bool compact);
    bool inWorkspaceCard() const { return inWorkspaceCard_; }
    void setInWorkspaceCard(bool inCard);
    QString phase() const;

    const useraccounts::UserAccountState& state() const noexcept { return state_; }
    // Whether an operation started from the page is still running.
    bool working() const noexcept { return running_.load() > 0; }
    // Run after a cancelled sign-in (the host leaves the form); none by default.
    void setCancelAction(std::function<void()> cancel) { cancel_ = std::move(cancel); }
    // The controller, once the host could build it; only the first is taken.
    void attach(std::shared_ptr<useraccounts::UserAccountController> controller);
    // While no controller is attached, the page offers to build the stack
    // again through this; none: the build names no service.
    void setRetrySetup(std::function<void()> retry);
    // The profile views' source over the controller's editor, when it has
    // one: the recovery feedback reads it, and leaving the page leaves the
    // editor's page too.
    void setProfileSource(std::shared_ptr<profileviews::ProfilePageSource> source);
    QObject* recovery() const;
    // While no controller is attached: another running Tessory holds the
    // account storage, which the page says instead of offering a retry.
    void setAnotherInstanceRuns();
    // While no controller is attached: the account storage's lock file is not
    // intact; the page says how and offers `retry`.
    void setDamagedLock(useraccounts::LockFault fault, std::function<void()> retry);

    // The focus gates the host answers: whether the panel lets the focus
    // move into the page now, and whether the panel window is the key window.
    void setFocusGates(std::function<bool()> panelAllowsLoginFocus, std::function<bool()> panelIsKey);
    QString loginFocus() const { return loginFocus_; }
    // The panel window became the key window, or stopped being it.
    void panelKeyChanged(bool key);
    // The application became active: the page on screen reloads its data.
    void applicationBecameActive();
    // Records today's activity for the current session, when there is one,
    // on the page's operation threads; its outcome is the controller's.
    void recordProfileActivity();

    Q_INVOKABLE void act(const QString& action);
    // The page is shown or left: reloads go through the refresh owner.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

signals:
    void changed();
    void rowsChanged();

private:
    void run(std::function<void(useraccounts::UserAccountController&)> operation);
    void adopt(const useraccounts::UserAccountState& state);
    void rebuild();
    void observe();
    void updateLoginFocus();
    useraccounts::AccountPageRefreshOwner::Authority authority() const;

    std::shared_ptr<useraccounts::UserAccountController> controller_;
    const platform::Clock& clock_;
    useraccounts::UserAccountState state_;
    QVariantList rows_;
    KeyedRowsModel* rowList_;
    QString identifier_;
    QString email_;
    QString code_;
    bool english_ = false;
    bool compactLogin_ = true;
    bool inWorkspaceCard_ = false;
    std::function<void()> cancel_;
    std::function<void()> retrySetup_;
    bool anotherInstanceRuns_ = false;
    std::optional<useraccounts::LockFault> damagedLock_;
    std::function<bool()> panelAllowsLoginFocus_;
    std::function<bool()> panelIsKey_;
    QString loginFocus_;
    bool visible_ = false;
    QTimer tick_;
    useraccounts::AccountPageRefreshOwner refreshOwner_;
    std::shared_ptr<profileviews::ProfilePageSource> profileSource_;
    std::unique_ptr<AccountRecoveryFeedbackModel> recovery_;
    bool showsRecovery_ = false;
    std::optional<std::string> copiedFriendCode_;
    // What the page's clicks captured belongs to one identity under one
    // authority; GUI thread only.
    useraccounts::AccountPageDrafts drafts_;
    std::atomic<int> running_{0};
    ViewOperationThreads operations_;
};

} // namespace tessory::app
