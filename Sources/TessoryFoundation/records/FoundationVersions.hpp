#pragma once
// The version stamps every record envelope carries. Load decisions look only at
// the persistence format and the schema major; the minor is stored and compared
// for equality, never used for decisions.

#include <cstdint>
#include <cstddef>
#include <functional>

namespace tessory::foundation {

struct FoundationSchemaVersion {
    // Requires: both numbers at least 0.
    std::int64_t major = 1;
    std::int64_t minor = 0;

    static constexpr FoundationSchemaVersion v1() { return {1, 0}; }

    friend bool operator==(const FoundationSchemaVersion&, const FoundationSchemaVersion&) = default;
};

namespace FoundationVersions {
inline constexpr FoundationSchemaVersion schema{1, 0};
inline constexpr std::int64_t persistenceFormat = 1;
} // namespace FoundationVersions

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::FoundationSchemaVersion> {
    std::size_t operator()(const tessory::foundation::FoundationSchemaVersion& version) const noexcept {
        return std::hash<std::int64_t>{}(version.major) * 31u + std::hash<std::int64_t>{}(version.minor);
    }
};
