#pragma once
// Real user accounts for tests of who may write a file: made once per test
// process with the system's own tools (useradd, groupadd, gpasswd; the tests
// run as root, as in CI) and removed when the process ends. Names carry the
// process id, and a lock file keeps concurrent test processes from editing
// the account files at the same moment.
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
