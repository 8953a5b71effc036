// The entry point of Tessory.

#include "Surface/application/TessoryPreviewApplication.hpp"
#include "TessoryPlatform/crypto/CryptoLibrary.hpp"
#include "TessoryPlatform/process/ProcessHardening.hpp"

int main(int argc, char** argv) {
    // Before any thread or TLS library starts: no core dumps, no TLS key log.
    tessory::platform::hardenProcess();
    tessory::platform::prepareCryptoLibrary();
    return tessory::app::TessoryPreviewApplication::main(argc, argv);
}
