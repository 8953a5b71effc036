// Grant rotation's hold on the controller: its fields and the recovery-record
// operations the rotation writes through.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include "AccountController/core/RefreshDiagnosticMutation.hpp"
#include "AccountController/rotation/GrantRotation.hpp"
#include "AccountController/rotation/MainThreadCall.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryPlatform/runtime/MainExecutor.hpp"

namespace tessory::app {

// A fresh view after every suspension, holding the controller only until the next.
class ZudoRerazAccountController::GrantRotationHostView final : public GrantRotationHost {
public:
    explicit GrantRotationHostView(std::shared_ptr<ZudoRerazAccountController> controller)
        : c_(std::move(controller)) {}

    bool enabled() const override { return c_->fields_.publication.enabled; }
    ImportLedgerFields& ledger() override { return c_->fields_.ledger; }
    const std::map<SeatID, ZudoRerazAccount>& accounts() const override { return c_->fields_.saved.accounts; }
    const std::map<SeatID, std::uint64_t>& accountEpochs() const override { return c_->fields_.saved.accountEpochs; }
    std::vector<ZudoRerazDeletionIntent> deletionIntents() override {
        return c_->dependencies_.importStore->deletionIntents();
    }
    std::vector<ZudoRerazAccount> loadSavedAccounts() override { return c_->dependencies_.store->load().accounts; }
    bool switcherHasRecovery() override { return c_->dependencies_.desktop->hasRecovery(); }
    bool hasActiveRetirementReference(const ZudoRerazAccount& account) override {
        return c_->hasActiveRetirementReference(account);
    }
    bool isDesktopDelegated(const ZudoRerazAccount& account) override { return c_->isDesktopDelegated(account); }
    std::optional<ZudoRerazLocalOwnedRefreshSource> localOwnedRefreshSource(const ZudoRerazAccount& account) override {
        return c_->localOwnedRefreshSource(account, std::nullopt, false, std::nullopt, std::nullopt);
    }
    void assertNoLocalOwnedLegacyUse(const ZudoRerazAccount& account) override {
        c_->assertNoLocalOwnedLegacyUse({account});
    }
    bool holdsImportSession(const ZudoRerazAccount& account) override { return c_->holdsImportSession(account); }
    std::exception_ptr heldImportError(const ZudoRerazAccount& account) override {
        return c_->heldImportError(account);
    }
    ChatGPTAuthorizationUpdateAdmission authorizationUpdateAdmission() override {
        return c_->dependencies_.desktop->authorizationUpdateAdmission(c_->replacementOwner());
    }
    ZudoRerazPendingImport makeLocalOwnedRefreshRecovery(const ZudoRerazAccount& account,
                                                         const ZudoRerazLocalOwnedRefreshSource& source) override {
        return c_->makeLocalOwnedRefreshRecovery(account, source);
    }
    std::map<std::string, std::string> recoveryReferences430(const std::vector<ZudoRerazAccount>& accounts) override {
        return c_->recoveryReferences430(accounts, std::nullopt);
    }
    void persistRecovery430(ZudoRerazPendingImport& record, RefreshDiagnosticMutation* mutation) override {
        c_->persistRecovery430(record, mutation);
    }
    void validateRecovery430(const ZudoRerazPendingImport& record,
                             const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission) override {
        c_->validateRecovery430(record, admission, false);
    }
    void recordAccess430(ZudoRerazPendingImport& record, RefreshDiagnosticMutation* mutation) override {
        c_->recordAccess430(record, mutation, std::nullopt);
    }
    void commitRecovery430(ZudoRerazPendingImport& record,
                           const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission,
                           RefreshDiagnosticMutation* mutation) override {
        c_->commitRecovery430(record, admission, mutation);
    }
    void preserveFailure430(ZudoRerazPendingImport& record, RefreshDiagnosticMutation* mutation) override {
        c_->preserveFailure430(record, mutation);
    }
    std::string replacementOwner() const override { return c_->replacementOwner(); }
    std::string updateNamespace() const override { return c_->updateNamespace(); }
    platform::WallTime now() const override { return c_->dependencies_.now(); }

private:
    std::shared_ptr<ZudoRerazAccountController> c_;
};

platform::Task<GrantRotationResult>
ZudoRerazAccountController::rotateAndSave(ZudoRerazAccount account,
                                          std::shared_ptr<RefreshDiagnosticMutation> mutation) {
    GrantRotationEnvironment environment{
        .lock = [weak = weak_from_this()]() -> std::shared_ptr<GrantRotationHost> {
            if (auto self = weak.lock()) return std::make_shared<GrantRotationHostView>(std::move(self));
            return nullptr;
        },
        .transport = dependencies_.transport,
        .onMainThread = mainThreadCall(dependencies_.runtime->mainExecutor),
    };
    return rotateGrant(std::move(environment), std::move(account), std::move(mutation));
}

} // namespace tessory::app
