#pragma once
// What the Codex home's configuration looked like at a moment; for now only the
// identity of an object's access-control list, which private directories and
// the diagnostics store compare before and after their work.
//
// Linux stand-in: the access-control list is the POSIX ACL read through libacl
// (platform FileAcl). An allow entry of a named user other than the owner, or
// of a named group, that grants write is refused; POSIX ACLs have no deny
// entries and no permissions beyond read, write and execute, so those macOS
// refusals cannot arise. Thread-safe: no shared state.

#include <cstdint>
#include <string>

namespace tessory::storage {

class DesktopConfigurationSnapshot {
public:
    static constexpr std::size_t kMaximumAclTextBytes = 65'536;

    // "no-acl" without an extended list; otherwise the padded Base64 of the
    // list's text form (access list, then a directory's default list). Throws
    // DesktopSwitchError(unsafePath) when the status or the list cannot be
    // read, the list is too large or invalid, or it grants a foreign write.
    static std::string aclIdentity(int descriptor, bool isDirectory, std::uint32_t ownerUID);
};

} // namespace tessory::storage
