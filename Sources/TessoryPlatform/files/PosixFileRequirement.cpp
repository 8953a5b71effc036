/*
 * Judges a file's identity against a set of rules and reports the first one broken. brokenRule
 * does the judging on values already taken; the other checks wrap it as a yes or no, as an
 * exception, or with the fstat in front. Two questions go beyond the identity: who the current
 * user is, which is cached in an atomic that a fork resets, and whether a group is private to its
 * owner, which needs the user and group databases. Lookups that fail lead to the stricter answer.
 */
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <atomic>
#include <cerrno>
#include <grp.h>
#include <mutex>
#include <pthread.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessory::platform {

namespace {

// getpwuid_r/getgrgid_r into a buffer that grows on ERANGE (up to 1 MiB, so a
// broken name service cannot make us allocate without end).
template <typename Entry, typename Id, typename Lookup>
bool lookUp(Id id, Entry& entry, std::vector<char>& buffer, Lookup lookup) {
    // The strings in `entry` point into `buffer`, so the caller owns both and must keep the buffer
    // unchanged while it uses the entry.
    buffer.resize(1024);
    while (true) {
        Entry* result = nullptr;
        const int error = lookup(id, &entry, buffer.data(), buffer.size(), &result);
        // Ten doublings lead from 1024 bytes to 1 MiB; ERANGE at that size falls through and
        // returns false.
        if (error == ERANGE && buffer.size() < 1024 * 1024) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == EINTR) continue;
        // Success with a null result means that the id has no entry, which counts as a failed
        // lookup.
        return error == 0 && result != nullptr;
    }
}

// Whether no user but `uid` has `gid` as primary group, by a walk of the user
// database. The walk's position is shared by the whole process, hence the lock;
// a walk that cannot finish answers false.
bool noOtherUserHasPrimaryGroup(std::uint32_t uid, std::uint32_t gid) {
    static std::mutex walking;
    const std::lock_guard lock(walking);
    ::setpwent();
    // Ends the walk on every way out, including an exception from the resize. Being declared after
    // the lock, it runs before the lock is released, so the next walk cannot start in between.
    struct Closer {
        ~Closer() { ::endpwent(); }
    } closer;
    std::vector<char> buffer(1024);
    while (true) {
        struct passwd entry {};
        struct passwd* result = nullptr;
        const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &result);
        if (error == ERANGE && buffer.size() < 1024 * 1024) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == ENOENT || (error == 0 && result == nullptr)) return true; // the end of the database
        if (error != 0) return false;
        // A second account name with the same uid is the same user and does not count as another.
        if (entry.pw_gid == static_cast<gid_t>(gid) && entry.pw_uid != static_cast<uid_t>(uid)) return false;
    }
}

// A caller's knownCurrentUserId takes the place of the cached id. Root's files pass only under
// currentUserOrRoot, unless the user is root.
bool ownerMeets(std::uint32_t uid, const FileRequirement& requirement) noexcept {
    if (requirement.owner == OwnerRule::anyone) return true;
    const std::uint32_t user = requirement.knownCurrentUserId ? *requirement.knownCurrentUserId : currentUserId();
    return uid == user || (requirement.owner == OwnerRule::currentUserOrRoot && uid == 0);
}

// The effective user once read, or -1; a fork clears it for the child.
std::atomic<std::int64_t> knownEffectiveUser{-1};

// Runs in the child right after a fork, where little may be done safely; one atomic store takes no
// lock.
void forgetEffectiveUser() noexcept { knownEffectiveUser.store(-1, std::memory_order_relaxed); }

} // namespace

std::uint32_t currentUserId() noexcept {
    // The static registers the handler once, even with several threads, and does so before the
    // first id is cached, so no child inherits a cached id without the handler.
    [[maybe_unused]] static const int forgetsInChild = ::pthread_atfork(nullptr, nullptr, forgetEffectiveUser);
    std::int64_t user = knownEffectiveUser.load(std::memory_order_relaxed);
    // A uid is an unsigned 32-bit value, so widened to 64 bits it is never negative and cannot be
    // mistaken for -1. Threads arriving together may each ask the system, but they store the same
    // answer.
    if (user < 0) {
        user = static_cast<std::int64_t>(::geteuid());
        knownEffectiveUser.store(user, std::memory_order_relaxed);
    }
    return static_cast<std::uint32_t>(user);
}

bool ownerAllowed(std::uint32_t uid, OwnerRule rule) noexcept {
    switch (rule) {
    case OwnerRule::anyone: return true;
    case OwnerRule::currentUserOrRoot: return uid == 0 || uid == currentUserId();
    case OwnerRule::currentUser: return uid == currentUserId();
    }
    // Reached only by a value outside the enumerators, which is refused.
    return false;
}

// The cheap lookups come first and the walk over all users last. For a user "build" with primary
// group 1000, the answer is true only if group 1000 is also called "build", lists nobody, and is
// no other user's primary group.
bool isUsersPrivateGroup(std::uint32_t uid, std::uint32_t gid) noexcept {
    try {
        struct passwd user {};
        std::vector<char> userBuffer;
        if (!lookUp(static_cast<uid_t>(uid), user, userBuffer, ::getpwuid_r)) return false;
        if (user.pw_gid != static_cast<gid_t>(gid) || user.pw_name == nullptr) return false;
        struct group group {};
        // A buffer of its own, because user.pw_name still points into userBuffer when the names
        // are compared.
        std::vector<char> groupBuffer;
        if (!lookUp(static_cast<gid_t>(gid), group, groupBuffer, ::getgrgid_r)) return false;
        if (group.gr_name == nullptr || std::string_view(group.gr_name) != std::string_view(user.pw_name)) {
            return false;
        }
        // Any listed member refuses, even if it is the owner.
        if (group.gr_mem != nullptr && group.gr_mem[0] != nullptr) return false;
        // The member list need not show users who have the group as their primary one, so an empty
        // list alone proves nothing.
        return noOtherUserHasPrimaryGroup(uid, gid);
    } catch (...) {
        return false; // no memory for the buffers: excuse nothing
    }
}

std::uint32_t judgedPermissions(const FileIdentity& identity, GroupWriteRule rule) noexcept {
    const std::uint32_t permissions = identity.permissions();
    if (rule == GroupWriteRule::ownersPrivateGroupHarmless && (permissions & S_IWGRP) != 0 &&
        isUsersPrivateGroup(identity.uid, identity.gid)) {
        // Mode 0664 is judged as 0644, while 0666 becomes 0646 and keeps the write bit for others.
        return permissions & ~static_cast<std::uint32_t>(S_IWGRP);
    }
    return permissions;
}

// Members not named here keep the defaults of FileRequirement, so the owner must be the current
// user and group write is not excused. Mode 0600 passes and 0640 does not.
FileRequirement privateFileRequirement() {
    return {.kind = FileKind::regularFile, .forbiddenPermissions = kNoForeignAccessPermissions, .singleLink = true};
}

// Others may read and enter: 0755 passes, 0775 does not.
FileRequirement privateDirectoryRequirement() {
    return {.kind = FileKind::directory, .forbiddenPermissions = kNoForeignWritePermissions};
}

// Stricter than privateDirectoryRequirement: 0700 passes, 0755 does not.
FileRequirement ownerOnlyDirectoryRequirement() {
    return {.kind = FileKind::directory, .forbiddenPermissions = kNoForeignAccessPermissions};
}

// The order decides which reason is reported when several rules are broken: a foreign file with a
// bad mode gives foreignOwner. Each later check may rely on the type being right.
std::optional<FileCheckError::Case> brokenRule(const FileIdentity& identity,
                                                 const FileRequirement& requirement) noexcept {
    using Reason = FileCheckError::Case;
    if (requirement.kind == FileKind::symbolicLink) {
        if (!identity.isSymbolicLink()) return Reason::notRegularFile;
    } else if (identity.isSymbolicLink()) {
        return Reason::symbolicLink;
    }
    if (requirement.kind == FileKind::directory && !identity.isDirectory()) return Reason::notDirectory;
    if (requirement.kind == FileKind::regularFile && !identity.isRegularFile()) return Reason::notRegularFile;
    if (!ownerMeets(identity.uid, requirement)) return Reason::foreignOwner;
    // Only look the group up when the group-write bit decides the outcome.
    const bool groupWriteMatters = (identity.permissions() & S_IWGRP) != 0 &&
        ((requirement.forbiddenPermissions & S_IWGRP) != 0 ||
         (requirement.exactPermissions && (*requirement.exactPermissions & S_IWGRP) == 0));
    // With 022 forbidden, mode 0664 is refused as it stands, but passes as 0644 if the rule
    // excuses the owner's private group. An exact 0644 accepts it in the same way.
    const std::uint32_t permissions =
        groupWriteMatters ? judgedPermissions(identity, requirement.groupWrite) : identity.permissions();
    if ((permissions & requirement.forbiddenPermissions) != 0) return Reason::unsafePermissions;
    // The compared bits include set-id and sticky, so 01700 does not meet an exact 0700.
    if (requirement.exactPermissions && permissions != *requirement.exactPermissions) {
        return Reason::unsafePermissions;
    }
    // All required bits must be present: with 0200 required, mode 0444 is refused.
    if ((permissions & requirement.requiredPermissions) != requirement.requiredPermissions) {
        return Reason::unsafePermissions;
    }
    // Directories often have more than one link, so this rule suits files.
    if (requirement.singleLink && identity.links != 1) return Reason::multipleLinks;
    // Both bounds are inclusive: a maximum of 10 accepts 10 bytes and refuses 11. Without a
    // maximum only the lower bound counts.
    if (identity.size < requirement.minimumSize ||
        (requirement.maximumSize && identity.size > *requirement.maximumSize)) {
        return Reason::sizeOutOfRange;
    }
    return std::nullopt;
}

bool meetsRequirement(const FileIdentity& identity, const FileRequirement& requirement) noexcept {
    return !brokenRule(identity, requirement).has_value();
}

void requireFile(const FileIdentity& identity, const FileRequirement& requirement) {
    if (const auto reason = brokenRule(identity, requirement)) throw FileCheckError(*reason);
}

// Returning the identity that was checked lets a caller compare a later one with it, as
// readRegularFileAs does, with no gap between check and baseline.
FileIdentity requireDescriptor(int descriptor, const FileRequirement& requirement) {
    const FileIdentity identity = identityOfDescriptor(descriptor);
    requireFile(identity, requirement);
    return identity;
}

} // namespace tessory::platform
