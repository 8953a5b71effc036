#pragma once
// POSIX access-control lists of open files and directories, through libacl:
// what they grant beyond the owner/group/other mode bits, a refusal of entries
// that give another user or a group a forbidden right, and the list's text
// form as its identity.
//
// Read through a descriptor (acl_get_fd; an O_PATH descriptor through its
// /proc/self/fd link, which names the same open object). A directory's default
// list (what new entries inherit) is read and checked too. A symbolic link has
// no list on Linux, nor has an object on a file system without ACL support;
// both report no extended list.
//
// The check looks at each named-user and named-group entry's own permissions,
// not masked by the mask entry: the mask follows the group bits of chmod, so a
// masked entry can start to count at any time. A named-user entry for the
// owner is the owner's own. The owner, owning group and other entries are the
// mode bits; callers check those with FileRequirement.
// Errors: FileSystemError when a list cannot be read; FileCheckError for an
// unknown entry type, more than 128 entries in a list, a text form over 64 KiB,
// or (from the checks) a forbidden entry.

#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tessory::platform {

struct AclEntry {
    enum class Tag { ownerUser, namedUser, owningGroup, namedGroup, mask, other };
    Tag tag = Tag::other;
    std::uint32_t qualifier = 0; // uid or gid of a named entry, else 0
    bool read = false;
    bool write = false;
    bool execute = false;
    bool inheritable = false; // from a directory's default list

    bool operator==(const AclEntry&) const = default;
};

struct AclReport {
    // Entries beyond the mode bits: named users, named groups and the mask of
    // the access list, then every entry of a directory's default list.
    std::vector<AclEntry> extendedEntries;
    std::string accessText; // text form (numeric ids) of an extended access list, else empty
    std::string defaultText; // text form of a directory's default list ("default:" lines), else empty

    bool hasExtendedAcl() const noexcept { return !accessText.empty() || !defaultText.empty(); }
    // "no-acl" without an extended list; else the access text, then the
    // default text, joined by a newline. Changes whenever an entry, the mask,
    // or (with a list) a mode bit changes.
    std::string identity() const;
};

struct AclPolicy {
    std::uint32_t owner = 0; // named-user entries for this uid are the owner's own
    bool refuseForeignWrite = true;
    bool refuseForeignRead = false;
};

// Directories, lock files and files others may read: nobody else may write.
AclPolicy foreignWriteAclPolicy(std::uint32_t owner = currentUserId());
// Secrets and private records: nobody else may read or write.
AclPolicy foreignAccessAclPolicy(std::uint32_t owner = currentUserId());

AclReport readAcl(int descriptor);
// The same, for a caller that holds a status of this very descriptor: only
// its type is read, which an open descriptor keeps for its life, so the
// status may be older than the list.
AclReport readAcl(int descriptor, const FileIdentity& status);

// FileCheckError(foreignAclEntry) when an entry breaks the policy.
void requireAclPolicy(const AclReport& report, const AclPolicy& policy);

// readAcl, requireAclPolicy, and the identity text.
std::string checkedAclIdentity(int descriptor, const AclPolicy& policy);
std::string checkedAclIdentity(int descriptor, const AclPolicy& policy, const FileIdentity& status);

// True when the open object certainly stores no access list (or its file
// system keeps none), told by one attribute probe: for a regular file,
// readAcl would then report no extended list. False when a list is stored or
// the probe cannot tell; the caller then reads the list. Never throws.
bool certainlyLacksAccessAcl(int descriptor) noexcept;

} // namespace tessory::platform
