#include "TessoryPlatform/base/ThreadScratch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tessory::platform {
namespace {

struct ScratchTestTag;
using TestScratch = ThreadScratch<std::string, ScratchTestTag>;

std::string appendThroughScratch(std::string_view text) {
    std::string fresh;
    auto& buffer = TestScratch::orFresh(fresh);
    buffer += text;
    return buffer;
}

// Destroyed after the scratch buffer, as a store released at exit is.
struct LateUser {
    std::string* seen = nullptr;
    ~LateUser() { *seen = appendThroughScratch("a text long enough to need the heap, not the small buffer"); }
};

TEST(ThreadScratchTests, EachThreadKeepsItsBufferAndAUseAfterItsEndGetsAFreshOne) {
    std::string late;
    std::string other;
    std::thread([&] {
        // Made first, so destroyed last: after the scratch of this thread.
        thread_local LateUser user;
        user.seen = &late;
        EXPECT_EQ(appendThroughScratch("first "), "first ");
        EXPECT_EQ(appendThroughScratch("second"), "first second");
        std::thread([&] { other = appendThroughScratch("elsewhere"); }).join();
    }).join();
    EXPECT_EQ(other, "elsewhere");
    EXPECT_EQ(late, "a text long enough to need the heap, not the small buffer");
}

} // namespace
} // namespace tessory::platform
