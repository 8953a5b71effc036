#include "AccountController/hostsync/OwnedRefreshBinding.hpp"

#include "AccountController/gate/OperationGate.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/switcher/finalization/DesktopOrdinaryFinalizationWitness.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Case = ZudoRerazError::Case;

[[noreturn]] void refuse(Case error) { throw ZudoRerazError(error); }

// The canonical bytes of the values sorted by identifier text; empty when one
// cannot be written (which then never equals a snapshot's).
std::optional<std::string> sortedRecordBytes(std::vector<ZudoRerazPendingImport> records) {
    std::sort(records.begin(), records.end(),
              [](const auto& left, const auto& right) { return left.id.uuidString() < right.id.uuidString(); });
    try {
        return ZudoRerazProtectedValue::bytes(records);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> accountBytes(const std::map<SeatID, ZudoRerazAccount>& accounts) {
    try {
        return ZudoRerazProtectedValue::bytes(accounts);
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<ZudoRerazPendingImport> valuesOf(const std::map<platform::Uuid, ZudoRerazPendingImport>& records) {
    std::vector<ZudoRerazPendingImport> values;
    for (const auto& [id, record] : records) values.push_back(record);
    return values;
}

struct Snapshot {
    std::map<SeatID, ZudoRerazAccount> accounts;
    std::map<platform::Uuid, ZudoRerazPendingImport> pendingImports;
    std::set<platform::Uuid> erasedBindingIDs;
    std::set<platform::Uuid> erasedImportIDs;
    std::set<platform::Uuid> revoked430Operations;
    std::set<SeatID> desktopDelegatedSeats;
    std::map<SeatID, platform::Uuid> desktopBindingIDs;
    std::set<platform::Uuid> activeImportIDs;
    std::set<platform::Uuid> nondurableImports;
    std::string namespace_;
};

bool distinctSubjects(const std::vector<ZudoRerazAccount>& accounts) {
    std::set<std::string> subjects;
    return std::all_of(accounts.begin(), accounts.end(),
                       [&](const auto& account) { return subjects.insert(subjectDigest(account)).second; });
}

} // namespace

std::string subjectDigest(const ZudoRerazAccount& account) {
    try {
        return storage::DesktopOrdinaryPoolWitness::seatIDFor(account.accountID, account.userID);
    } catch (...) {
        return platform::sha256Hex(std::string_view());
    }
}

std::set<platform::Uuid> knownBindingIdentifiers(
    const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
    const std::function<std::vector<ZudoRerazAccount>(const ZudoRerazPendingImport&)>& primaryGroups,
    const std::vector<ZudoRerazAccount>& stored, const std::set<platform::Uuid>& erasedBindingIDs) {
    std::set<platform::Uuid> known = erasedBindingIDs;
    const auto add = [&](const std::optional<platform::Uuid>& binding) {
        if (binding) known.insert(*binding);
    };
    const auto addAccount = [&](const ZudoRerazAccount& account) {
        add(account.queueBindingID);
        add(account.desktopOwnershipBindingID);
    };
    const auto addPrior = [&](const storage::DesktopAccountUpdateSource& source) {
        if (source.priorReplacement) known.insert(source.priorReplacement->operation.targetBindingID);
    };
    for (const auto& [id, record] : pendingImports) {
        for (const auto& account : primaryGroups(record)) addAccount(account);
        add(record.removedPoolBindingID);
        if (record.replacement) known.insert(record.replacement->operation.targetBindingID);
        if (const auto& update = record.authorizationUpdate) {
            known.insert(update->operation.targetBindingID);
            known.insert(update->removalRequestedBindings.begin(), update->removalRequestedBindings.end());
            known.insert(update->removedCurrentBindings.begin(), update->removedCurrentBindings.end());
            for (const auto& edge : update->qualifications)
                if (edge.operation) known.insert(edge.operation->targetBindingID);
            addPrior(update->source);
        }
        if (const auto& recovery = record.recovery430) {
            known.insert(recovery->operation.targetBindingID);
            known.insert(recovery->revokedBindings.begin(), recovery->revokedBindings.end());
            known.insert(recovery->removedBindings.begin(), recovery->removedBindings.end());
            if (recovery->retainedHostGroup) addAccount(*recovery->retainedHostGroup);
            if (recovery->source) addPrior(*recovery->source);
        }
    }
    for (const auto& account : stored) addAccount(account);
    return known;
}

ZudoRerazAccount prepareOwnedRefreshBinding(const OwnedRefreshBindingServices& services,
                                            OwnedRefreshBindingFields fields, const ZudoRerazAccount& account) {
    if (account.queueBindingID) return account;
    const auto& saved = fields.saved;
    const auto& ledger = fields.ledger;
    const auto& desktop = fields.desktop;
    const auto& operations = fields.operations;
    const auto seat = account.seatID();

    const Snapshot snapshot{saved.accounts,
                            ledger.pendingImports,
                            ledger.erasedBindingIDs,
                            ledger.erasedImportIDs,
                            ledger.revoked430Operations,
                            desktop.desktopDelegatedSeats,
                            desktop.desktopBindingIDs,
                            ledger.activeImportIDs,
                            ledger.nondurableImports,
                            services.updateNamespace()};
    const auto snapshotAccounts = accountBytes(snapshot.accounts);
    const auto snapshotRecords = sortedRecordBytes(valuesOf(snapshot.pendingImports));

    const auto memoryGate = [&] {
        if (!saved.restored || !fields.publication.state.loaded || !services.memoryIsCurrent()) return false;
        if (ledger.importCancellationRequested || RunningTasks(operations).anyBeside(AccountTask::refresh))
            return false;
        if (!ledger.activeImportIDs.empty() || !ledger.nondurableImports.empty()) return false;
        if (saved.needsReauthorization.contains(seat) || saved.pendingSaves.contains(seat) ||
            saved.pendingProfileSaves.contains(seat))
            return false;
        if (ledger.erasedBindingIDs != snapshot.erasedBindingIDs ||
            ledger.erasedImportIDs != snapshot.erasedImportIDs ||
            ledger.revoked430Operations != snapshot.revoked430Operations ||
            desktop.desktopDelegatedSeats != snapshot.desktopDelegatedSeats ||
            desktop.desktopBindingIDs != snapshot.desktopBindingIDs ||
            ledger.activeImportIDs != snapshot.activeImportIDs ||
            ledger.nondurableImports != snapshot.nondurableImports)
            return false;
        const auto currentAccounts = accountBytes(saved.accounts);
        const auto currentRecords = sortedRecordBytes(valuesOf(ledger.pendingImports));
        return snapshotAccounts && currentAccounts == snapshotAccounts && snapshotRecords &&
            currentRecords == snapshotRecords;
    };
    const auto namespaceHolds = [&] {
        const auto current = services.updateNamespace();
        return current == snapshot.namespace_ && !current.empty();
    };
    const auto fence = [&] {
        const auto require = [](bool condition) {
            if (!condition) refuse(Case::cancelled);
        };
        require(memoryGate());
        require(services.subjectIsCurrent());
        require(memoryGate());
        require(namespaceHolds());
        require(!account.desktopOwnershipBindingID);
        require(!services.desktop.hasRecovery());
        require(!services.isDesktopDelegated(account) && !services.holdsImportSession(account) &&
                !services.hasActiveRetirementReference(account) && account.requiresGrantVerification != true);
        require(memoryGate());
        const auto durable = sortedRecordBytes(services.protectedPendingRecords());
        require(durable && durable == snapshotRecords);
        require(memoryGate());
        require(namespaceHolds());
        require(services.subjectIsCurrent());
        require(memoryGate());
    };

    // Preparation.
    fence();
    const auto loaded = services.store.load().accounts;
    fence();
    const auto stored =
        std::count_if(loaded.begin(), loaded.end(), [&](const auto& candidate) { return candidate.seatID() == seat; });
    const auto storedCopy =
        std::find_if(loaded.begin(), loaded.end(), [&](const auto& candidate) { return candidate.seatID() == seat; });
    if (!distinctSubjects(loaded) || stored != 1 || !ZudoRerazProtectedValue::same(*storedCopy, account))
        refuse(Case::secureStorage);
    const auto known =
        knownBindingIdentifiers(snapshot.pendingImports, services.primaryGroups, loaded, snapshot.erasedBindingIDs);
    const auto binding = services.drawIdentifier();
    if (known.contains(binding)) refuse(Case::secureStorage);
    auto bound = account;
    bound.queueBindingID = binding;
    fence();

    std::optional<platform::Uuid> effect;
    if (services.beginEffect) {
        effect = platform::Uuid::random();
        services.beginEffect(*effect);
    }

    // Save and verification: from here a failure leaves the catalogue unread.
    try {
        services.store.saveReplacing(bound, account, [&] {
            if (!memoryGate()) refuse(Case::cancelled);
        });
        fence();
        const auto reloaded = services.store.load().accounts;
        fence();
        const auto carrying = std::count_if(reloaded.begin(), reloaded.end(),
                                            [&](const auto& candidate) { return candidate.queueBindingID == binding; });
        const auto seatCopy = std::find_if(reloaded.begin(), reloaded.end(),
                                           [&](const auto& candidate) { return candidate.seatID() == seat; });
        if (!distinctSubjects(reloaded) || carrying != 1 || seatCopy == reloaded.end() ||
            !ZudoRerazProtectedValue::same(*seatCopy, bound))
            refuse(Case::secureStorage);
    } catch (...) {
        services.invalidateAccountCatalogReadiness();
        throw;
    }
    if (effect && services.confirmEffect) services.confirmEffect(*effect);
    fields.saved.accounts.insert_or_assign(seat, bound);
    return bound;
}

} // namespace tessory::app
