#include "AccountController/jsonimport/ImportPreview.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

bool desktopGateConfirmed(const std::function<void()>& confirm) {
    if (!confirm) return false;
    try {
        confirm();
        return true;
    } catch (...) {
        return false;
    }
}

bool deletionBlocks(const ImportBlockFacts& facts) {
    if (facts.deletionInProgress) return true;
    try {
        return facts.deletionIntentsRecorded && facts.deletionIntentsRecorded();
    } catch (...) {
        return true;
    }
}

} // namespace

std::optional<std::string> importBlockReason(const ImportBlockFacts& facts) {
    if (facts.hasUnresolvedRebind && facts.hasUnresolvedRebind()) return std::string(kImportRebindFirstNotice);
    if (facts.configurationSelectionPresented) return std::string(kImportConfigurationNotice);
    if (facts.updateInstallationLocked) return std::string(kImportUpdateInstallingNotice);
    if (deletionBlocks(facts)) return std::string(kImportDeletionNotice);
    if (!facts.enabled) return std::string(kImportDisabledNotice);
    if (!facts.restored) return facts.storageWaitingNotice;
    // A pending switch recovery alone does not block: the import may go ahead
    // while the host can be reserved and the switcher holds its gate.
    if (facts.desktopHasRecovery && facts.desktopHasRecovery() && !desktopGateConfirmed(facts.confirmDesktopGate)) {
        return std::string(kImportDesktopUnconfirmedNotice);
    }
    if (!facts.pendingImportsLoaded) return std::string(kImportLedgerUnreadNotice);
    if (facts.busy) return std::string(kImportBusyNotice);
    return std::nullopt;
}

PreparedImport prepareImportRows(std::vector<ZudoRerazImportRow> rows,
                                 const std::map<SeatID, ZudoRerazAccount>& accounts) {
    const auto refusal = [](ZudoRerazJSONImportError::Case failure) {
        return std::string(ZudoRerazJSONImportError(failure).message());
    };
    for (auto& row : rows) {
        if (!row.candidate) continue;
        const auto seatID = row.candidate->seatID();
        const auto aliases = std::ranges::any_of(accounts, [&](const auto& saved) {
            return saved.first != seatID && saved.second.refreshToken == row.candidate->refreshToken;
        });
        if (aliases) {
            row.candidate.reset();
            row.error = refusal(ZudoRerazJSONImportError::Case::invalidIdentity);
        } else if (accounts.contains(seatID)) {
            row.candidate.reset();
            row.error = refusal(ZudoRerazJSONImportError::Case::duplicate);
        }
    }

    PreparedImport prepared;
    for (const auto& row : rows) {
        prepared.previews.push_back(
            {row.ordinal, row.kind, row.error.value_or(std::string(ZudoRerazImportDocument::kAwaitingVerificationText)),
             row.candidate.has_value()});
        if (row.candidate) ++prepared.ready;
    }
    if (rows.size() == 1) prepared.notice = rows.front().error;
    if (prepared.ready == rows.size()) {
        prepared.outcome = storage::DiagnosticOutcome::succeeded;
    } else if (prepared.ready > 0) {
        prepared.outcome = storage::DiagnosticOutcome::partial;
    } else {
        prepared.outcome = storage::DiagnosticOutcome::rejected;
    }
    prepared.rows = std::move(rows);
    return prepared;
}

std::string importDocumentRefusal(const std::exception_ptr& error) {
    std::string reason(kImportUnverifiableReason);
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ZudoRerazJSONImportError& refusal) {
        reason = refusal.message();
    } catch (...) {}
    return std::string(kImportFailedPrefix) + reason;
}

void setImportRowResult(std::vector<ZudoRerazImportPreview>& rows, std::int64_t id, const std::string& result,
                        bool ready) {
    const auto row = std::ranges::find(rows, id, &ZudoRerazImportPreview::id);
    if (row == rows.end()) return;
    row->result = result;
    row->ready = ready;
}

} // namespace tessory::app
