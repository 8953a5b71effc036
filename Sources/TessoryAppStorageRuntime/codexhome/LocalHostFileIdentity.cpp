/*
 * Takes the fingerprint of an open file or directory and converts it to and from JSON. Capture
 * checks the kind and permissions first and fills the fields only from a descriptor that passed.
 * The size and time fields exist for files alone, and both JSON directions keep that difference by
 * leaving out the keys of unset fields.
 */
#include "TessoryAppStorageRuntime/codexhome/LocalHostFileIdentity.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tessory::storage {

// The status and the ACL are both read through the descriptor, so a path that is renamed or
// replaced meanwhile cannot mix two objects in one identity.
LocalHostFileIdentity LocalHostFileIdentity::capture(int descriptor, bool directory, bool privateDirectory) {
    const auto unsafe = [] { return DesktopSwitchError(DesktopSwitchError::Case::unsafePath); };
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) throw unsafe();
    // Starts as the rule for files and is replaced for directories. privateDirectory therefore has
    // no effect when directory is false.
    platform::FileRequirement requirement{.exactPermissions = 0600, .singleLink = true};
    if (directory && privateDirectory) {
        requirement = {.kind = platform::FileKind::directory, .exactPermissions = 0700};
    } else if (directory) {
        // The Codex home: the command line makes it 0775 under umask 002.
        requirement = {.kind = platform::FileKind::directory,
                       .forbiddenPermissions = platform::kNoForeignWritePermissions,
                       .groupWrite = platform::GroupWriteRule::ownersPrivateGroupHarmless};
    }
    if (!platform::meetsRequirement(platform::FileIdentity::from(status), requirement)) throw unsafe();
    LocalHostFileIdentity identity;
    identity.acl = DesktopConfigurationSnapshot::aclIdentity(descriptor, directory, platform::currentUserId());
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.uid = static_cast<std::uint32_t>(status.st_uid);
    // Keeps the file type bits along with the permissions: a regular file with 0600 is stored as
    // octal 0100600, decimal 33152.
    identity.mode = static_cast<std::uint32_t>(status.st_mode);
    // A directory's size and times change as entries come and go, so they stay unset; otherwise
    // creating a file inside would change the identity.
    if (!directory) {
        identity.size = static_cast<std::int64_t>(status.st_size);
        identity.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
        identity.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
        identity.changedSeconds = static_cast<std::int64_t>(status.st_ctim.tv_sec);
        identity.changedNanoseconds = static_cast<std::int64_t>(status.st_ctim.tv_nsec);
    }
    return identity;
}

nlohmann::json LocalHostFileIdentity::toJson() const {
    // Each inner pair starts with a string, so nlohmann::json builds an object here and not an
    // array.
    nlohmann::json object{{"acl", acl}, {"device", device}, {"inode", inode}, {"mode", mode}, {"uid", uid}};
    // Unset fields are left out, not written as null or 0. A captured directory gives five keys, a
    // captured file ten.
    if (size) object["size"] = *size;
    if (modifiedSeconds) object["modifiedSeconds"] = *modifiedSeconds;
    if (modifiedNanoseconds) object["modifiedNanoseconds"] = *modifiedNanoseconds;
    if (changedSeconds) object["changedSeconds"] = *changedSeconds;
    if (changedNanoseconds) object["changedNanoseconds"] = *changedNanoseconds;
    return object;
}

LocalHostFileIdentity LocalHostFileIdentity::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    LocalHostFileIdentity identity;
    identity.acl = object.required("acl").readString();
    identity.device = object.required("device").readUInt64();
    identity.inode = object.required("inode").readUInt64();
    identity.mode = object.required("mode").readInteger<std::uint32_t>();
    identity.uid = object.required("uid").readInteger<std::uint32_t>();
    // A missing key gives an empty optional, which differs from a stored 0 in comparison. This
    // lets an identity without size and times come back equal to the one written.
    const auto optionalInteger = [&](std::string_view key) -> std::optional<std::int64_t> {
        if (auto value = object.optional(key)) return value->readInt64();
        return std::nullopt;
    };
    identity.size = optionalInteger("size");
    identity.modifiedSeconds = optionalInteger("modifiedSeconds");
    identity.modifiedNanoseconds = optionalInteger("modifiedNanoseconds");
    identity.changedSeconds = optionalInteger("changedSeconds");
    identity.changedNanoseconds = optionalInteger("changedNanoseconds");
    return identity;
}

} // namespace tessory::storage
