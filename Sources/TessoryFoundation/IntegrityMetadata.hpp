#pragma once
// The integrity stamp of a record: algorithm "sha256" and 64 lower-case
// hexadecimal digits. Upper-case input is accepted and held in lower case.
// Immutable value.

#include "TessoryFoundation/RawValueEnum.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessory::foundation {

class IntegrityMetadata {
public:
    enum class Algorithm { sha256 };

    // Throws FoundationValidationError::invalidDigest.
    IntegrityMetadata(Algorithm algorithm, std::string_view digest);

    Algorithm algorithm() const noexcept { return algorithm_; }
    const std::string& digest() const noexcept { return digest_; }

    friend bool operator==(const IntegrityMetadata&, const IntegrityMetadata&) = default;

private:
    Algorithm algorithm_;
    std::string digest_;
};

template <>
struct RawValueTable<IntegrityMetadata::Algorithm> {
    static constexpr std::array<std::pair<IntegrityMetadata::Algorithm, std::string_view>, 1> entries{{
        {IntegrityMetadata::Algorithm::sha256, "sha256"},
    }};
};

// True for exactly 64 characters, each "0"-"9" or "a"-"f" after lower-casing.
bool isSha256HexDigest(std::string_view digest) noexcept;

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::IntegrityMetadata> {
    std::size_t operator()(const tessory::foundation::IntegrityMetadata& integrity) const noexcept {
        return std::hash<std::string>{}(integrity.digest());
    }
};
