#pragma once
// The witness "ordinary-finalization.json" of a closing ordinary switch (or
// restore of the original login): which Codex home and switch directory,
// which configuration, login and journal, which outcome, and optionally the
// saved-account pool facts the controller supplied; and the marker
// "ordinary-finalization.required" that binds it to the controller's state.
//
// Written compactly with byte-ordered sorted keys, absent optionals left out.
// decodeValidated accepts a stored witness only when every format rule holds
// (strict JSON within 262,144 bytes, no unknown keys at any level, mode,
// version, owner, digest forms, outcome, pool bounds and its seat digest);
// a text the strict reader refuses fails with its CredentialJSONError, any
// other failure is DesktopSwitchError(conflict), never a partial witness.
// Plain values; thread-compatible.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {

struct DesktopOrdinaryPoolWitness {
    static constexpr std::size_t kMaximumIdentifierBytes = 4096;
    static constexpr std::size_t kMaximumRetiringSeats = 4096;

    std::string seatID;
    std::string accountID;
    std::string userID;
    std::optional<platform::Uuid> bindingID;
    std::optional<platform::Uuid> pendingBindingID;
    platform::Uuid nonce;
    std::string protectedValueDigest;
    std::optional<std::vector<std::string>> retiringSeats;

    bool operator==(const DesktopOrdinaryPoolWitness&) const = default;

    // SHA-256 of the default-encoded array [userID, accountID].
    static std::string seatIDFor(std::string_view accountID, std::string_view userID);
};

struct DesktopOrdinaryFinalizationWitness {
    static constexpr std::size_t kMaximumBytes = 262'144;
    static constexpr std::string_view kMode = "ordinaryFinalization";
    static constexpr std::string_view kInertOwner = "legacy-inert";

    struct Source {
        std::uint64_t rootDevice = 0;
        std::uint64_t rootInode = 0;
        std::uint16_t rootMode = 0;
        std::uint64_t directoryDevice = 0;
        std::uint64_t directoryInode = 0;
        std::uint16_t directoryMode = 0;
        std::string rootACL;
        std::string directoryACL;
        std::string configurationGeneration;
        std::optional<std::string> authDigest;
        std::string journalDigest;
        std::string outcome; // "completed" or "restored"

        bool operator==(const Source&) const = default;
    };

    std::string mode{kMode};
    std::int64_t version = 1;
    std::string owner;
    Source source;
    std::optional<DesktopOrdinaryPoolWitness> pool;

    bool operator==(const DesktopOrdinaryFinalizationWitness&) const = default;

    bool restored() const { return source.outcome == "restored"; }

    platform::Bytes encode() const;
    // `readerOwner` is the reading switcher's owner identifier (none: the
    // marker's owner must be "legacy-inert").
    static DesktopOrdinaryFinalizationWitness decodeValidated(platform::ByteView bytes,
                                                              const std::optional<std::string>& readerOwner);
};

// The marker "ordinary-finalization.required": binds the exact witness bytes
// to the switch journal and to the account, binding and nonce of the pool
// state. Its stored form is exactly encode() of its decoded content (compact,
// byte-ordered keys, absent optionals left out); decodeValidated refuses any
// other form with conflict, and passes the JSON decoder's own error on.
struct OrdinaryFinalizationRequired {
    static constexpr std::string_view kMode = "ordinaryFinalizationRequired";

    std::string mode{kMode};
    std::int64_t version = 1;
    std::string owner;
    std::string witnessDigest;
    std::string journalDigest;
    std::optional<std::string> accountID;
    std::optional<std::string> userID;
    std::optional<platform::Uuid> bindingID;
    std::optional<platform::Uuid> nonce;

    bool operator==(const OrdinaryFinalizationRequired&) const = default;

    platform::Bytes encode() const;
    static OrdinaryFinalizationRequired decodeValidated(platform::ByteView bytes,
                                                        const std::optional<std::string>& readerOwner);
};

// 64 lower-case hexadecimal digits.
bool isLowercaseDigest(std::string_view text) noexcept;

// The marker as read and accepted, and whether "journal.json" was still there.
struct DesktopOrdinaryFinalizationSnapshot {
    DesktopOrdinaryFinalizationWitness witness;
    bool nativeJournalPresent = false;

    bool operator==(const DesktopOrdinaryFinalizationSnapshot&) const = default;
};

// The binding and nonce that tie a saved account to a finalized switch.
struct DesktopOrdinaryRemovalWitness {
    std::optional<platform::Uuid> bindingID;
    std::optional<platform::Uuid> nonce;

    bool operator==(const DesktopOrdinaryRemovalWitness&) const = default;
};

} // namespace tessory::storage
