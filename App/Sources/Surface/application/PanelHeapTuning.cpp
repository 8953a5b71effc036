#include "Surface/application/PanelHeapTuning.hpp"

#include <malloc.h>

namespace tessory::app {

bool tunePanelHeap() noexcept {
    // Few threads allocate, and little: glibc's default of one arena per
    // core for each of them would keep free pages in every one.
    const bool arenas = ::mallopt(M_ARENA_MAX, 2) == 1;
    // The pictures the panel paints (a card's ground, a shadow, a promotion's
    // stage: 100 KiB to 1 MiB each) are made when a page opens and let go of
    // when its content goes. Left to itself glibc raises the size from which
    // it maps a block apart to the largest mapped block freed, and the free
    // room it keeps at the heap's top to twice that: from then on such
    // pictures grow the heap, and what they leave stays the process's until
    // a trim. Held at 128 KiB, they are mapped apart where the heap has no
    // room for them, and the heap's free top goes back as it frees.
    const bool mapped = ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kPanelHeapMappingThreshold)) == 1;
    return arenas && mapped;
}

} // namespace tessory::app
