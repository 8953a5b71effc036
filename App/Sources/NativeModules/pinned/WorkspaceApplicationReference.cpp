/*
 * Writes, reads and resolves the stored record that leads a pin back to its desktop file. Making a
 * reference takes the file's device and inode from lstat, and resolving takes them again and
 * compares. A mismatch is reported as stale and not as an error, which leaves the decision to the
 * caller.
 */
#include "NativeModules/pinned/WorkspaceApplicationReference.hpp"

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <sys/stat.h>

namespace tessory::app {

platform::Bytes encodeWorkspaceApplicationReference(const WorkspaceApplicationReference& reference) {
    return platform::canonicalJsonBytes(nlohmann::json{{"path", reference.path},
                                                       {"device", reference.device},
                                                       {"inode", reference.inode},
                                                       {"desktopFileID", reference.desktopFileID}});
}

WorkspaceApplicationReference decodeWorkspaceApplicationReference(platform::ByteView bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The record is one flat object, so tight bounds on size and depth are enough and limit the
    // work spent on damaged stored bytes.
    const nlohmann::json document =
        platform::parseStrictJson(text, {.maximumBytes = 16'384, .maximumDepth = 2, .allowScalarTopLevel = false});
    auto object = platform::JsonValueReader(document).object();
    WorkspaceApplicationReference reference;
    reference.path = object.required("path").readString();
    reference.device = object.required("device").readUInt64();
    reference.inode = object.required("inode").readUInt64();
    reference.desktopFileID = object.required("desktopFileID").readString();
    return reference;
}

std::optional<platform::Bytes> makeWorkspaceApplicationReference(const WorkspaceDesktopApplication& application) {
    struct stat status {};
    // lstat describes a link itself, so S_ISREG refuses a link even when it points to a regular
    // file. Resolving applies the same test, so a reference made here meets it again as long as
    // the file stays in place.
    if (::lstat(application.path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    try {
        return encodeWorkspaceApplicationReference({.path = application.path.string(),
                                                    .device = static_cast<std::uint64_t>(status.st_dev),
                                                    .inode = static_cast<std::uint64_t>(status.st_ino),
                                                    .desktopFileID = application.desktopFileID});
    } catch (const platform::CanonicalJsonError&) {
        return std::nullopt; // a path that is no text cannot be stored
    }
}

WorkspaceResolvedApplication resolveWorkspaceApplicationReference(platform::ByteView bytes) {
    WorkspaceApplicationReference reference;
    try {
        // Only a decoding failure is translated here, so the caller sees the same error for
        // unreadable bytes as for a missing file.
        reference = decodeWorkspaceApplicationReference(bytes);
    } catch (const platform::JsonReadError&) {
        throw WorkspaceNativeError(kWorkspaceNoRunnableAppText);
    }
    const std::filesystem::path path(reference.path);
    struct stat status {};
    // The absolute test comes first because lstat would look up a relative path from the current
    // working directory, and the result would depend on where the program was started.
    if (!path.is_absolute() || ::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw WorkspaceNativeError(kWorkspaceNoRunnableAppText);
    }
    // Either number differing is enough, since an inode is unique only within its device. A pin
    // made at inode 41 whose file was replaced by renaming a new one over it, now inode 57, still
    // resolves but with stale set; an edit in place keeps the inode and is not noticed.
    const bool stale = static_cast<std::uint64_t>(status.st_dev) != reference.device ||
                       static_cast<std::uint64_t>(status.st_ino) != reference.inode;
    return {.path = path, .stale = stale};
}

} // namespace tessory::app
