/*
 * Reads the access-control lists of an open object into an AclReport and measures them against an
 * AclPolicy. readAcl probes for stored lists first; only if one may exist does readList fetch it,
 * entriesOf copy it into plain entries and textOf format it. checkedAclIdentity chains reading,
 * policy check and identity text. Failed library calls surface as FileSystemError, refused
 * contents as FileCheckError.
 */
#include "TessoryPlatform/files/FileAcl.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace tessory::platform {

namespace {

using Reason = FileCheckError::Case;

constexpr std::size_t kMaximumEntries = 128;
constexpr std::size_t kMaximumTextBytes = 65536;

// libacl releases lists, texts and qualifiers all through acl_free, so one deleter serves the
// three.
struct AclFree {
    void operator()(void* object) const noexcept { acl_free(object); }
};
using AclList = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

bool unsupported(int errorNumber) { return errorNumber == ENOTSUP || errorNumber == EOPNOTSUPP; }

// libacl keeps each list in one attribute; without it the access list is the
// mode bits alone and the default list is empty. False when the attribute is
// there or the probe cannot tell (an O_PATH descriptor answers EBADF).
bool storesNoList(int descriptor, const char* attribute) noexcept {
    // A size of zero asks only for the attribute's length and copies nothing. Any length, even 0,
    // means that the attribute is there.
    if (::fgetxattr(descriptor, attribute, nullptr, 0) >= 0) return false;
    return errno == ENODATA || unsupported(errno);
}

// Nothing when the file system keeps no lists.
AclList readList(int descriptor, acl_type_t type) {
    acl_t list = nullptr;
    if (type == ACL_TYPE_ACCESS) {
        list = acl_get_fd(descriptor);
    } else {
        errno = EBADF; // default lists have no descriptor call
    }
    // Default lists and descriptors that acl_get_fd rejects meet here. The /proc link leads to the
    // open object itself, so renaming the file meanwhile does not redirect the read.
    if (list == nullptr && errno == EBADF) {
        const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
        list = acl_get_file(path.c_str(), type);
    }
    if (list == nullptr) {
        // Only missing support counts as no list. Any other error throws, so that an unreadable
        // list is not taken for an empty one.
        if (unsupported(errno)) return nullptr;
        throw FileSystemError("read access-control list", errno);
    }
    return AclList(list);
}

std::string textOf(acl_t list, const char* prefix) {
    // Numeric ids keep the text independent of the user database: renaming an account does not
    // change an identity.
    char* text = acl_to_any_text(list, prefix, '\n', TEXT_NUMERIC_IDS);
    if (text == nullptr) throw FileSystemError("format access-control list", errno);
    // Takes ownership before the length check, so the text is freed when that check throws.
    const std::unique_ptr<char, AclFree> owned(text);
    const std::size_t length = std::strlen(text);
    if (length > kMaximumTextBytes) throw FileCheckError(Reason::aclTooLarge);
    return std::string(text, length);
}

AclEntry describeEntry(acl_entry_t entry, bool inheritable) {
    AclEntry described;
    described.inheritable = inheritable;
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (acl_get_tag_type(entry, &tag) != 0) throw FileSystemError("read access-control entry", errno);
    switch (tag) {
    case ACL_USER_OBJ: described.tag = AclEntry::Tag::ownerUser; break;
    case ACL_USER: described.tag = AclEntry::Tag::namedUser; break;
    case ACL_GROUP_OBJ: described.tag = AclEntry::Tag::owningGroup; break;
    case ACL_GROUP: described.tag = AclEntry::Tag::namedGroup; break;
    case ACL_MASK: described.tag = AclEntry::Tag::mask; break;
    case ACL_OTHER: described.tag = AclEntry::Tag::other; break;
    // Skipping an unknown entry would hide a right from requireAclPolicy, so the whole list is
    // refused.
    default: throw FileCheckError(Reason::unsupportedAclEntry);
    }
    // Only these two tags carry an id. libacl returns it in allocated memory, which is freed at
    // the end of this block, so the value is copied out.
    if (tag == ACL_USER || tag == ACL_GROUP) {
        void* qualifier = acl_get_qualifier(entry);
        if (qualifier == nullptr) throw FileSystemError("read access-control qualifier", errno);
        const std::unique_ptr<void, AclFree> owned(qualifier);
        // uid_t and gid_t are both 32-bit here.
        described.qualifier = *static_cast<const std::uint32_t*>(qualifier);
    }
    acl_permset_t permissions = nullptr;
    if (acl_get_permset(entry, &permissions) != 0) throw FileSystemError("read access-control permissions", errno);
    described.read = acl_get_perm(permissions, ACL_READ) == 1;
    described.write = acl_get_perm(permissions, ACL_WRITE) == 1;
    described.execute = acl_get_perm(permissions, ACL_EXECUTE) == 1;
    return described;
}

// Every entry of a list, refusing unknown tags and overlong lists.
std::vector<AclEntry> entriesOf(acl_t list, bool inheritable) {
    std::vector<AclEntry> entries;
    acl_entry_t entry = nullptr;
    // acl_get_entry returns 1 for an entry, 0 at the end and -1 on failure. Looping on any nonzero
    // result lets a failure reach the throw instead of passing for the end of the list.
    for (int result = acl_get_entry(list, ACL_FIRST_ENTRY, &entry); result != 0;
         result = acl_get_entry(list, ACL_NEXT_ENTRY, &entry)) {
        if (result < 0) throw FileSystemError("walk access-control list", errno);
        // Tested before adding: a list of 128 entries passes, and the 129th throws.
        if (entries.size() == kMaximumEntries) throw FileCheckError(Reason::aclTooLarge);
        entries.push_back(describeEntry(entry, inheritable));
    }
    return entries;
}

// These three mirror the mode bits. The mask is not among them, so a mask alone already makes an
// access list extended.
bool isBaseEntry(const AclEntry& entry) {
    return entry.tag == AclEntry::Tag::ownerUser || entry.tag == AclEntry::Tag::owningGroup ||
        entry.tag == AclEntry::Tag::other;
}

} // namespace

std::string AclReport::identity() const {
    if (!hasExtendedAcl()) return "no-acl";
    if (accessText.empty()) return defaultText;
    if (defaultText.empty()) return accessText;
    // The order is fixed, and default lines carry their own prefix, so the same entries give
    // different identities as an access list and as a default list.
    return accessText + "\n" + defaultText;
}

AclPolicy foreignWriteAclPolicy(std::uint32_t owner) {
    return AclPolicy{.owner = owner, .refuseForeignWrite = true, .refuseForeignRead = false};
}

AclPolicy foreignAccessAclPolicy(std::uint32_t owner) {
    return AclPolicy{.owner = owner, .refuseForeignWrite = true, .refuseForeignRead = true};
}

AclReport readAcl(int descriptor) { return readAcl(descriptor, identityOfDescriptor(descriptor)); }

AclReport readAcl(int descriptor, const FileIdentity& identity) {
    AclReport report;
    // The empty report gives the identity "no-acl" and passes every policy.
    if (identity.isSymbolicLink()) return report;
    // Most objects store neither list: the probes tell so without building a
    // list from the mode bits or reaching the default list by path.
    if (storesNoList(descriptor, "system.posix_acl_access") &&
        (!identity.isDirectory() || storesNoList(descriptor, "system.posix_acl_default"))) {
        // Reached after one probe for a file and two for a directory. If either probe finds a list
        // or cannot tell, the full read below decides.
        return report;
    }

    if (const AclList access = readList(descriptor, ACL_TYPE_ACCESS)) {
        bool extended = false;
        for (const auto& entry : entriesOf(access.get(), false)) {
            if (isBaseEntry(entry)) continue;
            extended = true;
            report.extendedEntries.push_back(entry);
        }
        // A list of only user::rw-, group::r-- and other::r-- leaves the text empty, so the
        // identity stays "no-acl". Adding user:1001:r-- with its mask makes the whole list, base
        // entries included, part of the identity.
        if (extended) report.accessText = textOf(access.get(), nullptr);
    }
    if (identity.isDirectory()) {
        if (const AclList inherited = readList(descriptor, ACL_TYPE_DEFAULT)) {
            const auto entries = entriesOf(inherited.get(), true);
            if (!entries.empty()) {
                // Base entries are kept here, unlike above: in a default list they shape the
                // rights of new entries and are not this directory's own mode bits.
                report.extendedEntries.insert(report.extendedEntries.end(), entries.begin(), entries.end());
                report.defaultText = textOf(inherited.get(), "default:");
            }
        }
    }
    return report;
}

void requireAclPolicy(const AclReport& report, const AclPolicy& policy) {
    for (const auto& entry : report.extendedEntries) {
        // Group ids are not compared with the owner. With owner 1000, user:1000 is the owner's
        // own, while user:1001 and even group:1000 are foreign. Mask and base entries are never
        // foreign.
        const bool foreign = entry.tag == AclEntry::Tag::namedGroup ||
            (entry.tag == AclEntry::Tag::namedUser && entry.qualifier != policy.owner);
        if (!foreign) continue;
        // Execute alone is never refused. A foreign r-x entry passes foreignWriteAclPolicy but
        // fails foreignAccessAclPolicy because of its read bit.
        if ((policy.refuseForeignWrite && entry.write) || (policy.refuseForeignRead && entry.read)) {
            throw FileCheckError(Reason::foreignAclEntry);
        }
    }
}

std::string checkedAclIdentity(int descriptor, const AclPolicy& policy) {
    return checkedAclIdentity(descriptor, policy, identityOfDescriptor(descriptor));
}

std::string checkedAclIdentity(int descriptor, const AclPolicy& policy, const FileIdentity& status) {
    const AclReport report = readAcl(descriptor, status);
    // Comes before the identity is built, so a caller never receives an identity for a list that
    // breaks the policy.
    requireAclPolicy(report, policy);
    return report.identity();
}

// Probes the access attribute only, so for a directory a true result says nothing about its
// default list.
bool certainlyLacksAccessAcl(int descriptor) noexcept { return storesNoList(descriptor, "system.posix_acl_access"); }

} // namespace tessory::platform
