#include "Surface/application/PanelHeapTuning.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

// A sanitizer brings its own allocator, which takes no such settings.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSORY_HEAP_TUNING_TESTED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESSORY_HEAP_TUNING_TESTED 0
#endif
#endif
#ifndef TESSORY_HEAP_TUNING_TESTED
#define TESSORY_HEAP_TUNING_TESTED 1
#endif

#if TESSORY_HEAP_TUNING_TESTED
namespace {

// glibc marks a block it mapped apart in the size word just before it.
bool heapTuningMappedApart(void* block) { return (static_cast<std::size_t*>(block)[-1] & 0x2) != 0; }

// Through a volatile pointer, so that the compiler keeps each allocation.
void* heapTuningAllocate(std::size_t size) {
    void* volatile block = std::malloc(size);
    return block;
}

TEST(PanelHeapTuningTests, BlocksTheHeapHasNoRoomForAreMappedApartEvenAfterALargerOneWasFreed) {
    ASSERT_TRUE(tessory::app::tunePanelHeap());
    // A freed mapped block of 30 MiB would have raised glibc's own threshold
    // to 30 MiB, and the heap would have grown for every smaller block since.
    std::free(heapTuningAllocate(30u << 20));
    const struct {
        const char* name;
        std::size_t size;
        bool mapped;
    } cases[] = {{"a block of 12 MiB", 12u << 20, true},
                 {"a block of 20 MiB", 20u << 20, true},
                 {"a block of 64 KiB stays in the heap", 64u << 10, false}};
    for (const auto& each : cases) {
        void* block = heapTuningAllocate(each.size);
        ASSERT_NE(block, nullptr) << each.name;
        EXPECT_EQ(heapTuningMappedApart(block), each.mapped) << each.name;
        std::free(block);
    }
}

} // namespace
#endif
