/*
 * Keeps a record of how often and when applications came to the front, and ranks application
 * candidates from it. The tracker adds to the record on a counted activation, trims it with
 * boundedUsage and notes the path that was used; rank takes such a record and such paths to decide
 * which copy of an application owns the count. Both look entries up by lowercased identifier, so a
 * key stored in another case would not be found. Time comes in as now, and encode and decode turn
 * the record into JSON and back.
 */
#include "Workspace/usage/WorkspaceAppUsage.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessory::app::WorkspaceAppUsageRules {

using platform::SwiftDate;

// Only ASCII letters change, so the bytes of other UTF-8 characters and the length stay as they
// are.
std::string lowercased(std::string_view text) {
    std::string result(text);
    for (auto& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

bool allowedIdentifier(std::string_view identifier) {
    const auto lower = lowercased(identifier);
    // The dot in the prefix matters: tessory.mac.helper is refused, tessory.macro is allowed.
    return !lower.empty() && lower != "tessory.mac" && !lower.starts_with("tessory.mac.");
}

bool recent(SwiftDate date, SwiftDate now) {
    // The old end is exclusive and the future end inclusive. Minus infinity fails the first test,
    // which rank relies on for candidates without a date.
    return date.secondsSinceReferenceDate > now.secondsSinceReferenceDate - recentWindowSeconds &&
           date.secondsSinceReferenceDate <= now.secondsSinceReferenceDate + futureToleranceSeconds;
}

WorkspaceAppUsageRecord boundedUsage(const WorkspaceAppUsageRecord& usage, SwiftDate now) {
    std::vector<std::pair<std::string, WorkspaceAppUsage>> kept;
    for (const auto& [key, entry] : usage) {
        if (!allowedIdentifier(key) || key.size() > maximumIdentifierBytes) continue;
        if (entry.count < 1 || entry.count > WorkspaceAppUsage::maximumCount) continue;
        if (!recent(entry.lastUsed, now)) continue;
        kept.emplace_back(key, entry);
    }
    // Newest first, so that the cut below drops the oldest entries.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second.lastUsed > b.second.lastUsed; });
    if (kept.size() > maximumRecords) kept.resize(maximumRecords);
    return {kept.begin(), kept.end()};
}

std::vector<WorkspaceAppCandidate> rank(const std::vector<WorkspaceAppCandidate>& candidates,
                                        const WorkspaceAppUsageRecord& usage,
                                        const std::map<std::string, SwiftDate, std::less<>>& recentByPath,
                                        const std::map<std::string, std::string, std::less<>>& observedPathByID,
                                        SwiftDate now) {
    std::vector<const WorkspaceAppCandidate*> eligible;
    for (const auto& candidate : candidates)
        if (candidate.offersSuggestions) eligible.push_back(&candidate);

    struct GroupInfo {
        std::size_t size = 0;
        std::optional<std::string> preferredPath;
        std::optional<SwiftDate> preferredDate;
    };
    std::map<std::string, GroupInfo, std::less<>> groups;
    for (const auto* candidate : eligible) {
        auto& group = groups[lowercased(candidate->identifier)];
        // Counted before the date test, so a copy without a recent launch still makes the
        // identifier shared.
        ++group.size;
        const auto launched = recentByPath.find(candidate->path);
        if (launched == recentByPath.end() || !recent(launched->second, now)) continue;
        if (!group.preferredDate || launched->second > *group.preferredDate) {
            group.preferredDate = launched->second;
            group.preferredPath = candidate->path;
        }
    }

    struct Ranked {
        const WorkspaceAppCandidate* candidate;
        int count;
        SwiftDate latest;
    };
    std::vector<Ranked> records;
    const SwiftDate distantPast{-std::numeric_limits<double>::infinity()};
    for (const auto* candidate : eligible) {
        const auto key = lowercased(candidate->identifier);
        const auto& group = groups[key];
        std::optional<std::string> expected;
        // An observed path outranks the latest launch. If it names none of the eligible copies of
        // a shared identifier, no copy owns the count.
        if (auto observed = observedPathByID.find(key); observed != observedPathByID.end())
            expected = observed->second;
        else
            expected = group.preferredPath;
        const bool owns = group.size == 1 || (expected && *expected == candidate->path);
        const WorkspaceAppUsage* used = nullptr;
        if (owns)
            if (auto found = usage.find(key); found != usage.end() && recent(found->second.lastUsed, now)) used = &found->second;
        std::optional<SwiftDate> launched;
        if (auto found = recentByPath.find(candidate->path); found != recentByPath.end() && recent(found->second, now))
            launched = found->second;
        const SwiftDate latest = std::max(used ? used->lastUsed : distantPast, launched.value_or(distantPast));
        // A candidate with neither a recent use of its own nor a recent launch still holds minus
        // infinity here and drops out.
        if (!recent(latest, now)) continue;
        records.push_back({candidate, used ? used->count : 0, latest});
    }
    std::stable_sort(records.begin(), records.end(), [](const Ranked& a, const Ranked& b) {
        if (a.count != b.count) return a.count > b.count;
        if (a.latest != b.latest) return a.latest > b.latest;
        return a.candidate->path < b.candidate->path;
    });
    std::vector<WorkspaceAppCandidate> result;
    std::vector<std::string> seen;
    for (const auto& record : records) {
        const auto key = lowercased(record.candidate->identifier);
        // The first record of an identifier is its best ranked. If copies A and B share an
        // identifier and A owns its count of 5, they rank with 5 and 0, so A stays and B goes,
        // even if B was launched later.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        result.push_back(*record.candidate);
    }
    return result;
}

std::string encode(const WorkspaceAppUsageRecord& usage) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, entry] : usage)
        object[key] = {{"count", entry.count}, {"lastUsed", entry.lastUsed.secondsSinceReferenceDate}};
    return platform::canonicalJson(object);
}

// A single malformed entry discards the whole record. The identifier rules, the count limit and
// recency are not tested here; boundedUsage applies them.
std::optional<WorkspaceAppUsageRecord> decode(std::string_view json) {
    nlohmann::json tree;
    try {
        tree = platform::parseStrictJson(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!tree.is_object()) return std::nullopt;
    WorkspaceAppUsageRecord usage;
    for (const auto& [key, entry] : tree.items()) {
        if (!entry.is_object() || entry.size() != 2 || !entry.contains("count") || !entry.contains("lastUsed")) return std::nullopt;
        const auto& count = entry["count"];
        const auto& lastUsed = entry["lastUsed"];
        if (!count.is_number_integer() || !lastUsed.is_number()) return std::nullopt;
        const auto value = count.get<std::int64_t>();
        // Tested while still 64 bits wide, since the cast to int below could otherwise change the
        // value.
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
        const double seconds = lastUsed.get<double>();
        if (!std::isfinite(seconds)) return std::nullopt;
        usage[key] = {static_cast<int>(value), SwiftDate{seconds}};
    }
    return usage;
}

} // namespace tessory::app::WorkspaceAppUsageRules

namespace tessory::app {

using namespace WorkspaceAppUsageRules;

// Clearing lastFrontmostID lets the next activation of the same application count again.
void WorkspaceAppUsageTracker::forgetFrontmost() {
    lastFrontmostID.reset();
    frontmost.reset();
}

WorkspaceAppUsageTracker::Outcome WorkspaceAppUsageTracker::recordActivation(
    const WorkspaceRunningApplication& application, bool count, const std::vector<WorkspaceAppCandidate>& entries,
    platform::SwiftDate now) {
    if (!application.regularActivationPolicy || application.terminated || !application.bundleIdentifier ||
        !application.bundlePath) {
        forgetFrontmost();
        return Outcome::ignored;
    }
    const auto identifier = lowercased(*application.bundleIdentifier);
    if (!allowedIdentifier(identifier) || identifier.size() > maximumIdentifierBytes) {
        forgetFrontmost();
        return Outcome::ignored;
    }
    const auto& path = *application.bundlePath;
    frontmost = Frontmost{identifier, path, now};
    Outcome outcome = Outcome::seen;
    // Only a change of identifier counts: for listed applications, the sequence A, B, A adds two
    // to A, while A, A adds one.
    if (count && lastFrontmostID != identifier) {
        // Identifier and path must both match an entry that offers suggestions, so a copy running
        // from an unlisted path is seen but not counted.
        const auto scanned = std::find_if(entries.begin(), entries.end(), [&](const WorkspaceAppCandidate& candidate) {
            return candidate.offersSuggestions && lowercased(candidate.identifier) == identifier && candidate.path == path;
        });
        if (scanned != entries.end()) {
            int previous = 0;
            // An entry that is no longer recent restarts at 1 instead of resuming its old count.
            if (auto found = usage.find(identifier); found != usage.end() && recent(found->second.lastUsed, now))
                previous = found->second.count;
            usage[identifier] = {std::min(previous + 1, WorkspaceAppUsage::maximumCount), now};
            usage = boundedUsage(usage, now);
            observedPathByID[identifier] = path;
            // Paths go together with the usage entries that boundedUsage dropped, so this map does
            // not outgrow the record.
            std::erase_if(observedPathByID, [&](const auto& entry) { return !usage.contains(entry.first); });
            outcome = Outcome::counted;
        }
    }
    // Set on uncounted activations too, so repeating the same application with count true
    // afterwards adds nothing until another one, or an ignored one, comes between.
    lastFrontmostID = identifier;
    return outcome;
}

} // namespace tessory::app
