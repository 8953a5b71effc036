#pragma once
// A durable format's power-loss scenario: a starting state, one operation
// (run in a separate process under the recorder) and the promise that must hold
// after recovery from any power loss during or after the operation.

#include "TestSupport/PowerLossSimulation.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessory::testing {

struct PowerLossScenario {
    std::string name;
    // Where the folder lives: privateChain for stores that refuse folders with
    // an ancestor others may write.
    Backing backing = Backing::privateChain;
    // In the test process, before recording: the durable baseline.
    std::function<void(const std::filesystem::path& root)> setup;
    // In the recorded process: the operation whose power losses are checked.
    std::function<void(const std::filesystem::path& root)> act;
    PowerLossCheck check;
};

// Every scenario, the deliberately wrong writers included.
const std::vector<PowerLossScenario>& powerLossScenarios();
const PowerLossScenario& powerLossScenario(const std::string& name);

// The scenarios of each group (one file each).
std::vector<PowerLossScenario> recorderScenarios();
std::vector<PowerLossScenario> platformScenarios();
std::vector<PowerLossScenario> foundationScenarios();
std::vector<PowerLossScenario> storageRuntimeScenarios();
std::vector<PowerLossScenario> switcherScenarios();
std::vector<PowerLossScenario> finalizationScenarios();
std::vector<PowerLossScenario> notesScenarios();
std::vector<PowerLossScenario> promotionsScenarios();
std::vector<PowerLossScenario> updatesScenarios();
std::vector<PowerLossScenario> userAccountStorageScenarios();
std::vector<PowerLossScenario> bindingScenarios();
std::vector<PowerLossScenario> developmentHandoffScenarios();
std::vector<PowerLossScenario> hostCompanionScenarios();

// "" when `actual` is one of `allowed`, else a message naming what was found.
std::string expectOneOf(const std::string& what, const std::string& actual, const std::vector<std::string>& allowed);

} // namespace tessory::testing
