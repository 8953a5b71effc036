#pragma once
// The account queue's storage in the running application: one generation
// store per build channel, in "<data folder>/<bundle identifier>/AccountQueue/v1",
// accepted only when the bundle identifier is the channel's own.
//
// The data folder is the application data root ($XDG_DATA_HOME, the Linux
// stand-in for Application Support) and the bundle identifier the channel's,
// both given by the caller (the application takes them from the identity
// boundary's descriptor of its channel); this module never looks them up.
//
// In the preview channel every call is refused while the development build's
// queue folder "tessory.mac/AccountQueue/v1" exists (or cannot be shown absent),
// since its data could belong to either build; the check runs before and after
// each call. Every refusal of this class is AccountQueueSettingsPersistenceError
// (unavailable); the store's own errors pass through unchanged.
//
// Constructing touches no file; the queue folder and its missing parents are
// made 0700 by the first commit. Calls are synchronous; the owner serialises them.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsDataStorage.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::foundation {

enum class AccountQueueBuildChannel { stable, development, preview, invalid };

struct AccountQueueStorageOwner {
    AccountQueueStorageOwner() = delete;

    // The channel's folder name, which is also the bundle identifier it
    // requires: "tessory.mac.stable", "tessory.mac" (development) or
    // "tessory.mac.preview". Throws unavailable for channel invalid, an absent
    // identifier or any other identifier.
    static std::string namespace_(AccountQueueBuildChannel channel, const std::optional<std::string>& bundleIdentifier);
};

class AccountQueueNamespacedStorage final : public AccountQueueSettingsDataStorage {
public:
    // Throws unavailable as namespace_() does, and for a data folder that is not
    // an absolute path.
    AccountQueueNamespacedStorage(const std::filesystem::path& applicationSupport, AccountQueueBuildChannel channel,
                                  const std::optional<std::string>& bundleIdentifier);

    std::optional<platform::Bytes> read() override;
    void commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) override;
    platform::Bytes commitAndRead(const platform::Bytes& data,
                                  const std::optional<platform::Bytes>& expecting) override;

    // The user's reset of the queue store (see AccountQueueGenerationStore::reset()).
    void resetQueueStore();

    const AccountQueueGenerationStore& storage() const noexcept { return storage_; }
    const std::optional<std::filesystem::path>& ambiguousLegacy() const noexcept { return ambiguousLegacy_; }

private:
    void validateLegacyAbsence() const;

    AccountQueueGenerationStore storage_;
    std::optional<std::filesystem::path> ambiguousLegacy_;
};

} // namespace tessory::foundation
