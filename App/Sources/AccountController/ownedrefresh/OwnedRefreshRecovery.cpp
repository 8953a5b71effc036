#include "AccountController/ownedrefresh/OwnedRefreshRecovery.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/ownedrefresh/OwnedFamily.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <algorithm>
#include <set>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;

[[noreturn]] void refusePendingRefreshRecovery() { throw ZudoRerazError(ZudoRerazError::Case::desktopRefreshPending); }
[[noreturn]] void refuseStorage() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }

bool isUndispatchedTerminal(const ZudoRerazPendingImport& record) {
    return record.recovery430 && record.recovery430->isUndispatchedTerminal(record);
}

bool carriesHostRefreshToken(const std::vector<ZudoRerazAccount>& accounts,
                             const std::vector<storage::DesktopLoginGrant>& hostGrants) {
    return std::any_of(accounts.begin(), accounts.end(), [&](const ZudoRerazAccount& account) {
        return std::any_of(hostGrants.begin(), hostGrants.end(), [&](const storage::DesktopLoginGrant& grant) {
            return grant.refreshToken == account.refreshToken;
        });
    });
}

} // namespace

ZudoRerazPendingImport makeLocalOwnedRefreshRecovery(const OwnedRefreshServices& services, std::size_t recordCount,
                                                     const ZudoRerazAccount& account,
                                                     const ZudoRerazLocalOwnedRefreshSource& source) {
    if (recordCount >= kOwnedRecordLimit) refusePendingRefreshRecovery();
    const auto current = services.localOwnedRefreshSource(account, std::nullopt, false, std::nullopt, std::nullopt);
    // A source read before another rotation committed names an older parent.
    if (!current || *current != source) refusePendingRefreshRecovery();

    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = platform::Uuid::random();
    record.candidate = account;
    record.phase = ZudoRerazPendingImport::Phase::prepared;

    ZudoRerazRecovery430 recovery;
    recovery.mode = Mode::localOwnedRefresh;
    recovery.owner = services.owner;
    recovery.channel = services.owner;
    recovery.namespace_ = services.namespace_;
    recovery.operation = {record.id, source.bindingID, account.accountID, account.userID};
    recovery.localOwnedRefreshSource = source;
    recovery.expected = account;
    recovery.proposed = account;
    recovery.referencedRecords = source.ancestorDigests;
    recovery.stage = Stage::prepared;
    recovery.preparedAt = services.now;
    record.recovery430 = std::move(recovery);
    return record;
}

void validateLocalOwnedRefresh(const OwnedRefreshServices& services, const ZudoRerazPendingImport& record,
                               bool allowRevokedReadback, bool pointerMayBeWritten,
                               const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot) {
    const auto& recovery = record.recovery430;
    if (!recovery || recovery->mode != Mode::localOwnedRefresh || !recovery->localOwnedRefreshSource) refusePendingRefreshRecovery();
    const auto& source = *recovery->localOwnedRefreshSource;
    const auto& proposed = recovery->proposed;
    const std::optional<ZudoRerazAccount> written =
        pointerMayBeWritten ? std::optional<ZudoRerazAccount>(proposed) : std::nullopt;

    // The family below the record is still exactly the one it was prepared from.
    const auto current = services.localOwnedRefreshSource(recovery->expected, record.id, allowRevokedReadback, written,
                                                          recoveredSnapshot);
    if (!current || *current != source) refusePendingRefreshRecovery();
    if (recovery->referencedRecords != source.ancestorDigests) refusePendingRefreshRecovery();

    {
        const auto records = services.protectedPendingRecords();
        const auto root = std::find_if(records.begin(), records.end(),
                                       [&](const ZudoRerazPendingImport& each) { return each.id == source.rootID; });
        // The rotated grant must not be the one the owned rebind replaced.
        if (root == records.end() || ownedAlias(proposed, root->candidate)) refusePendingRefreshRecovery();
    }

    const auto proposedSeat = proposed.seatID();
    for (const auto& saved : services.validatedOwnedCatalog(written, recoveredSnapshot)) {
        if (saved.seatID() != proposedSeat && ownedAlias(saved, proposed)) refusePendingRefreshRecovery();
    }

    for (const auto& other : services.protectedPendingRecords()) {
        if (other.id == record.id || other.id == source.rootID) continue;
        if (source.ancestorDigests.contains(other.id.uuidString()) || isUndispatchedTerminal(other)) continue;
        if (aliasesAny(proposed, ownedGroups(other))) refusePendingRefreshRecovery();
    }
}

std::vector<platform::Uuid> matchedOwnedRoots(const std::vector<ZudoRerazPendingImport>& records,
                                              const std::vector<ZudoRerazAccount>& accounts,
                                              const std::vector<storage::DesktopLoginGrant>& hostGrants) {
    std::vector<const ZudoRerazPendingImport*> roots;
    for (const auto& record : records)
        if (isOwnedRoot(record)) roots.push_back(&record);

    std::set<platform::Uuid> matched;
    std::vector<ZudoRerazAccount> working = accounts;
    for (std::size_t pass = 0; pass < kOwnedRecordLimit; ++pass) {
        bool added = false;
        for (const auto* root : roots) {
            if (matched.contains(root->id)) continue;
            auto family = familyAccounts(*root, familyMembers(records, *root));
            if (!anyAliases(family, working) && !carriesHostRefreshToken(family, hostGrants)) continue;
            matched.insert(root->id);
            working.insert(working.end(), std::make_move_iterator(family.begin()),
                           std::make_move_iterator(family.end()));
            added = true;
        }
        if (!added) break;
    }

    std::vector<platform::Uuid> ordered(matched.begin(), matched.end());
    std::sort(ordered.begin(), ordered.end(), [](const platform::Uuid& left, const platform::Uuid& right) {
        return left.uuidString() < right.uuidString();
    });
    return ordered;
}

void revokeLocalOwnedFamilies(const OwnedRevocationServices& services,
                              const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                              const std::vector<ZudoRerazAccount>& accounts,
                              const std::vector<storage::DesktopLoginGrant>& hostGrants) {
    const auto records = services.protectedPendingRecords();
    for (const auto& id : matchedOwnedRoots(records, accounts, hostGrants)) {
        const auto remembered = pendingImports.find(id);
        if (remembered == pendingImports.end() || !isOwnedRoot(remembered->second)) refuseStorage();
        if (remembered->second.recovery430->localRefreshRevokedAt) continue;

        auto revoked = remembered->second;
        revoked.recovery430->localRefreshRevokedAt = services.now;
        services.persistRecovery430(revoked);
        const auto stored = services.loadImportStore();
        const auto readBack = std::find_if(stored.begin(), stored.end(),
                                           [&](const ZudoRerazPendingImport& each) { return each.id == id; });
        if (readBack == stored.end() || !sameRecord(*readBack, revoked) || !readBack->recovery430 ||
            !readBack->recovery430->localRefreshRevokedAt)
            refuseStorage();
    }
}

void assertNoLocalOwnedLegacyUse(const std::vector<ZudoRerazPendingImport>& records,
                                 const std::vector<ZudoRerazAccount>& accounts) {
    for (const auto& record : records) {
        if (!isOwnedRoot(record)) continue;
        if (anyAliases(familyAccounts(record, familyMembers(records, record)), accounts)) refusePendingRefreshRecovery();
    }
}

void protectLocalOwnedUnlink(const std::vector<ZudoRerazPendingImport>& records, const platform::Uuid& recordID) {
    const auto key = recordID.uuidString();
    for (const auto& record : records) {
        if (!isOwnedRecord(record)) continue;
        if (record.id == recordID || record.recovery430->referencedRecords.contains(key)) refusePendingRefreshRecovery();
    }
}

} // namespace tessory::app
