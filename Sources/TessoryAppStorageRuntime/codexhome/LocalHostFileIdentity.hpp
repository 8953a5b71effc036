#pragma once
// The fingerprint of one file or directory that the development channel's
// local host session keeps and compares: device, inode, owner, the whole mode
// word, the ACL identity, and for regular files size and modification and
// status-change times. A file's identity changes with every write,
// truncation, permission or link change; a directory's does not change when
// entries come and go. Device and inode keep Linux's full 64-bit widths.
// Plain value; JSON in the local host records' canonical form.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::storage {

struct LocalHostFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t uid = 0;
    std::uint32_t mode = 0;
    std::string acl;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modifiedSeconds;
    std::optional<std::int64_t> modifiedNanoseconds;
    std::optional<std::int64_t> changedSeconds;
    std::optional<std::int64_t> changedNanoseconds;

    bool operator==(const LocalHostFileIdentity&) const = default;

    // From an open descriptor owned by the current user: a regular file with
    // permission bits exactly 0600 and one link, or (directory) a directory
    // with bits exactly 0700 (privateDirectory) or without group or other
    // write. Throws DesktopSwitchError(unsafePath) or the ACL identity's error.
    static LocalHostFileIdentity capture(int descriptor, bool directory, bool privateDirectory);

    nlohmann::json toJson() const;
    // Throws platform::JsonReadError.
    static LocalHostFileIdentity fromJson(const platform::JsonValueReader& reader);
};

} // namespace tessory::storage
