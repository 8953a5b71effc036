/*
 * Checks how a worker route is chosen from a matching thread, a permission requirement and the
 * worker's actual permissions. The router compares the last two and answers with an action: create
 * a worker, dispatch to the existing one, or repair it. A repair carries a mismatch value, which
 * states what differs and can itself tell whether anything does. The requirement, the actual
 * permissions and the mismatch are also written to JSON and read back, including input that must
 * be refused.
 */
#include "CollaborationRuntime/permissions/CollaborationWorkerPermissionRouter.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessory::collaboration::collaborationWorkerPermissionRouterTests {
namespace {

using Capability = CollaborationWorkerCapability;
using Action = CollaborationWorkerRouteAction;
using Actual = CollaborationWorkerPermissionActual;
using Requirement = CollaborationWorkerPermissionRequirement;
using Mismatch = CollaborationWorkerPermissionMismatch;
using std::nullopt;

const CollaborationWorkerCapabilities kBoth{Capability::fullFileSystemAccess, Capability::macOSScreenRecording};

// The thread is looked at first: without one a worker is created, even if the given permissions
// would fit. Without known permissions the answer is repair with the whole requirement listed as
// missing, even when that list is empty. Otherwise the profiles must agree and the required
// capabilities must all be available; extra ones do no harm. An empty string is a real value for a
// thread or a profile, distinct from nullopt. Profiles are compared by Unicode equivalence, so a
// single-character é agrees with e plus a combining accent.
TEST(CollaborationWorkerPermissionRouterTest, RoutesToDispatchRepairOrANewWorker) {
    const struct {
        const char* name;
        std::optional<std::string> thread;
        Requirement requirement;
        std::optional<Actual> actual;
        Action expected;
    } cases[]{
        {"no matching worker", nullopt, {{Capability::fullFileSystemAccess}, "p"}, Actual{"p", kBoth},
         Action::createWorkerForMissingRole()},
        {"no actual", "t", {kBoth, "p"}, nullopt, Action::repairExistingWorker("t", {"p", nullopt, kBoth})},
        {"no actual, nothing required", "t", {{}, "p"}, nullopt, Action::repairExistingWorker("t", {"p", nullopt, {}})},
        {"everything there", "t", {{Capability::fullFileSystemAccess}, "p"}, Actual{"p", kBoth},
         Action::dispatchExistingWorker("t")},
        {"nothing required or available", "t", {{}, "p"}, Actual{"p", {}}, Action::dispatchExistingWorker("t")},
        {"screen recording missing", "t", {{Capability::macOSScreenRecording}, "p"},
         Actual{"p", {Capability::fullFileSystemAccess}},
         Action::repairExistingWorker("t", {"p", "p", {Capability::macOSScreenRecording}})},
        {"another profile", "t", {kBoth, "p"}, Actual{"q", kBoth}, Action::repairExistingWorker("t", {"p", "q", {}})},
        {"no known profile", "t", {{}, "p"}, Actual{nullopt, kBoth}, Action::repairExistingWorker("t", {"p", nullopt, {}})},
        {"empty profiles agree", "t", {{}, ""}, Actual{"", {}}, Action::dispatchExistingWorker("t")},
        {"empty profile against none", "t", {{}, ""}, Actual{nullopt, {}},
         Action::repairExistingWorker("t", {"", nullopt, {}})},
        {"an empty thread is a worker", "", {{}, "p"}, Actual{"p", {}}, Action::dispatchExistingWorker("")},
        {"equivalent profiles agree", "t", {{}, "caf\xC3\xA9"}, Actual{"cafe\xCC\x81", {}}, Action::dispatchExistingWorker("t")},
    };
    for (const auto& testCase : cases) {
        const auto action = CollaborationWorkerPermissionRouter::route(testCase.thread, testCase.requirement, testCase.actual);
        EXPECT_EQ(action, testCase.expected) << testCase.name;
        // A repair must have a reason. With nothing required and no actual permissions, that
        // reason is the unknown profile, since nullopt differs from "p".
        if (action.mismatch) {
            EXPECT_TRUE(action.mismatch->isMismatch()) << testCase.name;
        }
    }
    EXPECT_EQ(Action::createWorkerForMissingRole(), Action::createWorkerForMissingRole());
    // The kind of action is part of equality, so a repair with nothing to mend is still not a
    // dispatch.
    EXPECT_NE(Action::dispatchExistingWorker("t"), Action::repairExistingWorker("t", {"p", "p", {}}));
}

TEST(CollaborationWorkerPermissionRouterTest, AMismatchIsOneOnlyWhenSomethingDiffers) {
    EXPECT_FALSE((Mismatch{"p", "p", {}}).isMismatch());
    EXPECT_TRUE((Mismatch{"p", nullopt, {}}).isMismatch());
    // Unicode equivalence does not extend to letter case: "p" and "P" are two profiles.
    EXPECT_TRUE((Mismatch{"p", "P", {}}).isMismatch());
    EXPECT_TRUE((Mismatch{"p", "p", {Capability::fullFileSystemAccess}}).isMismatch());
}

TEST(CollaborationWorkerPermissionRouterTest, TheThreeValuesReadBackFromTheirJson) {
    const Actual withoutProfile{nullopt, {Capability::macOSScreenRecording}};
    const auto actualObject = toJson(withoutProfile);
    // An unknown profile is left out of the object and not written as null, so only the
    // capabilities key remains.
    EXPECT_EQ(actualObject.size(), 1u);
    EXPECT_EQ(actualObject.at("availableCapabilities"), nlohmann::json::array({"macos_screen_recording"}));
    EXPECT_EQ(decodeWorkerPermissionActual(platform::canonicalJson(actualObject)), withoutProfile);

    const Requirement requirement{kBoth, "p"};
    EXPECT_EQ(decodeWorkerPermissionRequirement(platform::canonicalJson(toJson(requirement))), requirement);
    // The capabilities form a set, so the repeated name collapses to one entry, and the unknown
    // key "x" is ignored.
    EXPECT_EQ(decodeWorkerPermissionRequirement(
                  R"({"requiredCapabilities":["full_filesystem_access","full_filesystem_access"],"requiredPermissionProfile":"p","x":1})"),
              (Requirement{{Capability::fullFileSystemAccess}, "p"}));
    const Mismatch mismatch{"p", "q", {Capability::fullFileSystemAccess}};
    EXPECT_EQ(decodeWorkerPermissionMismatch(platform::canonicalJson(toJson(mismatch))), mismatch);
    // On reading, an explicit null means the same as a missing key for the optional actual
    // profile, though the encoder leaves the key out.
    EXPECT_EQ(decodeWorkerPermissionMismatch(R"({"requiredPermissionProfile":"p","actualPermissionProfile":null,"missingCapabilities":[]})"),
              (Mismatch{"p", nullopt, {}}));

    // Capability names must match letter for letter, and the required profile may be neither
    // missing nor null.
    for (const char* refused : {R"({"requiredCapabilities":["Full_filesystem_access"],"requiredPermissionProfile":"p"})",
                                R"({"requiredCapabilities":[]})", R"({"requiredCapabilities":[],"requiredPermissionProfile":null})"}) {
        EXPECT_THROW(decodeWorkerPermissionRequirement(refused), CollaborationRecordError) << refused;
    }
    // Only the profile is optional in this value. A missing capability list is an error and is not
    // read as an empty one.
    EXPECT_THROW(decodeWorkerPermissionActual(R"({"actualPermissionProfile":"p"})"), CollaborationRecordError);
}

} // namespace
} // namespace tessory::collaboration::collaborationWorkerPermissionRouterTests
