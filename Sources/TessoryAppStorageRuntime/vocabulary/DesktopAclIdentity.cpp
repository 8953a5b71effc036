/*
 * Turns a descriptor's access list into a text that records can compare, and refuses every failure
 * on the way with the single error unsafePath. The shorter overload reads the descriptor's status
 * and hands it to the longer one, which picks the policy, reads the list under it and encodes the
 * result.
 */
#include "TessoryAppStorageRuntime/vocabulary/DesktopAclIdentity.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/FileAcl.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <optional>

namespace tessory::storage {

namespace {

[[noreturn]] void refuseAclIdentity() { throw DesktopSwitchError(DesktopSwitchError::Case::unsafePath); }

} // namespace

std::string desktopAclIdentity(int descriptor, bool isDirectory, std::uint32_t ownerUID) {
    std::optional<platform::FileIdentity> status;
    try {
        status = platform::identityOfDescriptor(descriptor);
    } catch (const platform::FileSystemError&) {
        refuseAclIdentity();
    }
    // status is always set here, since refuseAclIdentity never returns.
    return desktopAclIdentity(descriptor, isDirectory, ownerUID, *status);
}

std::string desktopAclIdentity(int descriptor, bool isDirectory, std::uint32_t ownerUID,
                               const platform::FileIdentity& status) {
    const auto policy =
        isDirectory ? platform::foreignWriteAclPolicy(ownerUID) : platform::foreignAccessAclPolicy(ownerUID);
    std::string identity;
    try {
        identity = platform::checkedAclIdentity(descriptor, policy, status);
    } catch (const platform::FileCheckError&) {
        refuseAclIdentity();
    } catch (const platform::FileSystemError&) {
        refuseAclIdentity();
    }
    if (identity == "no-acl") return identity;
    // The limit applies to the raw text, before Base64 makes it about a third longer.
    if (identity.size() > kDesktopAclTextLimit) refuseAclIdentity();
    // Padded Base64 has a length divisible by four, so it can never equal the six characters of
    // "no-acl".
    return platform::base64Encode(platform::asBytes(identity));
}

} // namespace tessory::storage
