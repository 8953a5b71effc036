/*
 * Collects the scenarios of the separate groups into one list, finds one by its name, and words
 * the complaint when a text is none of those allowed. The list is built on the first call and
 * lives as long as the process, so references into it stay valid. An empty string stands for
 * success in the checks that use the helper here.
 */
#include "PowerLossScenario.hpp"

#include <stdexcept>

namespace tessory::testing {

const std::vector<PowerLossScenario>& powerLossScenarios() {
    static const std::vector<PowerLossScenario> all = [] {
        std::vector<PowerLossScenario> scenarios;
        for (auto group : {recorderScenarios, platformScenarios, foundationScenarios, storageRuntimeScenarios, switcherScenarios,
                           finalizationScenarios, notesScenarios, promotionsScenarios, updatesScenarios,
                           userAccountStorageScenarios, bindingScenarios, developmentHandoffScenarios,
                           hostCompanionScenarios}) {
            // The vector that group() returns lives until this loop ends, so its scenarios can be
            // moved out.
            for (auto& scenario : group()) scenarios.push_back(std::move(scenario));
        }
        return scenarios;
    }();
    return all;
}

const PowerLossScenario& powerLossScenario(const std::string& name) {
    for (const auto& scenario : powerLossScenarios()) {
        // The first match wins, so a repeated name would hide the later scenario.
        if (scenario.name == name) return scenario;
    }
    throw std::invalid_argument("no power-loss scenario " + name);
}

std::string expectOneOf(const std::string& what, const std::string& actual, const std::vector<std::string>& allowed) {
    for (const auto& candidate : allowed) {
        if (actual == candidate) return {};
    }
    // Only the message is cut; the comparison above used the whole texts.
    std::string message = what + " is \"" + actual.substr(0, 200) + "\", expected one of:";
    for (const auto& candidate : allowed) message += " \"" + candidate.substr(0, 80) + "\"";
    return message;
}

} // namespace tessory::testing
