/*
 * Keeps each account as one keychain item, filed under a service name and the account's seat id.
 * Public operations run inside the interaction guard, so a sequence such as read, compare and
 * update is not interleaved with other guarded keychain work in this process. Data read back
 * counts as an account only if it decodes and names the seat it is filed under. Failures of the
 * keychain or of decoding surface as secureStorage, except where load() sets an item apart or
 * loadSeat() answers with nothing.
 */
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/store/TessoryOwnKeychainInteraction.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"

namespace tessory::app {

namespace {

using platform::KeychainStatus;

// Being noreturn matters to the callers: code after a failed check, and the end of a switch
// default, rely on control not coming back.
[[noreturn]] void secureStorage() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }

} // namespace

// Builds separate service names so that test and reconnect items do not mix with the regular ones.
// The test namespace wins when both are given.
std::string ZudoRerazAccountStore::serviceName(const std::optional<platform::Uuid>& testNamespace,
                                               const std::optional<platform::Uuid>& reconnectNamespace) {
    std::string service = boundary::TessoryIdentityDescriptor::stable().reservedKeychainService + ".oauth";
    if (testNamespace) return service + ".fixture." + testNamespace->uuidString();
    if (reconnectNamespace) return service + ".reconnect." + reconnectNamespace->uuidString();
    return service;
}

ZudoRerazAccountStore::ZudoRerazAccountStore(std::shared_ptr<platform::Keychain> keychain,
                                             std::optional<platform::Uuid> testNamespace,
                                             std::optional<platform::Uuid> reconnectNamespace)
    : keychain_(std::move(keychain)), service_(serviceName(testNamespace, reconnectNamespace)) {}

// Takes no guard itself; load() and saveReplacing() call it from inside theirs. A missing item is
// an error here, unlike in loadSeat().
ZudoRerazAccount ZudoRerazAccountStore::read(const std::string& seatID) {
    auto copy = keychain_->copyMatching({service_, seatID, std::nullopt}, platform::KeychainMatchLimit::one, true);
    // The count is checked before front(), which would be undefined on an empty list.
    if (copy.status != KeychainStatus::success || copy.items.size() != 1 || !copy.items.front().data) secureStorage();
    ZudoRerazAccount account;
    try {
        account = ZudoRerazAccount::decode(copy.items.front().data->view());
    } catch (...) {
        secureStorage();
    }
    // An item whose content belongs to another seat is refused, so an account is not handed out
    // under the wrong key.
    if (account.seatID() != seatID) secureStorage();
    return account;
}

ZudoRerazAccountLoad ZudoRerazAccountStore::load() {
    return TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        ZudoRerazAccountLoad result;
        // Every item with its data in one request (one search of the Secret
        // Service, not one per account); a keychain that cannot hand out one
        // of them so is read item by item below, each bad item set apart.
        auto all =
            keychain_->copyMatching({service_, std::nullopt, std::nullopt}, platform::KeychainMatchLimit::all, true);
        // An empty store is a normal result with two empty lists, not an error.
        if (all.status == KeychainStatus::itemNotFound) return result;
        if (all.status == KeychainStatus::success) {
            for (const auto& item : all.items) {
                try {
                    // The outer try covers a single item, so one bad item does not lose the rest.
                    // With three items of which the second does not decode, the result holds two
                    // accounts and one entry in unreadableItems.
                    if (!item.data) secureStorage();
                    ZudoRerazAccount account;
                    try {
                        account = ZudoRerazAccount::decode(item.data->view());
                    } catch (...) {
                        secureStorage();
                    }
                    if (account.seatID() != item.account) secureStorage();
                    result.accounts.push_back(std::move(account));
                } catch (const ZudoRerazError&) {
                    result.unreadableItems.push_back(item.account);
                }
            }
            return result;
        }
        // Reached when the combined request failed for a reason other than an empty store. This
        // listing asks for no data, so it can name the items even if one of them cannot be handed
        // out.
        const auto listing =
            keychain_->copyMatching({service_, std::nullopt, std::nullopt}, platform::KeychainMatchLimit::all, false);
        if (listing.status == KeychainStatus::itemNotFound) return result;
        if (listing.status != KeychainStatus::success) secureStorage();
        for (const auto& item : listing.items) {
            try {
                result.accounts.push_back(read(item.account));
            } catch (const ZudoRerazError&) {
                result.unreadableItems.push_back(item.account);
            }
        }
        return result;
    });
}

// Nothing is returned for a missing, damaged or misfiled item, whereas any other keychain status
// throws, so a caller can tell an unusable seat from a keychain that failed.
std::optional<ZudoRerazAccount> ZudoRerazAccountStore::loadSeat(const std::string& seatID) {
    return TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&]() -> std::optional<ZudoRerazAccount> {
        auto copy = keychain_->copyMatching({service_, seatID, std::nullopt}, platform::KeychainMatchLimit::one, true);
        switch (copy.status) {
        case KeychainStatus::success: break;
        case KeychainStatus::itemNotFound:
        // A damaged item: load() sets it apart.
        case KeychainStatus::decodeFailure: return std::nullopt;
        default: secureStorage();
        }
        if (copy.items.size() != 1 || !copy.items.front().data) return std::nullopt;
        try {
            auto account = ZudoRerazAccount::decode(copy.items.front().data->view());
            if (account.seatID() != seatID) return std::nullopt;
            return account;
        } catch (...) {
            return std::nullopt;
        }
    });
}

void ZudoRerazAccountStore::save(const ZudoRerazAccount& account) {
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        const platform::KeychainSecretBytes data(account.encoded());
        const std::string seat = account.seatID();
        // Update comes first and add only follows itemNotFound, so saving a seat twice replaces
        // its item. Any other status is an error and does not lead to an add.
        const auto updated = keychain_->update({service_, seat, std::nullopt}, {data, std::nullopt, std::nullopt});
        if (updated == KeychainStatus::itemNotFound) {
            if (keychain_->add({service_, seat, data, platform::KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
                                std::nullopt}) != KeychainStatus::success) {
                secureStorage();
            }
        } else if (updated != KeychainStatus::success) {
            secureStorage();
        }
    });
}

// Adds without trying an update, so a seat that already has an item fails with secureStorage and
// keeps its stored value. A throw from the first validate() stops before the write; one from the
// second reaches the caller with the item already added.
void ZudoRerazAccountStore::saveNew(const ZudoRerazAccount& account, const ZudoRerazStoreValidation& validate) {
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        const platform::KeychainSecretBytes data(ZudoRerazProtectedValue::bytes(account));
        validate();
        if (keychain_->add({service_, account.seatID(), data,
                            platform::KeychainAccessibility::afterFirstUnlockThisDeviceOnly, std::nullopt}) !=
            KeychainStatus::success) {
            secureStorage();
        }
        validate();
    });
}

// A compare and replace: the write happens only if the stored account still equals the expected
// one byte for byte in its encoded form. If another writer has changed the item since the caller
// read it, the call fails and that newer value stays.
void ZudoRerazAccountStore::saveReplacing(const ZudoRerazAccount& account, const ZudoRerazAccount& expected,
                                          const ZudoRerazStoreValidation& validate) {
    const std::string seat = expected.seatID();
    // Checked before the keychain is touched, since the update is filed under the expected
    // account's seat.
    if (account.seatID() != seat) throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        const auto stored = read(seat);
        try {
            if (ZudoRerazProtectedValue::bytes(stored) != ZudoRerazProtectedValue::bytes(expected)) secureStorage();
        } catch (const ZudoRerazError&) {
            // Errors of this type pass unchanged, including the mismatch thrown just above;
            // anything else becomes secureStorage.
            throw;
        } catch (...) {
            secureStorage();
        }
        validate();
        const platform::KeychainSecretBytes data(ZudoRerazProtectedValue::bytes(account));
        if (keychain_->update({service_, seat, std::nullopt}, {data, std::nullopt, std::nullopt}) !=
            KeychainStatus::success) {
            secureStorage();
        }
        // Reads the item back, so success means that the keychain now returns the new account and
        // not merely that the update reported success.
        const auto reread = read(seat);
        try {
            if (ZudoRerazProtectedValue::bytes(reread) != ZudoRerazProtectedValue::bytes(account)) secureStorage();
        } catch (const ZudoRerazError&) {
            throw;
        } catch (...) {
            secureStorage();
        }
        validate();
    });
}

void ZudoRerazAccountStore::remove(const std::string& seatID) {
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        const auto status = keychain_->deleteMatching({service_, seatID, std::nullopt});
        // A seat that is already gone counts as removed, so the call can be repeated.
        if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound) secureStorage();
    });
}

} // namespace tessory::app
