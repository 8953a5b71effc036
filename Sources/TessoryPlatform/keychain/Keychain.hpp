#pragma once
// The keychain: generic-password items with SecItem semantics.
//
// An item is identified by the pair (service, account); a keychain holds at
// most one item per pair. Besides its data an item carries an optional
// accessibility class (kept as given, Linux has no device lock to apply it)
// and optional "generic" bytes, which a query can also match (a revision for
// compare-and-swap). Items are never synchronised to other devices.
//
// Operations answer a KeychainStatus whose numbers mirror the Security
// framework's: add refuses an existing pair (duplicateItem), update and delete
// answer itemNotFound when nothing matches, copy answers itemNotFound for an
// empty result. A locked store that would have to ask the user answers
// interactionNotAllowed while user interaction is switched off.
//
// Strings must be valid UTF-8 without NUL characters (invalidParameter
// otherwise), so every backend can store them.
//
// Thread-safe: every operation of every backend holds the one process-wide
// recursive lock (processLock()), so operations of the whole process never
// overlap. A caller may hold that lock across several operations to make them
// one step (the lock is recursive).

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/Expected.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/keychain/KeychainSecretBytes.hpp"

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

enum class KeychainStatus : std::int32_t {
    success = 0, // errSecSuccess
    itemNotFound = -25300, // errSecItemNotFound
    duplicateItem = -25299, // errSecDuplicateItem
    interactionNotAllowed = -25308, // errSecInteractionNotAllowed
    authFailed = -25293, // errSecAuthFailed: the user refused to unlock
    notAvailable = -25291, // errSecNotAvailable: no usable store
    invalidParameter = -50, // errSecParam
    ioFailure = -36, // errSecIO
    decodeFailure = -26275, // errSecDecode: a stored item is damaged
};

// The status number as the Security framework writes it (for log lines).
constexpr std::int32_t statusCode(KeychainStatus status) noexcept { return static_cast<std::int32_t>(status); }
// A short English name, e.g. "itemNotFound"; never holds item data.
template <>
struct RawValueTable<KeychainStatus> {
    static constexpr std::array<std::pair<KeychainStatus, std::string_view>, 9> entries{{
        {KeychainStatus::success, "success"},
        {KeychainStatus::itemNotFound, "itemNotFound"},
        {KeychainStatus::duplicateItem, "duplicateItem"},
        {KeychainStatus::interactionNotAllowed, "interactionNotAllowed"},
        {KeychainStatus::authFailed, "authFailed"},
        {KeychainStatus::notAvailable, "notAvailable"},
        {KeychainStatus::invalidParameter, "invalidParameter"},
        {KeychainStatus::ioFailure, "ioFailure"},
        {KeychainStatus::decodeFailure, "decodeFailure"},
    }};
};
inline std::string_view statusName(KeychainStatus status) noexcept { return rawText(status, "unknown"); }
std::ostream& operator<<(std::ostream& stream, KeychainStatus status);

// The accessibility classes the application uses.
enum class KeychainAccessibility {
    whenUnlockedThisDeviceOnly,
    afterFirstUnlockThisDeviceOnly,
};
template <>
struct RawValueTable<KeychainAccessibility> {
    static constexpr std::array<std::pair<KeychainAccessibility, std::string_view>, 2> entries{{
        {KeychainAccessibility::whenUnlockedThisDeviceOnly, "whenUnlockedThisDeviceOnly"},
        {KeychainAccessibility::afterFirstUnlockThisDeviceOnly, "afterFirstUnlockThisDeviceOnly"},
    }};
};
inline std::optional<KeychainAccessibility> keychainAccessibilityFromRaw(std::string_view raw) noexcept {
    return fromRaw<KeychainAccessibility>(raw);
}

// What a query matches: one service, and optionally one account and the
// generic bytes (an item without generic bytes never matches a query that names them).
struct KeychainQuery {
    std::string service;
    std::optional<std::string> account;
    std::optional<Bytes> generic;
};

struct KeychainNewItem {
    std::string service;
    std::string account;
    KeychainSecretBytes data;
    std::optional<KeychainAccessibility> accessibility;
    std::optional<Bytes> generic;
};

// The attributes an update sets; absent ones stay as they are. At least one must be present.
struct KeychainChanges {
    std::optional<KeychainSecretBytes> data;
    std::optional<KeychainAccessibility> accessibility;
    std::optional<Bytes> generic;
};

struct KeychainItem {
    std::string service;
    std::string account;
    std::optional<KeychainAccessibility> accessibility;
    std::optional<Bytes> generic;
    std::optional<KeychainSecretBytes> data; // present only when the copy asked for data
};

enum class KeychainMatchLimit { one, all };

struct KeychainCopyResult {
    KeychainStatus status = KeychainStatus::success;
    std::vector<KeychainItem> items; // empty unless status is success; one entry at most for MatchLimit::one
};

class Keychain {
public:
    virtual ~Keychain() = default;

    // Adds an item; duplicateItem when the pair exists (the existing item is unchanged).
    virtual KeychainStatus add(const KeychainNewItem& item) = 0;

    // Changes every matching item; itemNotFound when none matches.
    virtual KeychainStatus update(const KeychainQuery& query, const KeychainChanges& changes) = 0;

    // Copies the matching items, with their data when returnData is true.
    // itemNotFound when none matches. No order is promised for MatchLimit::all.
    virtual KeychainCopyResult copyMatching(const KeychainQuery& query, KeychainMatchLimit limit, bool returnData) = 0;

    // Deletes every matching item; itemNotFound when none matches.
    virtual KeychainStatus deleteMatching(const KeychainQuery& query) = 0;

    // Whether the keychain may ask the user (to unlock a locked store). On by default.
    virtual Expected<bool, KeychainStatus> userInteractionAllowed() const;
    virtual KeychainStatus setUserInteractionAllowed(bool allowed);

    // The lock every keychain operation of the process holds.
    static std::recursive_mutex& processLock() noexcept;

protected:
    bool interactionAllowed() const noexcept { return interactionAllowed_; }

    // Shared argument checks; success when the strings and changes are acceptable.
    static KeychainStatus validate(const KeychainQuery& query) noexcept;
    static KeychainStatus validate(const KeychainNewItem& item) noexcept;
    static KeychainStatus validate(const KeychainChanges& changes) noexcept;
    static bool matches(const KeychainQuery& query, std::string_view service, std::string_view account,
                        const std::optional<Bytes>& generic) noexcept;

private:
    bool interactionAllowed_ = true; // guarded by processLock()
};

} // namespace tessory::platform
