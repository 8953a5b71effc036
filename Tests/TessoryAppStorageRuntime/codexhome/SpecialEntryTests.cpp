// A FIFO or a device where a reader expects a regular file is refused before
// anything is opened: opening a FIFO can block or talk to another process, and
// opening a device (a terminal without O_NOCTTY becomes the controlling one)
// has effects of its own. The kernel reports every open of the entry to an
// inotify watch, so the tests see whether one happened.

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/codexhome/SpecialEntryTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalLoginReader.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryAppStorageRuntime/codexhome/SelectedCredentialJSONFile.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using namespace storage::testing;

const char* nameOf(Special kind) { return kind == Special::fifo ? "FIFO" : "device"; }

class SpecialEntryTests : public ::testing::TestWithParam<Special> {
protected:
    CodexHomeSandbox sandbox;
    platform::ManualClock clock{platform::WallTime{std::chrono::seconds(1'754'500'000)}};
    tessory::testing::TemporaryDirectory selected{"tessory-special", tessory::testing::Backing::privateChain};

    // The reader's refusal (or a note that there was none), and that the entry was never opened.
    template <typename Error>
    void expectRefusedUnopened(const std::filesystem::path& entry, const std::function<void()>& read,
                               const char* reader) {
        makeSpecial(entry, GetParam());
        const OpenWatch watch(entry);
        bool refused = false;
        try {
            read();
        } catch (const Error&) {
            refused = true;
        }
        EXPECT_TRUE(refused) << reader << " read a " << nameOf(GetParam());
        EXPECT_EQ(watch.opens(), 0) << reader << " opened a " << nameOf(GetParam());
    }
};

TEST_P(SpecialEntryTests, LoginReaderNeverOpensASpecialAuthFile) {
    DesktopLocalLoginReader reader(std::make_shared<QuietSwitchHost>(), sandbox.location(), clock);
    expectRefusedUnopened<DesktopSwitchError>(sandbox.codex / "auth.json", [&] { reader.localLoginCandidate(); },
                                              "login reader");
}

TEST_P(SpecialEntryTests, RecoveryMetadataNeverOpensASpecialLock) {
    DesktopLocalLoginReader reader(std::make_shared<QuietSwitchHost>(), sandbox.location(), clock);
    makeDirectory(sandbox.codex / ".tessory-switch");
    expectRefusedUnopened<DesktopSwitchError>(
        sandbox.codex / ".tessory-switch" / "lock",
        [&] {
            const DesktopSecureDirectory root(sandbox.codex, false);
            reader.recoveryMetadata(root);
        },
        "recovery metadata");
}

TEST_P(SpecialEntryTests, SecureDirectoryNeverOpensASpecialFile) {
    const DesktopSecureDirectory directory(sandbox.codex, false);
    expectRefusedUnopened<DesktopSwitchError>(
        sandbox.codex / "note.json", [&] { directory.read("note.json", true, false); }, "secure directory");
}

TEST_P(SpecialEntryTests, SelectedCredentialFileIsNeverOpenedWhenSpecial) {
    expectRefusedUnopened<SelectedCredentialJSONFileError>(
        selected.path() / "auth.json",
        [&] { SelectedCredentialJSONFile::read(selected.path() / "auth.json", SelectedCredentialJSONFile::kImportBound); },
        "selected credential file");
}

TEST_P(SpecialEntryTests, LocalHostSessionNeverOpensASpecialLock) {
    const DesktopSecureDirectory directory(sandbox.codex, false);
    expectRefusedUnopened<DesktopSwitchError>(
        sandbox.codex / "lock", [&] { DesktopLocalHostSession::identity("lock", directory); }, "local host session");
}

TEST_P(SpecialEntryTests, ConfigurationSnapshotNeverOpensASpecialConfiguration) {
    expectRefusedUnopened<DesktopSwitchError>(
        sandbox.codex / "config.toml",
        [&] {
            const DesktopSecureDirectory root(sandbox.codex, false);
            DesktopConfigurationSnapshot::capture(root, sandbox.codex, sandbox.home);
        },
        "configuration snapshot");
}

// The configuration may be a link into the home: its target is checked too.
TEST_P(SpecialEntryTests, ConfigurationSnapshotNeverOpensASpecialLinkTarget) {
    std::filesystem::create_symlink(sandbox.home / "shared.toml", sandbox.codex / "config.toml");
    expectRefusedUnopened<DesktopSwitchError>(
        sandbox.home / "shared.toml",
        [&] {
            const DesktopSecureDirectory root(sandbox.codex, false);
            DesktopConfigurationSnapshot::capture(root, sandbox.codex, sandbox.home);
        },
        "configuration link target");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialEntryTests, ::testing::Values(Special::fifo, Special::device),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace tessory::storage
