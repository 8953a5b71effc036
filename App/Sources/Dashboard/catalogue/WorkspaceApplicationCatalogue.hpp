#pragma once
// The catalogue of installed applications the dashboard's picker lists: the
// desktop entries below the XDG application folders, read with every bound a
// hostile or broken folder needs.
//
// A scan walks the folders in order (XDG_DATA_HOME's first) and guarantees:
// - a folder is walked only when its path has no symbolic link in it (the
//   canonical path is the path) and it lies on a local file system;
// - at most 2,048 items are examined across all folders and at most 256
//   applications kept; reaching either ends the scan as `limited`;
// - at most two levels below a folder; hidden names and symbolic links are
//   never entered or read; each entry is opened O_NOFOLLOW|O_NONBLOCK|O_CLOEXEC
//   and read only when it is a regular file of 1 to 131,072 bytes;
// - an entry is listed only when it parses, is of Type=Application, and its
//   desktop-file id (the bundle identifier here) is at most 256 bytes and not
//   this application's own; the first folder that holds an id wins, as the
//   desktop entry rules make the earlier folder override the later;
// - an entry that is NoDisplay or Hidden is not listed (the menus leave such
//   entries out: file handlers and helpers, or one the user hid); it still
//   takes its id, so a copy the user hid hides the system's entry too;
// - an entry offers suggestions only when its TryExec (if any) and its Exec
//   name a program this user may run;
// - the list is sorted by lower-cased name in code point order, then path.
// Partial results come back when the scan is limited or stopped. Nothing is
// run and nothing is written. The last-used dates stay empty: this platform
// keeps no system-wide record of when an application was last used.
//
// Thread-safe: no shared state; a scan runs on a worker and checks its stop
// token before each folder and each item.

#include "NativeModules/pinned/WorkspaceDesktopApplication.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "Workspace/usage/WorkspaceAppUsage.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::app {

struct WorkspaceApplicationScanLimits {
    std::size_t examinedItems = 2048;
    std::size_t keptApplications = 256;
    std::size_t depth = 2;
};

struct WorkspaceApplicationScan {
    std::vector<WorkspaceAppCandidate> entries;
    // Last-used date by entry path (empty on this platform, see above).
    std::map<std::string, platform::SwiftDate, std::less<>> lastUsed;
    // The entry's Icon value by entry path, for the icon theme.
    std::map<std::string, std::string, std::less<>> iconByPath;
    // The program an entry that offers suggestions runs (canonical path), by
    // entry path: how an application seen in front is matched to its entry.
    std::map<std::string, std::string, std::less<>> programByPath;
    bool limited = false;

    friend bool operator==(const WorkspaceApplicationScan&, const WorkspaceApplicationScan&) = default;
};

inline constexpr std::size_t kWorkspaceAppNameCharacters = 120;
inline constexpr std::size_t kWorkspaceAppQueryCharacters = 100;
inline constexpr const char* kWorkspaceAppIdentityChangedText = "App 身份已变化，请刷新列表后重新选择。";

struct WorkspaceApplicationCandidateRead {
    WorkspaceAppCandidate candidate;
    std::string icon;
    // Canonical; only for an entry that offers suggestions.
    std::optional<std::string> program;
    // False for a NoDisplay or Hidden entry, which the picker does not list
    // (a pinned one still shows its icon in the dock).
    bool shown = true;
};

// One entry as the scan reads it; nothing when any rule above refuses it.
std::optional<WorkspaceApplicationCandidateRead> readWorkspaceApplicationCandidate(
    const std::filesystem::path& path, const WorkspaceDesktopEnvironment& environment);

WorkspaceApplicationScan scanWorkspaceApplications(const WorkspaceDesktopEnvironment& environment,
                                                   std::stop_token stop = {},
                                                   WorkspaceApplicationScanLimits limits = {});

// The entries whose name holds the first 100 characters of the query, trimmed
// of white space and line breaks, ignoring case but not diacritics, in the
// given locale; every entry for an empty query.
std::vector<WorkspaceAppCandidate> filteredWorkspaceApplications(const std::vector<WorkspaceAppCandidate>& entries,
                                                                 std::string_view query,
                                                                 std::string_view localeIdentifier = {});

// Reads the chosen entry again before it is pinned and returns its path.
// Throws WorkspaceNativeError with kWorkspaceNoRunnableAppText when it is gone
// or no longer runnable (having been), and with
// kWorkspaceAppIdentityChangedText when its id changed (compared exactly).
std::filesystem::path confirmWorkspaceApplicationSelection(const WorkspaceAppCandidate& candidate,
                                                           const WorkspaceDesktopEnvironment& environment);

// For each lower-case name in order, the first entry whose file name without
// ".desktop", lower-cased, equals it; names without one add nothing.
std::vector<WorkspaceAppCandidate> matchingWorkspaceAppNames(const std::vector<WorkspaceAppCandidate>& entries,
                                                             const std::vector<std::string>& names);

} // namespace tessory::app
