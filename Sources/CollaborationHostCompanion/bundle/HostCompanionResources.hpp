#pragma once
// The companion's resource bundle: "HostCompanion.bundle" beside the
// executable (platform/files/ResourceBundleLocation, found once per
// process), whose resource root "HostCompanion" holds the manifest at
// "manifest/host-companion-manifest.json" and the fifteen files it lists.
//
// validate() proves the root holds exactly those files, each unchanged,
// none of which could run or install anything, and stops at the first
// failure with one HostCompanionValidationError (or the file manager's
// std::filesystem::filesystem_error, passed through). Each listed file is
// opened without following a link (a listed link inside the root is read as
// the file it names there, again without following links) and without
// blocking, and at most maximumResourceSize + 1 bytes are read; a folder
// below the root that cannot be listed fails the validation. Files starting
// with a Mach-O or an ELF header are refused. Reads only; any thread.

#include "CollaborationHostCompanion/bundle/HostCompanionFileManager.hpp"
#include "CollaborationHostCompanion/bundle/HostCompanionManifest.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace tessory::hostcompanion {

class HostCompanionResources {
public:
    HostCompanionResources() = delete;

    static constexpr std::string_view bundleName = "HostCompanion";
    static constexpr std::string_view manifestRelativePath = "manifest/host-companion-manifest.json";
    static constexpr std::string_view resourceRootName = "HostCompanion";
    static constexpr std::int64_t expectedResourceCount = 15;
    static constexpr std::int64_t expectedSelfExcludedManifestCount = 1;
    static constexpr std::int64_t maximumResourceSize = 65'536;
    static constexpr std::string_view schemaVersion = "host-companion-manifest.v1";
    static constexpr std::string_view manifestHashPolicy = "manifest-excludes-self-hash";
    static constexpr std::string_view nextGate = "independent implementation review before Batch 1D-C or E4";

    // Reads and decodes the bundle's manifest; validates nothing. Throws
    // missingBundleRoot, missingManifest or malformedManifest.
    static HostCompanionManifest loadManifest();
    // The process's bundle, validated.
    static HostCompanionValidationSummary validateBundle(
        const HostCompanionFileManager& fileManager = HostCompanionFileManager::standard());
    // Any folder laid out as the resource root. `isTestRoot` changes nothing.
    static HostCompanionValidationSummary validate(const std::filesystem::path& root,
                                                   const HostCompanionFileManager& fileManager, bool isTestRoot = false);

    // The resource root beside the given executable; throws missingBundleRoot.
    static std::filesystem::path resourceRootBeside(const std::filesystem::path& executable);

    // Lower-cased, "\" as "/", runs of white space, "_", "-", ".", ":" and "/"
    // removed: the form every marker search runs on.
    static std::string folded(std::string_view text);
    static bool containsUnsafeMarker(std::string_view text);
};

} // namespace tessory::hostcompanion
