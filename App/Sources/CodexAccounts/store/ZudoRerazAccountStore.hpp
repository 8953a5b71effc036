#pragma once
// The saved Codex accounts in the user's keychain: one generic-password item
// per account, keyed by the account's seat identifier, under one service.
//
// Service: "tessory.mac.auth.stable.oauth" (the stable channel's reserved
// service, whatever channel runs), with ".fixture.<UUID>" for a test namespace
// or else ".reconnect.<UUID>" for a reconnect namespace. Items are added with
// after-first-unlock, this-device-only accessibility; updates change the data
// only. The data is the account's JSON (plain for save, canonical for the two
// checked writes); reads decode and compare canonical bytes, never raw bytes.
//
// Guarantees: saveNew never overwrites an existing seat; saveReplacing writes
// only over the expected stored value and reads the write back; remove of a
// missing seat succeeds. load keeps every sound account and reports the items
// it could not read (an item that does not decode, or names another seat), so
// one damaged item never hides the others.
//
// Errors: ZudoRerazError(secureStorage) for keychain failures, identityMismatch
// for a replacement across seats; encoder errors and whatever `validate`
// throws pass unchanged. Keychain status numbers are neither carried nor
// logged. Every operation runs inside TessoryOwnKeychainInteraction; the store
// is a small value without cache, safe to copy and to use from any thread.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "TessoryPlatform/keychain/Keychain.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct ZudoRerazAccountLoad {
    std::vector<ZudoRerazAccount> accounts;
    // The account attributes (seat identifiers as stored) of items that could
    // not be read; they stay in the keychain untouched.
    std::vector<std::string> unreadableItems;
};

using ZudoRerazStoreValidation = std::function<void()>;

class ZudoRerazAccountStoring {
public:
    virtual ~ZudoRerazAccountStoring() = default;
    virtual ZudoRerazAccountLoad load() = 0;
    // The sound account load() would hold for the seat, read alone: none when
    // load() would find none or set its item apart as unreadable. Throws
    // secureStorage for the keychain's other failures.
    // By default the seat's account out of load().
    virtual std::optional<ZudoRerazAccount> loadSeat(const std::string& seatID) {
        for (auto& account : load().accounts) {
            if (account.seatID() == seatID) return std::move(account);
        }
        return std::nullopt;
    }
    virtual void save(const ZudoRerazAccount& account) = 0;
    virtual void saveNew(const ZudoRerazAccount& account, const ZudoRerazStoreValidation& validate) = 0;
    virtual void saveReplacing(const ZudoRerazAccount& account, const ZudoRerazAccount& expected,
                               const ZudoRerazStoreValidation& validate) = 0;
    virtual void remove(const std::string& seatID) = 0;
};

class ZudoRerazAccountStore final : public ZudoRerazAccountStoring {
public:
    ZudoRerazAccountStore(std::shared_ptr<platform::Keychain> keychain, std::optional<platform::Uuid> testNamespace,
                          std::optional<platform::Uuid> reconnectNamespace);

    const std::string& service() const noexcept { return service_; }

    ZudoRerazAccountLoad load() override;
    std::optional<ZudoRerazAccount> loadSeat(const std::string& seatID) override;
    void save(const ZudoRerazAccount& account) override;
    void saveNew(const ZudoRerazAccount& account, const ZudoRerazStoreValidation& validate) override;
    void saveReplacing(const ZudoRerazAccount& account, const ZudoRerazAccount& expected,
                       const ZudoRerazStoreValidation& validate) override;
    void remove(const std::string& seatID) override;

    static std::string serviceName(const std::optional<platform::Uuid>& testNamespace,
                                   const std::optional<platform::Uuid>& reconnectNamespace);

private:
    ZudoRerazAccount read(const std::string& seatID);

    std::shared_ptr<platform::Keychain> keychain_;
    std::string service_;
};

} // namespace tessory::app
