#pragma once
// A minimal, deterministic ZIP writer for diagnostics exports: members stored
// uncompressed, every one dated 1 January 1980 00:00, local records, central
// directory and end record, and none of the format's optional extensions (no
// data descriptors, ZIP64, extra fields, comments or encryption). The same
// members in the same order always give the same bytes. CRC-32 is zlib's.
//
// Bounds the number of members and the archive's size before writing each
// member, and calls the caller's check before every member, before every
// 65,536 bytes of a member and at the end, so a time-out or a cancellation
// stops it within one chunk; an error of the check ends the writing and passes
// through. No partial archive is returned. Pure; thread-safe.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessory::storage {

struct DiagnosticZipMember {
    std::string name; // UTF-8, at most 65,535 bytes
    platform::Bytes bytes;
};

class DiagnosticZIP {
public:
    static constexpr std::size_t kMaximumEntries = 8257;
    static constexpr std::size_t kChunkBytes = 65'536;

    // Throws DiagnosticStorageError(capacity) for more than maximumEntries
    // members (or maximumEntries above 8,257), or when a member would bring the
    // archive past maximumBytes (which must stay below 2^32).
    static platform::Bytes make(const std::vector<DiagnosticZipMember>& members, std::uint64_t maximumBytes,
                                std::size_t maximumEntries, const std::function<void()>& check);

    // CRC-32 of ZIP and gzip.
    static std::uint32_t crc32(platform::ByteView bytes) noexcept;
};

} // namespace tessory::storage
