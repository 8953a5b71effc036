/*
 * Compares an active task's footprint with an incoming one and checks the verdict on whether they
 * can run together. The rules are ordered and the first that applies decides, so many rows satisfy
 * two rules and show which one wins. A small builder fills the footprints, leaving unnamed sets
 * empty. The remaining tests cover Unicode overlap, the read-only property and the JSON forms of
 * footprints and verdicts.
 */
#include "CollaborationRuntime/routing/CVTConflictGraph.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessory::collaboration::cvtConflictGraphTests {
namespace {

using Verdict = CVTTaskCompatibility;

// Each call changes the builder in place and returns it, so calls chain. Repeated calls on one set
// accumulate, whereas a second on() replaces the worker.
struct FootprintBuilder {
    CVTTaskFootprint footprint;
    FootprintBuilder& reads(std::string item) { footprint.readSet.insert(std::move(item)); return *this; }
    FootprintBuilder& writes(std::string item) { footprint.writeSet.insert(std::move(item)); return *this; }
    FootprintBuilder& produces(std::string item) { footprint.artifactSet.insert(std::move(item)); return *this; }
    FootprintBuilder& occupies(std::string item) { footprint.runtimeResources.insert(std::move(item)); return *this; }
    FootprintBuilder& git(std::string item) { footprint.gitOperations.insert(std::move(item)); return *this; }
    FootprintBuilder& surface(std::string item) { footprint.productionSurfaces.insert(std::move(item)); return *this; }
    FootprintBuilder& dependsOn(std::string item) { footprint.stateDependencies.insert(std::move(item)); return *this; }
    FootprintBuilder& asksUser(std::string item) {
        footprint.userDecisionDependencies.insert(std::move(item));
        return *this;
    }
    FootprintBuilder& on(std::string worker) { footprint.workerID = std::move(worker); return *this; }
    FootprintBuilder& risky() { footprint.highRisk = true; return *this; }
    // Copies the footprint out, which matters because the chained calls return a reference to a
    // temporary that dies with the full expression. Calls to a footprint's own members need the
    // conversion spelled out, as in CVTTaskFootprint(task()).isReadOnly().
    operator CVTTaskFootprint() const { return footprint; }
};

FootprintBuilder task() { return {}; }

struct VerdictCase {
    const char* name;
    CVTTaskFootprint active;
    CVTTaskFootprint incoming;
    bool extendsExisting;
    Verdict expected;
};

// Risk comes before extension, and extension before the read-only answer. A dependency comes
// before overlap: the row where X both depends on and writes P waits instead of being blocked.
// Overlap comes before git, so two git tasks of worker W that write P are serialized. Shared
// resources and artefacts must be tested before the read-only rule, since footprints holding only
// those count as read-only.
TEST(CVTConflictGraphTest, TheFirstRuleThatFiresGivesTheVerdict) {
    // Two footprints without a worker count as the same worker, but a named and an unnamed one do
    // not, and "w" differs from "W". A dependency is met by what the active task writes or
    // produces, not by what it reads. A production surface calls for the user only on the incoming
    // side.
    const std::vector<VerdictCase> cases{
        {"both empty", task(), task(), false, Verdict::parallelReadOnly},
        {"both empty, an extension", task(), task(), true, Verdict::mergeIntoExisting},
        {"risk before extension", task(), task().risky(), true, Verdict::requiresUserDecision},
        {"incoming production surface", task(), task().surface("prod"), false, Verdict::requiresUserDecision},
        {"active production surface only", task().surface("prod"), task(), false, Verdict::parallelSafe},
        {"user decision pending", task(), task().asksUser("pick"), false, Verdict::requiresUserDecision},
        {"depends on an artefact", task().produces("A"), task().dependsOn("A"), false, Verdict::waitForDependency},
        {"depends on a write, also writes it", task().writes("P").on("W"), task().dependsOn("P").writes("P").on("X"),
         false, Verdict::waitForDependency},
        {"dependency met only by a read", task().reads("R"), task().dependsOn("R"), false, Verdict::parallelReadOnly},
        {"reads what the active writes, same worker", task().writes("P").on("W"), task().reads("P").on("W"), false,
         Verdict::serializeSameWorker},
        {"reads what the active writes, other worker", task().writes("P").on("W"), task().reads("P").on("V"), false,
         Verdict::conflictBlocked},
        {"only the active names a worker", task().writes("P").on("W"), task().writes("P"), false,
         Verdict::conflictBlocked},
        {"neither names a worker", task().writes("P"), task().reads("P"), false, Verdict::serializeSameWorker},
        {"writes what the active reads", task().reads("P"), task().writes("P"), false, Verdict::serializeSameWorker},
        {"workers differing in case", task().writes("P").on("w"), task().writes("P").on("W"), false,
         Verdict::conflictBlocked},
        {"same worker despite git", task().writes("P").git("commit").on("W"), task().writes("P").git("push").on("W"),
         false, Verdict::serializeSameWorker},
        {"incoming git without overlap", task(), task().git("commit"), false, Verdict::conflictBlocked},
        {"active git without overlap", task().git("commit"), task(), false, Verdict::conflictBlocked},
        {"shared runtime resource", task().occupies("sim"), task().occupies("sim"), false, Verdict::conflictBlocked},
        {"shared artefact", task().produces("A"), task().produces("A"), false, Verdict::conflictBlocked},
        {"two readers of one item", task().reads("R"), task().reads("R"), false, Verdict::parallelReadOnly},
        {"active writes elsewhere", task().writes("Q"), task().reads("R"), false, Verdict::parallelSafe},
        {"incoming writes elsewhere", task().reads("R"), task().writes("Q"), false, Verdict::parallelSafe},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CVTConflictGraph::compatibility(testCase.active, testCase.incoming, testCase.extendsExisting),
                  testCase.expected)
            << testCase.name;
    }
}

TEST(CVTConflictGraphTest, CanonicallyEquivalentMembersOverlap) {
    // The two spellings of the accented word differ in bytes but are canonically equivalent. A
    // byte comparison would find no overlap and miss the need to serialize. The differing first
    // arguments, "/p" and "/q", do not prevent the match.
    const CVTTaskFootprint active("/p", {}, {"caf\xC3\xA9"}, {}, {}, {}, {}, {}, {}, std::string("w"), false);
    const CVTTaskFootprint incoming("/q", {"cafe\xCC\x81"}, {}, {}, {}, {}, {}, {}, {}, std::string("w"), false);
    EXPECT_EQ(CVTConflictGraph::compatibility(active, incoming, false), Verdict::serializeSameWorker);
}

// Writes, git operations and production surfaces each end the read-only state on their own; reads,
// dependencies, artefacts and runtime resources do not.
TEST(CVTConflictGraphTest, ArtefactsAndResourcesLeaveAFootprintReadOnly) {
    EXPECT_TRUE(CVTTaskFootprint(task().produces("A").occupies("sim").reads("R").dependsOn("D")).isReadOnly());
    EXPECT_FALSE(CVTTaskFootprint(task().writes("P")).isReadOnly());
    EXPECT_FALSE(CVTTaskFootprint(task().git("commit")).isReadOnly());
    EXPECT_FALSE(CVTTaskFootprint(task().surface("prod")).isReadOnly());
}

TEST(CVTConflictGraphTest, TheJsonFormKeepsEveryFieldAndRefusesWhatIsMissing) {
    const CVTTaskFootprint footprint = task().reads("R").writes("P").produces("A").on("W").risky();
    EXPECT_EQ(decodeTaskFootprint(platform::canonicalJson(toJson(footprint))), footprint);

    auto object = toJson(CVTTaskFootprint(task()));
    EXPECT_FALSE(object.contains("workerID"));
    // The braces become a JSON array because the elements are plain strings, not key and value
    // pairs. Decoding into a set drops the second "x", and the unknown key added next is ignored.
    object["readSet"] = {"x", "x", "y"};
    object["unknown"] = 1;
    const auto decoded = decodeTaskFootprint(object.dump());
    EXPECT_EQ(decoded.readSet, (std::set<std::string>{"x", "y"}));
    EXPECT_FALSE(decoded.workerID);
    // An explicit null reads the same as an absent worker, although encoding leaves the key out.
    object["workerID"] = nullptr;
    EXPECT_FALSE(decodeTaskFootprint(object.dump()).workerID);

    // The copy still holds the extra key and the null worker, both accepted above, so the
    // exception can only come from the erased field. The wrong-type copy below works the same way.
    auto withoutRisk = object;
    withoutRisk.erase("highRisk");
    EXPECT_THROW(decodeTaskFootprint(withoutRisk.dump()), CollaborationRecordError);
    auto wrongType = object;
    wrongType["writeSet"] = "P";
    EXPECT_THROW(decodeTaskFootprint(wrongType.dump()), CollaborationRecordError);
}

TEST(CVTConflictGraphTest, AVerdictDecodesOnlyFromItsRawValue) {
    // Walking the enumeration brings a newly added verdict under test without a change here. The
    // added quotes turn the raw value into a JSON string.
    for (const auto verdict : platform::allCases<Verdict>()) {
        EXPECT_EQ(decodeTaskCompatibility("\"" + std::string(platform::toRaw(verdict)) + "\""), verdict);
    }
    EXPECT_THROW(decodeTaskCompatibility("\"ParallelSafe\""), CollaborationRecordError);
}

} // namespace
} // namespace tessory::collaboration::cvtConflictGraphTests
