/*
 * Runs the atomic write and the private folder creation against real temporary folders, then
 * checks the bytes, the modes and what else lies in the folder. Most tests go through a path; one
 * passes an open folder descriptor with the regular-target check off, so that the rename itself
 * fails. After a refusal they look at what was there before as well as at the error, since a write
 * that throws but has already changed something would be wrong too. The umask and the installed
 * fault handler are shared by the whole process, so a test that sets one must put it back before
 * it ends.
 */
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {
namespace {

using tessory::testing::readFixtureFile;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;

// Uses lstat, so a link at the path is not followed, and keeps the permission, set-id and sticky
// bits.
mode_t modeOfAtomicFileWrite(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Counts hidden names too, which is how a leftover temporary shows up, but does not look into
// subfolders.
std::size_t entryCount(const std::filesystem::path& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
    return count;
}

TEST(AtomicFileWriteTests, CreatesOwnerOnlyFileWithExactBytes) {
    TemporaryDirectory directory;
    const auto target = directory / "record.json";
    // The length is given because the text holds a zero byte: 7 bytes of JSON, the zero and "tail"
    // make 12. Without it the string would end after the JSON.
    const std::string contents("{\"a\":1}\0tail", 12);
    // With the umask cleared, the 0600 checked below must come from the write itself and not from
    // the environment.
    const mode_t previous = ::umask(0);
    writeFileAtomically(target, asBytes(contents), FolderFlush::reportFailure);
    ::umask(previous);
    EXPECT_EQ(readFixtureFile(target), contents);
    EXPECT_EQ(modeOfAtomicFileWrite(target), 0600u);
    EXPECT_EQ(entryCount(directory.path()), 1u) << "no temporary file may be left";
}

TEST(AtomicFileWriteTests, ReplacesAnExistingFileAndNarrowsItsMode) {
    TemporaryDirectory directory;
    const auto target = directory / "record.json";
    writeFixtureFile(target, "old contents that are longer");
    ::chmod(target.c_str(), 0644);
    // The file that replaces the old one gets the default 0600; the 0644 of the old file is not
    // carried over.
    writeFileAtomically(target, asBytes("new"), FolderFlush::reportFailure);
    EXPECT_EQ(readFixtureFile(target), "new");
    EXPECT_EQ(modeOfAtomicFileWrite(target), 0600u);
}

TEST(AtomicFileWriteTests, RefusesASymbolicLinkAtTheTargetAndLeavesItsDestination) {
    TemporaryDirectory directory;
    const auto destination = directory / "elsewhere";
    writeFixtureFile(destination, "precious");
    const auto target = directory / "record.json";
    std::filesystem::create_symlink(destination, target);

    EXPECT_THROW(writeFileAtomically(target, asBytes("attack"), FolderFlush::reportFailure), FileSystemError);
    // This rules out writing through the link, and the next check rules out replacing the link by
    // a regular file. The two entries counted last are the link and its destination, so no
    // temporary remains.
    EXPECT_EQ(readFixtureFile(destination), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(target));
    EXPECT_EQ(entryCount(directory.path()), 2u);
}

TEST(AtomicFileWriteTests, RefusesASymbolicLinkAsTheParentFolder) {
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory / "real");
    std::filesystem::create_directory_symlink(directory / "real", directory / "link");
    EXPECT_THROW(writeFileAtomically(directory / "link" / "record.json", asBytes("x"), FolderFlush::reportFailure),
                 FileSystemError);
    // Looks through the real folder, because that is where a write that followed the link would
    // have put the file.
    EXPECT_FALSE(std::filesystem::exists(directory / "real" / "record.json"));
}

TEST(AtomicFileWriteTests, RefusesAFolderAtTheTarget) {
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory / "record.json");
    EXPECT_THROW(writeFileAtomically(directory / "record.json", asBytes("x"), FolderFlush::reportFailure),
                 FileSystemError);
}

// A rename the kernel refuses (a non-empty folder in the way, with the
// regular-target check off so the rename itself is tried) is an error, the
// folder stays as it was and the temporary copy of the bytes is removed.
TEST(AtomicFileWriteTests, ARenameThatFailsIsReportedAndLeavesNoTemporary) {
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory / "record.json");
    writeFixtureFile(directory / "record.json" / "inside", "kept");
    // The descriptor stands for the folder, and the target is then named relative to it. UniqueFd
    // closes it when the test ends, also on an early return.
    UniqueFd folder(::open(directory.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    try {
        writeFileDurablyAt(folder.get(), "record.json", asBytes("secret"), FolderFlush::reportFailure,
                           {.refuseNonRegularTarget = false});
        ADD_FAILURE() << "a failed rename was reported as saved";
    } catch (const FileSystemError& error) {
        EXPECT_TRUE(error.errorNumber() == EISDIR || error.errorNumber() == ENOTEMPTY) << error.errorNumber();
    }
    EXPECT_TRUE(std::filesystem::is_directory(directory / "record.json"));
    EXPECT_EQ(readFixtureFile(directory / "record.json" / "inside"), "kept");
    // The one entry is the folder "record.json"; the file inside it is not counted.
    EXPECT_EQ(entryCount(directory.path()), 1u) << "the temporary file was left behind";
}

TEST(AtomicFileWriteTests, ErrorMessageDoesNotCarryThePath) {
    TemporaryDirectory directory;
    try {
        // The parent folder is missing, so the write fails with ENOENT while it still knows the
        // file name, which must not appear in the message.
        writeFileAtomically(directory / "missing-folder" / "secret-name.json", asBytes("x"),
                            FolderFlush::reportFailure);
        FAIL() << "expected an error";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_EQ(std::string(error.what()).find("secret-name"), std::string::npos);
    }
}

TEST(AtomicFileWriteTests, HonoursAnExplicitMode) {
    TemporaryDirectory directory;
    // The umask is left as it is here. Under 077, a mode applied at creation alone would come out
    // as 0600 and not 0644.
    writeFileAtomically(directory / "public.txt", asBytes("x"), FolderFlush::reportFailure, {.mode = 0644});
    EXPECT_EQ(modeOfAtomicFileWrite(directory / "public.txt"), 0644u);
}

TEST(CreatePrivateDirectoriesTests, CreatesMissingFoldersOwnerOnlyAndKeepsExistingOnes) {
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory / "existing");
    ::chmod((directory / "existing").c_str(), 0755);
    // Two levels are missing below a folder that exists. Both new ones must be 0700, not just the
    // last, and the existing one keeps its 0755.
    createPrivateDirectories(directory / "existing" / "a" / "b");
    EXPECT_EQ(modeOfAtomicFileWrite(directory / "existing"), 0755u);
    EXPECT_EQ(modeOfAtomicFileWrite(directory / "existing" / "a"), 0700u);
    EXPECT_EQ(modeOfAtomicFileWrite(directory / "existing" / "a" / "b"), 0700u);
    createPrivateDirectories(directory / "existing" / "a" / "b"); // idempotent
}

TEST(CreatePrivateDirectoriesTests, RefusesALinkOrAFile) {
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory / "real");
    std::filesystem::create_directory_symlink(directory / "real", directory / "link");
    writeFixtureFile(directory / "file", "x");
    // The link leads to a real folder and is refused all the same.
    EXPECT_THROW(createPrivateDirectories(directory / "link"), FileSystemError);
    EXPECT_THROW(createPrivateDirectories(directory / "file"), FileSystemError);
}

} // namespace
} // namespace tessory::platform

#include "TessoryPlatform/base/FaultInjection.hpp"

namespace tessory::platform {
namespace {

// Throws at the one point whose name equals target and lets the others pass, so a test can pick
// the step by name rather than by ordinal.
struct FailAt final : FaultHandler {
    std::string target;
    void reached(std::string_view name) override {
        if (name == target) throw std::runtime_error("injected");
    }
};

TEST(AtomicFileWriteTests, AFailureBeforeTheRenameLeavesTheOldFileAndNoTemporary) {
    // The first point fails before the new bytes are written, the second when the temporary is
    // complete but not yet in place. The outcome must be the same.
    for (const auto* point : {"atomicWrite.write", "atomicWrite.rename"}) {
        TemporaryDirectory directory;
        const auto target = directory / "record.json";
        writeFixtureFile(target, "old");
        FailAt handler;
        handler.target = point;
        // The handler is a local object installed by pointer, so it has to be taken out again
        // before the round ends, or later writes would reach a destroyed object. EXPECT_THROW
        // catches the exception, so the line that removes it is reached.
        installFaultHandler(&handler);
        EXPECT_THROW(writeFileAtomically(target, asBytes("new"), FolderFlush::reportFailure), std::runtime_error)
            << point;
        installFaultHandler(nullptr);
        EXPECT_EQ(readFixtureFile(target), "old") << point;
        EXPECT_EQ(entryCount(directory.path()), 1u) << point;
    }
}

} // namespace
} // namespace tessory::platform
