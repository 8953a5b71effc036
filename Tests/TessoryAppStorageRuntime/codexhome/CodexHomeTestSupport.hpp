#pragma once
// Fixtures of the Codex home tests: a private home folder with a ".codex"
// inside a temporary folder, files written with exact modes, objects handed
// to another user (uid 65534, root only), POSIX ACL entries (skipped where the
// file system keeps none), fake JSON web tokens and credential files in the
// shapes the Codex command line writes, and a forked child that holds a lock.

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchHost.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/files/CodexHome.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tessory::storage::testing {

inline constexpr uid_t kOtherUser = 65534;

struct CodexHomeSandbox {
    CodexHomeSandbox();

    platform::CodexHomeLocation location() const { return {home, codex, false}; }

    tessory::testing::TemporaryDirectory folder{"tessory-codex"};
    std::filesystem::path home;
    std::filesystem::path codex;
};

// Writes the file and sets its mode exactly.
void writeFile(const std::filesystem::path& path, const std::string& contents, mode_t mode = 0600);
void makeDirectory(const std::filesystem::path& path, mode_t mode = 0700);
void setMode(const std::filesystem::path& path, mode_t mode);

// Ownership changes need root (as in CI).
bool canChangeOwner();
void giveToOtherUser(const std::filesystem::path& path);
// Hands the object to a group that is not its owner's private group (one
// made for the tests), so its group-write bit is another user's write.
void giveToSharedGroup(const std::filesystem::path& path);

// Sets an access (or a directory's default) ACL from its text form; false when
// the file system keeps no ACLs.
bool setAcl(const std::filesystem::path& path, const std::string& text, bool defaultList = false);

// "<header>.<payload>.<signature>" with a base64url payload of the JSON.
std::string makeJwt(const nlohmann::json& payload);
// Claims of a ChatGPT token: workspace and user under the auth namespace, and
// the expiry (seconds since 1970) when given.
nlohmann::json chatgptClaims(const std::string& workspace, const std::string& user, std::optional<double> expiry);

struct ChatGptLogin {
    std::string account = "acct-0001";
    std::string user = "user-AAAA";
    std::string idWorkspace; // defaults to the account
    std::string accessWorkspace; // defaults to the account
    double expiry = 0; // seconds since 1970
    std::string refreshToken = "rt_fake-refresh-token-0001";
    std::string lastRefresh = "2025-08-06T16:41:36.232376Z";
};
// An "auth.json" as the Codex command line writes it for a ChatGPT login.
nlohmann::json chatgptAuthJson(const ChatGptLogin& login);
// The command line's API-key login.
std::string apiKeyAuthJson();

double secondsSince1970(platform::WallTime time);

// The error code `action` throws; fails the test when it throws nothing or
// something else.
DesktopSwitchError::Case switchErrorOf(const std::function<void()>& action);

// A forked child holding a flock on a file until destroyed.
// Whether some process waits in flock for the file with this inode (the
// blocked requests, "->", of /proc/locks).
bool someoneWaitsForLockOn(ino_t inode);

class ForkedLockHolder {
public:
    // exclusive: LOCK_EX, else LOCK_SH; the file is opened (created 0600 when missing).
    ForkedLockHolder(const std::filesystem::path& path, bool exclusive);
    ~ForkedLockHolder();
    ForkedLockHolder(const ForkedLockHolder&) = delete;
    ForkedLockHolder& operator=(const ForkedLockHolder&) = delete;

    bool locked() const noexcept { return locked_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

// A folder below traversableFolderChain() (a chain from "/" in which no folder
// is writable by group or others: the selected-file reader refuses such
// ancestors, and "/tmp" is one) that other accounts may pass through (mode
// 0755), removed with everything in it when destroyed. Fails the test when
// there is no such chain.
class TraversableFolder {
public:
    explicit TraversableFolder(const std::string& prefix);
    ~TraversableFolder();
    TraversableFolder(const TraversableFolder&) = delete;
    TraversableFolder& operator=(const TraversableFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A desktop host that is never running and does nothing.
class QuietSwitchHost final : public DesktopSwitchHost {
public:
    void preflight() override {}
    bool isRunning() const override { return false; }
    platform::Task<void> quitNormally() override { co_return; }
    platform::Task<void> launch() override { co_return; }
};

} // namespace tessory::storage::testing
