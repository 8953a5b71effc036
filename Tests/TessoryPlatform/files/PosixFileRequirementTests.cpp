/*
 * Tests the rules that judge a file by its recorded status rather than by opening it. The first
 * two tests build identities in memory and compare the verdict with the expected broken rule or
 * adjusted permission bits; the group test also needs real accounts from the system. The last one
 * runs its checks in a child process under another user, to show that the remembered user id does
 * not outlive a change of user.
 */
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include "TestSupport/SystemAccounts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace tessory::testing {
namespace {

using namespace tessory::platform;
using Reason = FileCheckError::Case;

// No such file exists on disk. The defaults, one link and 10 bytes, meet the private file rules,
// so a row spells out just what it wants to break. The group id copies the user id until a test
// replaces it.
FileIdentity object(std::uint32_t mode, std::uint32_t uid, std::uint64_t links = 1, std::int64_t size = 10) {
    FileIdentity identity;
    identity.mode = mode;
    identity.uid = uid;
    identity.gid = uid;
    identity.links = links;
    identity.size = size;
    return identity;
}

// Both bounds are inclusive: with 1 and 10, a size of 10 passes while 0 and 11 are refused.
FileRequirement privateFileOfSize(std::int64_t minimum, std::int64_t maximum) {
    auto requirement = privateFileRequirement();
    requirement.minimumSize = minimum;
    requirement.maximumSize = maximum;
    return requirement;
}

// The first broken rule decides, in the order kind, owner, permissions,
// links, size; an owner given once by the caller is judged as the current
// user would be.
TEST(PosixFileRequirementTests, TheFirstBrokenRuleIsNamed) {
    const std::uint32_t me = currentUserId();
    // Any different number will do, as the identities are made up and no account with this id has
    // to exist.
    const std::uint32_t other = me + 1000;
    auto ownerGivenAsOther = privateFileRequirement();
    // From here on the given id stands in for the process's own user: a file of "other" is
    // accepted and one of "me" is refused.
    ownerGivenAsOther.knownCurrentUserId = other;
    auto ownerGivenAsMe = privateFileRequirement();
    ownerGivenAsMe.knownCurrentUserId = me;
    struct Case {
        const char* name;
        FileIdentity identity;
        FileRequirement requirement;
        std::optional<Reason> broken;
    };
    // The "link" row breaks two rules at once, since 0777 is also too open, and so shows that kind
    // is judged before permissions. Mode 0701 fails the owner-only rule through the single execute
    // bit for others, while 0755 passes the private directory rule because nobody but the owner
    // may write.
    const Case cases[] = {
        {"private file", object(S_IFREG | 0600, me), privateFileRequirement(), std::nullopt},
        {"link", object(S_IFLNK | 0777, me), privateFileRequirement(), Reason::symbolicLink},
        {"folder for a file", object(S_IFDIR | 0700, me), privateFileRequirement(), Reason::notRegularFile},
        {"file for a folder", object(S_IFREG | 0700, me), ownerOnlyDirectoryRequirement(), Reason::notDirectory},
        {"foreign file", object(S_IFREG | 0600, other), privateFileRequirement(), Reason::foreignOwner},
        {"owner given, matching", object(S_IFREG | 0600, other), ownerGivenAsOther, std::nullopt},
        {"owner given, not matching", object(S_IFREG | 0600, me), ownerGivenAsOther, Reason::foreignOwner},
        {"owner given as the current user", object(S_IFREG | 0600, me), ownerGivenAsMe, std::nullopt},
        {"group may read", object(S_IFREG | 0640, me), privateFileRequirement(), Reason::unsafePermissions},
        {"folder others may enter", object(S_IFDIR | 0701, me), ownerOnlyDirectoryRequirement(),
         Reason::unsafePermissions},
        {"folder others may enter, not write", object(S_IFDIR | 0755, me), privateDirectoryRequirement(),
         std::nullopt},
        {"second link", object(S_IFREG | 0600, me, 2), privateFileRequirement(), Reason::multipleLinks},
        {"empty where bytes are needed", object(S_IFREG | 0600, me, 1, 0), privateFileOfSize(1, 10),
         Reason::sizeOutOfRange},
        {"over the bound", object(S_IFREG | 0600, me, 1, 11), privateFileOfSize(1, 10), Reason::sizeOutOfRange},
        {"at the bound", object(S_IFREG | 0600, me, 1, 10), privateFileOfSize(1, 10), std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(brokenRule(row.identity, row.requirement), row.broken) << row.name;
        // The yes-or-no form must agree with the detailed one: it is true exactly when no rule is
        // broken.
        EXPECT_EQ(meetsRequirement(row.identity, row.requirement), !row.broken.has_value()) << row.name;
    }
}

// A group excuses group write only when it is the user's alone: the user's
// primary group, of the user's name, with no listed member and no other user
// holding it as primary group.
TEST(PosixFileRequirementTests, OnlyAGroupNoOtherUserHoldsIsTheUsersPrivateGroup) {
    const auto& accounts = systemAccounts();
    const struct {
        const char* name;
        SystemAccount account;
        gid_t group;
        // Just the first row meets all the conditions. The fourth takes the same account with a
        // group that is not its primary one, so nothing but the group differs between them.
        bool privateGroup;
    } cases[] = {
        {"the user's private group", accounts.privateGroup, accounts.privateGroup.gid, true},
        {"a group listing another member", accounts.groupWithMembers, accounts.groupWithMembers.gid, false},
        {"a group of another name", accounts.otherGroupName, accounts.otherGroupName.gid, false},
        {"a group that is not the user's primary", accounts.privateGroup, accounts.unrelatedGroup, false},
        {"a group another user has as primary", accounts.primaryGroupShared, accounts.primaryGroupShared.gid, false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(isUsersPrivateGroup(row.account.uid, row.group), row.privateGroup) << row.name;
        FileIdentity lockFile = object(S_IFREG | 0664, row.account.uid);
        // object() set the group id equal to the user id, so the group under test has to be put in
        // explicitly.
        lockFile.gid = row.group;
        // For a private group the group write bit is dropped from the judgement: 0664 & ~0020 =
        // 0644. The read bits stay, and for any other group the mode is judged in full.
        EXPECT_EQ(judgedPermissions(lockFile, GroupWriteRule::ownersPrivateGroupHarmless),
                  row.privateGroup ? 0644u : 0664u)
            << row.name;
    }
}

// The effective user is read once per process: a child forked after the
// parent read it, which takes another user's id, must be judged as that user,
// or it would accept the parent's files as its own.
TEST(PosixFileRequirementTests, AForkedChildThatTakesAnotherUserIsJudgedAsThatUser) {
    // This call also makes the parent remember its id before the fork, which is the state the
    // child must not inherit.
    const std::uint32_t parent = currentUserId();
    const auto& account = systemAccounts().otherGroupName;
    // If both ids were equal, the child's checks could not tell a stale id from a fresh one.
    ASSERT_NE(account.uid, parent);
    std::string why;
    const auto outcome = runAs(
        account,
        [&] {
            // Problems are thrown instead of using EXPECT, because a gtest failure recorded in a
            // forked child does not reach the parent's results.
            if (currentUserId() != account.uid) throw std::runtime_error("the parent's user");
            // Both directions count: the child's own files must be accepted and the parent's
            // refused. A stale id would get both wrong.
            if (!ownerAllowed(account.uid, OwnerRule::currentUser) || ownerAllowed(parent, OwnerRule::currentUser)) {
                throw std::runtime_error("owners judged by the parent's user");
            }
        },
        &why);
    EXPECT_EQ(outcome, CheckOutcome::accepted) << why;
    // The child's change of user leaves the id remembered in the parent as it was.
    EXPECT_EQ(currentUserId(), parent);
}

} // namespace
} // namespace tessory::testing
