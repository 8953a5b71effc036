/*
 * Builds a whole ZIP archive in memory from named byte blocks. For each member, make checks the
 * limits, computes the checksum, then appends a local record with the data to one buffer and the
 * matching directory entry to another. After the last member it joins the two buffers and adds the
 * end record, which tells readers where the directory starts.
 */
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticZIP.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tessory::storage {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint16_t kVersion = 20;
// The year since 1980 is in the top 7 bits, the month in the next 4 and the day in the low 5: 0 <<
// 9 | 1 << 5 | 1 = 0x21.
constexpr std::uint16_t kDosDate = 0x0021; // 1 January 1980
// Covers the fixed parts written below: 30 bytes of local header, 46 of directory entry and 22 of
// end record, 98 in all. A field added to any of them must still fit.
constexpr std::uint64_t kHeaderAllowance = 100;

void put16(platform::Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// ZIP numbers are little-endian, so the lowest byte goes first: 0x04034B50 becomes 50 4B 03 04.
void put32(platform::Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putBytes(platform::Bytes& out, platform::ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

[[noreturn]] void capacity() { throw DiagnosticStorageError(DiagnosticStorageError::Case::capacity); }

} // namespace

std::uint32_t DiagnosticZIP::crc32(platform::ByteView bytes) noexcept {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        // zlib takes the length as uInt, which can be narrower than size_t, so longer input goes
        // in pieces, each continuing the running checksum. Empty input skips the loop and gives 0.
        const std::size_t length = std::min<std::size_t>(bytes.size() - offset, std::numeric_limits<uInt>::max());
        crc = ::crc32(crc, bytes.data() + offset, static_cast<uInt>(length));
        offset += length;
    }
    return static_cast<std::uint32_t>(crc);
}

platform::Bytes DiagnosticZIP::make(const std::vector<DiagnosticZipMember>& members, std::uint64_t maximumBytes,
                                    std::size_t maximumEntries, const std::function<void()>& check) {
    // The entry cap also keeps the member count within the end record's 16-bit field.
    if (maximumEntries > kMaximumEntries || members.size() > maximumEntries) capacity();
    // The format holds 32-bit sizes and offsets; the bound keeps every one below 2^32.
    maximumBytes = std::min<std::uint64_t>(maximumBytes, std::numeric_limits<std::uint32_t>::max());

    platform::Bytes local;
    platform::Bytes central;
    for (const auto& member : members) {
        check();
        const std::uint64_t nameLength = member.name.size();
        if (nameLength > std::numeric_limits<std::uint16_t>::max()) capacity();
        // The name counts twice because both records carry it. A first member with a 5-byte name
        // and 10 bytes of data projects to 10 + 10 + 100 = 120. Earlier members are already in the
        // two buffers.
        const std::uint64_t projected =
            local.size() + central.size() + member.bytes.size() + 2 * nameLength + kHeaderAllowance;
        if (projected > maximumBytes) capacity();

        uLong crc = ::crc32(0L, Z_NULL, 0);
        for (std::size_t offset = 0; offset < member.bytes.size(); offset += kChunkBytes) {
            check();
            const std::size_t length = std::min(kChunkBytes, member.bytes.size() - offset);
            crc = ::crc32(crc, member.bytes.data() + offset, static_cast<uInt>(length));
        }
        check();

        const auto crcValue = static_cast<std::uint32_t>(crc);
        const auto size = static_cast<std::uint32_t>(member.bytes.size());
        // Must be read before this member's header is appended: the directory entry points to
        // where that header begins.
        const auto offset = static_cast<std::uint32_t>(local.size());
        const auto name = platform::asBytes(member.name);

        put32(local, kLocalSignature);
        put16(local, kVersion);
        put16(local, 0); // flags
        put16(local, 0); // stored
        put16(local, 0); // time
        put16(local, kDosDate);
        put32(local, crcValue);
        // Compressed and uncompressed size are the same number, since the data is stored as it is.
        put32(local, size);
        put32(local, size);
        put16(local, static_cast<std::uint16_t>(nameLength));
        put16(local, 0); // extra field
        putBytes(local, name);
        putBytes(local, member.bytes);

        put32(central, kCentralSignature);
        put16(central, kVersion); // made by
        put16(central, kVersion); // needed
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, kDosDate);
        put32(central, crcValue);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<std::uint16_t>(nameLength));
        put16(central, 0); // extra field
        put16(central, 0); // comment
        put16(central, 0); // disk number start
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        putBytes(central, name);
    }
    check();

    const auto count = static_cast<std::uint16_t>(members.size());
    // Both values are taken before local is moved from and the directory is appended; the
    // directory starts right where the local records end.
    const auto centralOffset = static_cast<std::uint32_t>(local.size());
    const auto centralSize = static_cast<std::uint32_t>(central.size());
    platform::Bytes archive = std::move(local);
    putBytes(archive, central);
    put32(archive, kEndSignature);
    // Two zero disk numbers, then the count twice, for this disk and for the whole archive, as
    // there is just one disk. With no members the archive is this 22-byte record alone.
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, count);
    put16(archive, count);
    put32(archive, centralSize);
    put32(archive, centralOffset);
    put16(archive, 0);
    return archive;
}

} // namespace tessory::storage
