#pragma once
// Owner, type, mode, link and size rules for one file-system object, checked
// on an identity taken through a descriptor (never by path, so a link swapped
// in between cannot redirect the check).
//
// "Current user" is the effective user id. Permission rules name the bits that
// must be clear: 022 (nobody else may write: directories, lock files, files
// others may read), 077 (nothing for group or others: secrets and private
// records). Refusals throw FileCheckError; checks run in this order: type,
// owner, permissions, link count, size.

#include "TessoryPlatform/files/PosixFileIdentity.hpp"

#include <cstdint>
#include <optional>

namespace tessory::platform {

inline constexpr std::uint32_t kNoForeignWritePermissions = 022;
inline constexpr std::uint32_t kNoForeignAccessPermissions = 077;

std::uint32_t currentUserId() noexcept;

enum class OwnerRule {
    anyone,
    currentUserOrRoot, // ancestors of a private folder: system folders belong to root
    currentUser,
};
bool ownerAllowed(std::uint32_t uid, OwnerRule rule) noexcept;

enum class FileKind { directory, regularFile };

struct FileRequirement {
    FileKind kind = FileKind::regularFile;
    OwnerRule owner = OwnerRule::currentUser;
    std::uint32_t forbiddenPermissions = kNoForeignWritePermissions;
    bool singleLink = false;
    std::int64_t minimumSize = 0;
    std::optional<std::int64_t> maximumSize;
};

// Throws FileCheckError naming the first rule broken.
void requireFile(const FileIdentity& identity, const FileRequirement& requirement);

// fstat of the descriptor, checked; returns the identity it checked.
FileIdentity requireDescriptor(int descriptor, const FileRequirement& requirement);

} // namespace tessory::platform
