#pragma once
// The names and keys that protected blobs are sealed with.
//
// A key reference is a short validated name (1 to 128 bytes of ASCII letters,
// digits, "-", ".", ":" and "_", a letter or digit first); a key context pairs
// it with 256 bits of key material. The material comes from the caller (the
// clipboard history keeps it in the keychain); nothing here makes, stores or
// prints a key: a context's description is opaque and its bytes are wiped
// when it goes away. Values are immutable and may be shared between threads.

#include "TessoryAppStorageRuntime/protected/PersistenceProtectionError.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tessory::storage {

class PersistenceProtectionKeyReference {
public:
    static constexpr std::size_t kMaximumBytes = 128;

    // Trims white space and line breaks from both ends and validates the
    // rest; throws PersistenceProtectionError(invalidKeyReference).
    explicit PersistenceProtectionKeyReference(std::string_view text);

    const std::string& rawValue() const noexcept { return rawValue_; }

    friend bool operator==(const PersistenceProtectionKeyReference&,
                           const PersistenceProtectionKeyReference&) = default;

private:
    std::string rawValue_;
};

class PersistenceProtectionKeyContext {
public:
    static constexpr std::size_t kKeyBytes = 32;

    // Throws PersistenceProtectionError(invalidKeyLength) unless keyData
    // holds exactly 32 bytes.
    PersistenceProtectionKeyContext(PersistenceProtectionKeyReference reference, platform::ByteView keyData);
    PersistenceProtectionKeyContext(const PersistenceProtectionKeyContext&) = default;
    PersistenceProtectionKeyContext& operator=(const PersistenceProtectionKeyContext&) = default;
    ~PersistenceProtectionKeyContext();

    const PersistenceProtectionKeyReference& reference() const noexcept { return reference_; }
    platform::ByteView key() const noexcept { return {key_.data(), key_.size()}; }

    // "PersistenceProtectionKeyContext(reference: opaque)".
    std::string description() const;

private:
    PersistenceProtectionKeyReference reference_;
    std::array<std::uint8_t, kKeyBytes> key_{};
};

std::ostream& operator<<(std::ostream& stream, const PersistenceProtectionKeyContext& context);

// Where a key for a reference comes from.
class PersistenceProtectionKeyLoading {
public:
    virtual ~PersistenceProtectionKeyLoading() = default;
    virtual PersistenceProtectionKeyContext load(const PersistenceProtectionKeyReference& reference) = 0;
};

// Stands for the absence of any key store: every load fails with keyUnavailable.
class UnavailablePersistenceProtectionKeyLoader final : public PersistenceProtectionKeyLoading {
public:
    PersistenceProtectionKeyContext load(const PersistenceProtectionKeyReference& reference) override;
};

} // namespace tessory::storage

template <>
struct std::hash<tessory::storage::PersistenceProtectionKeyReference> {
    std::size_t operator()(const tessory::storage::PersistenceProtectionKeyReference& reference) const noexcept {
        return std::hash<std::string>{}(reference.rawValue());
    }
};
