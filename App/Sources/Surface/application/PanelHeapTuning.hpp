#pragma once
// How the process's heap and its QML engine are set up at start, before any
// thread allocates.

#include <cstddef>

namespace tessory::app {

// Heap blocks of this size or more that the heap has no free room for are
// each mapped apart and go back to the system as they are freed; free room
// of this size at the heap's top goes back at once.
inline constexpr std::size_t kPanelHeapMappingThreshold = 128 * 1024;

// One arena for every thread, and `kPanelHeapMappingThreshold` held whatever
// was freed before. True when glibc took both.
bool tunePanelHeap() noexcept;

// The QML engine runs the views' byte code in its interpreter, with no JIT.
// Before the engine is made; true when the process's environment took it.
bool interpretPanelScripts() noexcept;

} // namespace tessory::app
