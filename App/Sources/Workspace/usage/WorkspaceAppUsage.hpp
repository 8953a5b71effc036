#pragma once
// The rules by which the workspace suggests applications: which bundle
// identifiers may be offered, what counts as recent (the last 30 days, up to
// 60 s ahead), the bounded usage record kept per lower-cased identifier, how
// an activation is counted (once per stay in front, only for a scanned copy of
// the application, restarting at 1 after 30 days), and how candidates rank
// (counted use first, then the latest use or launch, then the path). Shared by
// the launcher dock's suggestions and the dashboard's application picker.
// Pure functions and a small state value; main thread for the tracker.

#include "TessoryPlatform/base/JsonDate.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct WorkspaceAppUsage {
    static constexpr int maximumCount = 10000;
    int count = 0;
    platform::SwiftDate lastUsed;
    friend bool operator==(const WorkspaceAppUsage&, const WorkspaceAppUsage&) = default;
};

// Keyed by lower-cased bundle identifier.
using WorkspaceAppUsageRecord = std::map<std::string, WorkspaceAppUsage, std::less<>>;

struct WorkspaceAppCandidate {
    std::string path;       // the application bundle's path
    std::string name;
    std::string identifier; // as the bundle states it
    bool offersSuggestions = false;
    friend bool operator==(const WorkspaceAppCandidate&, const WorkspaceAppCandidate&) = default;
};

namespace WorkspaceAppUsageRules {

inline constexpr double recentWindowSeconds = 2'592'000; // 30 days
inline constexpr double futureToleranceSeconds = 60;
inline constexpr std::size_t maximumRecords = 64;
inline constexpr std::size_t maximumIdentifierBytes = 256;

// Lower-cased identifier that is not empty and is not this application's own.
bool allowedIdentifier(std::string_view identifier);
bool recent(platform::SwiftDate date, platform::SwiftDate now);
WorkspaceAppUsageRecord boundedUsage(const WorkspaceAppUsageRecord& usage, platform::SwiftDate now);
std::vector<WorkspaceAppCandidate> rank(const std::vector<WorkspaceAppCandidate>& candidates,
                                        const WorkspaceAppUsageRecord& usage,
                                        const std::map<std::string, platform::SwiftDate, std::less<>>& recentByPath,
                                        const std::map<std::string, std::string, std::less<>>& observedPathByID,
                                        platform::SwiftDate now);
// ASCII lower-casing, as bundle identifiers are compared.
std::string lowercased(std::string_view text);

// The record as JSON: {"<identifier>":{"count":n,"lastUsed":seconds since 2001}}.
std::string encode(const WorkspaceAppUsageRecord& usage);
// Nothing for text that is not such an object (wrong types, duplicate keys).
std::optional<WorkspaceAppUsageRecord> decode(std::string_view json);

} // namespace WorkspaceAppUsageRules

// An application that came to the front.
struct WorkspaceRunningApplication {
    bool regularActivationPolicy = true;
    bool terminated = false;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> bundlePath; // standardised
};

// The state the activation rules read and write: usage, the paths seen when
// counting, and the front application already seen.
class WorkspaceAppUsageTracker {
public:
    struct Frontmost {
        std::string identifier;
        std::string path;
        platform::SwiftDate since;
    };
    enum class Outcome { ignored, seen, counted };

    // Counted means the usage changed and is to be saved; seen and counted
    // both mean the ranking is to be refreshed.
    Outcome recordActivation(const WorkspaceRunningApplication& application, bool count,
                             const std::vector<WorkspaceAppCandidate>& entries, platform::SwiftDate now);
    // Observation stopped: the front application is forgotten.
    void forgetFrontmost();

    WorkspaceAppUsageRecord usage;
    std::map<std::string, std::string, std::less<>> observedPathByID;
    std::optional<Frontmost> frontmost;
    std::optional<std::string> lastFrontmostID;
};

} // namespace tessory::app
