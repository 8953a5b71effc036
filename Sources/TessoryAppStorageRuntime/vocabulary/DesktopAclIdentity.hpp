#pragma once
// The identity of a file's or a folder's access list, as the switcher's records,
// the Codex home's readings and the diagnostics' store compare it.

#include "TessoryPlatform/files/PosixFileIdentity.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessory::storage {

// The longest access list text read; a longer one is refused.
inline constexpr std::size_t kDesktopAclTextLimit = 65'536;

// "no-acl" without an extended list; otherwise the padded Base64 of the list's
// text form (access list, then a directory's default list). Throws
// DesktopSwitchError(unsafePath) when the list cannot be read, is too large, or
// grants another user or a group write; on a file (isDirectory false) also read.
std::string desktopAclIdentity(int descriptor, bool isDirectory, std::uint32_t ownerUID);
// The same, for a caller holding a status of this descriptor (only its type is
// read, which the descriptor keeps).
std::string desktopAclIdentity(int descriptor, bool isDirectory, std::uint32_t ownerUID,
                               const platform::FileIdentity& status);

} // namespace tessory::storage
