/*
 * Gives tests running as root real users and groups to act as, and runs a single check as one of
 * them. The first systemAccounts() call builds one Accounts object for the process: it reads both
 * account files, appends entries in memory, writes temporary copies, mounts them over the
 * originals and looks the new names up. runAs forks a child that takes on an account's ids, and a
 * pipe brings the exception text back. Call systemAccounts() before starting the threads or
 * children that need the accounts, because they inherit the mount namespace in force at that
 * moment.
 */
#include "TestSupport/SystemAccounts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::testing {

namespace {

// The message takes its reason from errno, so call this directly after the system call it judges;
// another call in between could replace the reason.
void require(bool done, const std::string& what) {
    if (!done) {
        throw std::runtime_error("cannot " + what + " (the account tests need root: " + std::strerror(errno) + ")");
    }
}

std::string readWhole(const char* path) {
    std::ifstream stream(path, std::ios::binary);
    require(static_cast<bool>(stream), std::string("read ") + path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The ids the file's third field holds ("name:password:id:...").
std::set<unsigned long> idsIn(const std::string& text) {
    // For "root:x:0:0:..." the inner loop passes over "root" and "x" and stores 0 at index 2. A
    // line with fewer than three fields adds nothing.
    std::set<unsigned long> ids;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int index = 0; index < 3 && std::getline(fields, field, ':'); ++index) {
            if (index == 2) {
                // stoul throws on an empty or non-numeric field. Such a line holds no id to avoid,
                // so it is passed over and the scan goes on.
                try {
                    ids.insert(std::stoul(field));
                } catch (const std::exception&) {
                }
            }
        }
    }
    return ids;
}

void writeWhole(const std::filesystem::path& path, const std::string& text) {
    // O_EXCL makes an existing name an error instead of overwriting it. The umask can narrow the
    // 0644 given here, so fchmod sets it again at the end: accounts without root's rights must be
    // able to read the mounted copies.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    require(descriptor >= 0, "create " + path.string());
    std::size_t done = 0;
    while (done < text.size()) {
        // write may accept only part of the text, so `done` moves on by the count returned and the
        // next round sends the rest.
        const ssize_t count = ::write(descriptor, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        require(count > 0, "write " + path.string());
        done += static_cast<std::size_t>(count);
    }
    ::fchmod(descriptor, 0644);
    ::close(descriptor);
}

// Puts `copy` over `target` in this thread's mount namespace, then drops the
// copy's name (the mount keeps the file).
void mountOver(const std::filesystem::path& copy, const char* target) {
    require(::mount(copy.c_str(), target, nullptr, MS_BIND, nullptr) == 0, std::string("bind-mount over ") + target);
    ::unlink(copy.c_str());
}

SystemAccount lookUp(const std::string& name) {
    // getpwnam returns storage that a later call may overwrite, so the ids are copied into the
    // result at once.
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
        require(::geteuid() == 0, "make accounts as another user than root");
        // A namespace of this thread's own (unshare gives the calling thread a
        // copy; the process's other threads keep the machine's), with no mount
        // event reaching the machine's namespace.
        require(::unshare(CLONE_NEWNS) == 0, "enter a private mount namespace");
        // A new namespace can start with its mounts still shared with the one it was copied from.
        // Without this recursive change, the bind mounts below could spread back to the machine.
        require(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "make the mounts private");

        std::string passwdText = readWhole("/etc/passwd");
        std::string groupText = readWhole("/etc/group");
        const auto usedUsers = idsIn(passwdText);
        const auto usedGroups = idsIn(groupText);
        // Ids far above any a system hands out; only this process's namespace knows them.
        unsigned long next = 1'900'000'000;
        // Tests each candidate against both sets, so the number is free as a user id and as a
        // group id. The increment after the return value keeps later calls from getting it again:
        // if 1900000000 is taken, the first call returns 1900000001 and the second starts looking
        // at 1900000002.
        const auto freeId = [&] {
            while (usedUsers.contains(next) || usedGroups.contains(next)) ++next;
            return next++;
        };
        // Without a final newline, the first appended entry would run into the last existing line
        // and spoil both.
        const auto ensureNewline = [](std::string& text) {
            if (!text.empty() && text.back() != '\n') text.push_back('\n');
        };
        ensureNewline(passwdText);
        ensureNewline(groupText);

        // The process id keeps the names of test processes running at the same time apart.
        const std::string suffix = std::to_string(::getpid());
        const std::string privateName = "tsyp" + suffix, membersName = "tsym" + suffix, otherUser = "tsyo" + suffix,
                          otherGroup = "tsyg" + suffix, unrelatedGroup = "tsyu" + suffix,
                          sharedName = "tsys" + suffix, sharingUser = "tsyt" + suffix;
        const auto privateGid = freeId(), membersGid = freeId(), otherGid = freeId(), unrelatedGid = freeId(),
                   sharedGid = freeId();
        groupText += privateName + ":x:" + std::to_string(privateGid) + ":\n";
        // The field after the last colon is the member list. Naming otherUser there is what sets
        // this group apart from privateName's, which is otherwise built alike.
        groupText += membersName + ":x:" + std::to_string(membersGid) + ":" + otherUser + "\n";
        groupText += otherGroup + ":x:" + std::to_string(otherGid) + ":\n";
        groupText += unrelatedGroup + ":x:" + std::to_string(unrelatedGid) + ":\n";
        groupText += sharedName + ":x:" + std::to_string(sharedGid) + ":\n";
        // The user gets an id of its own from freeId, while `gid` must be one already written to
        // groupText. With no collisions the five groups take 1900000000 to 1900000004 and the
        // users 1900000005 to 1900000009, in the order of the calls below.
        const auto addUser = [&](const std::string& user, unsigned long gid) {
            passwdText += user + ":x:" + std::to_string(freeId()) + ":" + std::to_string(gid) +
                "::/nonexistent:/usr/sbin/nologin\n";
        };
        addUser(privateName, privateGid);
        addUser(membersName, membersGid);
        addUser(otherUser, otherGid);
        addUser(sharedName, sharedGid);
        // This user is not handed out through accounts_; it exists so that sharedGid is the
        // primary group of two users.
        addUser(sharingUser, sharedGid);

        std::string folder = "/tmp/tessory-accounts-XXXXXX";
        require(::mkdtemp(folder.data()) != nullptr, "make a folder for the account files' copies");
        const std::filesystem::path copies(folder);
        writeWhole(copies / "passwd", passwdText);
        writeWhole(copies / "group", groupText);
        // Both copies must be complete before they are mounted. mountOver also unlinks each name,
        // which leaves the folder empty for the rmdir that follows.
        mountOver(copies / "passwd", "/etc/passwd");
        mountOver(copies / "group", "/etc/group");
        ::rmdir(copies.c_str());

        // These lookups come after the mounts because the new names exist only in the copies. They
        // also show that the C library finds the entries, so a malformed line fails here and not
        // in some later test.
        accounts_.privateGroup = lookUp(privateName);
        accounts_.groupWithMembers = lookUp(membersName);
        accounts_.otherGroupName = lookUp(otherUser);
        accounts_.unrelatedGroup = groupId(unrelatedGroup);
        accounts_.primaryGroupShared = lookUp(sharedName);
    }
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    const SystemAccounts& accounts() const { return accounts_; }

private:
    SystemAccounts accounts_;
};

} // namespace

const SystemAccounts& systemAccounts() {
    // Initialisation of a local static runs once even with several threads calling. If the
    // constructor throws, the object counts as not built and the next call tries again.
    static const Accounts accounts;
    return accounts.accounts();
}

CheckOutcome runAs(const SystemAccount& account, const std::function<void()>& check, std::string* why) {
    // Close-on-exec keeps a program started by the check from holding the write end open, which
    // would delay the end of file the parent waits for.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(report[0]);
        // The order matters: groups and group ids go first, because giving up user id 0 takes away
        // the right to change them. Setting the real, effective and saved ids together leaves no
        // root id to return to.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(account.gid, account.gid, account.gid) != 0 ||
            ::setresuid(account.uid, account.uid, account.uid) != 0) {
            ::_exit(3);
        }
        // The check works on the child's copy of memory, so variables it changes and test
        // assertions it records do not reach the parent. Only an exception reports a refusal. Each
        // path leaves through _exit, so the child never returns into the test runner or runs its
        // exit handlers.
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
    // Reads to end of file before waiting for the child. Waiting first could hang on a text larger
    // than the pipe's buffer, with the child blocked in write. End of file comes only because the
    // parent has closed its own write end.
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
    // Exit code 0 means the check returned and 1 that it threw. A signal, or code 3 from a failed
    // change of ids, is recorded as a test failure, so a test expecting `refused` cannot pass by
    // accident; `why` is then left unchanged.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        ADD_FAILURE() << "the check's child process ended abnormally (status " << status << ")";
        return CheckOutcome::refused;
    }
    // The text is empty when the check was accepted, and also when it threw something not derived
    // from std::exception.
    if (why) *why = text;
    return WEXITSTATUS(status) == 0 ? CheckOutcome::accepted : CheckOutcome::refused;
}

} // namespace tessory::testing
