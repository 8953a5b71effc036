// A FIFO or a device where a reader expects a regular file is refused before
// anything is opened: opening a FIFO can block or talk to another process, and
// opening a device (a terminal without O_NOCTTY becomes the controlling one)
// has effects of its own. The kernel reports every open of the entry to an
// inotify watch, so the tests see whether one happened.

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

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

// Counts the opens of one file system object from now on.
class OpenWatch {
public:
    explicit OpenWatch(const std::filesystem::path& path) : queue_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (queue_ < 0 || ::inotify_add_watch(queue_, path.c_str(), IN_OPEN | IN_DONT_FOLLOW) < 0) {
            throw std::runtime_error("no inotify watch");
        }
    }
    ~OpenWatch() { ::close(queue_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    int opens() const {
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (;;) {
            const auto got = ::read(queue_, buffer, sizeof buffer);
            if (got <= 0) return count;
            for (ssize_t offset = 0; offset < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if ((event->mask & IN_OPEN) != 0) ++count;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int queue_;
};

enum class Special { fifo, device };

// A FIFO, or a character device node with the numbers of /dev/null.
void makeSpecial(const std::filesystem::path& path, Special kind) {
    const int made = kind == Special::fifo ? ::mkfifo(path.c_str(), 0600)
                                           : ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3));
    if (made != 0) throw std::runtime_error("cannot make " + path.string());
}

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

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialEntryTests, ::testing::Values(Special::fifo, Special::device),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace tessory::storage
