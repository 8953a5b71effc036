// The panel's part of the application's own account: the account page's
// model, and the signed-in identity the strip and the user card show, taken
// from each state the controller publishes.

#include "Surface/model/PanelModel.hpp"

namespace tessory::app {

namespace {

static_assert(static_cast<int>(UserAccountPhase::signedIn) == static_cast<int>(useraccounts::AccountPhase::signedIn));

UserAccountStateFacts factsOf(const useraccounts::UserAccountState& state) {
    UserAccountStateFacts facts;
    facts.present = true;
    facts.phase = static_cast<UserAccountPhase>(state.phase);
    if (const auto& profile = state.profile()) {
        facts.profile = UserProfileFacts{.userID = profile->userID,
                                         .publicID = profile->publicID,
                                         .displayName = profile->displayName,
                                         .email = profile->email,
                                         .revision = profile->revision,
                                         .ownDisplayName = profile->ownDisplayName()};
    }
    facts.storageFailure = state.storageFailure;
    facts.sessionValidationRequired = state.sessionValidationRequired;
    facts.localLogoutUnconfirmed = state.localLogoutUnconfirmed;
    facts.loginCleanupPending = state.loginCleanupPending;
    return facts;
}

bool sameFacts(const UserAccountStateFacts& left, const UserAccountStateFacts& right) {
    return left.present == right.present && left.phase == right.phase && left.profile == right.profile && left.storageFailure == right.storageFailure &&
        left.sessionValidationRequired == right.sessionValidationRequired &&
        left.localLogoutUnconfirmed == right.localLogoutUnconfirmed &&
        left.loginCleanupPending == right.loginCleanupPending;
}

} // namespace

void PanelModel::attachUserAccount(std::shared_ptr<useraccounts::UserAccountController> controller) {
    userAccount_ = std::make_unique<UserAccountPageModel>(std::move(controller), platform::SystemClock::shared());
    userAccount_->setEnglish(model_.resolvedLanguage() == product::ProductLanguage::english);
    // A cancelled sign-in closes the user card's profile, or leaves the
    // page for the home.
    userAccount_->setCancelAction([this] {
        if (!model_.closeWorkspaceUserProfile()) model_.setProductPage("home");
    });
    if (userAccount_->configured()) {
        // Cancels the sign-in and stays: the surface then leaves the page itself.
        model_.cancelUserAccountLogin = [this] { userAccount_->act(QStringLiteral("changeEmail")); };
    }
    connect(userAccount_.get(), &UserAccountPageModel::changed, this, &PanelModel::userAccountChanged);
    userAccountChanged();
}

void PanelModel::userAccountChanged() {
    if (!userAccount_ || !userAccount_->configured()) return;
    auto facts = factsOf(userAccount_->state());
    if (sameFacts(facts, model_.userAccountState())) return;
    model_.setUserAccountState(std::move(facts));
}

} // namespace tessory::app
