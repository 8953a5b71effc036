#include "Surface/application/PanelHeapTuning.hpp"

#include <malloc.h>
#include <stdlib.h>

namespace tessory::app {

bool tunePanelHeap() noexcept {
    // Few threads allocate, and little: glibc's default of one arena per
    // core for each of them would keep free pages in every one. One arena:
    // a second one (the views' loading thread and the painting pool's
    // threads took it) kept free pages of its own beside the main heap's,
    // and those threads allocate while the main thread waits for them or
    // between its frames, so they seldom contend for the one lock.
    const bool arenas = ::mallopt(M_ARENA_MAX, 1) == 1;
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

bool interpretPanelScripts() noexcept {
    // The views' byte code is compiled when the application is built; the
    // engine's JIT would compile it again to machine code, function by
    // function, while the first page is made: its assembler's buffers and
    // the code held about 1 MiB more at that page's peak, and the bindings
    // run too seldom for the compiled code to shorten a frame. Read by the
    // engine when it is made.
    return ::setenv("QV4_FORCE_INTERPRETER", "1", 1) == 0;
}

} // namespace tessory::app
