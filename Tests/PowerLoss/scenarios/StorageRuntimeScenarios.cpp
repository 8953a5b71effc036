#include "PowerLossScenario.hpp"

namespace tessory::testing {

std::vector<PowerLossScenario> storageRuntimeScenarios() { return {}; }

} // namespace tessory::testing
