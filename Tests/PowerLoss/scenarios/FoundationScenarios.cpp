#include "PowerLossScenario.hpp"

namespace tessory::testing {

std::vector<PowerLossScenario> foundationScenarios() { return {}; }

} // namespace tessory::testing
