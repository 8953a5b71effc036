// The entry point of Tessory.

#include "App/Sources/TessoryPreviewApplication.hpp"

int main(int argc, char** argv) { return tessory::app::TessoryPreviewApplication::main(argc, argv); }
