// The entry point of Tessory.

#include "App/Sources/TessoryPreviewApplication.hpp"
#include "TessoryPlatform/CryptoLibrary.hpp"

int main(int argc, char** argv) {
    tessory::platform::prepareCryptoLibrary();
    return tessory::app::TessoryPreviewApplication::main(argc, argv);
}
