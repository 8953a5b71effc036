// The one durable write: the folder flush's failure is the caller's choice,
// and the stores built on it each do what their contract says when it fails.

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"

#include "TessoryPlatform/files/PosixFileTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

using tessory::testing::readFixtureFile;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;
using testing::FaultAction;
using testing::openFolder;

// The step inside the durable write at which a FaultAction runs its function.
// PrivateDirectory::write reaches the same step, so one name serves the direct tests and the store
// test.
constexpr const char* kFolderFlush = "atomicWrite.syncDirectory";

// Stands in for a folder flush that fails with EIO. It throws FileSystemError, the type the direct
// write passes on to its caller and the private folder turns into its own error.
[[noreturn]] void failFlush() { throw FileSystemError("flush directory", EIO); }

TEST(DurableFileWriteTests, AFailedFolderFlushIsReportedOrIgnoredAsTheCallerChose) {
    struct Case {
        FolderFlush rule;
        bool throws;
    };
    // Each rule gets a fresh folder holding "old", so the second pass can't succeed on bytes or
    // leftovers from the first.
    for (const auto& [rule, throws] :
         {Case{FolderFlush::reportFailure, true}, Case{FolderFlush::ignoreFailure, false}}) {
        TemporaryDirectory directory;
        writeFixtureFile(directory / "record.json", "old");
        const auto folder = openFolder(directory.path());
        FaultAction flushFails(kFolderFlush, failFlush);
        if (throws) {
            EXPECT_THROW(writeFileDurablyAt(folder.get(), "record.json", asBytes("new"), rule), FileSystemError);
        } else {
            EXPECT_NO_THROW(writeFileDurablyAt(folder.get(), "record.json", asBytes("new"), rule));
        }
        // Either way the rename happened: readers see the new bytes, and no
        // temporary file is left.
        EXPECT_EQ(readFixtureFile(directory / "record.json"), "new");
        // directory_iterator leaves out "." and ".." but lists other hidden names, so a forgotten
        // temporary file would make this 2.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
    }
}

TEST(DurableFileWriteTests, StepsRunInOrderAndANeverReplacingWriteKeepsAnExistingTarget) {
    TemporaryDirectory directory;
    const auto folder = openFolder(directory.path());
    std::vector<std::string> steps;
    // The three hooks append to one vector, so its final order is the order in which the write
    // reached them. The temporary name is fixed here to let the first entry be compared as exact
    // text.
    writeFileDurablyAt(folder.get(), "fresh", asBytes("one"), FolderFlush::reportFailure,
                       {.placement = DurableWriteSteps::Placement::neverReplace,
                        .temporaryName = ".fresh.pending",
                        .afterCreate = [&](int, const std::string& name) { steps.push_back("created " + name); },
                        .beforeRename = [&](int, const std::string&) { steps.push_back("flushed"); },
                        .afterRename = [&] { steps.push_back("renamed"); }});
    EXPECT_EQ(steps, (std::vector<std::string>{"created .fresh.pending", "flushed", "renamed"}));
    EXPECT_EQ(readFixtureFile(directory / "fresh"), "one");

    // "fresh" exists by now, so neverReplace has to fail instead of renaming over it. The hooks
    // are left out, which shows that they are optional.
    EXPECT_THROW(writeFileDurablyAt(folder.get(), "fresh", asBytes("two"), FolderFlush::reportFailure,
                                    {.placement = DurableWriteSteps::Placement::neverReplace}),
                 FileSystemError);
    EXPECT_EQ(readFixtureFile(directory / "fresh"), "one");
    // The refused write must also clear away its own temporary file: one entry, "fresh", remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1);
}

// The bytes are flushed before the rename publishes them, and the folder after
// it; a new folder is flushed in its parent. Only a power loss would show a
// missing flush otherwise.
TEST(DurableFileWriteTests, TheFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
    // Both placements are measured, because neither way of publishing the file may skip a flush or
    // change the order.
    for (const auto placement : {DurableWriteSteps::Placement::replaceTarget, DurableWriteSteps::Placement::neverReplace}) {
        TemporaryDirectory directory;
        const auto folder = openFolder(directory.path());
        // The counter is a running total for this thread, so every reading below is taken relative
        // to this start value. The write has to flush on the calling thread to be counted.
        const auto start = descriptorSyncsOnThisThreadForTesting();
        std::uint64_t beforeRename = 0, afterRename = 0;
        writeFileDurablyAt(folder.get(), "record.json", asBytes("new"), FolderFlush::reportFailure,
                           {.placement = placement,
                            .beforeRename = [&](int, const std::string&) {
                                beforeRename = descriptorSyncsOnThisThreadForTesting() - start;
                            },
                            .afterRename = [&] { afterRename = descriptorSyncsOnThisThreadForTesting() - start; }});
        EXPECT_EQ(beforeRename, 1u) << "the temporary file's bytes were not flushed before the rename";
        // Still 1 right after the rename, since the folder flush comes later. The full sequence is
        // 1 before the rename, 1 after it and 2 once the call returns; a folder flushed too early
        // would already show 2 here.
        EXPECT_EQ(afterRename, 1u);
        EXPECT_EQ(descriptorSyncsOnThisThreadForTesting() - start, 2u) << "the folder was not flushed";
    }

    TemporaryDirectory directory;
    const auto start = descriptorSyncsOnThisThreadForTesting();
    createPrivateDirectories(directory / "a" / "b");
    // "a" and "b" are both new, which makes two flushes. The temporary folder above them already
    // existed and adds none.
    EXPECT_EQ(descriptorSyncsOnThisThreadForTesting() - start, 2u) << "each new folder is flushed in its parent";
    createPrivateDirectories(directory / "a" / "b");
    // The second call finds both folders in place and creates nothing, so the total stays at 2.
    EXPECT_EQ(descriptorSyncsOnThisThreadForTesting() - start, 2u);
}

// The private folder handle counts a write as done only when it is durable.
TEST(DurableFileWriteTests, APrivateFolderReportsAFailedFlushAsStorage) {
    TemporaryDirectory directory;
    const auto path = directory / "private";
    // The folder does not exist before this line. It is set up ahead of the fault, so that the
    // failure hits the write below and not the preparation.
    const PrivateDirectory folder(path, true);
    FaultAction flushFails(kFolderFlush, failFlush);
    try {
        folder.write(asBytes("new"), "state.json");
        ADD_FAILURE() << "the failed flush was not reported";
    } catch (const PrivateDirectoryError& error) {
        EXPECT_EQ(error.errorCase(), PrivateDirectoryError::Case::storage);
    }
    // A storage error does not mean that the old state survived: the rename came before the failed
    // flush, so readers already see the new bytes. A caller must not take the exception as proof
    // that nothing changed.
    EXPECT_EQ(readFixtureFile(path / "state.json"), "new");
}

} // namespace
} // namespace tessory::platform
