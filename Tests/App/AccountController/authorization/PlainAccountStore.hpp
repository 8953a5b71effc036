#pragma once
// A saved-account store held in memory for the controller's tests: the
// keychain store's contract (saveNew only adds and runs its validation before
// and after the add) without a keychain. It counts writes so a test can tell
// that nothing was written.

#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <map>
#include <stdexcept>
#include <string>

namespace tessory::testing {

class PlainAccountStore final : public app::ZudoRerazAccountStoring {
public:
    std::map<std::string, app::ZudoRerazAccount> items;
    int writes = 0;
    bool unreadable = false;

    app::ZudoRerazAccountLoad load() override {
        if (unreadable) throw app::ZudoRerazError(app::ZudoRerazError::Case::secureStorage);
        app::ZudoRerazAccountLoad loaded;
        for (const auto& [seat, account] : items) loaded.accounts.push_back(account);
        return loaded;
    }
    void save(const app::ZudoRerazAccount& account) override {
        ++writes;
        items.insert_or_assign(account.seatID(), account);
    }
    void saveNew(const app::ZudoRerazAccount& account, const app::ZudoRerazStoreValidation& validate) override {
        validate();
        if (items.contains(account.seatID())) throw app::ZudoRerazError(app::ZudoRerazError::Case::secureStorage);
        ++writes;
        items.emplace(account.seatID(), account);
        validate();
    }
    void saveReplacing(const app::ZudoRerazAccount&, const app::ZudoRerazAccount&,
                       const app::ZudoRerazStoreValidation&) override {
        throw std::logic_error("not used by these tests");
    }
    void remove(const std::string& seatID) override { items.erase(seatID); }
};

} // namespace tessory::testing
