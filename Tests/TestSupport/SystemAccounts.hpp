#pragma once
// User accounts for tests of who may write a file, made once per test process
// without changing the machine: the calling thread (the test's main thread)
// enters a private mount namespace in which copies of /etc/passwd and
// /etc/group, holding the extra users and groups, are bind-mounted over the
// originals (the tests run as root, as in CI). Every process the thread forks
// afterwards, and every thread it starts, reads the same copies; the mounts end
// with the process. The machine's account files are never written.
//
// runAs runs a check in a forked child with the account's user and group ids
// (no supplementary groups), so the code under test sees that account as its
// current user. Throws std::runtime_error when an account cannot be made.

#include <functional>
#include <string>
#include <sys/types.h>

namespace tessory::testing {

struct SystemAccount {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0; // the primary group
};

struct SystemAccounts {
    // Primary group named like the user, listing no members: a user-private group.
    SystemAccount privateGroup;
    // Primary group named like the user, but listing another user as a member.
    SystemAccount groupWithMembers;
    // Primary group with a name of its own, listing no members.
    SystemAccount otherGroupName;
    // Primary group named like the user, listing no members, that another
    // user also has as primary group.
    SystemAccount primaryGroupShared;
    // A group that is nobody's primary group and lists no members.
    gid_t unrelatedGroup = 0;
};

const SystemAccounts& systemAccounts();

enum class CheckOutcome { accepted, refused };

// Runs `check` as the account in a child process: accepted when it returns,
// refused when it throws (the exception's text goes to `why` when given). A
// child that dies otherwise fails the test.
CheckOutcome runAs(const SystemAccount& account, const std::function<void()>& check, std::string* why = nullptr);

} // namespace tessory::testing
