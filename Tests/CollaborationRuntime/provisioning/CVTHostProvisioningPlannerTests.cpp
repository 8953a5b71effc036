/*
 * Checks how the next provisioning step for a worker is planned from its host snapshot, the
 * required tools, the working directory and the routes the host offers. The planner works down a
 * list of rules, and the first that applies decides, so a later fault stays hidden behind an
 * earlier one. Helpers build a worker that is ready unless a test spoils one aspect. The snapshot,
 * the surface and the capability truth are also read back from JSON.
 */
#include "CollaborationRuntime/provisioning/CVTHostProvisioningPlanner.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessory::collaboration::cvtHostProvisioningPlannerTests {
namespace {

using Action = CVTHostProvisioningAction;
using Truth = CVTHostCapabilityTruth;
using Tools = std::set<std::string>;
using std::nullopt;

// The two results differ only in the time of the callback test. Status, flags, nonce and digest
// are filled in for both, so the missing time alone makes the handshake undispatchable.
CVTWorkerCallbackReadiness readiness(bool dispatchable) {
    auto readiness = CVTWorkerCallbackReadiness::make("controller", CVTWorkerCallbackCapabilityStatus::ready);
    readiness.callbackSendTested = true;
    readiness.callbackACKTested = true;
    readiness.callbackTestNonce = "nonce";
    readiness.resultDigest = "digest";
    if (dispatchable) readiness.callbackTestedAt = platform::SwiftDate{800'000'000};
    return readiness;
}

// One capability is left unverified on purpose of the table: such a worker can still be dispatched
// when its tools, directory and handshake fit.
CVTWorkerHostCapabilitySnapshot worker(Tools tools, std::string cwd = "/work", bool dispatchable = true) {
    return {"reviewer", "thread", cwd, tools, nullopt, Truth::available, Truth::unverified, Truth::available,
            readiness(dispatchable)};
}

// The last two flags are write permissions and do not count as a route to repair a worker. Either
// of the first two flags does.
const CVTHostProvisioningSurface kNoRoute{false, false, true, true};
const CVTHostProvisioningSurface kResumeOnly{false, true, false, false};
const CVTHostProvisioningSurface kScopedOnly{true, false, false, false};

// Without a worker one is created. Missing tools come next: they lead to a repair if the resume or
// the scoped route is open, and to a blocked host otherwise. Only the missing names are reported,
// so {a, b} against {a, z} gives {b}. With the tools present, the directory must match exactly and
// the handshake must be dispatchable. If either fails, a challenge is run that carries the full
// required set. Directories are compared as text, so "/work/" is not "/work".
TEST(CVTHostProvisioningPlannerTest, TheFirstRuleThatAppliesChoosesTheStep) {
    const struct {
        const char* name;
        std::optional<CVTWorkerHostCapabilitySnapshot> worker;
        Tools required;
        CVTHostProvisioningSurface surface;
        Action expected;
    } cases[]{
        {"no worker", nullopt, {"a"}, kResumeOnly, Action::createWorkerForMissingRole()},
        {"b missing, resume route", worker({"a"}), {"a", "b"}, kResumeOnly, Action::repairExistingWorker("thread", {"b"})},
        {"b missing, scoped route", worker({"a", "z"}), {"a", "b"}, kScopedOnly,
         Action::repairExistingWorker("thread", {"b"})},
        {"b missing, only the write permissions", worker({"a"}), {"a", "b"}, kNoRoute,
         Action::hostBlockedSameWorker("thread", {"b"})},
        {"missing tools win over the directory", worker({}, "/elsewhere"), {"a"}, kNoRoute,
         Action::hostBlockedSameWorker("thread", {"a"})},
        {"letter case makes another tool", worker({"A"}), {"a"}, kScopedOnly, Action::repairExistingWorker("thread", {"a"})},
        {"nothing required, ready", worker({}), {}, kNoRoute, Action::dispatchExistingWorker("thread")},
        {"nothing required, elsewhere", worker({}, "/other"), {}, kNoRoute,
         Action::runNoSideEffectChallenge("thread", {})},
        {"a trailing slash is another directory", worker({"a", "b"}, "/work/"), {"a", "b"}, kScopedOnly,
         Action::runNoSideEffectChallenge("thread", {"a", "b"})},
        {"handshake not dispatchable", worker({"a"}, "/work", false), {"a"}, kScopedOnly,
         Action::runNoSideEffectChallenge("thread", {"a"})},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(CVTHostProvisioningPlanner::plan(testCase.worker, testCase.required, "/work", testCase.surface),
                  testCase.expected)
            << testCase.name;
    }
}

TEST(CVTHostProvisioningPlannerTest, TheSnapshotAndTheSurfaceReadBackFromTheirJson) {
    auto snapshot = worker({"a", "b"});
    const auto object = toJson(snapshot);
    // An unset permission profile is left out of the object, and the decoder reads the missing key
    // back as nullopt.
    EXPECT_FALSE(object.contains("permissionProfile"));
    EXPECT_EQ(decodeWorkerHostCapabilitySnapshot(platform::canonicalJson(object)), snapshot);
    snapshot.permissionProfile = "profile";
    EXPECT_EQ(decodeWorkerHostCapabilitySnapshot(platform::canonicalJson(toJson(snapshot))), snapshot);

    // Capability values are case-sensitive, so a capital letter makes the whole snapshot
    // unreadable and is not taken as unverified.
    auto capitalised = object;
    capitalised["fullFileSystemAccess"] = "Available";
    EXPECT_THROW(decodeWorkerHostCapabilitySnapshot(capitalised.dump()), CollaborationRecordError);
    // The handshake record is required. Reading a snapshot without it as merely not ready would
    // hide a damaged record.
    auto withoutReadiness = object;
    withoutReadiness.erase("callbackReadiness");
    EXPECT_THROW(decodeWorkerHostCapabilitySnapshot(withoutReadiness.dump()), CollaborationRecordError);

    EXPECT_EQ(decodeHostProvisioningSurface(platform::canonicalJson(toJson(kResumeOnly))), kResumeOnly);
    // A missing flag is an error even where its value would be false, so a permission is never
    // settled by a default.
    auto partial = toJson(kResumeOnly);
    partial.erase("privateHostDatabaseWriteAllowed");
    EXPECT_THROW(decodeHostProvisioningSurface(partial.dump()), CollaborationRecordError);
    // The stored form is snake case, and the enumerator's own spelling is refused.
    EXPECT_EQ(decodeHostCapabilityTruth("\"requires_user_action\""), Truth::requiresUserAction);
    EXPECT_THROW(decodeHostCapabilityTruth("\"requiresUserAction\""), CollaborationRecordError);
}

} // namespace
} // namespace tessory::collaboration::cvtHostProvisioningPlannerTests
