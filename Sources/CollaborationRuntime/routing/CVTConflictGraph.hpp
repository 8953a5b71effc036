#pragma once
// A task's footprint (what it reads, writes, produces, occupies and depends
// on) and the one verdict on whether an incoming task may start beside an
// active one. The verdict is not symmetric: risk, production surfaces and
// dependencies are read from the incoming task only. The project root takes
// no part, and two reads of one item never conflict.
//
// Members and identifiers are opaque texts, held in NFC (see CVTEntryText),
// compared by bytes, never trimmed or case-folded. The JSON form names every
// field; "workerID" may be missing or null, every other key is required,
// unknown keys are ignored, sets are arrays in no defined order (written
// sorted). Values and a pure function; any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::collaboration {

struct CVTTaskFootprint {
    std::string projectRoot;
    std::set<std::string> readSet;
    std::set<std::string> writeSet;
    std::set<std::string> artifactSet;
    std::set<std::string> runtimeResources;
    std::set<std::string> gitOperations;
    std::set<std::string> productionSurfaces;
    // What other work must have written or produced first.
    std::set<std::string> stateDependencies;
    std::set<std::string> userDecisionDependencies;
    std::optional<std::string> workerID;
    bool highRisk = false;

    CVTTaskFootprint() = default;
    // Takes every field in declaration order, each text in NFC. A field
    // replaced later must be NFC already (entryText).
    CVTTaskFootprint(std::string_view projectRoot, const std::set<std::string>& readSet,
                     const std::set<std::string>& writeSet, const std::set<std::string>& artifactSet,
                     const std::set<std::string>& runtimeResources, const std::set<std::string>& gitOperations,
                     const std::set<std::string>& productionSurfaces, const std::set<std::string>& stateDependencies,
                     const std::set<std::string>& userDecisionDependencies, const std::optional<std::string>& workerID,
                     bool highRisk);

    // No writes, git operations or production surfaces.
    bool isReadOnly() const noexcept;

    friend bool operator==(const CVTTaskFootprint&, const CVTTaskFootprint&) = default;
};

enum class CVTTaskCompatibility {
    parallelSafe,
    parallelReadOnly,
    serializeSameWorker,
    mergeIntoExisting,
    waitForDependency,
    requiresUserDecision,
    conflictBlocked,
};

namespace CVTConflictGraph {

// The first of nine rules that fires decides; never fails.
CVTTaskCompatibility compatibility(const CVTTaskFootprint& active, const CVTTaskFootprint& incoming,
                                   bool extendsExisting);

} // namespace CVTConflictGraph

nlohmann::json toJson(const CVTTaskFootprint& footprint);
// Throw CollaborationRecordError.
CVTTaskFootprint decodeTaskFootprint(std::string_view json);
CVTTaskCompatibility decodeTaskCompatibility(std::string_view json);

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CVTTaskCompatibility> {
    using Verdict = collaboration::CVTTaskCompatibility;
    static constexpr std::array<std::pair<Verdict, std::string_view>, 7> entries{{
        {Verdict::parallelSafe, "parallelSafe"},
        {Verdict::parallelReadOnly, "parallelReadOnly"},
        {Verdict::serializeSameWorker, "serializeSameWorker"},
        {Verdict::mergeIntoExisting, "mergeIntoExisting"},
        {Verdict::waitForDependency, "waitForDependency"},
        {Verdict::requiresUserDecision, "requiresUserDecision"},
        {Verdict::conflictBlocked, "conflictBlocked"},
    }};
};

} // namespace tessory::platform
