// Desktop grant synchronisation's hold on the controller: its fields, the
// desktop bridge and the recovery-record operations a take-over writes
// through. The flow lives in desktopgrantsync/.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include "AccountController/desktopgrantsync/DesktopGrantSync.hpp"
#include "AccountController/refresh/RefreshPass.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"

namespace tessory::app {

// A fresh view after every suspension, holding the controller only until the next.
class ZudoRerazAccountController::DesktopGrantSyncHostView final : public DesktopGrantSyncHost {
public:
    explicit DesktopGrantSyncHostView(std::shared_ptr<ZudoRerazAccountController> controller)
        : c_(std::move(controller)) {}

    bool enabled() const override { return c_->fields_.publication.enabled; }
    const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports() const override {
        return c_->fields_.ledger.pendingImports;
    }
    const std::map<SeatID, std::uint64_t>& accountEpochs() const override { return c_->fields_.saved.accountEpochs; }
    bool isDesktopDelegated(const ZudoRerazAccount& account) override { return c_->isDesktopDelegated(account); }
    storage::DesktopCurrentAccessAdmission currentAccessHandoffAdmission() override {
        c_->dependencies_.desktop->ensureExclusiveHostMutation();
        return c_->dependencies_.desktop->currentAccessHandoffAdmission(c_->replacementOwner());
    }
    std::optional<storage::DesktopCurrentAccessSnapshot> currentAccessHandoffSnapshot() override {
        c_->dependencies_.desktop->ensureExclusiveHostMutation();
        return c_->dependencies_.desktop->currentAccessHandoffSnapshot();
    }
    std::vector<ZudoRerazPendingImport> protectedPendingRecords() override { return c_->protectedPendingRecords(); }
    std::string recordsGeneration(const std::vector<ZudoRerazPendingImport>& records) override {
        return c_->recordsGeneration(records, std::nullopt);
    }
    bool leasedGroupsContainingRefresh430(const std::string& refreshToken) const override {
        return c_->leasedGroupsContainingRefresh430(refreshToken);
    }
    std::map<std::string, std::string> recoveryReferences430(const std::vector<ZudoRerazAccount>& accounts) override {
        return c_->recoveryReferences430(accounts, std::nullopt);
    }
    void persistRecovery430(ZudoRerazPendingImport& record) override { c_->persistRecovery430(record, nullptr); }
    void validateRecovery430(const ZudoRerazPendingImport& record, const ChatGPTAuthorizationUpdateAdmission& admission,
                             std::stop_token cancellation) override {
        c_->validateRecovery430(record, admission, false, std::move(cancellation));
    }
    void recordAccess430(ZudoRerazPendingImport& record) override {
        c_->recordAccess430(record, nullptr, std::nullopt);
    }
    void commitRecovery430(ZudoRerazPendingImport& record, const ChatGPTAuthorizationUpdateAdmission& admission,
                           std::stop_token cancellation) override {
        c_->commitRecovery430(record, admission, nullptr, std::move(cancellation));
    }
    void preserveFailure430(ZudoRerazPendingImport& record, std::stop_token cancellation) override {
        c_->preserveFailure430(record, nullptr, std::move(cancellation));
    }
    void acknowledgeSyncedHost430(const ZudoRerazPendingImport& record, const ZudoRerazAccount& account,
                                  const storage::DesktopCurrentAccessAdmission& admission,
                                  const storage::DesktopCurrentAccessSnapshot& snapshot, platform::WallTime verifiedAt,
                                  platform::WallTime validUntil) override {
        c_->acknowledgeSyncedHost430(record, account, admission, snapshot, verifiedAt, validUntil);
    }
    std::string replacementOwner() const override { return c_->replacementOwner(); }
    std::string updateNamespace() const override { return c_->updateNamespace(); }
    platform::WallTime now() const override { return c_->dependencies_.now(); }

private:
    std::shared_ptr<ZudoRerazAccountController> c_;
};

namespace {

platform::Task<SynchronizedAccount> synchronizedAccount(platform::Task<DesktopGrantSyncResult> flow) {
    auto result = co_await std::move(flow);
    co_return SynchronizedAccount{std::move(result.account), std::move(result.observation)};
}

} // namespace

// Not a coroutine: the controller is taken weakly here, before the caller
// lets go of it.
platform::Task<SynchronizedAccount> ZudoRerazAccountController::syncDesktopGrant(ZudoRerazAccount account) {
    DesktopGrantSyncHostLock lock = [weak = weak_from_this()]() -> std::shared_ptr<DesktopGrantSyncHost> {
        if (auto self = weak.lock()) return std::make_shared<DesktopGrantSyncHostView>(std::move(self));
        return nullptr;
    };
    return synchronizedAccount(synchronizeDesktopGrant(std::move(lock), dependencies_.transport, std::move(account)));
}

} // namespace tessory::app
