/*
 * Covers reading regular files through descriptors: by name with checks on kind, owner,
 * permissions, links and size, from an already open descriptor, into a caller's buffer of a stated
 * size, and in chunks up to a limit. The fixture writes files with private permissions and turns a
 * refused read into its reason. A hook that runs after the bytes are read lets one test alter the
 * file before the final check. The last test also reads a pipe, whose short reads do not mark its
 * end.
 */
#include "TessoryPlatform/files/PosixFileRead.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include "TessoryPlatform/files/PosixFileTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessory::platform {
namespace {

namespace fs = std::filesystem;
using Reason = FileCheckError::Case;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;

class FileReadTests : public ::testing::Test {
protected:
    FileReadTests() : folder_(testing::openFolder(temporary_.path())) {}

    fs::path path(const std::string& name) const { return temporary_ / name; }
    // Forces 0600 because the umask may leave new files readable by others, and the default read
    // options refuse such files.
    void writePrivate(const std::string& name, const std::string& contents) {
        writeFixtureFile(path(name), contents);
        ::chmod(path(name).c_str(), 0600);
    }
    // An empty result, as for a missing file, is not a refusal: nothing is thrown, so the failure
    // below is recorded.
    Reason refusal(const std::string& name, const BoundedReadOptions& options = {}) {
        try {
            readRegularFileAt(folder_.get(), name, options);
        } catch (const FileCheckError& error) {
            return error.errorCase();
        }
        ADD_FAILURE() << "read was not refused";
        return Reason::invalidName;
    }

    // Has to precede folder_, which is opened from this path during construction.
    TemporaryDirectory temporary_;
    UniqueFd folder_;
};

TEST_F(FileReadTests, ReadsTheWholeFileWithItsIdentity) {
    // The length is given explicitly because of the embedded zero byte: 6 + 1 + 5 = 12. Built from
    // the bare literal, the string would end at "record", and a reader that stops at a zero byte
    // would go unnoticed.
    const std::string contents("record\0bytes", 12);
    writePrivate("record", contents);
    const auto read = readRegularFileAt(folder_.get(), "record", {});
    ASSERT_TRUE(read);
    EXPECT_EQ(toString(read->bytes), contents);
    struct stat expected {};
    ASSERT_EQ(::stat(path("record").c_str(), &expected), 0);
    EXPECT_EQ(read->identity.inode, static_cast<std::uint64_t>(expected.st_ino));
    EXPECT_EQ(read->identity.size, 12);
    EXPECT_EQ(read->identity.links, 1u);

    // A missing file gives an empty result, so absence can be handled without an exception.
    EXPECT_FALSE(readRegularFileAt(folder_.get(), "missing", {}));
}

TEST_F(FileReadTests, RefusesWhatIsNotAPrivateRegularFileOfTheUser) {
    writePrivate("target", "secret");
    fs::create_symlink(path("target"), path("link"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_directory(path("folder"));
    writePrivate("foreign", "x");
    testing::chownToForeignUser(path("foreign"));
    writePrivate("groupReadable", "x");
    ::chmod(path("groupReadable").c_str(), 0640);
    writePrivate("linked", "x");
    // The second name raises the link count of "linked" to 2, which is all that sets it apart from
    // an acceptable file.
    fs::create_hard_link(path("linked"), path("secondLink"));
    writePrivate("empty", "");
    writePrivate("big", std::string(11, 'x'));

    BoundedReadOptions capped;
    capped.maximumBytes = 10;
    BoundedReadOptions nonEmpty;
    nonEmpty.minimumBytes = 1;
    // Each row breaks the one rule it is named for. The size rows need their own limits, because
    // the defaults accept an empty file.
    const std::vector<std::tuple<std::string, BoundedReadOptions, Reason>> cases = {
        {"link", {}, Reason::symbolicLink},
        {"fifo", {}, Reason::notRegularFile}, // refused without blocking on the open
        {"folder", {}, Reason::notRegularFile},
        {"foreign", {}, Reason::foreignOwner},
        {"groupReadable", {}, Reason::unsafePermissions},
        {"linked", {}, Reason::multipleLinks},
        {"empty", nonEmpty, Reason::sizeOutOfRange},
        {"big", capped, Reason::sizeOutOfRange},
        {"../escape", {}, Reason::invalidName},
    };
    for (const auto& [name, options, reason] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(refusal(name, options), reason);
    }

    BoundedReadOptions readable;
    // Mode 0640 lets the group read but not write, so it passes once only foreign write access is
    // forbidden.
    readable.forbiddenPermissions = kNoForeignWritePermissions;
    EXPECT_TRUE(readRegularFileAt(folder_.get(), "groupReadable", readable));
    capped.maximumBytes = 11;
    EXPECT_TRUE(readRegularFileAt(folder_.get(), "big", capped)) << "a file of exactly the cap is read";
    EXPECT_TRUE(readRegularFileAt(folder_.get(), "empty", {}));

    const auto devices = testing::openFolder("/dev");
    // Owner and permission rules are lifted so that neither can be the cause of the refusal; what
    // remains is that the device is not a regular file.
    BoundedReadOptions anyOwner;
    anyOwner.owner = OwnerRule::anyone;
    anyOwner.forbiddenPermissions = 0;
    EXPECT_THROW(readRegularFileAt(devices.get(), "null", anyOwner), FileCheckError);
}

TEST_F(FileReadTests, NoticesAFileThatChangesWhileRead) {
    struct Case {
        std::string name;
        // Applied to the file after its bytes have been read but before the read returns.
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases = {
        {"grows", [](const fs::path& file) { writeFixtureFile(file, "contents and more"); }},
        {"shrinks", [](const fs::path& file) { fs::resize_file(file, 2); }},
        {"rewrittenInPlace",
         [](const fs::path& file) {
             const int descriptor = ::open(file.c_str(), O_WRONLY);
             // Overwrites all 8 bytes, so size, inode, mode and link count stay the same and only
             // the file's times give the change away.
             ASSERT_EQ(::pwrite(descriptor, "CONTENTS", 8, 0), 8);
             ::close(descriptor);
         }},
        {"remoded", [](const fs::path& file) { ::chmod(file.c_str(), 0400); }},
        {"replaced",
         [](const fs::path& file) {
             // The replacement has the same bytes and mode as the original, so it must be
             // recognised as another object, not by its contents or permissions.
             writeFixtureFile(file.string() + ".new", "contents");
             ::chmod((file.string() + ".new").c_str(), 0600);
             fs::rename(file.string() + ".new", file);
         }},
        {"removed", [](const fs::path& file) { fs::remove(file); }},
        {"linkedElsewhere", [](const fs::path& file) { fs::create_hard_link(file, file.string() + ".copy"); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        writePrivate(testCase.name, "contents");
        // An old modification time, so a rewrite within the same clock tick still shows.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path(testCase.name).c_str(), old, 0), 0);
        BoundedReadOptions options;
        // The hook captures the row by reference, which is fine because it is used within this
        // iteration. Though the bytes were read in full, the read must still be refused as
        // changed.
        options.afterRead = [&] { testCase.change(path(testCase.name)); };
        EXPECT_EQ(refusal(testCase.name, options), Reason::changed);
    }
}

TEST_F(FileReadTests, ReadsThroughAnOpenDescriptorFromTheStart) {
    writePrivate("record", "abcdef");
    auto opened = openRegularFileAt(folder_.get(), "record");
    ASSERT_TRUE(opened);
    char skipped[3];
    // Moves the descriptor's offset to 3. A read that went on from there would return "def"
    // instead of the whole record.
    ASSERT_EQ(::read(opened->descriptor.get(), skipped, 3), 3);
    const auto contents = readRegularFile(opened->descriptor.get(), {});
    EXPECT_EQ(toString(contents.bytes), "abcdef");
    EXPECT_EQ(contents.identity, opened->identity);
}

TEST_F(FileReadTests, ReadsAWholeFileOfTheStatedSizeIntoAReusedBuffer) {
    struct Case {
        std::string contents;
        std::size_t statedSize;
        std::optional<Reason> refusal;
    };
    // The rows share one buffer and one file name, so their order matters: "short" follows 15
    // bytes and must not keep the old tail. A stated size below the real one means the file grew
    // (changed), one above it means bytes are missing (truncated). With a stated size of 0 the
    // reader still has to look for a further byte to notice the "x".
    const std::vector<Case> cases = {
        {"a longer record", 15, std::nullopt},
        {"short", 5, std::nullopt}, // the buffer shrinks to it
        {"", 0, std::nullopt},
        {std::string(70'000, 'x'), 70'000, std::nullopt}, // beyond one read's usual block
        {"grew after its status", 4, Reason::changed},
        {"x", 0, Reason::changed},
        {"shrank", 9, Reason::truncated},
    };
    Bytes buffer;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.statedSize);
        writePrivate("record", testCase.contents);
        const auto opened = openRegularFileAt(folder_.get(), "record");
        ASSERT_TRUE(opened);
        // Where the descriptor stands does not matter.
        ASSERT_EQ(::lseek(opened->descriptor.get(), 0, SEEK_END), static_cast<off_t>(testCase.contents.size()));
        if (testCase.refusal) {
            try {
                readWholeRegularFile(opened->descriptor.get(), testCase.statedSize, buffer);
                ADD_FAILURE() << "read was not refused";
            } catch (const FileCheckError& error) {
                EXPECT_EQ(error.errorCase(), *testCase.refusal);
            }
            // After a refusal the buffer's contents are not looked at; the next row simply reuses
            // it.
            continue;
        }
        readWholeRegularFile(opened->descriptor.get(), testCase.statedSize, buffer);
        EXPECT_EQ(toString(buffer), testCase.contents);
    }
}

// A regular file's short read is its end; a pipe's is not. Sizes around the
// chunk, with the size given by the caller (also one older than a growth)
// or taken from the descriptor, and a pipe written in two parts.
TEST_F(FileReadTests, ReadsADescriptorToItsEndInChunks) {
    constexpr std::size_t kChunk = 8;
    struct Case {
        std::size_t size;
        std::optional<std::int64_t> statedSize;
        std::size_t limit;
        bool whole;
    };
    // With chunks of 8 bytes, 7, 8 and 9 lie around one chunk, while 24 fills three exactly and 25
    // spills into a fourth. The stated size is a hint, not a bound: 30 bytes are returned although
    // 3 were announced. At 65 bytes the limit of 64 is passed.
    const std::vector<Case> cases = {
        {0, 0, 64, true},
        {7, 7, 64, true},
        {8, 8, 64, true},
        {9, 9, 64, true},
        {24, std::nullopt, 64, true},
        {25, std::nullopt, 64, true},
        {30, 3, 64, true}, // grew after the caller's status
        {65, 65, 64, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.size);
        const std::string contents(testCase.size, 'r');
        writePrivate("record", contents);
        const auto opened = openRegularFileAt(folder_.get(), "record");
        ASSERT_TRUE(opened);
        const auto bytes = readDescriptorWithin(opened->descriptor.get(), testCase.limit, kChunk, testCase.statedSize);
        // Beyond the limit the result is empty rather than the first 64 bytes, so a cut-off file
        // cannot be taken for a whole one.
        ASSERT_EQ(bytes.has_value(), testCase.whole);
        if (bytes) {
            EXPECT_EQ(toString(*bytes), contents);
        }
    }

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);
    // Three bytes are less than a chunk, so the first read comes back short while the writer is
    // still open. Treating that as the end would lose "defgh".
    ASSERT_EQ(::write(writing.get(), "abc", 3), 3);
    std::thread later([&] {
        // The rest once the reader has taken the first part.
        int unread = 3;
        while (::ioctl(reading.get(), FIONREAD, &unread) == 0 && unread > 0) std::this_thread::yield();
        [[maybe_unused]] const auto written = ::write(writing.get(), "defgh", 5);
        // Closing the last write end is what gives the reader its end of file; otherwise its next
        // read would block forever.
        writing.reset();
    });
    const auto piped = readDescriptorWithin(reading.get(), 64, kChunk);
    // Joined before the assertion: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the process.
    later.join();
    ASSERT_TRUE(piped);
    EXPECT_EQ(toString(*piped), "abcdefgh");
}

} // namespace
} // namespace tessory::platform
