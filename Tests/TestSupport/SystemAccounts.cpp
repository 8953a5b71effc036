#include "TestSupport/SystemAccounts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tessory::testing {

namespace {

// Runs one account tool by absolute path with its arguments; true on exit 0.
bool runTool(const std::string& tool, const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void require(bool done, const std::string& what) {
    if (!done) throw std::runtime_error("cannot " + what + " (the account tests need root and the shadow tools)");
}

// Serialises account changes between test processes: the tools refuse to run
// while another holds the account files.
class AccountFilesLock {
public:
    AccountFilesLock() : descriptor_(::open("/etc/.tessory-test-accounts.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        require(descriptor_ >= 0, "open the account lock");
        while (::flock(descriptor_, LOCK_EX) != 0) require(errno == EINTR, "lock the account files");
    }
    ~AccountFilesLock() { ::close(descriptor_); }
    AccountFilesLock(const AccountFilesLock&) = delete;
    AccountFilesLock& operator=(const AccountFilesLock&) = delete;

private:
    int descriptor_;
};

SystemAccount lookUp(const std::string& name) {
    const passwd* user = ::getpwnam(name.c_str());
    require(user != nullptr, "find the account " + name);
    return {name, user->pw_uid, user->pw_gid};
}

gid_t groupId(const std::string& name) {
    const group* entry = ::getgrnam(name.c_str());
    require(entry != nullptr, "find the group " + name);
    return entry->gr_gid;
}

class Accounts {
public:
    Accounts() {
        const std::string suffix = std::to_string(::getpid());
        privateName_ = "tsyp" + suffix;
        membersName_ = "tsym" + suffix;
        otherUser_ = "tsyo" + suffix;
        otherGroup_ = "tsyg" + suffix;
        unrelatedGroup_ = "tsyu" + suffix;
        AccountFilesLock lock;
        for (const auto& group : {privateName_, membersName_, otherGroup_, unrelatedGroup_}) {
            require(runTool("/usr/sbin/groupadd", {group}), "add the group " + group);
            groups_.push_back(group);
        }
        const auto addUser = [&](const std::string& user, const std::string& primary) {
            require(runTool("/usr/sbin/useradd",
                            {"--no-create-home", "--no-user-group", "--gid", primary, "--shell", "/usr/sbin/nologin",
                             user}),
                    "add the user " + user);
            users_.push_back(user);
        };
        addUser(privateName_, privateName_);
        addUser(membersName_, membersName_);
        addUser(otherUser_, otherGroup_);
        require(runTool("/usr/bin/gpasswd", {"-a", otherUser_, membersName_}), "add a member to " + membersName_);
        accounts_.privateGroup = lookUp(privateName_);
        accounts_.groupWithMembers = lookUp(membersName_);
        accounts_.otherGroupName = lookUp(otherUser_);
        accounts_.unrelatedGroup = groupId(unrelatedGroup_);
    }
    ~Accounts() {
        try {
            AccountFilesLock lock;
            for (const auto& user : users_) runTool("/usr/sbin/userdel", {user});
            for (const auto& group : groups_) runTool("/usr/sbin/groupdel", {group});
        } catch (...) {
            // Left behind; the names carry this process's id.
        }
    }
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    const SystemAccounts& accounts() const { return accounts_; }

private:
    std::string privateName_, membersName_, otherUser_, otherGroup_, unrelatedGroup_;
    std::vector<std::string> users_, groups_;
    SystemAccounts accounts_;
};

} // namespace

const SystemAccounts& systemAccounts() {
    static const Accounts accounts;
    return accounts.accounts();
}

CheckOutcome runAs(const SystemAccount& account, const std::function<void()>& check, std::string* why) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(report[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(account.gid, account.gid, account.gid) != 0 ||
            ::setresuid(account.uid, account.uid, account.uid) != 0) {
            ::_exit(3);
        }
        try {
            check();
        } catch (const std::exception& error) {
            const std::string text = error.what();
            [[maybe_unused]] const auto written = ::write(report[1], text.data(), text.size());
            ::_exit(1);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t count = ::read(report[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        ADD_FAILURE() << "the check's child process ended abnormally (status " << status << ")";
        return CheckOutcome::refused;
    }
    if (why) *why = text;
    return WEXITSTATUS(status) == 0 ? CheckOutcome::accepted : CheckOutcome::refused;
}

} // namespace tessory::testing
