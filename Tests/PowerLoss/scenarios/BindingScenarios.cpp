// The account-binding ceremony's journal in a seat's record store: a manual
// ceremony begun from its consumed confirmation, prepared and then deferred.

#include "PowerLossScenario.hpp"

#include "CollaborationBinding/BindingTestSupport.hpp"

#include <stdexcept>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using binding::ChatGPTAccountBindingCeremonyRuntime;
using binding::ChatGPTAccountBindingCeremonyState;
using binding::ChatGPTAccountBindingCeremonyProjectionState;
using binding::ChatGPTUnavailableAccountBindingCeremonyHostClient;
using binding::testing::BindingWorld;

ChatGPTAccountBindingCeremonyRuntime ceremonyIn(const BindingWorld& world) {
    const auto now = world.times().consumed + foundation::FoundationMilliseconds(1000);
    return ChatGPTAccountBindingCeremonyRuntime(world.session(), world.profile(),
                                                std::make_shared<ChatGPTUnavailableAccountBindingCeremonyHostClient>(),
                                                [now] { return now; });
}

// Step 1: begin returned (the deferred journal written).
void beginCeremony(const fs::path& root) {
    const BindingWorld world(root / "seat");
    const auto accepted = world.accepted(world.manualInput());
    ceremonyIn(world).begin(accepted, world.operationAuthorization(), world.write());
    markPowerLossStep();
}

// The journal is absent, prepared or deferred, deferred once begin returned,
// and begin or recover then settles it as deferred.
std::string checkCeremony(const fs::path& root, const PowerLossMoment& moment) {
    const BindingWorld world(root / "seat");
    const auto accepted = world.accepted(world.manualInput());
    const auto runtime = ceremonyIn(world);
    const auto id = ChatGPTAccountBindingCeremonyRuntime::recordID(accepted.artifact().artifactID);
    std::optional<ChatGPTAccountBindingCeremonyState> found;
    if (fs::exists(root / "seat" / "records" / (id.rawValue() + ".json"))) {
        const auto outcome = world.session().store().load<ChatGPTAccountBindingCeremonyRuntime::Journal>(id);
        if (!outcome.loaded()) return "the journal needs recovery";
        found = outcome.loaded()->payload().state();
    }
    if (moment.stepsReturned >= 1 && found != ChatGPTAccountBindingCeremonyState::deferred)
        return "begin returned but the journal is not deferred";
    if (found && found != ChatGPTAccountBindingCeremonyState::prepared && found != ChatGPTAccountBindingCeremonyState::deferred)
        return "the journal is in another state";
    const auto begun = runtime.begin(accepted, world.operationAuthorization(), world.write());
    const auto settled = begun.state == ChatGPTAccountBindingCeremonyProjectionState::recoveryRequired
        ? runtime.recover(accepted, world.operationAuthorization(), world.write())
        : begun;
    if (settled.state != ChatGPTAccountBindingCeremonyProjectionState::deferred) return "the ceremony did not settle as deferred";
    return {};
}

} // namespace

std::vector<PowerLossScenario> bindingScenarios() {
    return {{.name = "accountBindingCeremonyBegin",
             .backing = Backing::privateChain,
             .setup = [](const fs::path& root) { fs::create_directories(root / "seat"); },
             .act = beginCeremony,
             .check = checkCeremony}};
}

} // namespace tessory::testing
