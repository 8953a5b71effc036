// The walk of the switch namespaces that the local login reader fingerprints
// before and after reading the login.

#include "TessoryAppStorageRuntime/codexhome/DesktopLocalLoginReader.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using platform::FileIdentity;

// Marked noreturn so that callers, including lambdas that must return a value, need no return
// after it.
[[noreturn]] void failDesktopLocalLoginReaderRecoveryMetadata(Code code) { throw DesktopSwitchError(code); }

// Accepts exactly 64 characters from 0-9 and a-f. Uppercase is refused, so one binding has only
// one possible directory name.
bool isLowerHexBinding(std::string_view name) {
    if (name.size() != 64) return false;
    for (const char character : name) {
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))) return false;
    }
    return true;
}

} // namespace

// Splits the name into a family prefix, a canonical UUID of 36 characters and a suffix that the
// family lists. In "handoff-<UUID>.journal" the prefix takes 8 characters, the UUID the next 36,
// and the suffix starts at offset 44.
bool DesktopLocalLoginReader::isLegacyDisplayMetadataName(std::string_view name) {
    struct Family {
        std::string_view prefix;
        std::array<std::string_view, 4> suffixes;
    };
    // Empty strings only fill up the fixed four slots and never match, so a bare "original-<UUID>"
    // is refused. "owned-" takes ".json" alone.
    static constexpr std::array<Family, 4> kFamilies{{
        {"handoff-", {".history", ".manifest", ".journal", ".target"}},
        {"original-", {".auth", ".target", ".json", ""}},
        {"retained-", {".auth", ".target", ".json", ""}},
        {"owned-", {".json", "", "", ""}},
    }};
    for (const auto& family : kFamilies) {
        // The length test must come before the substr calls, which throw when the offset lies past
        // the end. A name of exactly prefix plus 36 passes it, but then has an empty suffix and
        // matches nothing.
        if (!name.starts_with(family.prefix) || name.size() < family.prefix.size() + 36) continue;
        const std::string_view uuid = name.substr(family.prefix.size(), 36);
        const std::string_view suffix = name.substr(family.prefix.size() + 36);
        if (!platform::Uuid::parseCanonical(uuid)) continue;
        for (const auto allowed : family.suffixes) {
            if (!allowed.empty() && suffix == allowed) return true;
        }
    }
    return false;
}

// Maps a key such as "dev2/<binding>/shared/<UUID>/lock" to the identity of that directory or
// file. A namespace that is absent adds no key, so its later appearance changes the map. An entry
// of an unexpected name or form throws, so no partial map is returned.
DesktopLocalLoginReader::RecoveryMetadata
DesktopLocalLoginReader::recoveryMetadata(const DesktopSecureDirectory& root) const {
    RecoveryMetadata map;
    // One budget serves the whole walk, not each directory: every listing may use only what the
    // earlier ones left. With 10 left, a listing of 4 names leaves 6 for the next.
    std::int64_t budget = kNamespaceEntryBudget;

    // Admits one directory below the Codex home; nothing when it is absent.
    const auto admit = [&](int parent, const std::string& name, const std::filesystem::path& path,
                           const std::string& key) -> std::unique_ptr<DesktopSecureDirectory> {
        // Looks at the name itself without following a link, so a symbolic link fails the
        // directory requirement below.
        struct stat named {};
        if (::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only ENOENT counts as absent. Other failures must not pass for an empty namespace,
            // since the caller would then go on without having looked.
            if (errno == ENOENT) return nullptr;
            failDesktopLocalLoginReaderRecoveryMetadata(Code::unsafePath);
        }
        // Exactly 0700 is stricter than DesktopSecureDirectory's own check, which tolerates group
        // write for the owner's private group.
        if (!platform::meetsRequirement(FileIdentity::from(named),
                                        {.kind = platform::FileKind::directory, .exactPermissions = 0700})) {
            failDesktopLocalLoginReaderRecoveryMetadata(Code::unsafePath);
        }
        // The directory is opened by its path, not relative to parent, so the descriptor has to be
        // compared with what fstatat saw. If the name was swapped in between, the two identities
        // differ and the walk ends in conflict. Passing false keeps the walk from creating
        // anything.
        auto directory = std::make_unique<DesktopSecureDirectory>(path, false);
        struct stat opened {};
        if (::fstat(directory->fd(), &opened) != 0 ||
            identity(FileIdentity::from(opened)) != identity(FileIdentity::from(named))) {
            failDesktopLocalLoginReaderRecoveryMetadata(Code::conflict);
        }
        // The result is dropped: the call is here for the error it throws on an ACL it refuses.
        // The map itself holds only the identity taken from fstat.
        DesktopConfigurationSnapshot::aclIdentity(directory->fd(), false, platform::currentUserId());
        map[key] = identity(FileIdentity::from(opened));
        return directory;
    };
    // For names that came out of a listing. There, absence means that the tree changed during the
    // walk, so it is a conflict and not an empty result.
    const auto admitPresent = [&](int parent, const std::string& name, const std::filesystem::path& path,
                                  const std::string& key) {
        auto directory = admit(parent, name, path, key);
        if (!directory) failDesktopLocalLoginReaderRecoveryMetadata(Code::conflict); // listed a moment ago
        return directory;
    };

    // Opens "." anew to get a separate read position. A duplicate of the directory's descriptor
    // would share its offset, and a second listing could start where the first one ended.
    const auto names = [&](const DesktopSecureDirectory& directory) {
        const platform::UniqueFd listing(
            ::openat(directory.fd(), ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!listing) failDesktopLocalLoginReaderRecoveryMetadata(Code::storage);
        std::vector<std::string> entries;
        try {
            entries = platform::listDirectoryNames(listing.get(), static_cast<std::size_t>(budget));
        } catch (const platform::FileCheckError&) {
            failDesktopLocalLoginReaderRecoveryMetadata(Code::busy); // more entries than any idle namespace holds
        } catch (const platform::FileSystemError&) {
            failDesktopLocalLoginReaderRecoveryMetadata(Code::storage);
        }
        // Charged only after a listing succeeds; a failed one has already thrown and ended the
        // walk.
        budget -= static_cast<std::int64_t>(entries.size());
        return entries;
    };

    // Records each entry of a directory that may hold nothing but "lock" and, if allowed, legacy
    // display names. An empty directory passes and adds no key; another name means that recovery
    // is required.
    const auto onlyLock = [&](const DesktopSecureDirectory& directory, const std::string& key, bool allowDisplayNames) {
        for (const auto& name : names(directory)) {
            if (name != "lock" && !(allowDisplayNames && isLegacyDisplayMetadataName(name))) {
                failDesktopLocalLoginReaderRecoveryMetadata(Code::recoveryRequired);
            }
            // Looked at before it is opened: a FIFO or a device never is.
            std::optional<platform::OpenedFile> entry;
            // Whatever the open throws becomes unsafePath, so callers see only DesktopSwitchError
            // from this step.
            try {
                entry = platform::openRegularFileAt(directory.fd(), name);
            } catch (const std::exception&) {
                failDesktopLocalLoginReaderRecoveryMetadata(Code::unsafePath);
            }
            if (!entry) failDesktopLocalLoginReaderRecoveryMetadata(Code::conflict); // listed a moment ago
            // Takes over the descriptor, so it is closed at the end of each pass, also when a
            // later check throws.
            const platform::UniqueFd file = std::move(entry->descriptor);
            const FileIdentity opened = privateFile(file.get());
            struct stat named {};
            // The name is looked up again after the open, so the recorded identity belongs to the
            // file that the name still leads to. A file replaced in between has another identity
            // and gives conflict.
            if (::fstatat(directory.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) failDesktopLocalLoginReaderRecoveryMetadata(Code::conflict);
            if (identity(FileIdentity::from(named)) != identity(opened)) failDesktopLocalLoginReaderRecoveryMetadata(Code::conflict);
            map[key + "/" + name] = identity(opened);
        }
    };

    // Legacy display names are accepted only when nativeCLI and displayObservation are both set;
    // otherwise such a file gives recoveryRequired.
    if (auto legacy = admit(root.fd(), ".tessory-switch", home_ / ".tessory-switch", "legacy")) {
        onlyLock(*legacy, "legacy", nativeCLI && displayObservation);
    }
    // Without nativeCLI this namespace is not visited and no "local" key appears, so only maps
    // taken with the same setting can be compared.
    if (nativeCLI) {
        if (auto local =
                admit(root.fd(), ".tessory-dev2-local-switch", home_ / ".tessory-dev2-local-switch", "local")) {
            onlyLock(*local, "local", false);
        }
    }
    const std::filesystem::path handoffPath = home_ / ".tessory-dev2-handoff";
    const auto handoff = admit(root.fd(), ".tessory-dev2-handoff", handoffPath, "dev2");
    // Without a handoff tree the walk is complete, and the map holds what the namespaces above
    // added.
    if (!handoff) return map;
    // The tree has fixed levels: binding, then "owned" or "shared", and under "shared" one
    // directory for each UUID. Locks lie in "owned" and in the UUID directories. Each level's
    // directory object stays alive while its children are visited, because their fstatat calls use
    // its descriptor.
    for (const auto& binding : names(*handoff)) {
        if (!isLowerHexBinding(binding)) failDesktopLocalLoginReaderRecoveryMetadata(Code::recoveryRequired);
        const std::string bindingKey = "dev2/" + binding;
        const auto bindingDirectory = admitPresent(handoff->fd(), binding, handoffPath / binding, bindingKey);
        for (const auto& part : names(*bindingDirectory)) {
            if (part != "owned" && part != "shared") failDesktopLocalLoginReaderRecoveryMetadata(Code::recoveryRequired);
            const std::string partKey = bindingKey + "/" + part;
            const auto partDirectory =
                admitPresent(bindingDirectory->fd(), part, handoffPath / binding / part, partKey);
            // "owned" holds its lock directly, with no UUID level below it.
            if (part == "owned") {
                onlyLock(*partDirectory, partKey, false);
                continue;
            }
            for (const auto& shared : names(*partDirectory)) {
                // Comparing the parsed value's lowercase form with the name leaves a single
                // accepted spelling. A UUID written with "3F" instead of "3f" is refused even if
                // it parses.
                const auto parsed = platform::Uuid::parse(shared);
                if (!parsed || parsed->lowercaseString() != shared) failDesktopLocalLoginReaderRecoveryMetadata(Code::recoveryRequired);
                const std::string sharedKey = partKey + "/" + shared;
                const auto sharedDirectory =
                    admitPresent(partDirectory->fd(), shared, handoffPath / binding / part / shared, sharedKey);
                onlyLock(*sharedDirectory, sharedKey, false);
            }
        }
    }
    return map;
}

} // namespace tessory::storage
