// The account-recovery review the panel starts: its guards, the task that
// awaits the account controller, and the outcome it shows.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"

namespace tessory::app {

bool PreviewSurfaceModel::reviewUpdateAccountRecovery(bool fromDiagnostics) {
    if (!zudoReraz_ || !runtime_.tasks) return false;
    const auto& accounts = zudoRerazState_;
    const UpdateRecoveryReviewFacts facts{
        .isolatedClipboard = runtime_.isolatedClipboard,
        .waitingObserved = updateWaitedForAccountRecovery_,
        .desktopRecoveryAvailable = accounts.desktopRecoveryAvailable,
        .installationLocked = updateInstallationLocked_,
        .externalConfigurationPickerInFlight = workspaceFacts_.externalConfigurationPickerInFlight,
        .quitConfirmationShown = userQuitConfirmation_.holdsSurface(),
        .accountControllerBusy = accounts.phase != ZudoRerazSurfaceState::Phase::idle || accounts.appLaunchInProgress ||
                                 accounts.reviewingAccountRecovery,
    };
    if (!UpdateInstallationGates::mayStartRecoveryReview(facts, fromDiagnostics)) return false;
    platform::spawnDetached(*runtime_.tasks, runAccountRecoveryReview(self_, zudoReraz_));
    return true;
}

platform::Task<void> PreviewSurfaceModel::runAccountRecoveryReview(
    std::weak_ptr<PreviewSurfaceModel*> weak, std::shared_ptr<ZudoRerazAccountController> controller) {
    {
        const auto self = weak.lock();
        if (!self || (*self)->userQuitConfirmation_.holdsSurface()) co_return;
    }
    auto review = co_await controller->updateInstallationGate().reviewUpdateAccountRecovery();
    const auto self = weak.lock();
    if (!self) co_return;
    // A closed operation, or none held, no longer keeps the review offered
    // for the update that once waited.
    using Kind = UpdateAccountRecoveryReview::Kind;
    const auto kind = review.kind();
    const bool closes = kind == Kind::settled || kind == Kind::originalRetained || kind == Kind::noHold;
    const bool offerEnds = closes && (*self)->updateWaitedForAccountRecovery_;
    if (closes) (*self)->updateWaitedForAccountRecovery_ = false;
    // The diagnostics status the outcome is shown with is taken first, so the
    // outcome never appears beside the status of an earlier moment.
    if ((*self)->onAccountRecoveryReviewed) (*self)->onAccountRecoveryReviewed();
    // The same outcome as the one shown still takes the review button away
    // when it ends the offer.
    if (!(*self)->setUpdateAccountRecoveryReview(std::move(review)) && offerEnds) {
        (*self)->bumpContentRevision();
        (*self)->published();
    }
}

bool PreviewSurfaceModel::showsUpdateAccountRecoveryReview() const noexcept {
    return !runtime_.isolatedClipboard &&
           (updateWaitedForAccountRecovery_ || zudoRerazState_.desktopRecoveryAvailable);
}

bool PreviewSurfaceModel::setUpdateAccountRecoveryReview(std::optional<UpdateAccountRecoveryReview> review) {
    if (review == updateAccountRecoveryReview_) return false;
    updateAccountRecoveryReview_ = std::move(review);
    bumpContentRevision();
    published();
    return true;
}

} // namespace tessory::app
