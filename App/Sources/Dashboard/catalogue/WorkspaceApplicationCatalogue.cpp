/*
 * Finds installed applications by walking the environment's application folders for .desktop
 * files, and rechecks a chosen one before use. The scan and the recheck share one candidate
 * reader, so both apply the same rules on links, file systems, types and identifiers. The walk
 * collects entries, icons and programs in one ScanState carried across folders, where the first
 * file to claim a path or identifier wins; sorting by name comes last. Filtering and name matching
 * then work on the resulting list without touching the disk.
 */
#include "Dashboard/catalogue/WorkspaceApplicationCatalogue.hpp"

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "TessoryPlatform/desktopentry/DesktopEntry.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace tessory::app {
namespace {

// File systems whose contents another machine decides: a network share is
// never walked, as a remote volume is not on macOS.
bool isLocalFileSystem(const std::filesystem::path& path) {
    struct statfs info {};
    // A path that cannot be queried counts as not local and is skipped.
    if (::statfs(path.c_str(), &info) != 0) return false;
    // The cast lets constants with the top bit set, such as 0xFF534D42, match even where f_type is
    // a signed 32-bit field.
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
    case 0x564CUL:     // NCP
    case 0x01021997UL: // 9P
        return false;
    default:
        return true;
    }
}

// True only for an existing path with no symbolic link in any component. canonical resolves links:
// if /a/b links to /c, then /a/b/x.desktop becomes /c/x.desktop and the comparison fails. A
// missing path sets the error and gives false.
bool linkFree(const std::filesystem::path& path) {
    std::error_code error;
    const auto canonical = std::filesystem::canonical(path, error);
    return !error && canonical == path.lexically_normal();
}

std::string cleanedName(std::string_view name) {
    // The cut comes before the cleaning, so removed characters still count towards the limit and
    // bound the work on a very long name.
    const auto prefix = platform::characterPrefix(name, kWorkspaceAppNameCharacters);
    std::string kept;
    std::size_t start = 0;
    // Character by character: one that holds any control or format scalar goes.
    while (start < prefix.size()) {
        const auto character = platform::characterPrefix(prefix.substr(start), 1);
        if (!platform::containsControl(character)) kept.append(character);
        start += character.size();
    }
    return kept.empty() ? std::string("App") : kept;
}

// The program of an entry that offers suggestions; nothing for one that does not.
std::optional<std::string> runnableProgram(const platform::DesktopEntry& entry,
                                           const WorkspaceDesktopEnvironment& environment) {
    if (entry.booleanValue("NoDisplay") || entry.booleanValue("Hidden")) return std::nullopt;
    try {
        if (auto tryExec = entry.stringValue("TryExec")) {
            // A TryExec that is present but empty or not executable rules the entry out, even if
            // its Exec would resolve.
            if (tryExec->empty() || !workspaceExecutableProgram(*tryExec, environment)) return std::nullopt;
        }
        const auto exec = entry.execArguments();
        if (!exec || exec->empty()) return std::nullopt;
        const auto program = workspaceExecutableProgram(exec->front(), environment);
        if (!program) return std::nullopt;
        std::error_code error;
        const auto canonical = std::filesystem::canonical(*program, error);
        // Links are resolved so that the result names the real file; if that fails, the program
        // path is kept as found.
        return error ? program->string() : canonical.string();
    } catch (const platform::DesktopEntryError&) {
        return std::nullopt;
    }
}

// Shared by the whole recursion. The environment and limits are held by reference and must outlive
// the scan. `ended` means a limit was reached and every level should unwind; a requested stop is
// tracked separately and does not mark the scan as limited.
struct ScanState {
    const WorkspaceDesktopEnvironment& environment;
    const WorkspaceApplicationScanLimits& limits;
    std::stop_token stop;
    WorkspaceApplicationScan scan;
    std::size_t examined = 0;
    std::set<std::string, std::less<>> takenPaths;
    std::set<std::string, std::less<>> takenIDs;
    bool ended = false;
};

// Lists a folder's names in byte order, or nothing when it cannot be read. readdir gives no fixed
// order, so sorting makes it repeatable which duplicate wins and which items fit within the
// limits.
std::vector<std::string> visibleNames(int directory) {
    std::vector<std::string> names;
    // fdopendir takes over its descriptor and closedir closes it. Working on a duplicate keeps the
    // caller's descriptor open for the fstatat and openat calls that follow.
    const int copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return names;
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.') continue; // hidden, "." and ".."
        names.emplace_back(name);
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    return names;
}

// Visits one folder, whose descriptor stays owned by the caller, and recurses into subfolders.
// `depth` is the folder's own level, 0 for an application folder. Items that cannot be examined
// are skipped rather than ending the scan.
void walk(ScanState& state, int directory, const std::filesystem::path& folder, std::size_t depth) {
    for (const auto& name : visibleNames(directory)) {
        if (state.stop.stop_requested()) return;
        // Tested before an item is taken, so `limited` is set only when a further name is waiting.
        // With a limit of 3 items, exactly 3 names leave it false and a fourth sets it.
        if (state.examined >= state.limits.examinedItems ||
            state.scan.entries.size() >= state.limits.keptApplications) {
            state.scan.limited = true;
            state.ended = true;
            return;
        }
        ++state.examined;
        const std::size_t itemDepth = depth + 1;
        struct stat status {};
        // Without following links, a link is reported as a link and skipped below, so the walk
        // cannot loop or leave the folder through one.
        if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(status.st_mode)) continue;
        const auto path = folder / name;
        if (S_ISDIR(status.st_mode)) {
            // With a depth limit of 2, a subfolder of the root is level 1 and is entered; its
            // files are read, but a folder inside it is level 2 and is not.
            if (itemDepth >= state.limits.depth) continue;
            // O_NOFOLLOW is needed again because the name may have been replaced by a link since
            // fstatat; the open then fails and the item is skipped.
            platform::UniqueFd child(::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child) continue;
            walk(state, child.get(), path, itemDepth);
            if (state.ended || state.stop.stop_requested()) return;
            continue;
        }
        if (!S_ISREG(status.st_mode)) continue;
        auto read = readWorkspaceApplicationCandidate(path, state.environment);
        if (!read) continue;
        // Identifiers are compared in lower case, so two that differ only in case count as one
        // application.
        const auto lowerID = WorkspaceAppUsageRules::lowercased(read->candidate.identifier);
        if (state.takenPaths.contains(read->candidate.path) || state.takenIDs.contains(lowerID)) continue;
        state.takenPaths.insert(read->candidate.path);
        state.takenIDs.insert(lowerID);
        // This comes after the claims on purpose of precedence: an entry marked NoDisplay in an
        // earlier folder also suppresses one with the same identifier in a later folder.
        if (!read->shown) continue;
        if (!read->icon.empty()) state.scan.iconByPath.emplace(read->candidate.path, read->icon);
        if (read->program) state.scan.programByPath.emplace(read->candidate.path, *read->program);
        // The candidate is moved last, since the two maps above still need its path as their key.
        state.scan.entries.push_back(std::move(read->candidate));
    }
}

} // namespace

// Returns nothing for a file that is not a usable application entry, but a hidden one comes back
// with `shown` false so that the scan can still record its identifier. Path, link and file system
// checks run before the file is opened.
std::optional<WorkspaceApplicationCandidateRead> readWorkspaceApplicationCandidate(
    const std::filesystem::path& path, const WorkspaceDesktopEnvironment& environment) {
    if (!path.is_absolute() || platform::lowercased(path.extension().string()) != ".desktop") return std::nullopt;
    if (!linkFree(path) || !isLocalFileSystem(path)) return std::nullopt;
    std::optional<platform::DesktopEntry> entry;
    try {
        entry = platform::readDesktopEntryFile(path);
    } catch (const platform::DesktopEntryError&) {
        return std::nullopt;
    }
    if (!entry || entry->rawValue("Type") != "Application") return std::nullopt;
    auto id = workspaceDesktopFileID(path, environment);
    if (!id || id->size() > WorkspaceAppUsageRules::maximumIdentifierBytes ||
        !WorkspaceAppUsageRules::allowedIdentifier(*id)) {
        return std::nullopt;
    }
    WorkspaceApplicationCandidateRead read;
    try {
        auto name = entry->stringValue("Name");
        // An entry without a Name takes the file's stem, cleaned in the same way.
        read.candidate.name = cleanedName(name ? *name : path.stem().string());
        if (auto icon = entry->stringValue("Icon")) read.icon = std::move(*icon);
    } catch (const std::exception&) {
        return std::nullopt; // a name that is no text
    }
    read.candidate.path = path.string();
    read.candidate.identifier = std::move(*id);
    read.shown = !entry->booleanValue("NoDisplay") && !entry->booleanValue("Hidden");
    read.program = runnableProgram(*entry, environment);
    // A hidden entry never offers suggestions, as runnableProgram gives nothing for it.
    read.candidate.offersSuggestions = read.program.has_value();
    return read;
}

WorkspaceApplicationScan scanWorkspaceApplications(const WorkspaceDesktopEnvironment& environment,
                                                   std::stop_token stop, WorkspaceApplicationScanLimits limits) {
    ScanState state{environment, limits, stop, {}, 0, {}, {}, false};
    // Folder order is precedence order, because claimed paths and identifiers carry over from one
    // folder to the next. An unsuitable folder is passed over without ending the scan.
    for (const auto& folder : environment.applicationFolders) {
        if (state.ended || stop.stop_requested()) break;
        if (!folder.is_absolute() || !linkFree(folder) || !isLocalFileSystem(folder)) continue;
        platform::UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!root) continue;
        walk(state, root.get(), folder.lexically_normal(), 0);
    }
    auto& entries = state.scan.entries;
    // Lower-cased names are computed once per entry and sorted with their indices. The comparison
    // breaks ties by path through `entries`, so the candidates may be moved out only after the
    // sort.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        keys.emplace_back(platform::lowercased(entries[index].name), index);
    }
    // UTF-8 byte order is code point order.
    std::sort(keys.begin(), keys.end(), [&](const auto& left, const auto& right) {
        if (left.first != right.first) return left.first < right.first;
        return entries[left.second].path < entries[right.second].path;
    });
    std::vector<WorkspaceAppCandidate> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
    entries = std::move(sorted);
    // A member of a local is not moved implicitly on return, so without std::move the whole scan
    // would be copied.
    return std::move(state.scan);
}

std::vector<WorkspaceAppCandidate> filteredWorkspaceApplications(const std::vector<WorkspaceAppCandidate>& entries,
                                                                 std::string_view query,
                                                                 std::string_view localeIdentifier) {
    std::string_view needle;
    try {
        needle = platform::trimWhitespaceAndNewlines(platform::characterPrefix(query, kWorkspaceAppQueryCharacters));
    } catch (const std::exception&) {
        return {};
    }
    // A blank query means no filter and returns the full list; a query that cannot be processed as
    // text returned an empty one above.
    if (needle.empty()) return entries;
    platform::LocalizedSearchPattern pattern(needle, platform::CollationStrength::secondary, localeIdentifier);
    std::vector<WorkspaceAppCandidate> found;
    for (const auto& entry : entries) {
        if (pattern.foundIn(entry.name)) found.push_back(entry);
    }
    return found;
}

std::filesystem::path confirmWorkspaceApplicationSelection(const WorkspaceAppCandidate& candidate,
                                                           const WorkspaceDesktopEnvironment& environment) {
    // The file is read again because it may have changed or gone since the scan.
    const auto reread = readWorkspaceApplicationCandidate(candidate.path, environment);
    // Losing the runnable program is an error only if the candidate had one: an entry that offered
    // no suggestions when scanned is still accepted without it.
    if (!reread || !reread->shown || (candidate.offersSuggestions && !reread->candidate.offersSuggestions)) {
        throw WorkspaceNativeError::unavailable(kWorkspaceNoRunnableAppText);
    }
    // The same path can now yield another identifier; this comparison is exact, including case.
    if (reread->candidate.identifier != candidate.identifier) {
        throw WorkspaceNativeError::unavailable(kWorkspaceAppIdentityChangedText);
    }
    return reread->candidate.path;
}

// Results follow the order of `names`, not of `entries`, and a repeated name gives a repeated
// result. The file stem is lower-cased but the name is not, so names must arrive in lower case:
// "firefox" matches Firefox.desktop, "Firefox" matches nothing.
std::vector<WorkspaceAppCandidate> matchingWorkspaceAppNames(const std::vector<WorkspaceAppCandidate>& entries,
                                                             const std::vector<std::string>& names) {
    std::vector<WorkspaceAppCandidate> found;
    for (const auto& name : names) {
        const auto match = std::find_if(entries.begin(), entries.end(), [&](const WorkspaceAppCandidate& entry) {
            return platform::lowercased(std::filesystem::path(entry.path).stem().string()) == name;
        });
        if (match != entries.end()) found.push_back(*match);
    }
    return found;
}

} // namespace tessory::app
