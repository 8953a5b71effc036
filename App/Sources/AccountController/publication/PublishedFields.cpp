#include "AccountController/publication/PublishedFields.hpp"

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using UpdateStage = ZudoRerazAuthorizationUpdate::Stage;

template <typename Value>
void eraseIf(std::map<SeatID, Value>& map, const std::function<bool(const SeatID&, const Value&)>& drop) {
    std::erase_if(map, [&](const auto& entry) { return drop(entry.first, entry.second); });
}

bool isRebindMode(Mode mode) {
    return mode == Mode::targetedOAuthRebind || mode == Mode::localOAuthRebind || mode == Mode::localOAuthOwnedRebind;
}

bool isUnsettledCommit(Stage stage) { return stage == Stage::commitIntent || stage == Stage::commitUnknown; }

} // namespace

void pruneMembershipObservations(std::map<SeatID, MembershipObservation>& observations, bool enabled,
                                 const SavedAccounts& accounts,
                                 const std::function<bool(const ZudoRerazAccount&)>& matches) {
    if (!enabled) {
        observations.clear();
        return;
    }
    eraseIf<MembershipObservation>(observations, [&](const SeatID& seatID, const MembershipObservation&) {
        const auto account = accounts.find(seatID);
        return account == accounts.end() || !matches(account->second);
    });
}

void pruneBindingReadHealth(BindingReadHealthFields& health,
                            std::map<SeatID, platform::WallTime>& workspaceReadRetryDeadlines,
                            const std::function<bool(const BindingReadSubject&, const SeatID&)>& isCurrent) {
    const auto stale = [&](const SeatID& seatID, const BindingReadSubject& subject) {
        return !isCurrent(subject, seatID);
    };
    eraseIf<BindingReadSubject>(health.connectionFailureSubjects, stale);
    eraseIf<platform::WallTime>(workspaceReadRetryDeadlines, [&](const SeatID& seatID, const platform::WallTime&) {
        return !health.connectionFailureSubjects.contains(seatID);
    });
    eraseIf<BindingReadSubject>(health.healthyBindingSubjects, stale);
}

BindingHealthSeats bindingHealthSeats(const BindingReadHealthFields& health) {
    BindingHealthSeats seats;
    for (const auto& entry : health.connectionFailureSubjects) seats.connectionFailed.insert(entry.first);
    for (const auto& entry : health.healthyBindingSubjects) {
        if (!seats.connectionFailed.contains(entry.first)) seats.healthy.insert(entry.first);
    }
    return seats;
}

SeatSet rebindRecoverySeatIDs(const PendingImports& imports, const std::set<platform::Uuid>& nondurable) {
    SeatSet seats;
    for (const auto& [id, record] : imports) {
        if (!record.recovery430 || !isRebindMode(record.recovery430->mode)) continue;
        if (record.poolRemovalRequested == true) continue;
        const Stage stage = record.recovery430->stage;
        if (isUnsettledCommit(stage) || (stage == Stage::committed && nondurable.contains(id))) {
            seats.insert(record.candidate.seatID());
        }
    }
    return seats;
}

SeatSet refreshingSeatIDs(const std::optional<SeatID>& refreshActiveSeatID, const SavedAccounts& accounts) {
    if (refreshActiveSeatID && accounts.contains(*refreshActiveSeatID)) return {*refreshActiveSeatID};
    return {};
}

SeatSet queuedRefreshSeatIDs(const std::vector<CardRefreshIntent>& pendingCardRefreshes) {
    SeatSet seats;
    for (const CardRefreshIntent& intent : pendingCardRefreshes) seats.insert(intent.seatID);
    return seats;
}

SeatSet keepingSavedSeats(const SeatSet& seats, const SavedAccounts& accounts) {
    SeatSet kept;
    for (const SeatID& seatID : seats) {
        if (accounts.contains(seatID)) kept.insert(seatID);
    }
    return kept;
}

SeatSet authorizationUpdateContinuationSeats(const PendingImports& imports,
                                             const std::function<bool(const ZudoRerazPendingImport&)>& settled) {
    SeatSet seats;
    for (const auto& [id, record] : imports) {
        if (!record.authorizationUpdate) continue;
        const UpdateStage stage = record.authorizationUpdate->stage;
        const bool unsettled = stage == UpdateStage::commitIntent || stage == UpdateStage::commitUnknown ||
            (stage == UpdateStage::committed && record.cancelled);
        if (unsettled && !settled(record)) seats.insert(record.authorizationUpdate->old.seatID());
    }
    return seats;
}

bool importIsOpen(const ZudoRerazPendingImport& record, const std::set<platform::Uuid>& nondurable) {
    if (nondurable.contains(record.id) || !record.recovery430) return true;
    const Stage stage = record.recovery430->stage;
    return stage != Stage::committed && stage != Stage::active;
}

std::int64_t pendingImportCount(const PendingImports& imports, const std::set<platform::Uuid>& nondurable) {
    return std::count_if(imports.begin(), imports.end(),
                         [&](const auto& entry) { return importIsOpen(entry.second, nondurable); });
}

std::int64_t pendingImportRetryCount(const ImportLedgerFields& ledger,
                                     const std::function<bool(const ZudoRerazPendingImport&)>& canRecover) {
    return std::count_if(ledger.pendingImports.begin(), ledger.pendingImports.end(), [&](const auto& entry) {
        const auto& [id, record] = entry;
        if (canRecover(record)) return true;
        return record.recovery430.has_value() && ledger.nondurableImports.contains(id) &&
            !ledger.erasedImportIDs.contains(id);
    });
}

std::vector<std::string> pendingImportStatuses(const PendingImports& imports,
                                               const std::set<platform::Uuid>& nondurable,
                                               const std::function<std::string(const ZudoRerazPendingImport&)>& text) {
    std::vector<std::pair<std::string, const ZudoRerazPendingImport*>> ordered;
    ordered.reserve(imports.size());
    for (const auto& [id, record] : imports) ordered.emplace_back(id.uuidString(), &record);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<std::string> lines;
    for (std::size_t position = 0; position < ordered.size(); ++position) {
        const ZudoRerazPendingImport& record = *ordered[position].second;
        if (!importIsOpen(record, nondurable)) continue;
        lines.push_back("恢复项 " + std::to_string(position + 1) + " · " + text(record));
    }
    return lines;
}

std::map<SeatID, platform::Uuid> savedBindingIDs(const SavedAccounts& accounts) {
    std::map<SeatID, platform::Uuid> bindings;
    for (const auto& [seatID, account] : accounts) {
        if (account.queueBindingID) bindings.emplace(seatID, *account.queueBindingID);
    }
    return bindings;
}

std::vector<boundary::CodexAccountFacts> publishedAccounts(const SavedAccounts& accounts,
                                                           const std::map<SeatID, boundary::CodexAccountFacts>& facts) {
    // Both maps are ordered by seat text, so walking the accounts gives the
    // cards in seat order.
    std::vector<boundary::CodexAccountFacts> cards;
    cards.reserve(accounts.size());
    for (const auto& entry : accounts) {
        if (const auto found = facts.find(entry.first); found != facts.end()) cards.push_back(found->second);
    }
    return cards;
}

bool desktopConfirmationIsValid(const ZudoRerazDesktopConfirmation& confirmation, platform::SwiftDate now,
                                bool restored, const SavedAccounts& accounts) {
    if (confirmation.source != ZudoRerazDesktopConfirmation::kUserConfirmedSource) return false;
    if (!(confirmation.expiresAt > now)) return false;
    if (confirmation.confirmedAt > now) return false;
    return !restored || accounts.contains(confirmation.seatID);
}

std::optional<ZudoRerazDesktopConfirmation> recomputePublishedFields(PublishedFieldGroups fields,
                                                                     const PublicationJudgements& judgements,
                                                                     platform::SwiftDate now) {
    auto& state = fields.publication.state;
    const SavedAccounts& accounts = fields.saved.accounts;
    const ImportLedgerFields& ledger = fields.ledger;

    pruneMembershipObservations(fields.saved.membershipObservations, fields.publication.enabled, accounts,
                                judgements.hasMatchingMembershipObservation);
    pruneBindingReadHealth(fields.bindingHealth, fields.scheduledReads.workspaceReadRetryDeadlines,
                           judgements.bindingReadSubjectIsCurrent);
    BindingHealthSeats health = bindingHealthSeats(fields.bindingHealth);
    state.connectionFailedSeatIDs = std::move(health.connectionFailed);
    state.healthyBindingSeatIDs = std::move(health.healthy);

    state.rebindRecoverySeatIDs = rebindRecoverySeatIDs(ledger.pendingImports, ledger.nondurableImports);
    state.refreshingSeatIDs = refreshingSeatIDs(fields.operations.refreshActiveSeatID, accounts);
    state.queuedRefreshSeatIDs = queuedRefreshSeatIDs(fields.scheduledReads.pendingCardRefreshes);
    state.rebindSuggestedSeatIDs = keepingSavedSeats(state.rebindSuggestedSeatIDs, accounts);
    state.authorizationUpdateContinuationSeats =
        authorizationUpdateContinuationSeats(ledger.pendingImports, judgements.updateSettlementIsProven);
    state.pendingImportCount = pendingImportCount(ledger.pendingImports, ledger.nondurableImports);
    state.pendingImportRetryCount = pendingImportRetryCount(ledger, judgements.canRecoverImport);
    state.pendingImportStatuses =
        pendingImportStatuses(ledger.pendingImports, ledger.nondurableImports, judgements.importStatusText);
    state.savedBindingIDs = savedBindingIDs(accounts);

    std::optional<ZudoRerazDesktopConfirmation> validated;
    const auto& stored = fields.desktop.desktopConfirmation;
    if (stored && desktopConfirmationIsValid(*stored, now, fields.saved.restored, accounts)) validated = stored;

    state.accounts = publishedAccounts(accounts, fields.saved.facts);
    return validated;
}

} // namespace tessory::app
