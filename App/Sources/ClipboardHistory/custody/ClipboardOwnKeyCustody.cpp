/*
 * Loads the key from the keychain and, only when the caller allows it, makes one if none is
 * stored. storedKey keeps a missing item apart from an unusable one, so load generates a key only
 * when there is no item at all. Whether the bytes were found, made here or added by another
 * writer, they leave as a key context under the same fixed reference.
 */
#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"

#include "CodexAccounts/store/TessoryOwnKeychainInteraction.hpp"
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionError.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"

#include <optional>

namespace tessory::clipboard {

namespace {

using storage::PersistenceProtectionError;
using storage::PersistenceProtectionKeyContext;
using storage::PersistenceProtectionKeyReference;

[[noreturn]] void keyUnavailable() {
    throw PersistenceProtectionError(PersistenceProtectionError::Case::keyUnavailable);
}

// The stored key, none when there is no item; anything else than one item
// of 32 bytes throws.
std::optional<platform::KeychainSecretBytes> storedKey(platform::Keychain& keychain, const std::string& service) {
    const auto result = keychain.copyMatching({service, std::string(ClipboardOwnKeyCustody::kAccount), std::nullopt},
                                              platform::KeychainMatchLimit::one, true);
    if (result.status == platform::KeychainStatus::itemNotFound) return std::nullopt;
    // A refused access or an item of 16 bytes throws instead of returning none, because none is
    // what allows load to make a new key.
    if (result.status != platform::KeychainStatus::success || result.items.size() != 1 || !result.items[0].data ||
        result.items[0].data->size() != PersistenceProtectionKeyContext::kKeyBytes) {
        keyUnavailable();
    }
    return *result.items[0].data;
}

} // namespace

ClipboardOwnKeyCustody::ClipboardOwnKeyCustody(std::shared_ptr<platform::Keychain> keychain, std::string service)
    : keychain_(std::move(keychain)), service_(std::move(service)) {}

PersistenceProtectionKeyContext ClipboardOwnKeyCustody::load(bool createIfMissing) {
    if (!keychain_) keyUnavailable();
    return app::TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        auto key = storedKey(*keychain_, service_);
        if (!key) {
            // A new random key could not open data protected by the missing one, so a caller that
            // is not creating gets the failure.
            if (!createIfMissing) keyUnavailable();
            // Drawn straight into a buffer that is wiped when it goes away.
            auto fresh = platform::KeychainSecretBytes::zeroed(PersistenceProtectionKeyContext::kKeyBytes);
            try {
                platform::fillSecureRandom(fresh.mutableBytes());
            } catch (...) {
                // Whatever the generator throws becomes the one error used here; nothing has been
                // added to the keychain yet.
                keyUnavailable();
            }
            const auto status = keychain_->add({service_, std::string(kAccount), fresh,
                                                platform::KeychainAccessibility::afterFirstUnlockThisDeviceOnly,
                                                std::nullopt});
            if (status == platform::KeychainStatus::success) {
                key = std::move(fresh);
            } else if (status == platform::KeychainStatus::duplicateItem) {
                // Another writer won the race: its key is the key.
                key = storedKey(*keychain_, service_);
                // The item that blocked the add may be gone again by this second look, so finding
                // none is a failure and not a reason to retry.
                if (!key) keyUnavailable();
            } else {
                keyUnavailable();
            }
        }
        return PersistenceProtectionKeyContext(PersistenceProtectionKeyReference(kReference), key->bytes());
    });
}

} // namespace tessory::clipboard
