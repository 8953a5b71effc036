/*
 * Forwards each keychain operation through one template, which takes the process lock, turns
 * interaction off on the wrapped keychain, runs the operation and puts the setting back. If the
 * setting cannot be read or changed, the operation is not run and that status becomes its result.
 */
#include "TessoryPlatform/keychain/KeychainWithoutInteraction.hpp"

namespace tessory::platform {

KeychainWithoutInteraction::KeychainWithoutInteraction(std::shared_ptr<Keychain> keychain)
    : keychain_(std::move(keychain)) {}

template <class Operation>
auto KeychainWithoutInteraction::withoutInteraction(Operation&& operation) -> decltype(operation()) {
    using Result = decltype(operation());
    // Operations return either a bare status or a copy result, so a failure is put into whichever
    // type the caller expects.
    const auto failed = [](KeychainStatus status) {
        if constexpr (std::is_same_v<Result, KeychainStatus>) {
            return status;
        } else {
            return KeychainCopyResult{.status = status, .items = {}};
        }
    };
    // Declared before `restore` and therefore destroyed after it: the setting is put back while
    // the lock is still held.
    std::lock_guard guard(processLock());
    const auto allowed = keychain_->userInteractionAllowed();
    if (!allowed) return failed(allowed.error());
    if (*allowed) {
        if (const auto status = keychain_->setUserInteractionAllowed(false); status != KeychainStatus::success) {
            return failed(status);
        }
    }
    // A destructor does this so that the setting also comes back when the operation throws. If
    // interaction was already off, nothing was changed and nothing is restored.
    struct Restore {
        Keychain& keychain;
        bool allowed;
        ~Restore() {
            if (allowed) keychain.setUserInteractionAllowed(true);
        }
    } restore{*keychain_, *allowed};
    return operation();
}

KeychainStatus KeychainWithoutInteraction::add(const KeychainNewItem& item) {
    return withoutInteraction([&] { return keychain_->add(item); });
}

KeychainStatus KeychainWithoutInteraction::update(const KeychainQuery& query, const KeychainChanges& changes) {
    return withoutInteraction([&] { return keychain_->update(query, changes); });
}

KeychainCopyResult KeychainWithoutInteraction::copyMatching(const KeychainQuery& query, KeychainMatchLimit limit,
                                                            bool returnData) {
    return withoutInteraction([&] { return keychain_->copyMatching(query, limit, returnData); });
}

KeychainStatus KeychainWithoutInteraction::deleteMatching(const KeychainQuery& query) {
    return withoutInteraction([&] { return keychain_->deleteMatching(query); });
}

// Answers for this wrapper, not for the wrapped keychain, whose own setting may be on.
Expected<bool, KeychainStatus> KeychainWithoutInteraction::userInteractionAllowed() const { return false; }

KeychainStatus KeychainWithoutInteraction::setUserInteractionAllowed(bool allowed) {
    return allowed ? KeychainStatus::invalidParameter : KeychainStatus::success;
}

} // namespace tessory::platform
