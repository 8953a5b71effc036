// The XDG autostart entry that stands for the login item: which files read as
// enabled, not registered or unknown; executables whose paths need quoting
// round-trip through the Exec line; registering is durable and a failed write
// keeps the old entry; unsafe paths and links at the entry's name are refused.

#include "TessoryAppBoundary/identity/LaunchAtLoginXdgAutostart.hpp"

#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::boundary {
namespace {

using Status = LaunchAtLoginStatus;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << text;
}

struct AutostartWorld {
    testing::TemporaryDirectory home{"tessory-autostart"};
    std::filesystem::path folder = home.path() / "config" / "autostart";
    std::filesystem::path executable = "/opt/tessory/bin/tessory";

    LaunchAtLoginXdgAutostart service() const {
        return LaunchAtLoginXdgAutostart(
            {.autostartFolder = folder, .entryName = "tessory.mac.stable.desktop", .executable = executable});
    }
    std::filesystem::path entry() const { return folder / "tessory.mac.stable.desktop"; }
};

TEST(LaunchAtLoginXdgAutostartTests, EntriesReadAsTheStatusTheySay) {
    const std::filesystem::path executable = "/opt/tessory/bin/tessory";
    struct Case {
        const char* name;
        std::string text;
        Status expected;
    };
    const std::string head = "[Desktop Entry]\nType=Application\nName=Tessory\n";
    const Case cases[] = {
        {"ours", head + "Exec=\"/opt/tessory/bin/tessory\"\n", Status::enabled},
        {"ours unquoted, with arguments", head + "Exec=/opt/tessory/bin/tessory --flag\n", Status::enabled},
        {"comments, blank lines and CRLF", "# made by hand\r\n\r\n" + head + "Exec=/opt/tessory/bin/tessory\r\n",
         Status::enabled},
        {"another group after ours", head + "Exec=/opt/tessory/bin/tessory\n[Desktop Action x]\nExec=/bin/false\n",
         Status::enabled},
        {"hidden", head + "Exec=/opt/tessory/bin/tessory\nHidden=true\n", Status::notRegistered},
        {"disabled for the session", head + "Exec=/opt/tessory/bin/tessory\nX-GNOME-Autostart-enabled=false\n",
         Status::notRegistered},
        {"another program", head + "Exec=/usr/bin/other\n", Status::notRegistered},
        {"a moved installation", head + "Exec=/home/old/tessory\n", Status::notRegistered},
        {"a longer path that begins with ours", head + "Exec=/opt/tessory/bin/tessory-helper\n", Status::notRegistered},
        {"not an application", "[Desktop Entry]\nType=Link\nExec=/opt/tessory/bin/tessory\n", Status::unknown},
        {"no Exec", head, Status::unknown},
        {"no main group", "Type=Application\nExec=/opt/tessory/bin/tessory\n", Status::unknown},
        {"main group twice", head + "Exec=/opt/tessory/bin/tessory\n[Desktop Entry]\n", Status::unknown},
        {"another group first", "[Other]\n" + head + "Exec=/opt/tessory/bin/tessory\n", Status::unknown},
        {"a line without a key", head + "Exec=/opt/tessory/bin/tessory\ngarbage\n", Status::unknown},
        {"an open quote", head + "Exec=\"/opt/tessory/bin/tessory\n", Status::unknown},
        {"an undefined escape", head + "Exec=/opt/tessory/bin/tess\\qory\n", Status::unknown},
        {"a lone field code", head + "Exec=\"/opt/tessory/bin/%\"\n", Status::unknown},
        {"not UTF-8", head + "Exec=/opt/tessory/bin/tessory\nName=\xff\n", Status::unknown},
        {"empty", "", Status::unknown},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(LaunchAtLoginXdgAutostart::statusOfEntry(testCase.text, executable), testCase.expected)
            << testCase.name;
    }
}

TEST(LaunchAtLoginXdgAutostartTests, PathsThatNeedQuotingRoundTripThroughTheExecLine) {
    for (const char* path : {"/opt/tessory/bin/tessory", "/home/a user/Tessory App/tessory",
                             "/tmp/\"quoted\"/tessory", "/tmp/$HOME/`id`/tessory", "/tmp/back\\slash/tessory",
                             "/tmp/100%/tessory", "/tmp/中文/tessory"}) {
        const auto text = LaunchAtLoginXdgAutostart::entryText(path, "Tessory");
        ASSERT_TRUE(text.has_value()) << path;
        EXPECT_EQ(LaunchAtLoginXdgAutostart::statusOfEntry(*text, path), Status::enabled) << *text;
        EXPECT_EQ(LaunchAtLoginXdgAutostart::statusOfEntry(*text, "/opt/other"), Status::notRegistered) << path;
    }
    for (const char* path : {"", "relative/tessory", "/tmp/line\nbreak", "/tmp/tab\there", "/tmp/\x7f", "/tmp/\xc3"}) {
        EXPECT_FALSE(LaunchAtLoginXdgAutostart::entryText(path, "Tessory").has_value()) << path;
    }
    EXPECT_FALSE(LaunchAtLoginXdgAutostart::entryText("/opt/tessory", "Name\nExec=/bin/evil").has_value());
}

TEST(LaunchAtLoginXdgAutostartTests, RegisteringWritesTheEntryAndUnregisteringRemovesIt) {
    AutostartWorld world;
    auto service = world.service();
    EXPECT_EQ(service.status(), Status::notRegistered); // no folder yet
    EXPECT_EQ(service.registerItem(), Status::enabled);
    EXPECT_EQ(service.status(), Status::enabled);
    struct stat status {};
    ASSERT_EQ(::stat(world.entry().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(readFile(world.entry()), *LaunchAtLoginXdgAutostart::entryText(world.executable, "Tessory"));
    // Registering again is harmless, and nothing is left beside the entry.
    EXPECT_EQ(service.registerItem(), Status::enabled);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(world.folder)) ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(service.unregisterItem(), Status::notRegistered);
    EXPECT_FALSE(std::filesystem::exists(world.entry()));
    EXPECT_EQ(service.unregisterItem(), Status::notRegistered);
}

TEST(LaunchAtLoginXdgAutostartTests, AnEntryTheUserDisabledIsReplacedByRegistering) {
    AutostartWorld world;
    std::filesystem::create_directories(world.folder);
    writeFile(world.entry(), "[Desktop Entry]\nType=Application\nExec=/opt/tessory/bin/tessory\nHidden=true\n");
    auto service = world.service();
    EXPECT_EQ(service.status(), Status::notRegistered);
    EXPECT_EQ(service.registerItem(), Status::enabled);
}

struct FailAt final : platform::FaultHandler {
    std::string point;
    void reached(std::string_view name) override {
        if (name == point) throw platform::InjectedFault(name);
    }
};

TEST(LaunchAtLoginXdgAutostartTests, AFailedWriteKeepsTheOldEntryWhole) {
    for (const char* point : {"atomicWrite.write", "atomicWrite.flush", "atomicWrite.rename"}) {
        AutostartWorld world;
        world.executable = "/opt/new/tessory";
        std::filesystem::create_directories(world.folder);
        const std::string old = "[Desktop Entry]\nType=Application\nExec=/opt/old/tessory\n";
        writeFile(world.entry(), old);
        auto service = world.service();
        FailAt handler;
        handler.point = point;
        {
            const platform::ScopedFaultHandler scoped(handler);
            try {
                service.registerItem();
                ADD_FAILURE() << point << ": no error";
            } catch (const LaunchAtLoginServiceError& error) {
                EXPECT_EQ(error.errorCase(), LaunchAtLoginServiceError::Case::writeFailed) << point;
            }
        }
        EXPECT_EQ(readFile(world.entry()), old) << point;
        EXPECT_EQ(service.status(), Status::notRegistered) << point;
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(world.folder)) ++entries;
        EXPECT_EQ(entries, 1u) << point << ": a temporary file was left";
    }
}

TEST(LaunchAtLoginXdgAutostartTests, FilesThatCannotBeTrustedReadAsUnknownAndAreNotFollowed) {
    AutostartWorld world;
    std::filesystem::create_directories(world.folder);
    auto service = world.service();
    const auto target = world.home.path() / "elsewhere.desktop";
    writeFile(target, *LaunchAtLoginXdgAutostart::entryText(world.executable, "Tessory"));

    // A link at the entry's name is neither read nor written through.
    std::filesystem::create_symlink(target, world.entry());
    EXPECT_EQ(service.status(), Status::unknown);
    EXPECT_THROW(service.registerItem(), LaunchAtLoginServiceError);
    EXPECT_TRUE(std::filesystem::is_symlink(world.entry()));
    std::filesystem::remove(world.entry());

    // Writable by others: anyone could make it start something else.
    writeFile(world.entry(), *LaunchAtLoginXdgAutostart::entryText(world.executable, "Tessory"));
    ::chmod(world.entry().c_str(), 0646);
    EXPECT_EQ(service.status(), Status::unknown);
    ::chmod(world.entry().c_str(), 0644);
    EXPECT_EQ(service.status(), Status::enabled);

    // Too large to be an entry.
    writeFile(world.entry(), std::string(LaunchAtLoginXdgAutostart::kMaximumEntrySize + 1, '#'));
    EXPECT_EQ(service.status(), Status::unknown);

    // A folder in the entry's place.
    std::filesystem::remove(world.entry());
    std::filesystem::create_directory(world.entry());
    EXPECT_EQ(service.status(), Status::unknown);
}

TEST(LaunchAtLoginXdgAutostartTests, AnUnsafeExecutableIsRefusedBeforeAnythingIsWritten) {
    AutostartWorld world;
    world.executable = "/opt/tessory\n/bin/tessory";
    auto service = world.service();
    try {
        service.registerItem();
        ADD_FAILURE() << "no error";
    } catch (const LaunchAtLoginServiceError& error) {
        EXPECT_EQ(error.errorCase(), LaunchAtLoginServiceError::Case::unsafeExecutablePath);
    }
    EXPECT_FALSE(std::filesystem::exists(world.folder));
}

} // namespace
} // namespace tessory::boundary
