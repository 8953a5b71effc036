// Crash and failure tests of the atomic write: wherever it stops, the target
// holds the whole old or the whole new contents, and anything else left in the
// folder is one of its hidden temporary files.

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace tessory::platform {
namespace {

using tessory::testing::crashAtEveryFaultPoint;
using tessory::testing::CrashMode;
using tessory::testing::CrashOutcome;
using tessory::testing::readFixtureFile;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;

// The old text has 38 bytes and the new one 12, so writing over the old file in place without
// truncating it would leave a 26-byte tail that the comparison catches.
const std::string kOld = "old contents, longer than the new ones";
const std::string kNew = "new contents";
// The fault points in the order one write passes them. Ordinals count from 1, so
// "atomicWrite.rename" at index 3 has ordinal 4. A change here must keep renameOrdinal below in
// step.
const std::vector<std::string> kPoints{"atomicWrite.write", "posixEntries.write", "atomicWrite.flush",
                                       "atomicWrite.rename", "atomicWrite.syncDirectory"};

bool isTemporaryOf(const std::string& entry, const std::string& name) {
    // For "record.json" the prefix is ".record.json.tmp-", 17 characters, and a full name has 33:
    // the prefix and 16 lowercase hexadecimal digits.
    const std::string prefix = "." + name + ".tmp-";
    if (!entry.starts_with(prefix) || entry.size() != prefix.size() + 16) return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](unsigned char c) { return std::isxdigit(c) && !std::isupper(c); });
}

// What a crash may leave: the target whole (old before the rename, new after),
// and only hidden temporaries beside it.
void expectOldOrNewAndOnlyTemporaries(const std::filesystem::path& folder, std::size_t ordinal,
                                      std::size_t allowedTemporaries) {
    const auto contents = readFixtureFile(folder / "record.json");
    // A fault at a point strikes before its step is done, so at ordinal 4 the old file is still in
    // place. Just the folder flush at ordinal 5 comes after the rename and finds the new contents.
    const std::size_t renameOrdinal = 4; // "atomicWrite.rename"
    EXPECT_EQ(contents, ordinal > renameOrdinal ? kNew : kOld);
    std::size_t temporaries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name == "record.json") continue;
        EXPECT_TRUE(isTemporaryOf(name, "record.json")) << "unexpected leftover " << name;
        ++temporaries;
    }
    // This is an upper bound, since a crash may come before the temporary exists or after the
    // rename has used it up.
    EXPECT_LE(temporaries, allowedTemporaries);
}

class AtomicFileWriteCrashTests : public ::testing::TestWithParam<CrashMode> {};

TEST_P(AtomicFileWriteCrashTests, ACrashAtAnyStepLeavesTheOldOrTheNewFileWhole) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    TemporaryDirectory directory;
    const auto folder = directory / "store";
    std::vector<std::string> crashedAt;
    const auto count = crashAtEveryFaultPoint({
        .prepare =
            [&] {
                // The folder is rebuilt from nothing because a killed write may leave its
                // temporary behind, and leftovers from several rounds would exceed the one
                // allowed.
                std::filesystem::remove_all(folder);
                std::filesystem::create_directory(folder);
                writeFixtureFile(folder / "record.json", kOld);
            },
        .scenario = [&] { writeFileAtomically(folder / "record.json", asBytes(kNew), FolderFlush::reportFailure); },
        .verify =
            [&](const CrashOutcome& outcome) {
                crashedAt.push_back(outcome.crashPoint);
                // A crash keeps the temporary; a thrown failure must remove it.
                const bool threw = GetParam() == CrashMode::throwInjectedFault;
                expectOldOrNewAndOnlyTemporaries(folder, outcome.crashOrdinal, threw ? 0 : 1);
            },
        .options = {.mode = GetParam()},
    });
    EXPECT_EQ(count, kPoints.size());
    // The names and their order are pinned as well as the count, so a fault point that is added,
    // dropped or moved fails here until kPoints is brought up to date.
    EXPECT_EQ(crashedAt, kPoints);
}

INSTANTIATE_TEST_SUITE_P(Modes, AtomicFileWriteCrashTests,
                         ::testing::Values(CrashMode::killProcess, CrashMode::exitWithoutFlushing,
                                           CrashMode::throwInjectedFault),
                         [](const auto& info) {
                             // The text becomes the last part of the test's name, so it must be
                             // unique for each mode and hold characters GoogleTest accepts there.
                             switch (info.param) {
                             case CrashMode::killProcess: return std::string("Kill");
                             case CrashMode::exitWithoutFlushing: return std::string("ExitWithoutFlushing");
                             case CrashMode::throwInjectedFault: return std::string("InjectedFailure");
                             }
                             return std::string();
                         });

// The same sweep in-process, for the ThreadSanitizer build, which cannot fork.
TEST(AtomicFileWriteFailureTests, AFailureAtAnyStepLeavesTheOldOrTheNewFileAndNoTemporary) {
    TemporaryDirectory directory;
    for (std::size_t ordinal = 1; ordinal <= kPoints.size(); ++ordinal) {
        SCOPED_TRACE(kPoints[ordinal - 1]);
        // The old contents are written again for each round, so no round depends on what the one
        // before left. The folder is shared, so a temporary left behind would be found.
        writeFixtureFile(directory / "record.json", kOld);
        tessory::testing::FailAtFaultPoint failing(tessory::testing::CrashPoint::at(ordinal));
        {
            // The handler is active inside this block alone, so the checks after it cannot trip a
            // fault. It is declared outside and therefore outlives the scope that uses it.
            const ScopedFaultHandler scope(failing);
            // The write must throw even at the last point, where the new file is already in place:
            // a failed folder flush is reported, not hidden.
            EXPECT_THROW(writeFileAtomically(directory / "record.json", asBytes(kNew), FolderFlush::reportFailure),
                         InjectedFault);
        }
        expectOldOrNewAndOnlyTemporaries(directory.path(), ordinal, 0);
    }
}

} // namespace
} // namespace tessory::platform
