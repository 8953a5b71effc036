#pragma once
// The Codex home's file readers read descriptors through the platform's
// bounded read; each maps its two outcomes (a read failure, too many bytes)
// to its own errors.

#include "TessoryPlatform/files/PosixFileRead.hpp"

namespace tessory::storage {

using platform::readDescriptorWithin;

} // namespace tessory::storage
