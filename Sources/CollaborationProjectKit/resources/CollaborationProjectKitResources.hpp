#pragma once
// Where the project kit's bundle is and how its files are reached.
//
// The bundle is the folder "CollaborationProjectKit.bundle" found beside the
// running executable (platform/files/ResourceBundleLocation: an
// installation's share/tessory, the build tree's, or the executable's own
// folder), once per process; its resource folder is the bundle folder itself.
// No bundle is no failure of the process: every operation then answers as
// for a bundle without the file (the manifest is missingManifest, a
// resource has no location).
//
// A resource's `bundledPath` is taken below "<bundle>/Collaboration" only as
// a relative path of plain names: an absolute path, or one with an empty,
// "." or ".." component, has no location, and a read never follows a link
// on the way (a link or anything but a regular file is unreadable).
// Thread-safe: the located bundle is read-only once found.

#include "CollaborationCore/manifest/CollaborationManifest.hpp"

#include "TessoryPlatform/base/CaseError.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessory::collaboration {

enum class CollaborationProjectKitResourceErrorCase { missingManifest };

class CollaborationProjectKitResourceError : public platform::CaseError<CollaborationProjectKitResourceErrorCase> {
public:
    using CaseError::CaseError;
    const char* what() const noexcept override { return "missingManifest"; }
};

// One bundle at a known folder (or none). The statics below use the one found
// beside the executable; tests and tools open one at a folder of their own.
class CollaborationProjectKitBundle {
public:
    static constexpr std::string_view kBundleName = "CollaborationProjectKit";
    static constexpr std::string_view kSubdirectory = "Collaboration";
    static constexpr std::string_view kManifestName = "manifest.json";

    // The bundle folder; nothing: no bundle.
    explicit CollaborationProjectKitBundle(std::optional<std::filesystem::path> folder);
    // The bundle beside the given executable, as the process finds its own.
    static CollaborationProjectKitBundle besideExecutable(const std::filesystem::path& executable);

    const std::optional<std::filesystem::path>& folder() const noexcept { return folder_; }
    std::optional<std::filesystem::path> resourceFolder() const { return folder_; }

    // Throws CollaborationProjectKitResourceError(missingManifest) when the
    // bundle is absent or has no regular manifest file.
    std::filesystem::path manifestURL() const;
    // manifestURL, then the manifest read (without following links) and
    // decoded, not validated. Throws CollaborationProjectKitResourceError or
    // CollaborationManifestError.
    CollaborationManifest loadManifest() const;
    // Included entries with a bundled path of plain relative names only.
    std::optional<std::filesystem::path> url(const CollaborationResourceEntry& entry) const;

    // The components of a bundled path; nothing when it is not a relative
    // path of plain names.
    static std::optional<std::vector<std::string>> pathComponents(std::string_view bundledPath);

private:
    std::optional<std::filesystem::path> folder_;
};

// The operations over the process's own bundle.
class CollaborationProjectKitResources {
public:
    CollaborationProjectKitResources() = delete;

    static const CollaborationProjectKitBundle& bundle();
    static std::filesystem::path manifestURL() { return bundle().manifestURL(); }
    static CollaborationManifest loadManifest() { return bundle().loadManifest(); }
    static std::optional<std::filesystem::path> url(const CollaborationResourceEntry& entry) {
        return bundle().url(entry);
    }
};

} // namespace tessory::collaboration
