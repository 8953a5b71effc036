#pragma once
// The friends page's model for QML: the content FriendsPage decides for the
// account page model's latest state, the ID field's text, and the actions of
// its rows, each run against the controller only while the signed-in
// identity and the page's drafts are still those the click saw. Removing a
// friend asks first; only the question's confirming button removes.
//
// GUI thread only. It follows the account page model (which observes the
// controller) and runs operations on threads of its own; destroying the model
// waits for them.

#include "UserAccountViews/model/FriendsPageContent.hpp"
#include "UserAccountViews/model/UserAccountPageModel.hpp"
#include "UserAccountViews/model/ViewOperationThreads.hpp"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessory::app {

class FriendsPageModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QVariantMap content READ content NOTIFY changed)
    Q_PROPERTY(QString targetID READ targetID WRITE setTargetID NOTIFY changed)
    Q_PROPERTY(bool english READ english WRITE setEnglish NOTIFY changed)
    Q_PROPERTY(QObject* account READ account CONSTANT)

public:
    FriendsPageModel(UserAccountPageModel& account, std::shared_ptr<useraccounts::UserAccountController> controller,
                     QObject* parent = nullptr);
    ~FriendsPageModel() override;

    bool shown() const { return shown_; }
    QVariantMap content() const { return content_; }
    QString targetID() const { return targetID_; }
    void setTargetID(const QString& text);
    bool english() const { return account_.english(); }
    void setEnglish(bool english) { account_.setEnglish(english); }
    QObject* account() const { return &account_; }
    // Whether an operation started from the page is still running.
    bool working() const noexcept { return running_.load() > 0; }

    // A row's button: `section` and `row` index the content as drawn.
    Q_INVOKABLE void act(const QString& action, int section = -1, int row = -1);
    Q_INVOKABLE void confirmRemoval();
    Q_INVOKABLE void cancelRemoval();
    // The question closed some other way: the identity it was asked for stays.
    Q_INVOKABLE void dismissRemoval();
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // Whether a row's label and buttons fit side by side (FriendsPage::fitsWide).
    Q_INVOKABLE bool fitsWide(double available, double labelWidth, double buttonsWidth) const {
        return FriendsPage::fitsWide(available, labelWidth, buttonsWidth);
    }

signals:
    void changed();

private:
    void follow();
    void rebuild();
    void resetDrafts();
    // Ends the drafts when the identity or the edit authority they were made
    // under changes; a session check under the same authority keeps them.
    void bindDrafts(const useraccounts::UserAccountState& state);
    // Runs the operation on a thread, only if the identity and the drafts are
    // still the ones seen now when it starts.
    void performAuthenticated(std::function<void(useraccounts::UserAccountController&)> operation);
    void launch(std::function<void(useraccounts::UserAccountController&)> operation);

    UserAccountPageModel& account_;
    std::shared_ptr<useraccounts::UserAccountController> controller_;
    bool shown_ = false;
    QVariantMap content_;
    QString targetID_;
    std::optional<std::string> identity_; // the signed-in identity last seen
    std::optional<useraccounts::ProfileEditAuthority> draftAuthority_; // the authority the drafts belong to
    std::optional<useraccounts::Friend> confirmation_;
    std::optional<std::string> confirmationIdentity_;
    std::atomic<std::uint64_t> draftNonce_{0};
    useraccounts::AccountPageRefreshOwner refreshOwner_;
    std::atomic<int> running_{0};
    ViewOperationThreads operations_;
};

// The builder of the development channel: the account page with its friends
// page, for a controller of the development environment only (nothing
// otherwise; the stable builders show no friends page).
struct DevelopmentFriendsPage {
    std::unique_ptr<UserAccountPageModel> account;
    std::unique_ptr<FriendsPageModel> friends;

    static std::optional<DevelopmentFriendsPage> make(std::shared_ptr<useraccounts::UserAccountController> controller,
                                                      const platform::Clock& clock);
};

} // namespace tessory::app
