#pragma once
// Searches a process's own memory for copies of a secret: the writable heap
// and anonymous mappings (the stacks of threads that ended included), the main
// stack excluded, since the needle itself sits there. Remnant tests run it in
// a forked probe that never saw the secret before the work under test; it
// learns the secret only afterwards, into its stack.
//
// Only async-signal-safe work besides stdio on /proc: callable in a child made
// by fork() from a process with threads.

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tessory::testing {

// Reads exactly `size` bytes; false on an early end.
inline bool readExactly(int descriptor, void* buffer, std::size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    for (std::size_t filled = 0; filled < size;) {
        const auto got = ::read(descriptor, bytes + filled, size - filled);
        if (got <= 0) return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

enum class ThreadStacks {
    searched,
    // Left out: for a probe whose test stand-ins (a local issuer, a browser)
    // run on threads of their own and are not the code under test. A thread's
    // stack is recognised as glibc lays it out: a writable anonymous mapping
    // right above its inaccessible guard page (or pages).
    leftOut,
};

// Copies of `needle` in the writable heap and anonymous mappings of this
// process (its main stack, where the needle itself sits, excluded).
inline int copiesInMemory(const char* needle, std::size_t length, ThreadStacks stacks = ThreadStacks::searched) {
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) return -1;
    struct Region {
        char* start;
        char* end;
    };
    Region regions[512];
    int regionCount = 0;
    char line[512];
    unsigned long guardEnd = 0; // the end of the last inaccessible anonymous mapping
    while (regionCount < 512 && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0, end = 0;
        char permissions[8] = {};
        int pathOffset = 0;
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, permissions, &pathOffset) < 3) continue;
        const char* path = line + pathOffset;
        const bool anonymous = *path == '\n' || *path == '\0';
        const bool heap = std::strncmp(path, "[heap]", 6) == 0;
        const bool guarded = guardEnd == start;
        // A guard is a page or a few; the inaccessible reserve above a malloc
        // arena, which may border the next arena, is megabytes.
        guardEnd = anonymous && std::strncmp(permissions, "---p", 4) == 0 && end - start <= 65'536 ? end : 0;
        if (permissions[0] != 'r' || permissions[1] != 'w' || !(anonymous || heap)) continue;
        if (stacks == ThreadStacks::leftOut && anonymous && guarded) continue;
        regions[regionCount++] = {reinterpret_cast<char*>(start), reinterpret_cast<char*>(end)};
    }
    std::fclose(maps);
    int copies = 0;
    for (int index = 0; index < regionCount; ++index) {
        const char* cursor = regions[index].start;
        const char* end = regions[index].end;
        while (const void* found = ::memmem(cursor, static_cast<std::size_t>(end - cursor), needle, length)) {
            ++copies;
            cursor = static_cast<const char*>(found) + 1;
        }
    }
    return copies;
}

} // namespace tessory::testing
