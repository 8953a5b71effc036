#pragma once
// The profile views' source over the real account controller and the profile
// editor it owns. The editor's observer is this source's; the controller's
// is taken too when `observesController` (nothing else observes it there),
// else the controller observer's owner calls accountChanged(). Each change
// is passed on to every view model that set an observer.

#include "UserAccountViews/model/ProfilePageSource.hpp"

#include "UserAccounts/controller/UserAccountController.hpp"
#include "UserAccounts/editor/UserProfileEditor.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tessory::app::profileviews {

class ControllerProfilePageSource final : public ProfilePageSource {
public:
    // Requires: the controller has a profile editor (it was built with a pending vault).
    ControllerProfilePageSource(std::shared_ptr<useraccounts::UserAccountController> controller,
                                bool observesController);
    ~ControllerProfilePageSource() override;

    // The controller's published state may have changed (told by the
    // controller observer's owner): the observers are told when it did. A listener that tells the source of each change it
    // is told of (the panel does) would otherwise never stop hearing of one.
    void accountChanged();

    ProfilePageSnapshot snapshot() const override;
    void setObserver(const void* owner, std::function<void()> changed) override;

    // The views' loads and edits take turns: the card's feedback loads the
    // profile as the card appears, and an edit asked for meanwhile would
    // find the editor busy and be dropped (the card's Edit opened the
    // profile's view in place of its form); it begins once the load ends.
    void appear() override {
        std::lock_guard turn(turns_);
        editor_->appear();
    }
    void beginEdit() override {
        std::lock_guard turn(turns_);
        editor_->beginEdit();
    }
    void setDraftDisplayName(std::string name) override { editor_->setDisplayName(std::move(name)); }
    void setDraftEmail(std::string email) override { editor_->setEmail(std::move(email)); }
    void selectAvatar(platform::Bytes data, platform::Uuid selectionID) override {
        editor_->selectAvatar(std::move(data), selectionID);
    }
    void removeAvatar() override { editor_->removeAvatar(); }
    void save() override { editor_->save(); }
    void confirmCurrent(std::string code) override { editor_->confirmCurrent(code); }
    void confirmNew(std::string code) override { editor_->confirmNew(code); }
    void sendNewCode() override { editor_->sendNewCode(); }
    void checkPending() override { editor_->checkPending(); }
    void cancel() override { editor_->cancel(); }
    void leavePage() override { editor_->leavePage(); }
    void synchronizeIdentity() override { editor_->synchronizeIdentity(); }

    Press capturePress(bool requiresAuthority) const override;
    bool isCurrent(const useraccounts::ProfileEditAuthority& authority) const override {
        return controller_->isCurrent(authority);
    }
    void refreshAccount() override { controller_->refresh(); }
    void logout() override { controller_->logout(); }
    void updateProfileActivity(bool recordToday, const useraccounts::ProfileEditAuthority& authority, bool refresh,
                               std::stop_token cancel = {}) override {
        controller_->updateProfileActivity(recordToday, authority, refresh, std::move(cancel));
    }

private:
    // What of the controller the views draw.
    struct ControllerFacts {
        useraccounts::UserAccountState account;
        std::optional<useraccounts::ProfileEditAuthority> authority;
        bool presentationAuthenticated = false;
        std::optional<std::int64_t> activeDays;
        friend bool operator==(const ControllerFacts&, const ControllerFacts&) = default;
    };
    ControllerFacts controllerFacts() const;
    void tellObservers();

    const std::shared_ptr<useraccounts::UserAccountController> controller_;
    const std::shared_ptr<useraccounts::UserProfileEditor> editor_;
    const bool observesController_;
    std::mutex turns_; // held through each load and each beginning of an edit
    mutable std::mutex observersMutex_;
    std::map<const void*, std::function<void()>> observers_;
    std::optional<ControllerFacts> told_; // what the observers were last told of the controller
};

} // namespace tessory::app::profileviews
