// The switcher's own guarded reads never open a FIFO or a device found where
// they expect a regular file (the journal folder's private files and the
// files of an ordinary cleanup's native closure).

#include "DesktopAccountSwitcherTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherFileSteps.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/codexhome/SpecialEntryTestSupport.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tessory::storage {
namespace {

using namespace testing;

// Each test body runs once per kind of special file, with a new sandbox and journal directory each
// time.
class SwitcherSpecialEntryTests : public ::testing::TestWithParam<Special> {
protected:
    SwitcherSpecialEntryTests() {
        // The journal directory has to be on disk before the handle on it is opened below and
        // before an entry is placed in it.
        makeDirectory(fixture.journalDirectory());
        root = std::make_unique<DesktopSecureDirectory>(fixture.sandbox.codex, false);
        directory = std::make_unique<DesktopSecureDirectory>(fixture.journalDirectory(), false);
    }

    // The error alone would not prove the point: a reader could open the entry, look at its type
    // and still answer unsafePath. The open count tells a refusal made before opening from one
    // made after it.
    void expectRefusedUnopened(const std::string& name, const std::function<void()>& read, const char* reader) {
        const auto entry = fixture.journalDirectory() / name;
        makeSpecial(entry, GetParam());
        // Watching starts once the entry exists, so making it is not counted.
        const OpenWatch watch(entry);
        EXPECT_EQ(switchErrorOf(read), DesktopSwitchError::Case::unsafePath) << reader;
        EXPECT_EQ(watch.opens(), 0) << reader << " opened a special file";
    }

    SwitcherFixture fixture;
    std::unique_ptr<DesktopSecureDirectory> root;
    std::unique_ptr<DesktopSecureDirectory> directory;
};

TEST_P(SwitcherSpecialEntryTests, TheGuardedPrivateReadNeverOpensASpecialFile) {
    expectRefusedUnopened(
        "witness", [&] { DesktopAccountSwitcherFileSteps(*fixture.switcher).readOrdinaryPrivateBytes("witness", *root, *directory); }, "private read");
}

TEST_P(SwitcherSpecialEntryTests, TheNativeClosureNeverOpensASpecialFile) {
    expectRefusedUnopened(
        "previous.auth", [&] { DesktopAccountSwitcherFileSteps(*fixture.switcher).nativeClosureFile("previous.auth", *directory); }, "closure read");
    // This read is static and has no switcher behind it, so the user ID is passed in. The entry
    // gets another name because "previous.auth" still holds the first special file.
    const auto user = static_cast<std::uint32_t>(::geteuid());
    expectRefusedUnopened(
        "journal.json", [&] { DesktopAccountSwitcherFileSteps::firstNativeClosureRead("journal.json", *directory, user); },
        "first closure read");
}

// The generator's text ends the test name, as in
// "Kinds/SwitcherSpecialEntryTests.TheNativeClosureNeverOpensASpecialFile/FIFO"; GoogleTest
// accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Kinds, SwitcherSpecialEntryTests, ::testing::Values(Special::fifo, Special::device),
                         [](const auto& info) { return std::string(info.param == Special::fifo ? "FIFO" : "device"); });

} // namespace
} // namespace tessory::storage
