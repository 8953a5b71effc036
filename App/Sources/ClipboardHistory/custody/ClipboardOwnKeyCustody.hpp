#pragma once
// The clipboard history's master key in the keychain: a generic password of
// exactly 32 bytes under (service, "history-master-v1"), made on first use.
//
// Guarantees: the key is made only when the store is creating its database
// (createIfMissing); an item of another length is never replaced; two
// processes that create the key at once both end with the bytes of the item
// that was added first (the keychain's add refuses a second item, and the
// loser reads the winner's); the keychain never asks the user during the
// access (interaction is off for its whole length and restored after).
// Every failure throws; the store reports any of them as keyUnavailable.
// Thread-safe: every access holds the keychain's process-wide lock.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryKeyCustody.hpp"
#include "TessoryPlatform/keychain/Keychain.hpp"

#include <memory>
#include <string>

namespace tessory::clipboard {

class ClipboardOwnKeyCustody final : public storage::ClipboardHistoryKeyCustody {
public:
    static constexpr std::string_view kServiceSuffix = ".clipboard.encryption.v1";
    static constexpr std::string_view kAccount = "history-master-v1";
    static constexpr std::string_view kReference = "clipboard.history-master.v1";

    // `keychain` may be empty (no keychain in this session): every load then fails.
    ClipboardOwnKeyCustody(std::shared_ptr<platform::Keychain> keychain, std::string service);

    storage::PersistenceProtectionKeyContext load(bool createIfMissing) override;

    const std::string& service() const noexcept { return service_; }

private:
    std::shared_ptr<platform::Keychain> keychain_;
    std::string service_;
};

} // namespace tessory::clipboard
