#include "AccountController/rebindrecovery/RebindQueueFinish.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryFoundation/queue/AccountQueueLocalSettingsEditor.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using foundation::AccountQueueSettingsPersistenceError;
using foundation::AccountQueueSettingsSnapshot;

[[noreturn]] void refuseCancelledRebindQueueFinish() { throw ZudoRerazError(ZudoRerazError::Case::cancelled); }
[[noreturn]] void refuseUnconfirmed() {
    throw AccountQueueSettingsPersistenceError(AccountQueueSettingsPersistenceError::Case::writeNotConfirmed);
}

bool storeHolds(ZudoRerazAccountStoring& store, const ZudoRerazAccount& account) {
    const auto seat = account.seatID();
    const auto loaded = store.load();
    return std::any_of(loaded.accounts.begin(), loaded.accounts.end(), [&](const ZudoRerazAccount& saved) {
        return saved.seatID() == seat && ZudoRerazProtectedValue::same(saved, account);
    });
}

class QueueFinish {
public:
    QueueFinish(const RebindQueueFinishServices& services, ZudoRerazPendingImport& record,
                const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission)
        : services_(services), record_(record), admission_(admission) {}

    void run(bool readOnly) {
        checkRecord();
        if (!storeHolds(services_.store, recovery().proposed)) refuseCancelledRebindQueueFinish();
        services_.validateRebindSource(record_, admission_);
        auto snapshot = services_.queue.load();
        checkSubject();

        auto& change = *recovery().queueRebind;
        if (change.confirmed) return;
        const auto proposedBytes = foundation::AccountQueueSettingsRepository::encode(change.proposed);
        const bool applied = snapshot.storedData == proposedBytes ||
            (change.expected == change.proposed && snapshot.storedData == change.expectedBytes);
        if (!applied) {
            if (readOnly) return;
            snapshot = apply(snapshot);
        }
        confirm(snapshot);
    }

private:
    ZudoRerazRecovery430& recovery() { return *record_.recovery430; }

    void checkRecord() {
        const auto& r = record_.recovery430;
        if (!r ||
            (r->mode != Mode::targetedOAuthRebind && r->mode != Mode::localOAuthRebind &&
             r->mode != Mode::localOAuthOwnedRebind))
            refuseCancelledRebindQueueFinish();
        if (!r->validates(record_) || !r->queueRebind) refuseCancelledRebindQueueFinish();
        if (record_.cancelled || record_.poolRemovalRequested == true) refuseCancelledRebindQueueFinish();
        if (r->owner != services_.owner || r->namespace_ != services_.namespace_) refuseCancelledRebindQueueFinish();
        if (!services_.importStore.deletionIntents().empty()) refuseCancelledRebindQueueFinish();
        if (services_.rebindRecoveryReferences(record_) != r->referencedRecords) refuseCancelledRebindQueueFinish();
    }

    // The rebind is still the work in hand: not stopped, no deletion recorded,
    // the saved account still the proposed one, and its source still valid.
    void checkSubject() {
        if (services_.cancellationRequested && services_.cancellationRequested()) refuseCancelledRebindQueueFinish();
        if (!services_.importStore.deletionIntents().empty()) refuseCancelledRebindQueueFinish();
        if (!storeHolds(services_.store, recovery().proposed)) refuseCancelledRebindQueueFinish();
        services_.validateRebindSource(record_, admission_);
    }

    AccountQueueSettingsSnapshot apply(const AccountQueueSettingsSnapshot& snapshot) {
        auto planned = record_;
        auto& change = *planned.recovery430->queueRebind;
        change.expected = snapshot.settings;
        change.expectedBytes = snapshot.storedData;
        change.proposed = foundation::AccountQueueLocalSettingsEditor::migratingVerifiedBinding(
            recovery().proposed.seatID(), recovery().expected.queueBindingID, recovery().operation.targetBindingID,
            snapshot.settings);
        // The plan is durable before the queue changes; the caller's record
        // changes only once it is.
        persist(std::move(planned));
        checkSubject();
        const auto& proposed = recovery().queueRebind->proposed;
        if (proposed == snapshot.settings) return snapshot;
        return services_.queue.save(proposed, snapshot);
    }

    void confirm(const AccountQueueSettingsSnapshot& current) {
        const auto again = services_.queue.load();
        if (again.storedData != current.storedData) refuseUnconfirmed();
        if (again.storedData && !(again.settings == current.settings)) refuseUnconfirmed();
        if (!storeHolds(services_.store, recovery().proposed)) refuseUnconfirmed();
        checkSubject();
        auto confirmed = record_;
        confirmed.recovery430->queueRebind->confirmed = true;
        persist(std::move(confirmed));
    }

    void persist(ZudoRerazPendingImport next) {
        services_.persistRecovery430(next);
        record_ = std::move(next);
    }

    const RebindQueueFinishServices& services_;
    ZudoRerazPendingImport& record_;
    const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission_;
};

} // namespace

void finishRebindQueue(const RebindQueueFinishServices& services, ZudoRerazPendingImport& record,
                       const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission, bool readOnly) {
    QueueFinish(services, record, admission).run(readOnly);
}

} // namespace tessory::app
