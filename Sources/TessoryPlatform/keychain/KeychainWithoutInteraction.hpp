#pragma once
// A keychain that never asks the user: every operation runs on the wrapped
// keychain with user interaction switched off, so a locked store answers
// interactionNotAllowed instead of showing an unlock prompt. The wrapped
// keychain's own setting is put back after each operation, under the process
// lock, so other users of it are not affected. Thread-safe like the wrapped one.

#include "TessoryPlatform/keychain/Keychain.hpp"

#include <memory>

namespace tessory::platform {

class KeychainWithoutInteraction final : public Keychain {
public:
    explicit KeychainWithoutInteraction(std::shared_ptr<Keychain> keychain);

    KeychainStatus add(const KeychainNewItem& item) override;
    KeychainStatus update(const KeychainQuery& query, const KeychainChanges& changes) override;
    KeychainCopyResult copyMatching(const KeychainQuery& query, KeychainMatchLimit limit, bool returnData) override;
    KeychainStatus deleteMatching(const KeychainQuery& query) override;
    // Always false; switching interaction on is refused (invalidParameter).
    Expected<bool, KeychainStatus> userInteractionAllowed() const override;
    KeychainStatus setUserInteractionAllowed(bool allowed) override;

private:
    template <class Operation>
    auto withoutInteraction(Operation&& operation) -> decltype(operation());

    std::shared_ptr<Keychain> keychain_;
};

} // namespace tessory::platform
