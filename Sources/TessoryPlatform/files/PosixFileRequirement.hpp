#pragma once
// Owner, type, mode, link and size rules for one file-system object, checked
// on an identity taken through a descriptor (never by path, so a link swapped
// in between cannot redirect the check). Every owner or mode check in the
// code base goes through here, so "current user" and "who may write" mean
// the same everywhere.
//
// "Current user" is the effective user id. Permission rules name the bits that
// must be clear: 022 (nobody else may write: directories, lock files, files
// others may read), 077 (nothing for group or others: secrets and private
// records); an exact rule names the only permission bits allowed (0600 for a
// file the store wrote itself, say).
//
// Group write is judged in one place, by GroupWriteRule. With
// ownersPrivateGroupHarmless, the group-write bit is not counted when the
// object's group is its owner's user-private group: the owner's primary
// group, named like the owner, listing no members. On systems whose users
// get such a group and umask 002 (most Linux distributions), that group gives
// nobody else any access, so its write bit is the owner's own. Write for
// others is never excused. The lookups use getpwuid_r and getgrgid_r, once
// per check; a failed lookup excuses nothing.
//
// Refusals throw FileCheckError; checks run in this order: type, owner,
// permissions, link count, size. Thread-safe: nothing is kept.

#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"

#include <cstdint>
#include <optional>

namespace tessory::platform {

inline constexpr std::uint32_t kNoForeignWritePermissions = 022;
inline constexpr std::uint32_t kNoForeignAccessPermissions = 077;

// The effective user, asked of the system once per process: nothing in the
// program changes it, and it is asked many times per file checked. A forked
// child asks again (it may take another user's id before it checks files).
std::uint32_t currentUserId() noexcept;

enum class OwnerRule {
    anyone,
    currentUserOrRoot, // ancestors of a private folder: system folders belong to root
    currentUser,
};
bool ownerAllowed(std::uint32_t uid, OwnerRule rule) noexcept;

enum class GroupWriteRule {
    refused, // the group-write bit counts like any other forbidden bit
    ownersPrivateGroupHarmless, // not counted when the group is the owner's user-private group
};

// Whether `gid` is the user-private group of `uid`: uid's primary group, with
// the user's own name, no listed members and no other user holding it as
// primary group. False when a lookup fails.
bool isUsersPrivateGroup(std::uint32_t uid, std::uint32_t gid) noexcept;

// The permission bits a check judges: the object's own, without the
// group-write bit where the rule excuses it.
std::uint32_t judgedPermissions(const FileIdentity& identity, GroupWriteRule rule) noexcept;

// A symbolic link is refused unless the kind asks for one (a link opened
// with O_PATH|O_NOFOLLOW to judge the link itself).
enum class FileKind { directory, regularFile, symbolicLink, any };

struct FileRequirement {
    FileKind kind = FileKind::regularFile;
    OwnerRule owner = OwnerRule::currentUser;
    std::uint32_t forbiddenPermissions = kNoForeignWritePermissions;
    // When set, the judged permissions must equal it exactly.
    std::optional<std::uint32_t> exactPermissions = std::nullopt;
    std::uint32_t requiredPermissions = 0; // bits that must be set (the owner's write bit, say)
    GroupWriteRule groupWrite = GroupWriteRule::refused;
    bool singleLink = false;
    std::int64_t minimumSize = 0;
    std::optional<std::int64_t> maximumSize = std::nullopt;
    // The current user's id as a caller checking many files read it once
    // (currentUserId()); each check asks the system otherwise.
    std::optional<std::uint32_t> knownCurrentUserId = std::nullopt;
};

// Common shapes. A private file: a regular file of the current user, one
// link, nothing for group or others. A private folder: a folder of the
// current user nobody else may write.
FileRequirement privateFileRequirement();
FileRequirement privateDirectoryRequirement();
// A folder of the current user that grants nothing to group or others.
FileRequirement ownerOnlyDirectoryRequirement();

// The first rule the identity breaks, or nothing.
std::optional<FileCheckError::Case> brokenRule(const FileIdentity& identity,
                                                 const FileRequirement& requirement) noexcept;
bool meetsRequirement(const FileIdentity& identity, const FileRequirement& requirement) noexcept;

// Throws FileCheckError naming the first rule broken.
void requireFile(const FileIdentity& identity, const FileRequirement& requirement);

// fstat of the descriptor, checked; returns the identity it checked.
FileIdentity requireDescriptor(int descriptor, const FileRequirement& requirement);

} // namespace tessory::platform
