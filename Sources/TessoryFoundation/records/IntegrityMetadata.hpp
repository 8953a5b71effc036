#pragma once
// The integrity stamp of a record: algorithm "sha256" and 64 lower-case
// hexadecimal digits. Upper-case input is accepted and held in lower case.
// Immutable value.

#include "TessoryPlatform/base/RawValueEnum.hpp"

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

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::IntegrityMetadata::Algorithm> {
    static constexpr std::array<std::pair<foundation::IntegrityMetadata::Algorithm, std::string_view>, 1> entries{{
        {foundation::IntegrityMetadata::Algorithm::sha256, "sha256"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// True for exactly 64 characters, each "0"-"9" or "a"-"f" after lower-casing.
bool isSha256HexDigest(std::string_view digest) noexcept;

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::IntegrityMetadata> {
    std::size_t operator()(const tessory::foundation::IntegrityMetadata& integrity) const noexcept {
        return std::hash<std::string>{}(integrity.digest());
    }
};
