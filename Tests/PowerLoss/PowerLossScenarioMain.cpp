// Runs one power-loss scenario's operation: tessory_powerloss_scenario <name> <folder>.
// The test preloads the recorder; a failure exits non-zero with the reason.

#include "PowerLossScenario.hpp"

#include "TessoryPlatform/crypto/CryptoLibrary.hpp"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tessory_powerloss_scenario <scenario> <folder>\n";
        return 2;
    }
    try {
        tessory::platform::prepareCryptoLibrary();
        tessory::testing::powerLossScenario(argv[1]).act(argv[2]);
    } catch (const std::exception& error) {
        std::cerr << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
