#pragma once
// Reading an open descriptor to its end within a byte limit, for the Codex
// home's file readers. Each reader maps the two outcomes below to its own
// errors (a read failure, too many bytes), so this helper only reports them.
// Thread-safe: no shared state.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <optional>

namespace tessory::storage {

// Reads in steps of `chunk` bytes until a read returns 0, repeating a read
// interrupted by a signal. Nothing when more than `limit` bytes arrive (the
// read stops at the first chunk that passes the limit). Throws
// platform::FileSystemError when a read fails.
std::optional<platform::Bytes> readDescriptorWithin(int descriptor, std::size_t limit, std::size_t chunk);

} // namespace tessory::storage
