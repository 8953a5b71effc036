#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "CodexAccounts/host/DesktopApplicationResolver.hpp"
#include "CodexAccounts/host/DesktopBundleQualification.hpp"
#include "CodexAccounts/host/DesktopProcessCensus.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/process/DetachedProcess.hpp"

#include "DesktopHostFixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace tessory::app {
namespace {

using storage::DesktopSwitchError;
using testing::DesktopHostFixture;
using Discovery = DesktopApplicationDiscoveryError;

std::optional<DesktopSwitchError::Case> switchCaseOfDesktopProcessCensus(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const DesktopSwitchError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

std::optional<Discovery::Case> discoveryCaseOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Discovery& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(DesktopBundleQualificationTests, AGenerationSeesEveryChangeAndRefusesUnsafeNodes) {
    DesktopHostFixture fixture;
    const auto& bundle = fixture.bundle();
    const auto first = DesktopBundleQualification::generation(bundle);
    EXPECT_EQ(DesktopBundleQualification::generation(bundle), first);
    EXPECT_TRUE(first.contains(""));
    EXPECT_TRUE(first.contains("resources/codex-cli/ChatGPT"));

    std::filesystem::create_directories(bundle / "resources/locales");
    EXPECT_NE(DesktopBundleQualification::generation(bundle), first) << "a folder added";

    std::filesystem::create_symlink("app.asar", bundle / "resources/inside");
    const auto withLink = DesktopBundleQualification::generation(bundle);
    EXPECT_EQ(withLink.at("resources/inside").link, std::optional<std::string>("app.asar"));

    std::filesystem::create_symlink("/etc/passwd", bundle / "resources/outside");
    EXPECT_EQ(switchCaseOfDesktopProcessCensus([&] { DesktopBundleQualification::generation(bundle); }),
              DesktopSwitchError::Case::unsafePath);
    std::filesystem::remove(bundle / "resources/outside");
    ASSERT_EQ(::mkfifo((bundle / "resources/pipe").c_str(), 0600), 0);
    EXPECT_EQ(switchCaseOfDesktopProcessCensus([&] { DesktopBundleQualification::generation(bundle); }),
              DesktopSwitchError::Case::unsafePath);
    std::filesystem::remove(bundle / "resources/pipe");
    // A path through a symbolic link is refused: callers pass canonical paths.
    std::filesystem::create_symlink(bundle, bundle.parent_path() / "linked");
    EXPECT_EQ(switchCaseOfDesktopProcessCensus([&] { DesktopBundleQualification::generation(bundle.parent_path() / "linked"); }),
              DesktopSwitchError::Case::unsafePath);
}

TEST(DesktopApplicationResolverTests, ResolvesTheOnePinnedInstallation) {
    DesktopHostFixture fixture;
    const auto identity = DesktopApplicationResolver::resolve({fixture.bundle()}, {}, fixture.pins());
    EXPECT_EQ(identity.application.bundleURL, fixture.bundle());
    EXPECT_EQ(identity.application.bundledCLIURL, std::optional(fixture.cli()));
    EXPECT_EQ(identity.application.version, "1.0.0");

    EXPECT_EQ(switchCaseOfDesktopProcessCensus([&] { DesktopApplicationResolver::resolve({}, {}, fixture.pins()); }),
              DesktopSwitchError::Case::hostMissing);
    auto unpinned = fixture.pins();
    unpinned.accepted.clear();
    EXPECT_EQ(discoveryCaseOf([&] { DesktopApplicationResolver::resolve({fixture.bundle()}, {}, unpinned); }),
              Discovery::Case::untrustedInstallation);

    // A second pinned copy makes the choice ambiguous; an unpinned one does not.
    const auto second = fixture.bundle().parent_path() / "second";
    auto pins = fixture.pins();
    const auto secondPin = DesktopHostFixture::install(second, "2.0.0");
    EXPECT_EQ(DesktopApplicationResolver::resolve({fixture.bundle(), second}, {}, pins).application.bundleURL,
              fixture.bundle());
    pins.accepted.insert(secondPin);
    EXPECT_EQ(discoveryCaseOf([&] { DesktopApplicationResolver::resolve({fixture.bundle(), second}, {}, pins); }),
              Discovery::Case::ambiguousInstallation);
    // A running copy wins over any installed one.
    EXPECT_EQ(DesktopApplicationResolver::resolve({fixture.bundle(), second}, {second}, pins).application.bundleURL,
              second);
}

// What reading one installation folder refuses, and what it only leaves out:
// the info file's links and size, the executable's name and mode, the
// identifiers, and the optional command line and archive.
TEST(DesktopApplicationResolverTests, ReadingAnInstallationRefusesWhatBreaksItsLayout) {
    using Code = DesktopSwitchError::Case;
    using Application = DesktopApplicationResolver::Application;
    const auto writeText = [](const std::filesystem::path& path, const std::string& text) {
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << text;
    };
    const auto info = [](const std::string& identifier, const std::string& executable, std::size_t size = 0) {
        std::string text = R"({"identifier":")" + identifier + R"(","packageType":"APPL","executable":")" +
            executable + R"(","version":"1.0.0","build":"4021","pad":")";
        const std::string end = "\"}";
        if (size > text.size() + end.size()) text.append(size - text.size() - end.size(), 'x');
        return text + end;
    };
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> arrange;
        std::optional<Code> error;
        std::function<bool(const Application&)> holds;
    };
    const auto any = [](const Application&) { return true; };
    const std::vector<Case> cases{
        {"the info file a symbolic link",
         [&](const auto& b) {
             std::filesystem::rename(b / "info.json", b / "real.json");
             std::filesystem::create_symlink("real.json", b / "info.json");
         },
         Code::unsafePath, {}},
        {"an info file of exactly 1 MiB", [&](const auto& b) { writeText(b / "info.json", info("var.erizoz.avodu", "ChatGPT", 1'048'576)); },
         std::nullopt, any},
        {"an info file one byte longer",
         [&](const auto& b) { writeText(b / "info.json", info("var.erizoz.avodu", "ChatGPT", 1'048'577)); },
         Code::unsafePath, {}},
        {"an empty executable name", [&](const auto& b) { writeText(b / "info.json", info("var.erizoz.avodu", "")); },
         Code::unsafePath, {}},
        {"the executable named ..", [&](const auto& b) { writeText(b / "info.json", info("var.erizoz.avodu", "..")); },
         Code::unsafePath, {}},
        {"the executable named through a folder",
         [&](const auto& b) { writeText(b / "info.json", info("var.erizoz.avodu", "resources/ChatGPT")); },
         Code::unsafePath, {}},
        {"an executable that may not run",
         [](const auto& b) { std::filesystem::permissions(b / "ChatGPT", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write); },
         Code::unsafePath, {}},
        {"the command line's own identifier",
         [&](const auto& b) { writeText(b / "info.json", info("var.erizoz.avodu.cli", "ChatGPT")); },
         Code::hostMissing, {}},
        {"no bundled command line", [](const auto& b) { std::filesystem::remove_all(b / "resources/codex-cli"); },
         std::nullopt, [](const Application& a) { return !a.bundledCLIURL && a.asarURL; }},
        {"a command line of another identifier",
         [&](const auto& b) {
             writeText(b / "resources/codex-cli/info.json", R"({"identifier":"var.erizoz.other","executable":"ChatGPT"})");
         },
         std::nullopt, [](const Application& a) { return !a.bundledCLIURL; }},
        {"no archive", [](const auto& b) { std::filesystem::remove(b / "resources/app.asar"); }, std::nullopt,
         [](const Application& a) { return a.bundledCLIURL && !a.asarURL; }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        DesktopHostFixture fixture;
        const auto bundle = fixture.bundle().parent_path() / "examined";
        DesktopHostFixture::install(bundle);
        entry.arrange(bundle);
        std::optional<Application> read;
        const auto error = switchCaseOfDesktopProcessCensus([&] { read = DesktopApplicationResolver::application(bundle); });
        EXPECT_EQ(error, entry.error);
        if (!entry.error) {
            ASSERT_TRUE(read);
            EXPECT_TRUE(entry.holds(*read));
        }
    }

    // A folder reached through a symbolic link is read as the folder itself.
    DesktopHostFixture fixture;
    const auto link = fixture.bundle().parent_path() / "linked";
    std::filesystem::create_directory_symlink(fixture.bundle(), link);
    EXPECT_EQ(DesktopApplicationResolver::application(link).bundleURL, fixture.bundle());
    // Two running copies of the same folder are one; of two folders, ambiguous.
    EXPECT_EQ(DesktopApplicationResolver::resolve({}, {link, fixture.bundle()}, fixture.pins()).application.bundleURL,
              fixture.bundle());
    const auto second = fixture.bundle().parent_path() / "second";
    DesktopHostFixture::install(second);
    EXPECT_EQ(discoveryCaseOf([&] { DesktopApplicationResolver::resolve({}, {fixture.bundle(), second}, fixture.pins()); }),
              Discovery::Case::ambiguousInstallation);
    // Sixty-five installed candidates are too many to choose from, before
    // any is read; sixty-four are read.
    std::vector<std::filesystem::path> installed{fixture.bundle()};
    for (int index = 1; index < 64; ++index) {
        const auto folder = fixture.bundle().parent_path() / ("empty-" + std::to_string(index));
        std::filesystem::create_directories(folder);
        installed.push_back(folder);
    }
    EXPECT_EQ(DesktopApplicationResolver::resolve(installed, {}, fixture.pins()).application.bundleURL, fixture.bundle());
    installed.push_back(second);
    EXPECT_EQ(discoveryCaseOf([&] { DesktopApplicationResolver::resolve(installed, {}, fixture.pins()); }),
              Discovery::Case::ambiguousInstallation);
}

TEST(DesktopApplicationResolverTests, WorkersAreRecognisedByTheirPathBytes) {
    const std::set<std::string> paths{"/opt/app/resources/codex-cli/codex"};
    struct Case {
        std::string path;
        bool worker;
    };
    for (const auto& [path, worker] : std::vector<Case>{
             {"/opt/app/resources/codex-cli/codex", true},
             {"/opt/app/resources/codex-cli/bin/helper", true},
             {"/opt/app/resources/codex-cli/../codex-cli/codex", false},
             {"/opt/app/resources/codex-cli//codex", false},
             {"/opt/app/resources/codex", false},
             {"codex", false},
         }) {
        EXPECT_EQ(DesktopApplicationResolver::isPotentialWorker(path, paths), worker) << path;
    }
    EXPECT_FALSE(DesktopApplicationResolver::supportsLocation(true, false, "/home/u/.local/share/Trash/files/app"));
    EXPECT_FALSE(DesktopApplicationResolver::supportsLocation(true, false, "/media/disk/.Trashes/app"));
    EXPECT_FALSE(DesktopApplicationResolver::supportsLocation(true, std::nullopt, "/opt/app"));
    EXPECT_FALSE(DesktopApplicationResolver::supportsLocation(false, false, "/opt/app"));
    EXPECT_TRUE(DesktopApplicationResolver::supportsLocation(true, false, "/opt/app"));
}

// What a captured map of a worker whose executable is gone may hold: file
// code under canonical absolute paths only; code in anonymous memory only in
// the code-mode host, private and writable; the kernel's own pages anywhere.
TEST(DesktopProcessCensusTests, ACapturedMapIsTrustedOnlyWithCanonicalCodeAndNoForeignAnonymousCode) {
    const auto region = [](std::string path, std::uint64_t inode, std::string_view permissions) {
        platform::ProcessMapping mapping;
        mapping.start = 0x1000;
        mapping.end = 0x2000;
        mapping.inode = inode;
        mapping.device = inode == 0 ? 0 : 0x801;
        mapping.readable = permissions[0] == 'r';
        mapping.writable = permissions[1] == 'w';
        mapping.executable = permissions[2] == 'x';
        mapping.shared = permissions[3] == 's';
        mapping.path = std::move(path);
        return mapping;
    };
    struct Case {
        const char* name;
        platform::ProcessMapping mapping;
        bool codeModeHost;
        bool trusted;
    };
    const std::vector<Case> cases{
        {"file code", region("/opt/app/resources/codex-cli/codex", 7, "r-xp"), false, true},
        {"file data with any name", region("relative/data", 7, "rw-p"), false, true},
        {"relative file code", region("codex", 7, "r-xp"), false, false},
        {"dot in the path", region("/opt/app/./codex", 7, "r-xp"), false, false},
        {"dot-dot in the path", region("/opt/app/x/../codex", 7, "r-xp"), false, false},
        {"doubled separator", region("/opt//app/codex", 7, "r-xp"), false, false},
        {"trailing separator", region("/opt/app/codex/", 7, "r-xp"), false, false},
        {"newline in the name", region("/opt/app/co\\012dex", 7, "r-xp"), false, false},
        {"not UTF-8", region("/opt/app/\xff", 7, "r-xp"), false, false},
        {"file code without a path", region("", 7, "r-xp"), false, false},
        {"kernel code", region("[vdso]", 0, "r-xp"), false, true},
        {"legacy kernel page", region("[vsyscall]", 0, "--xp"), false, true},
        {"anonymous data", region("", 0, "rw-p"), false, true},
        {"anonymous code", region("", 0, "rwxp"), false, false},
        {"anonymous code in the code-mode host", region("", 0, "rwxp"), true, true},
        {"shared anonymous code in the code-mode host", region("", 0, "rwxs"), true, false},
        {"read-only anonymous code in the code-mode host", region("", 0, "r-xp"), true, false},
        {"heap made executable", region("[heap]", 0, "rwxp"), false, false},
    };
    for (const auto& row : cases) {
        const auto check = [&] { DesktopProcessCensus::checkCapturedRegions({row.mapping}, row.codeModeHost); };
        if (row.trusted) {
            EXPECT_NO_THROW(check()) << row.name;
        } else {
            EXPECT_EQ(switchCaseOfDesktopProcessCensus(check), DesktopSwitchError::Case::busy) << row.name;
        }
    }
}

// A worker whose executable was removed (the application updated under it)
// is still counted when its running code is a pinned command line.
TEST(DesktopProcessCensusTests, FindsAWorkerWhoseExecutableIsGoneOnlyWhenItsCodeIsPinned) {
    DesktopHostFixture fixture;
    // A command line outside any "resources/codex-cli" folder, so that hosts
    // of other tests running at the same time never count this worker.
    const auto folder = fixture.bundle().parent_path() / "census-bin";
    std::filesystem::create_directories(folder);
    const auto cliPath = folder / "codex";
    std::filesystem::copy_file(fixture.cli(), cliPath);
    const auto cli = cliPath.native();
    const std::set<std::string> paths{cli};
    const auto pinnedCLI = fixture.pins().accepted.begin()->cliHash;
    fixture.control("worker-delete");
    platform::DetachedProcess::Program program;
    program.executable = cliPath;
    program.arguments = {"worker"};
    // A home of its own: a process named "codex" whose home cannot be told
    // would count as a session on every Codex home, those of other tests too.
    program.environment = {{"TESSORY_FIXTURE_CONTROL", fixture.controlFolder().native()},
                           {"HOME", folder.native()}};
    const auto worker = platform::DetachedProcess::start(program);
    ASSERT_TRUE(testing::waitForReport(fixture, "worker " + std::to_string(worker->pid())));
    for (int i = 0; i < 400 && std::filesystem::exists(cliPath); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(std::filesystem::exists(cliPath));

    const auto workers = DesktopProcessCensus::bundledCLIWorkers(paths, {pinnedCLI});
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_EQ(workers.begin()->pid, worker->pid());
    EXPECT_EQ(DesktopProcessCensus::bundledCLIWorkers(paths, {pinnedCLI}), workers) << "the same identity twice";
    EXPECT_EQ(switchCaseOfDesktopProcessCensus([&] { DesktopProcessCensus::bundledCLIWorkers(paths, {}); }),
              DesktopSwitchError::Case::busy);

    fixture.control("workers-stop");
    ASSERT_TRUE(worker->waitForExit(std::chrono::seconds(20)));
    EXPECT_EQ(worker->exit()->exitCode, 0);
    EXPECT_TRUE(DesktopProcessCensus::bundledCLIWorkers(paths, {pinnedCLI}).empty());
}

} // namespace
} // namespace tessory::app
