// The stored ZIP writer: its exact layout and bounds, and archives that real
// readers (Info-ZIP's unzip and Python's zipfile) accept with the recorded
// bytes and CRC-32s.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticZIP.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace tessory::storage {
namespace {

using testing::runTool;

// ZIP integers are little-endian: the bytes 50 4B 05 06 read as 0x06054B50. Each byte is widened
// to unsigned before the shift, because a promoted int could overflow when a high byte moves up by
// 24. The caller must ensure that four bytes exist at the offset.
std::uint32_t read32(const platform::Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
        static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}
// Promotion to int is wide enough here, since two bytes give at most 0xFFFF.
std::uint16_t read16(const platform::Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Stands in for the callback that may stop the writer, for tests that do not exercise stopping.
const auto kNoCheck = [] {};

TEST(DiagnosticZIP, AnEmptyArchiveIsTheEndRecordAlone) {
    // The arguments after the members are the byte limit and the member limit. With no members,
    // the counts, directory size, directory offset and comment length are all zero, leaving the
    // signature as the only nonzero bytes.
    const auto archive = DiagnosticZIP::make({}, 1'000, 10, kNoCheck);
    ASSERT_EQ(archive.size(), 22u);
    EXPECT_EQ(read32(archive, 0), 0x06054B50u);
    for (std::size_t offset = 4; offset < 22; ++offset) EXPECT_EQ(archive[offset], 0) << offset;
}

TEST(DiagnosticZIP, WritesTheClassicLayoutWithAFixedDate) {
    const std::vector<DiagnosticZipMember> members = {{"a.json", platform::toBytes("123456789")}, {"empty", {}}};
    const auto archive = DiagnosticZIP::make(members, 1'000, 10, kNoCheck);
    // Local record of the first member.
    EXPECT_EQ(read32(archive, 0), 0x04034B50u);
    EXPECT_EQ(read16(archive, 4), 20);
    EXPECT_EQ(read16(archive, 6), 0);
    // Method 0 means stored, so the compressed and uncompressed sizes checked below must be equal.
    EXPECT_EQ(read16(archive, 8), 0);
    EXPECT_EQ(read16(archive, 10), 0);
    // A DOS date packs day, month and years since 1980: 1 + (1 << 5) = 0x21 is 1 January 1980.
    // Zero would not do, as it encodes month 0 and day 0.
    EXPECT_EQ(read16(archive, 12), 0x0021);
    EXPECT_EQ(read32(archive, 14), 0xCBF43926u); // the CRC-32 check value
    EXPECT_EQ(read32(archive, 18), 9u);
    EXPECT_EQ(read32(archive, 22), 9u);
    EXPECT_EQ(read16(archive, 26), 6);
    EXPECT_EQ(read16(archive, 28), 0);
    // The empty member: CRC 0, sizes 0.
    const std::size_t second = 30 + 6 + 9;
    // The second record starts at 45: a 30-byte header, the 6-byte name and 9 data bytes, with no
    // padding or trailing descriptor.
    EXPECT_EQ(read32(archive, second), 0x04034B50u);
    EXPECT_EQ(read32(archive, second + 14), 0u);
    EXPECT_EQ(read32(archive, second + 18), 0u);
    // Central directory and end record.
    const std::size_t central = second + 30 + 5;
    // The empty member adds 30 + 5 bytes and no data, so the directory starts at 80.
    EXPECT_EQ(read32(archive, central), 0x02014B50u);
    EXPECT_EQ(read16(archive, central + 4), 20);
    EXPECT_EQ(read16(archive, central + 14), 0x0021);
    // The directory entry points back to the first local record at offset 0.
    EXPECT_EQ(read32(archive, central + 42), 0u);
    // Without an archive comment the end record is exactly the last 22 bytes.
    const std::size_t end = archive.size() - 22;
    EXPECT_EQ(read32(archive, end), 0x06054B50u);
    EXPECT_EQ(read16(archive, end + 8), 2);
    EXPECT_EQ(read16(archive, end + 10), 2);
    // Two entries of 46 bytes plus names of 6 and 5 bytes make 103, so the end record starts at
    // 183 and the archive has 205 bytes.
    EXPECT_EQ(read32(archive, end + 12), end - central);
    EXPECT_EQ(read32(archive, end + 16), central);
    // Deterministic.
    EXPECT_EQ(DiagnosticZIP::make(members, 1'000, 10, kNoCheck), archive);
}

TEST(DiagnosticZIP, BoundsMembersAndBytesBeforeWriting) {
    // Passes only for a storage error with the capacity case. A statement that returns normally is
    // reported, and other exception types escape and fail the test.
    const auto expectCapacity = [](auto&& statement) {
        try {
            statement();
            ADD_FAILURE() << "no capacity error";
        } catch (const DiagnosticStorageError& error) {
            EXPECT_EQ(error.errorCase(), DiagnosticStorageError::Case::capacity);
        }
    };
    // The requested member limit is itself bounded: 8258 is refused even though there is nothing
    // to write.
    expectCapacity([] { DiagnosticZIP::make({}, 1'000, 8258, kNoCheck); });
    expectCapacity([] { DiagnosticZIP::make({{"a", {}}, {"b", {}}}, 1'000, 1, kNoCheck); });
    // 0 + 0 + 10 + 2 * 1 + 100 = 112 bytes are needed for the first member.
    EXPECT_NO_THROW(DiagnosticZIP::make({{"a", platform::Bytes(10)}}, 112, 1, kNoCheck));
    // One byte below the requirement fails. The sum is an upper estimate: the name counts twice
    // because it appears in the local record and the directory, and 100 covers the 30 + 46 + 22
    // fixed bytes. The real archive would take 110.
    expectCapacity([] { DiagnosticZIP::make({{"a", platform::Bytes(10)}}, 111, 1, kNoCheck); });
}

TEST(DiagnosticZIP, ChecksBeforeEveryChunkAndStopsAtTheFirstRefusal) {
    int calls = 0;
    // Three full chunks and one extra byte, so the last chunk holds a single byte and still gets
    // its own check.
    const platform::Bytes large(3 * 65'536 + 1, 0x5A);
    // Before the member, at offsets 0, 65,536, 131,072, 196,608, after it, and at the end.
    DiagnosticZIP::make({{"large", large}}, 1'000'000, 1, [&] { ++calls; });
    EXPECT_EQ(calls, 7);
    calls = 0;
    const auto refuse = [&] {
        if (++calls == 3) throw std::runtime_error("stop"); // at the second 65,536-byte boundary
    };
    EXPECT_THROW(DiagnosticZIP::make({{"large", large}}, 1'000'000, 1, refuse), std::runtime_error);
    // The count stays at 3, so the writer neither retries nor calls the check again after the
    // exception, which reaches the caller with its type intact.
    EXPECT_EQ(calls, 3);
}

TEST(DiagnosticZIP, RealReadersAcceptTheArchiveWithTheRecordedBytes) {
    std::vector<DiagnosticZipMember> members;
    for (int index = 0; index < 5; ++index) {
        // Sizes run from 3 to 160,003 bytes, so some members fit in one chunk and others cross one
        // or two 65,536-byte boundaries. A checksum that was not carried across chunks would be
        // noticed.
        platform::Bytes bytes(static_cast<std::size_t>(index) * 40'000 + 3);
        for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
            // Adding the index gives each member a different starting byte, so swapped contents
            // would be detected.
            bytes[offset] = static_cast<std::uint8_t>((offset * 31 + static_cast<std::size_t>(index)) & 0xFF);
        }
        members.push_back({"segments/" + std::to_string(index + 1) + ".json", std::move(bytes)});
    }
    members.push_back({"legacy/session-records/session-X.json", platform::toBytes("{}")});
    members.push_back({"manifest.json", platform::toBytes(R"({"schema":2})")});
    tessory::testing::TemporaryDirectory folder("tessory-zip");
    const auto path = folder.path() / "export.zip";
    const auto archive = DiagnosticZIP::make(members, 10'000'000, 4097, kNoCheck);
    tessory::testing::writeFixtureFile(path, platform::toString(archive));

    // With -t, unzip reads every member and compares its CRC-32 without extracting files to disk.
    const auto unzip = runTool("/usr/bin/unzip", {"-t", path.string()});
    EXPECT_TRUE(unzip.succeeded()) << platform::toString(unzip.standardOutput)
                                   << platform::toString(unzip.standardError);
    EXPECT_NE(platform::toString(unzip.standardOutput).find("No errors detected"), std::string::npos);

    // testzip returns the first damaged name or None, and a failed assertion ends Python with a
    // nonzero status. The rows are printed as JSON so that the C++ side can compare them field by
    // field.
    const std::string script = R"(
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None
    rows = []
    for info in archive.infolist():
        data = archive.read(info.filename)
        rows.append({"name": info.filename, "crc": info.CRC, "size": info.file_size,
                     "compress": info.compress_type, "date": list(info.date_time),
                     "sha256": hashlib.sha256(data).hexdigest()})
    print(json.dumps(rows))
)";
    // With -c, sys.argv[0] is "-c" itself, so the archive path arrives as sys.argv[1].
    const auto python = runTool("/usr/bin/python3", {"-c", script, path.string()});
    ASSERT_TRUE(python.succeeded()) << platform::toString(python.standardError);
    const auto rows = nlohmann::json::parse(platform::toString(python.standardOutput));
    // This has to stop the test on a mismatch, because the loop indexes the constant JSON array,
    // where an index past the end is undefined.
    ASSERT_EQ(rows.size(), members.size());
    for (std::size_t index = 0; index < members.size(); ++index) {
        EXPECT_EQ(rows[index]["name"], members[index].name);
        // The CRC recorded in the archive is compared with a direct calculation, while the SHA-256
        // below checks the bytes Python actually read.
        EXPECT_EQ(rows[index]["crc"].get<std::uint32_t>(), DiagnosticZIP::crc32(members[index].bytes));
        EXPECT_EQ(rows[index]["size"].get<std::size_t>(), members[index].bytes.size());
        EXPECT_EQ(rows[index]["compress"], 0);
        EXPECT_EQ(rows[index]["date"], nlohmann::json({1980, 1, 1, 0, 0, 0}));
        EXPECT_EQ(rows[index]["sha256"], platform::sha256Hex(members[index].bytes));
    }
}

} // namespace
} // namespace tessory::storage
