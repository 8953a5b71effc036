#pragma once
// What publication recomputes from the controller's fields before it hands the
// state out: the bookkeeping it prunes, and every derived field of the
// published state. Each rule is a free function over values; the facade runs
// them in order through recomputePublishedFields() and adds the steps that
// need the desktop bridge, the observation group or the defaults.
//
// What other behaviour groups decide (whether a binding-read subject is still
// current, whether a membership observation still belongs to an account,
// whether an authorization update was proven settled, whether an import can be
// taken up again, what an open import's status says) arrives as
// PublicationJudgements; these functions only take the answers.
//
// Pure: no clock (the time is passed in), no defaults, no callbacks beyond the
// judgements. Main thread, like the fields they change.

#include "AccountController/core/BindingReadHealthFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"
#include "AccountController/core/ControllerRecords.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

// The field groups publication reads and recomputes.
struct PublishedFieldGroups {
    PublicationFields& publication;
    SavedAccountFields& saved;
    BindingReadHealthFields& bindingHealth;
    ImportLedgerFields& ledger;
    OperationFields& operations;
    DesktopFields& desktop;
    ScheduledReadFields& scheduledReads;

    // The groups of the facade's whole field set, or of a test's.
    template <class Whole>
    static PublishedFieldGroups of(Whole&& whole) {
        return {whole.publication, whole.saved, whole.bindingHealth, whole.ledger, whole.operations, whole.desktop, whole.scheduledReads};
    }
};

struct PublicationJudgements {
    std::function<bool(const BindingReadSubject&, const SeatID&)> bindingReadSubjectIsCurrent;
    // Whether the stored membership observation of the account's seat still
    // belongs to the account.
    std::function<bool(const ZudoRerazAccount&)> hasMatchingMembershipObservation;
    std::function<bool(const ZudoRerazPendingImport&)> updateSettlementIsProven;
    std::function<bool(const ZudoRerazPendingImport&)> canRecoverImport;
    // The status text of an open import, without its numbered prefix.
    std::function<std::string(const ZudoRerazPendingImport&)> importStatusText;
};

using SeatSet = std::set<SeatID>;
using SavedAccounts = std::map<SeatID, ZudoRerazAccount>;
using PendingImports = std::map<platform::Uuid, ZudoRerazPendingImport>;

// ---- pruned bookkeeping ----

// While the feature is off every observation goes; otherwise an observation
// stays while its seat is saved and still matches its account.
void pruneMembershipObservations(std::map<SeatID, MembershipObservation>& observations, bool enabled,
                                 const SavedAccounts& accounts,
                                 const std::function<bool(const ZudoRerazAccount&)>& matches);

// Drops the binding-read subjects that are no longer current, then the retry
// deadlines of seats whose failure subject went with them.
void pruneBindingReadHealth(BindingReadHealthFields& health,
                            std::map<SeatID, platform::WallTime>& workspaceReadRetryDeadlines,
                            const std::function<bool(const BindingReadSubject&, const SeatID&)>& isCurrent);

// ---- derived seat sets ----

struct BindingHealthSeats {
    SeatSet connectionFailed;
    // Never shares a seat with connectionFailed.
    SeatSet healthy;

    friend bool operator==(const BindingHealthSeats&, const BindingHealthSeats&) = default;
};
BindingHealthSeats bindingHealthSeats(const BindingReadHealthFields& health);

// Candidates of rebinds whose commit is unsettled: a rebind recovery record in
// commitIntent or commitUnknown, or committed but held only in memory; imports
// whose pool removal was requested are left out.
SeatSet rebindRecoverySeatIDs(const PendingImports& imports, const std::set<platform::Uuid>& nondurable);

// The running refresh's seat while it is still saved.
SeatSet refreshingSeatIDs(const std::optional<SeatID>& refreshActiveSeatID, const SavedAccounts& accounts);
SeatSet queuedRefreshSeatIDs(const std::vector<CardRefreshIntent>& pendingCardRefreshes);
SeatSet keepingSavedSeats(const SeatSet& seats, const SavedAccounts& accounts);

// Old seats of authorization updates left unsettled: in commitIntent or
// commitUnknown, or committed by an import that was then cancelled, unless a
// later record proves the settlement.
SeatSet authorizationUpdateContinuationSeats(const PendingImports& imports,
                                             const std::function<bool(const ZudoRerazPendingImport&)>& settled);

// ---- the import ledger's counts and lines ----

// An import is open, and has a status line, unless it is durable with its
// recovery record committed or active.
bool importIsOpen(const ZudoRerazPendingImport& record, const std::set<platform::Uuid>& nondurable);
std::int64_t pendingImportCount(const PendingImports& imports, const std::set<platform::Uuid>& nondurable);
// Imports that can be taken up again, and those that cannot but whose
// recovery record is held only in memory and not erased.
std::int64_t pendingImportRetryCount(const ImportLedgerFields& ledger,
                                     const std::function<bool(const ZudoRerazPendingImport&)>& canRecover);
// "恢复项 <n> · <status>" for each open import, numbered by the position of its
// identifier's text among all imports, so closed imports leave gaps.
std::vector<std::string> pendingImportStatuses(const PendingImports& imports,
                                               const std::set<platform::Uuid>& nondurable,
                                               const std::function<std::string(const ZudoRerazPendingImport&)>& text);

// ---- accounts and the desktop confirmation ----

std::map<SeatID, platform::Uuid> savedBindingIDs(const SavedAccounts& accounts);

// The cards in seat order; seats without facts are left out.
std::vector<boundary::CodexAccountFacts> publishedAccounts(const SavedAccounts& accounts,
                                                           const std::map<SeatID, boundary::CodexAccountFacts>& facts);

// The confirmation while it counts: confirmed by the user, not yet expired
// (expiring exactly now is expired), not confirmed in the future, and, once
// the saved accounts are restored, for a saved seat.
bool desktopConfirmationIsValid(const ZudoRerazDesktopConfirmation& confirmation, platform::SwiftDate now,
                                bool restored, const SavedAccounts& accounts);

// ---- all of it, in publication's order ----

// Prunes the bookkeeping and writes every derived field of the state that
// does not need the desktop bridge or the observation group. Returns the
// stored confirmation when it is valid; the caller clears an invalid one and
// publishes the answer.
std::optional<ZudoRerazDesktopConfirmation>
recomputePublishedFields(PublishedFieldGroups fields, const PublicationJudgements& judgements, platform::SwiftDate now);

} // namespace tessory::app
