// An update's switch to a new build: extracted beside the installed one,
// flushed, exchanged with it, the old one removed. After any power loss the
// next start (its sweep) finds one whole build, the new one once the switch
// returned, and nothing left over.

#include "PowerLossScenario.hpp"

#include "Updates/engine/UpdateInstallation.hpp"
#include "support/UpdatesTestSupport.hpp"

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;

fs::path installationRoot(const fs::path& root) { return root / "tessory"; }

void setupInstalled(const fs::path& root) { updates::testing::installBuild(installationRoot(root), "100"); }

void actSwitch(const fs::path& root) {
    updates::UpdateInstallation installation(installationRoot(root));
    installation.switchTo(installation.stage(updates::testing::buildArchive("200"), "200"));
    markPowerLossStep();
}

std::string checkSwitchUpdatesScenarios(const fs::path& root, const PowerLossMoment& moment) {
    updates::UpdateInstallation installation(installationRoot(root));
    installation.sweepLeftovers();
    const auto state = updates::testing::installedBuildState(installationRoot(root));
    if (moment.stepsReturned >= 1 && state != "200") return "the switch returned but the build is " + state;
    if (auto wrong = expectOneOf("the installed build", state, {"100", "200"}); !wrong.empty()) return wrong;
    const auto leftovers = updates::testing::leftoversBelow(installationRoot(root));
    if (!leftovers.empty()) return "left over after the sweep: " + leftovers.front();
    return {};
}

} // namespace

std::vector<PowerLossScenario> updatesScenarios() {
    return {
        {
            .name = "updateSwitchToNewBuild",
            .backing = Backing::temporary,
            .setup = setupInstalled,
            .act = actSwitch,
            .check = checkSwitchUpdatesScenarios,
        },
    };
}

} // namespace tessory::testing
