#include "Surface/application/PanelHeapTuning.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJSEngine>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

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

// glibc marks a block it mapped apart in the size word just before it, and
// a block of an arena other than the main one.
bool heapTuningMappedApart(void* block) { return (static_cast<std::size_t*>(block)[-1] & 0x2) != 0; }
bool heapTuningFromAnotherArena(void* block) { return (static_cast<std::size_t*>(block)[-1] & 0x4) != 0; }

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

TEST(PanelHeapTuningTests, EveryThreadAllocatesFromTheMainArena) {
    ASSERT_TRUE(tessory::app::tunePanelHeap());
    // Two threads at once: with two arenas allowed, the second would have
    // had one of its own.
    bool other[2] = {true, true};
    std::thread first([&] {
        void* block = heapTuningAllocate(256);
        other[0] = heapTuningFromAnotherArena(block);
        std::thread second([&] {
            void* inner = heapTuningAllocate(256);
            other[1] = heapTuningFromAnotherArena(inner);
            std::free(inner);
        });
        second.join();
        std::free(block);
    });
    first.join();
    EXPECT_FALSE(other[0]);
    EXPECT_FALSE(other[1]);
}

} // namespace
#endif

namespace {

bool machineCodeMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("JITCode") != std::string::npos) return true;
    }
    return false;
}

// A function called far more often than the engine's JIT waits for (three
// calls) runs interpreted: the engine maps no memory for machine code.
TEST(PanelScriptEngineTests, TheEngineRunsScriptsWithoutCompilingThemToMachineCode) {
    ASSERT_TRUE(tessory::app::interpretPanelScripts());
    int argc = 1;
    char name[] = "PanelHeapTuningTests";
    char* argv[] = {name, nullptr};
    const bool own = QCoreApplication::instance() == nullptr;
    auto* application = own ? new QCoreApplication(argc, argv) : nullptr;
    {
        QJSEngine engine;
        const auto sum = engine.evaluate(
            "function f(n) { var s = 0; for (var i = 0; i < n; ++i) s += i; return s; }"
            "var t = 0; for (var k = 0; k < 50; ++k) t += f(k); t");
        EXPECT_EQ(sum.toInt(), 19600);
        EXPECT_FALSE(machineCodeMapped());
    }
    delete application;
}

} // namespace
