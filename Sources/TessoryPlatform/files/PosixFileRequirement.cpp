#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include <unistd.h>

namespace tessory::platform {

std::uint32_t currentUserId() noexcept { return static_cast<std::uint32_t>(::geteuid()); }

bool ownerAllowed(std::uint32_t uid, OwnerRule rule) noexcept {
    switch (rule) {
    case OwnerRule::anyone: return true;
    case OwnerRule::currentUserOrRoot: return uid == 0 || uid == currentUserId();
    case OwnerRule::currentUser: return uid == currentUserId();
    }
    return false;
}

void requireFile(const FileIdentity& identity, const FileRequirement& requirement) {
    using Reason = FileCheckError::Reason;
    if (identity.isSymbolicLink()) throw FileCheckError(Reason::symbolicLink);
    if (requirement.kind == FileKind::directory && !identity.isDirectory()) throw FileCheckError(Reason::notDirectory);
    if (requirement.kind == FileKind::regularFile && !identity.isRegularFile()) {
        throw FileCheckError(Reason::notRegularFile);
    }
    if (!ownerAllowed(identity.uid, requirement.owner)) throw FileCheckError(Reason::foreignOwner);
    if ((identity.permissions() & requirement.forbiddenPermissions) != 0) {
        throw FileCheckError(Reason::unsafePermissions);
    }
    if (requirement.singleLink && identity.links != 1) throw FileCheckError(Reason::multipleLinks);
    if (identity.size < requirement.minimumSize ||
        (requirement.maximumSize && identity.size > *requirement.maximumSize)) {
        throw FileCheckError(Reason::sizeOutOfRange);
    }
}

FileIdentity requireDescriptor(int descriptor, const FileRequirement& requirement) {
    const FileIdentity identity = identityOfDescriptor(descriptor);
    requireFile(identity, requirement);
    return identity;
}

} // namespace tessory::platform
