#include "TessoryAppStorageRuntime/DesktopConfigurationSnapshot.hpp"

#include "TessoryAppStorageRuntime/DesktopSwitchError.hpp"
#include "TessoryPlatform/Base64.hpp"
#include "TessoryPlatform/FileAcl.hpp"
#include "TessoryPlatform/FileSystemError.hpp"
#include "TessoryPlatform/PosixFileCheckError.hpp"

namespace tessory::storage {

// The kind of object does not change what is refused here: read and execute
// are never write-type permissions, and a directory's default list is read
// whenever the descriptor is a directory.
std::string DesktopConfigurationSnapshot::aclIdentity(int descriptor, bool /*isDirectory*/, std::uint32_t ownerUID) {
    std::string identity;
    try {
        identity = platform::checkedAclIdentity(descriptor, platform::foreignWriteAclPolicy(ownerUID));
    } catch (const platform::FileCheckError&) {
        throw DesktopSwitchError(DesktopSwitchError::Code::unsafePath);
    } catch (const platform::FileSystemError&) {
        throw DesktopSwitchError(DesktopSwitchError::Code::unsafePath);
    }
    if (identity == "no-acl") return identity;
    if (identity.size() > kMaximumAclTextBytes) throw DesktopSwitchError(DesktopSwitchError::Code::unsafePath);
    return platform::base64Encode(platform::asBytes(identity));
}

} // namespace tessory::storage
