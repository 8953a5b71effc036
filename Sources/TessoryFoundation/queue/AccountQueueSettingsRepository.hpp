#pragma once
// Loads and saves the account queue through a compare-and-swap byte storage.
//
// The repository owns the stored form. decode() checks the untyped document
// first (at most 65,536 bytes, an object with exactly "version", "members",
// "mode" and "revision", at most 128 members each with exactly "accountID" and
// "bindingID") before the typed decoder runs, then requires every account
// identifier to be 64 lower-case hexadecimal digits. encode() writes compact
// JSON with sorted keys and refuses any value decode() would refuse, so no
// unreadable bytes are ever handed to a storage.
//
// Every loaded value carries the exact bytes it came from; save() names those
// bytes as what it replaces, so a writer that read stale bytes is refused
// (changedExternally) and nothing is written. A save that fails leaves the
// caller's snapshot as it was: load again before retrying.
//
// Synchronous, no lock of its own: concurrent writers are detected by the
// storage's compare-and-swap, not prevented here.

#include "TessoryFoundation/queue/AccountQueueSettings.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsDataStorage.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <memory>
#include <optional>

namespace tessory::foundation {

struct AccountQueueSettingsSnapshot {
    AccountQueueSettings settings;
    // The exact bytes `settings` were decoded from (or that a save wrote);
    // nothing when the storage was empty.
    std::optional<platform::Bytes> storedData;

    friend bool operator==(const AccountQueueSettingsSnapshot&, const AccountQueueSettingsSnapshot&) = default;
};

class AccountQueueSettingsRepository {
public:
    static constexpr std::size_t kMaximumDocumentBytes = 65'536;
    static constexpr std::size_t kMaximumMembers = 128;

    explicit AccountQueueSettingsRepository(std::shared_ptr<AccountQueueSettingsDataStorage> storage);

    // Throws AccountQueueSettingsPersistenceError(invalidData), the strict
    // reader's JsonReadError for bytes that are not JSON, or the typed
    // decoder's JsonReadError (AccountQueueSettingsDataCorruptedError among them).
    static AccountQueueSettings decode(platform::ByteView data);
    // Sorted keys, no white space; throws what decode() throws for its own output.
    static platform::Bytes encode(const AccountQueueSettings& settings);

    // An empty storage gives version 1, no members, mode prompt, a fresh
    // revision and no stored bytes.
    AccountQueueSettingsSnapshot load() const;
    // Stores `settings` in place of exactly `replacing.storedData` (its settings
    // are not consulted); writeNotConfirmed when the storage gives back other bytes.
    AccountQueueSettingsSnapshot save(const AccountQueueSettings& settings,
                                      const AccountQueueSettingsSnapshot& replacing) const;

    const std::shared_ptr<AccountQueueSettingsDataStorage>& storage() const noexcept { return storage_; }

private:
    std::shared_ptr<AccountQueueSettingsDataStorage> storage_;
};

// Whether a text is an account identifier as stored: exactly 64 characters,
// each "0" to "9" or "a" to "f".
bool isStoredAccountIdentifier(std::string_view text) noexcept;

} // namespace tessory::foundation
