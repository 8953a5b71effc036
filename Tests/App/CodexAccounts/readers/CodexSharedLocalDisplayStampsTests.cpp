/*
 * Checks the stamps taken of the login, the configuration, the executable and the command line, by
 * which a later change to one of these files can be noticed. The function under test gives either
 * a full set of stamps or nothing, and nothing means that some file was not acceptable. The first
 * test decides which file states are acceptable; the second looks inside the stamps and compares
 * whole sets before and after a change.
 */
#include "CodexAccounts/readers/CodexSharedLocalDisplayStamps.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using Stamp = CodexSharedLocalDisplayFileStamp;

// A Codex home with a private login, a configuration, an executable and its
// command line, as the desktop application's installation has them.
struct Shared {
    testing::TemporaryDirectory directory{"tessory-stamps"};
    fs::path home = directory / ".codex";
    fs::path auth = home / "auth.json";
    fs::path config = home / "config.toml";
    fs::path executable = directory / "ChatGPT" / "chatgpt";
    fs::path cli = directory / "ChatGPT" / "codex";

    Shared() {
        fs::create_directories(home);
        fs::create_directories(executable.parent_path());
        write(auth, "{}", 0600);
        write(config, "model = \"x\"\n", 0644);
        write(executable, "#!", 0755);
        write(cli, "#!", 0755);
    }
    // Sets the mode explicitly, because the one a new file gets depends on the process's umask. It
    // returns void because a fatal assertion needs that, which is also why the constructor calls
    // it instead of asserting itself.
    static void write(const fs::path& path, const std::string& text, mode_t mode) {
        testing::writeFixtureFile(path, text);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    std::optional<std::vector<Stamp>> stamps() const { return codexSharedLocalDisplayStamps(home, executable, cli); }
};

TEST(CodexSharedLocalDisplayStampsTests, StampSetTable) {
    struct Case {
        const char* name;
        std::function<void(Shared&)> change;
        // Whether a set is given at all. A missing auth.json or config.toml still yields one,
        // while a missing executable or command line does not.
        bool stamped;
    };
    const Case cases[] = {
        {"as installed", [](Shared&) {}, true},
        {"auth.json group-readable", [](Shared& s) { ::chmod(s.auth.c_str(), 0640); }, false},
        {"auth.json world-readable", [](Shared& s) { ::chmod(s.auth.c_str(), 0644); }, false},
        {"auth.json of another user", [](Shared& s) { ASSERT_EQ(::chown(s.auth.c_str(), 54321, -1), 0); }, false},
        {"auth.json with a second link", [](Shared& s) { fs::create_hard_link(s.auth, s.home / "auth.copy"); }, false},
        {"auth.json a symbolic link",
         [](Shared& s) {
             // The real file keeps its owner, its mode 0600 and its single link, so the symbolic
             // link is the only thing left to refuse.
             fs::rename(s.auth, s.home / "real.json");
             fs::create_symlink(s.home / "real.json", s.auth);
         },
         false},
        {"auth.json missing", [](Shared& s) { fs::remove(s.auth); }, true},
        {"config.toml group-writable", [](Shared& s) { ::chmod(s.config.c_str(), 0664); }, false},
        {"config.toml missing", [](Shared& s) { fs::remove(s.config); }, true},
        {"config.toml a folder",
         [](Shared& s) {
             fs::remove(s.config);
             fs::create_directory(s.config);
         },
         false},
        {"executable missing", [](Shared& s) { fs::remove(s.executable); }, false},
        {"command line missing", [](Shared& s) { fs::remove(s.cli); }, false},
        {"command line writable by others", [](Shared& s) { ::chmod(s.cli.c_str(), 0757); }, false},
        {"home cannot be examined",
         [](Shared& s) {
             // With a plain file in place of the home, looking up auth.json fails with ENOTDIR,
             // not ENOENT. That must not pass for a missing login, which would be stamped.
             fs::remove_all(s.home);
             testing::writeFixtureFile(s.home, "not a folder");
         },
         false},
    };
    for (const auto& testCase : cases) {
        Shared shared;
        // An assertion inside a change leaves only that lambda, and the check below still runs.
        // The row with another user needs the right to give files away, which an ordinary Linux
        // user lacks.
        testCase.change(shared);
        EXPECT_EQ(shared.stamps().has_value(), testCase.stamped) << testCase.name;
    }
}

TEST(CodexSharedLocalDisplayStampsTests, StampsFollowChanges) {
    Shared shared;
    const auto before = shared.stamps();
    ASSERT_TRUE(before);
    // One stamp for each of the four files, in a fixed order: the checks below rely on the login
    // at index 0 and the configuration at index 1.
    ASSERT_EQ(before->size(), 4u);
    EXPECT_EQ((*before)[0].identity.size(), 9u);
    struct stat status {};
    ASSERT_EQ(::lstat(shared.auth.c_str(), &status), 0);
    // Device at its full width, then inode and size.
    EXPECT_EQ((*before)[0].identity[0], static_cast<std::int64_t>(status.st_dev));
    EXPECT_EQ((*before)[0].identity[1], static_cast<std::int64_t>(status.st_ino));
    // The setup wrote the two characters {} into auth.json, hence size 2.
    EXPECT_EQ((*before)[0].identity[2], 2);
    // The later of the two times counts, to the nanosecond: a chmod or a rename can move the
    // change time while the modification time stays as it was.
    EXPECT_EQ((*before)[0].lastChange.value().time_since_epoch(),
              std::max(std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec),
                       std::chrono::seconds(status.st_ctim.tv_sec) + std::chrono::nanoseconds(status.st_ctim.tv_nsec)));
    // Untouched files give equal sets; without this, the inequalities below would prove nothing.
    EXPECT_EQ(shared.stamps(), before);

    // A replacement (same size, new inode), a metadata change, and creating the configuration.
    Shared::write(shared.home / "auth.new", "[]", 0600);
    // Both files exist until the rename, so the new one cannot have been given the old inode
    // number.
    fs::rename(shared.home / "auth.new", shared.auth);
    EXPECT_NE(shared.stamps(), before);

    // A fresh baseline, so that the next difference comes from the chmod and not from the replaced
    // login.
    const auto replaced = shared.stamps();
    ::chmod(shared.config.c_str(), 0600);
    EXPECT_NE(shared.stamps(), replaced);

    fs::remove(shared.config);
    const auto missing = shared.stamps();
    ASSERT_TRUE(missing);
    // An absent file keeps its place in the set, marked as not existing and without a time.
    EXPECT_FALSE((*missing)[1].exists());
    EXPECT_FALSE((*missing)[1].lastChange);
    // Even an empty file differs from an absent one, so creating the configuration is noticed.
    Shared::write(shared.config, "", 0644);
    EXPECT_NE(shared.stamps(), missing);
}

} // namespace
} // namespace tessory::app
