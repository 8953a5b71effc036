#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TestSupport/SystemAccounts.hpp"

#include "TessoryPlatform/text/Base64.hpp"

#include <fstream>
#include <sstream>
#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::storage::testing {

CodexHomeSandbox::CodexHomeSandbox() {
    home = folder.path() / "home";
    codex = home / ".codex";
    makeDirectory(home);
    makeDirectory(codex);
}

void writeFile(const std::filesystem::path& path, const std::string& contents, mode_t mode) {
    tessory::testing::writeFixtureFile(path, contents);
    setMode(path, mode);
}

void makeDirectory(const std::filesystem::path& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) throw std::runtime_error("mkdir failed");
    setMode(path, mode);
}

void setMode(const std::filesystem::path& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod failed");
}

bool canChangeOwner() { return ::geteuid() == 0; }

void giveToOtherUser(const std::filesystem::path& path) {
    if (::lchown(path.c_str(), kOtherUser, kOtherUser) != 0) throw std::runtime_error("lchown failed");
}

bool setAcl(const std::filesystem::path& path, const std::string& text, bool defaultList) {
    acl_t list = acl_from_text(text.c_str());
    if (list == nullptr) throw std::runtime_error("bad ACL text");
    const int result = acl_set_file(path.c_str(), defaultList ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS, list);
    const int error = errno;
    acl_free(list);
    if (result != 0) {
        if (error == ENOTSUP || error == EOPNOTSUPP) return false;
        throw std::runtime_error("acl_set_file failed");
    }
    return true;
}

std::string makeJwt(const nlohmann::json& payload) {
    const std::string header = R"({"alg":"RS256","typ":"JWT"})";
    return platform::base64UrlEncode(platform::asBytes(header)) + "." +
        platform::base64UrlEncode(platform::asBytes(payload.dump())) + ".ZmFrZS1zaWduYXR1cmU";
}

nlohmann::json chatgptClaims(const std::string& workspace, const std::string& user, std::optional<double> expiry) {
    nlohmann::json claims{{"https://api.openai.com/auth",
                           {{"chatgpt_account_id", workspace}, {"chatgpt_user_id", user}, {"user_id", user}}},
                          {"iss", "https://auth.openai.com"}};
    if (expiry) claims["exp"] = *expiry;
    return claims;
}

nlohmann::json chatgptAuthJson(const ChatGptLogin& login) {
    const std::string idWorkspace = login.idWorkspace.empty() ? login.account : login.idWorkspace;
    const std::string accessWorkspace = login.accessWorkspace.empty() ? login.account : login.accessWorkspace;
    return nlohmann::json{{"OPENAI_API_KEY", nullptr},
                          {"tokens",
                           {{"id_token", makeJwt(chatgptClaims(idWorkspace, login.user, login.expiry))},
                            {"access_token", makeJwt(chatgptClaims(accessWorkspace, login.user, login.expiry))},
                            {"refresh_token", login.refreshToken},
                            {"account_id", login.account}}},
                          {"last_refresh", login.lastRefresh}};
}

std::string apiKeyAuthJson() { return R"({"OPENAI_API_KEY": "sk-proj-FAKE0000000000000000000000"})"; }

double secondsSince1970(platform::WallTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

DesktopSwitchError::Case switchErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DesktopSwitchError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no DesktopSwitchError was thrown";
    return DesktopSwitchError::Case::cancelled;
}

bool someoneWaitsForLockOn(ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string suffix = ":" + std::to_string(inode);
    while (std::getline(locks, line)) {
        if (line.find("->") == std::string::npos || line.find("FLOCK") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string field;
        while (fields >> field) {
            if (field.size() > suffix.size() && field.ends_with(suffix)) return true;
        }
    }
    return false;
}

ForkedLockHolder::ForkedLockHolder(const std::filesystem::path& path, bool exclusive) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        const char status = file >= 0 && ::flock(file, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? '1' : '0';
        (void)!::write(ready[1], &status, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1); // returns when the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char status = '0';
    if (::read(ready[0], &status, 1) != 1) status = '0';
    ::close(ready[0]);
    locked_ = status == '1';
}

ForkedLockHolder::~ForkedLockHolder() {
    if (release_ >= 0) ::close(release_);
    if (child_ > 0) {
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
}

void giveToSharedGroup(const std::filesystem::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), static_cast<uid_t>(-1), tessory::testing::systemAccounts().unrelatedGroup), 0)
        << "the tests run as root";
}

TraversableFolder::TraversableFolder(const std::string& prefix) {
    std::filesystem::path base;
    try {
        base = tessory::testing::traversableFolderChain();
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        return;
    }
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chmod(pattern.c_str(), 0755) != 0) {
        ADD_FAILURE() << "cannot create a test folder below " << base;
        return;
    }
    path_ = pattern;
}

TraversableFolder::~TraversableFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

} // namespace tessory::storage::testing
