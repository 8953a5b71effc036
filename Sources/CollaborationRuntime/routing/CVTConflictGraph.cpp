/*
 * Builds footprints with normalised texts, judges an active and an incoming footprint against each
 * other, and moves footprints and verdicts through JSON. The verdict comes from an ordered chain
 * of rules over set overlaps, where an earlier rule hides the later ones. Overlap means equal
 * bytes, so the result depends on both footprints having gone through the same normalisation
 * first.
 */
#include "CollaborationRuntime/routing/CVTConflictGraph.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"

namespace tessory::collaboration {

using namespace jsonfields;

namespace {

// Walks the smaller set and looks each member up in the larger, so 3 members against 1000 cost at
// most 3 lookups. An empty set meets nothing, not even another empty one.
bool footprintSetsMeet(const std::set<std::string>& left, const std::set<std::string>& right) {
    const auto& smaller = left.size() <= right.size() ? left : right;
    const auto& larger = left.size() <= right.size() ? right : left;
    for (const auto& member : smaller) {
        if (larger.contains(member)) return true;
    }
    return false;
}

} // namespace

// Parameters and members share names: inside each initialiser's parentheses the name means the raw
// argument, outside it the member that receives the converted text.
CVTTaskFootprint::CVTTaskFootprint(std::string_view projectRoot, const std::set<std::string>& readSet,
                                   const std::set<std::string>& writeSet, const std::set<std::string>& artifactSet,
                                   const std::set<std::string>& runtimeResources,
                                   const std::set<std::string>& gitOperations,
                                   const std::set<std::string>& productionSurfaces,
                                   const std::set<std::string>& stateDependencies,
                                   const std::set<std::string>& userDecisionDependencies,
                                   const std::optional<std::string>& workerID, bool highRisk)
    : projectRoot(entryText(projectRoot)), readSet(entryTexts(readSet)), writeSet(entryTexts(writeSet)),
      artifactSet(entryTexts(artifactSet)), runtimeResources(entryTexts(runtimeResources)),
      gitOperations(entryTexts(gitOperations)), productionSurfaces(entryTexts(productionSurfaces)),
      stateDependencies(entryTexts(stateDependencies)), userDecisionDependencies(entryTexts(userDecisionDependencies)),
      workerID(optionalEntryText(workerID)), highRisk(highRisk) {}

// Artefacts and runtime resources do not count here, so a task that only produces artefacts is
// still read-only.
bool CVTTaskFootprint::isReadOnly() const noexcept {
    return writeSet.empty() && gitOperations.empty() && productionSurfaces.empty();
}

// Rule order is part of the result: moving a rule changes the verdict for pairs that satisfy more
// than one.
CVTTaskCompatibility CVTConflictGraph::compatibility(const CVTTaskFootprint& active, const CVTTaskFootprint& incoming,
                                                     bool extendsExisting) {
    using Verdict = CVTTaskCompatibility;
    // Comes before the extension rule, so a high-risk extension of existing work still goes to the
    // user.
    if (incoming.highRisk || !incoming.productionSurfaces.empty() || !incoming.userDecisionDependencies.empty()) {
        return Verdict::requiresUserDecision;
    }
    // Returns before any sets are compared, so an extension is merged even when it writes what the
    // active task writes.
    if (extendsExisting) return Verdict::mergeIntoExisting;
    // Precedes the overlap rule: if the active task writes "a" and the incoming one both depends
    // on and writes "a", the answer is to wait, not a conflict.
    if (footprintSetsMeet(incoming.stateDependencies, active.writeSet) ||
        footprintSetsMeet(incoming.stateDependencies, active.artifactSet)) {
        return Verdict::waitForDependency;
    }
    // Covers write against write and read against write in both directions. If the active task
    // reads "a" and the incoming one writes it, the same worker can do them in turn, while
    // different workers are blocked.
    if (footprintSetsMeet(active.writeSet, incoming.writeSet) || footprintSetsMeet(active.readSet, incoming.writeSet) ||
        footprintSetsMeet(incoming.readSet, active.writeSet)) {
        // Two unassigned tasks count as one worker.
        return active.workerID == incoming.workerID ? Verdict::serializeSameWorker : Verdict::conflictBlocked;
    }
    // A git operation on either side blocks by itself, with no common member needed, whereas
    // resources and artefacts must overlap. Sharing a worker does not soften this rule into
    // serialising.
    if (footprintSetsMeet(active.runtimeResources, incoming.runtimeResources) ||
        footprintSetsMeet(active.artifactSet, incoming.artifactSet) || !incoming.gitOperations.empty() ||
        !active.gitOperations.empty()) {
        return Verdict::conflictBlocked;
    }
    // By now neither side has git operations and the incoming task has no production surfaces, so
    // the test turns on both write sets and the active task's production surfaces. Two readers of
    // "a" get parallelReadOnly; if the incoming one also writes an unrelated "b", the pair gets
    // parallelSafe.
    if (active.isReadOnly() && incoming.isReadOnly()) return Verdict::parallelReadOnly;
    return Verdict::parallelSafe;
}

nlohmann::json toJson(const CVTTaskFootprint& footprint) {
    nlohmann::json object{{"projectRoot", footprint.projectRoot},
                          {"readSet", textArray(footprint.readSet)},
                          {"writeSet", textArray(footprint.writeSet)},
                          {"artifactSet", textArray(footprint.artifactSet)},
                          {"runtimeResources", textArray(footprint.runtimeResources)},
                          {"gitOperations", textArray(footprint.gitOperations)},
                          {"productionSurfaces", textArray(footprint.productionSurfaces)},
                          {"stateDependencies", textArray(footprint.stateDependencies)},
                          {"userDecisionDependencies", textArray(footprint.userDecisionDependencies)},
                          {"highRisk", footprint.highRisk}};
    // An absent worker leaves the key out instead of writing null.
    if (footprint.workerID) object["workerID"] = *footprint.workerID;
    return object;
}

CVTTaskFootprint decodeTaskFootprint(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "task footprint", [](JsonValueReader value) {
        auto object = value.object();
        // Fields are assigned one by one, bypassing the converting constructor, so the readers
        // used here must deliver NFC text themselves.
        CVTTaskFootprint footprint;
        footprint.projectRoot = entryField(object, "projectRoot");
        footprint.readSet = textSet(object, "readSet");
        footprint.writeSet = textSet(object, "writeSet");
        footprint.artifactSet = textSet(object, "artifactSet");
        footprint.runtimeResources = textSet(object, "runtimeResources");
        footprint.gitOperations = textSet(object, "gitOperations");
        footprint.productionSurfaces = textSet(object, "productionSurfaces");
        footprint.stateDependencies = textSet(object, "stateDependencies");
        footprint.userDecisionDependencies = textSet(object, "userDecisionDependencies");
        footprint.workerID = optionalEntryField(object, "workerID");
        footprint.highRisk = boolean(object, "highRisk");
        return footprint;
    });
}

CVTTaskCompatibility decodeTaskCompatibility(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "task compatibility", [](JsonValueReader value) {
        const auto verdict = platform::fromRaw<CVTTaskCompatibility>(value.stringRef());
        // The dereference below relies on fail not returning when the name is unknown.
        if (!verdict) value.fail(platform::JsonReadErrorCategory::invalidValue);
        return *verdict;
    });
}

} // namespace tessory::collaboration
