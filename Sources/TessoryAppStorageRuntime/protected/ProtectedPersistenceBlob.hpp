#pragma once
// A sealed value as it is stored: the value's canonical JSON bytes in plain
// text with a SHA-256 digest (integrity_only), in plain text with an
// HMAC-SHA256 code (authenticated), or enciphered with AES-256-GCM
// (encrypted), together with the name of the key and the nonce.
//
// Every blob satisfies, through its one validating constructor (and so after
// every read from JSON): schema version 1; a body of at most 4 MiB;
// integrity_only without key reference or nonce and a 32-byte proof;
// authenticated with a key reference, no nonce and a 32-byte proof;
// encrypted with a key reference, a 12-byte nonce and a 16-byte tag.
// A blob never changes once built; its description shows neither key name,
// nonce, body nor proof. Immutable: share freely between threads.

#include "TessoryAppStorageRuntime/protected/PersistenceProtectionKey.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::storage {

// Ordered: a tier is at least another when it stands at or after it.
enum class PersistenceProtectionTier { integrityOnly, authenticated, encrypted };

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::PersistenceProtectionTier> {
    static constexpr std::array<std::pair<storage::PersistenceProtectionTier, std::string_view>, 3> entries{{
        {storage::PersistenceProtectionTier::integrityOnly, "integrity_only"},
        {storage::PersistenceProtectionTier::authenticated, "authenticated"},
        {storage::PersistenceProtectionTier::encrypted, "encrypted"},
    }};
};

} // namespace tessory::platform

namespace tessory::storage {

inline std::string_view toRaw(PersistenceProtectionTier tier) noexcept { return platform::toRaw(tier); }
inline std::optional<PersistenceProtectionTier> persistenceProtectionTierFromRaw(std::string_view raw) noexcept {
    return platform::fromRaw<PersistenceProtectionTier>(raw);
}
inline constexpr auto kAllPersistenceProtectionTiers = platform::allCases<PersistenceProtectionTier>();

class ProtectedPersistenceBlob {
public:
    static constexpr std::int64_t kSchemaVersion = 1;
    static constexpr std::size_t kMaximumBodyBytes = 4'194'304;
    static constexpr std::size_t kNonceBytes = 12;
    static constexpr std::size_t kDigestProofBytes = 32;
    static constexpr std::size_t kTagBytes = 16;

    // Checks, in this order: schema version (futureUnsupported), body size
    // (payloadTooLarge), the tier's field rules (invalidEncoding).
    ProtectedPersistenceBlob(std::int64_t schemaVersion, PersistenceProtectionTier tier,
                             std::optional<PersistenceProtectionKeyReference> keyReference,
                             std::optional<platform::Bytes> nonce, platform::Bytes body, platform::Bytes proof);

    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    PersistenceProtectionTier tier() const noexcept { return tier_; }
    const std::optional<PersistenceProtectionKeyReference>& keyReference() const noexcept { return keyReference_; }
    const std::optional<platform::Bytes>& nonce() const noexcept { return nonce_; }
    const platform::Bytes& body() const noexcept { return body_; }
    const platform::Bytes& proof() const noexcept { return proof_; }

    // The JSON object: "schemaVersion", "tier", "keyReference" and "nonce"
    // only when present, "body" and "proof"; bytes as padded Base64.
    nlohmann::json toJson() const;
    // The object's canonical bytes (sorted keys, no white space).
    std::string encodedJson() const;

    // Reads the object: a key other than the six gives invalidEncoding; a
    // missing key or a wrong JSON type is the reader's JsonReadError; a bad
    // key reference gives invalidKeyReference; then the constructor's checks.
    static ProtectedPersistenceBlob fromJson(const nlohmann::json& object);
    // Strict JSON text up to maximumBytes, then fromJson.
    static ProtectedPersistenceBlob decodeJson(std::string_view text, std::size_t maximumBytes);

    // "ProtectedPersistenceBlob(schema: 1, tier: encrypted, body: redacted)".
    std::string description() const;

    friend bool operator==(const ProtectedPersistenceBlob&, const ProtectedPersistenceBlob&) = default;

private:
    std::int64_t schemaVersion_;
    PersistenceProtectionTier tier_;
    std::optional<PersistenceProtectionKeyReference> keyReference_;
    std::optional<platform::Bytes> nonce_;
    platform::Bytes body_;
    platform::Bytes proof_;
};

std::ostream& operator<<(std::ostream& stream, const ProtectedPersistenceBlob& blob);

} // namespace tessory::storage

template <>
struct std::hash<tessory::storage::ProtectedPersistenceBlob> {
    std::size_t operator()(const tessory::storage::ProtectedPersistenceBlob& blob) const noexcept;
};
