#pragma once
// A keychain that lives in memory, for tests of the code above the keychain.
//
// Same semantics as the real backends, plus test switches: a status that an
// operation answers instead of doing its work, a lock that answers
// interactionNotAllowed while user interaction is off (and authFailed while
// it is on: the fixture plays a user who refuses), and call counters.
// Items are listed in (service, account) order. Thread-safe (process lock).

#include "TessoryPlatform/keychain/Keychain.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <utility>

namespace tessory::platform {

enum class KeychainOperation : std::size_t {
    add,
    update,
    copyMatching,
    deleteMatching,
    readInteraction,
    writeInteraction,
};

class KeychainMemoryBackend final : public Keychain {
public:
    KeychainStatus add(const KeychainNewItem& item) override;
    KeychainStatus update(const KeychainQuery& query, const KeychainChanges& changes) override;
    KeychainCopyResult copyMatching(const KeychainQuery& query, KeychainMatchLimit limit, bool returnData) override;
    KeychainStatus deleteMatching(const KeychainQuery& query) override;
    Expected<bool, KeychainStatus> userInteractionAllowed() const override;
    KeychainStatus setUserInteractionAllowed(bool allowed) override;

    // Makes the operation answer `status` without doing anything (nullopt: work normally).
    void failOperation(KeychainOperation operation, std::optional<KeychainStatus> status);
    // While locked, item operations do nothing and answer interactionNotAllowed or authFailed.
    void setLocked(bool locked);
    // How often the operation was called (failed calls included).
    std::size_t callCount(KeychainOperation operation) const;
    std::size_t itemCount() const;

private:
    struct Stored {
        KeychainSecretBytes data;
        std::optional<KeychainAccessibility> accessibility;
        std::optional<Bytes> generic;
    };
    static constexpr std::size_t kOperationCount = 6;

    // Counts the call; returns the status to answer instead of working, or success.
    KeychainStatus enter(KeychainOperation operation) const;

    std::map<std::pair<std::string, std::string>, Stored> items_;
    std::array<std::optional<KeychainStatus>, kOperationCount> failures_{};
    mutable std::array<std::size_t, kOperationCount> calls_{};
    bool locked_ = false;
};

} // namespace tessory::platform
