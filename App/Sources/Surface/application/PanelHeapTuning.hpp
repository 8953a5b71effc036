#pragma once
// How the process's heap is set up at start, before any thread allocates.

#include <cstddef>

namespace tessory::app {

// Heap blocks of this size or more that the heap has no free room for are
// each mapped apart and go back to the system as they are freed; free room
// of this size at the heap's top goes back at once.
inline constexpr std::size_t kPanelHeapMappingThreshold = 128 * 1024;

// Two arenas at most, and `kPanelHeapMappingThreshold` held whatever was
// freed before. True when glibc took both.
bool tunePanelHeap() noexcept;

} // namespace tessory::app
