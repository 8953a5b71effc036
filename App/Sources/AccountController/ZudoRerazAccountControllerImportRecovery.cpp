// Import recovery: the facade's guard and start of the recovery task over the
// records that can be taken up safely.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/importrecovery/ImportRecoverability.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

#include <string_view>

namespace tessory::app {

namespace {

constexpr std::string_view kUnresolvedRebindNotice = "请先使用账号卡片的核对保存，确认重新绑定的账号与关联记录。";
constexpr std::string_view kNondurableRecoveryNotice = "最新响应仍在内存，安全保存尚未完成。";

} // namespace

std::string ZudoRerazAccountController::recordsGeneration(const std::vector<ZudoRerazPendingImport>& records,
                                                          const std::optional<platform::Uuid>& excluding) {
    return app::recordsGeneration(records, excluding);
}

bool ZudoRerazAccountController::canRecoverImport(const ZudoRerazPendingImport& record, bool includeCancelled) const {
    return isRecoverableImport(
        record, includeCancelled,
        {fields_.ledger.erasedImportIDs, fields_.saved.accounts, replacementOwner(), updateNamespace()});
}

void ZudoRerazAccountController::recoverAccountImports(bool includeCancelled, bool /*automatic*/) {
    auto& state = fields_.publication.state;
    auto& ledger = fields_.ledger;
    if (!gate_.admits(GatedOperation::importRecovery)) return;
    if (!loadPendingImports() || ledger.pendingImports.empty()) return;

    if (hasUnresolvedRebind()) {
        state.notice = std::string(kUnresolvedRebindNotice);
        publish(false);
        return;
    }

    for (const auto& id :
         recoveriesToMakeDurable(ledger.nondurableImports, ledger.pendingImports, ledger.erasedImportIDs)) {
        auto record = ledger.pendingImports.at(id);
        try {
            persistRecovery430(record, nullptr);
        } catch (...) {
            state.notice = std::string(kNondurableRecoveryNotice);
            publish(true);
            return;
        }
    }

    auto importIDs =
        recoverableImportIDs(ledger.pendingImports, includeCancelled,
                             {ledger.erasedImportIDs, fields_.saved.accounts, replacementOwner(), updateNamespace()});
    if (importIDs.empty()) return;

    auto scope = std::make_shared<storage::DiagnosticScope>(dependencies_.diagnostics->scope(
        storage::DiagnosticModule::accounts, storage::DiagnosticOperation::recoverImports,
        storage::DiagnosticSource::user));
    ledger.importCancellationRequested = false;
    state.phase = ZudoRerazSurfaceState::Phase::importing;
    const auto generation = platform::Uuid::random();
    fields_.operations.authGeneration = generation;
    publish(true);

    fields_.operations.authTask = platform::spawnDetached(
        *dependencies_.runtime,
        Tasks::importRecoveryTask(weak_from_this(), std::move(scope), generation, std::move(importIDs)));
}

} // namespace tessory::app
