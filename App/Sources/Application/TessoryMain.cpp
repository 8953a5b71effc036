// The entry point of Tessory.

#include "Surface/TessoryPreviewApplication.hpp"
#include "TessoryPlatform/crypto/CryptoLibrary.hpp"

int main(int argc, char** argv) {
    tessory::platform::prepareCryptoLibrary();
    return tessory::app::TessoryPreviewApplication::main(argc, argv);
}
