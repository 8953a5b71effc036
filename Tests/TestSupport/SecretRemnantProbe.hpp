#pragma once
// Searches a process's own memory for copies of a secret: the writable heap
// and anonymous mappings (the stacks of threads that ended included), the main
// stack excluded, since the needle itself sits there. Remnant tests run it in
// a forked probe that never saw the secret before the work under test; it
// learns the secret only afterwards, into its stack.
//
// Only async-signal-safe work besides stdio on /proc: callable in a child made
// by fork() from a process with threads.

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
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

// What a remnant probe reported: 200 when no copy of the secret was left,
// 1-99 the copies found, 101-104 the probe failed before counting (its work's
// own failures, 103 an exception, 104 a memory map it could not read).
struct RemnantProbe {
    bool sent = false;
    bool reported = false;
    unsigned char report = 0;
};

// Runs `work` in a forked probe that has never seen the secret: the parent
// makes it with `makeSecret` only after the fork, keeps it in `secret` for
// its own checks, and sends it twice, each copy as bare bytes when
// `fixedLength` is not 0, else as its length (32 bits) and bytes. `work`
// reads the first copy from the descriptor it is given and returns 0 once its
// work is done; the probe then takes the second copy into its stack and
// counts the copies left in its memory, leaving out the first bytes of a
// block, which the allocator keeps its list links in (a copy with the rest
// intact still counts).
inline RemnantProbe probeForRemnants(const std::function<int(int fromParent)>& work,
                                      const std::function<std::string()>& makeSecret, std::string& secret,
                                      std::size_t fixedLength = 0) {
    constexpr std::size_t kLongest = 8192;
    RemnantProbe result;
    int toProbe[2], fromProbe[2];
    if (::pipe2(toProbe, O_CLOEXEC) != 0) return result;
    if (::pipe2(fromProbe, O_CLOEXEC) != 0) {
        ::close(toProbe[0]);
        ::close(toProbe[1]);
        return result;
    }
    const pid_t probe = ::fork();
    if (probe == 0) {
        int outcome = 0;
        try {
            outcome = work(toProbe[0]);
        } catch (...) {
            outcome = 103;
        }
        std::uint32_t length = static_cast<std::uint32_t>(fixedLength);
        char copy[kLongest];
        if (outcome == 0 && (fixedLength != 0 || readExactly(toProbe[0], &length, sizeof length)) &&
            length > 16 && length <= kLongest && readExactly(toProbe[0], copy, length)) {
            const int copies = copiesInMemory(copy + 16, length - 16);
            outcome = copies < 0 ? 104 : std::min(copies, 99);
            if (outcome == 0) outcome = 200; // none left: told apart from a probe that failed early
        }
        const auto report = static_cast<unsigned char>(outcome);
        [[maybe_unused]] const auto written = ::write(fromProbe[1], &report, 1);
        ::_exit(0);
    }
    ::close(toProbe[0]);
    ::close(fromProbe[1]);
    if (probe > 0) {
        secret = makeSecret();
        const auto length = static_cast<std::uint32_t>(secret.size());
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
        // Both at once: the probe reads the second only after its work.
        result.sent = true;
        for (int copy = 0; copy < 2; ++copy) {
            if (fixedLength == 0)
                result.sent = result.sent &&
                    ::write(toProbe[1], &length, sizeof length) == static_cast<ssize_t>(sizeof length);
            result.sent = result.sent &&
                ::write(toProbe[1], secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
        }
        ::sigaction(SIGPIPE, &previous, nullptr);
        result.reported = readExactly(fromProbe[0], &result.report, 1);
    }
    ::close(toProbe[1]);
    ::close(fromProbe[0]);
    if (probe > 0) {
        int status = 0;
        while (::waitpid(probe, &status, 0) < 0 && errno == EINTR) {}
    }
    return result;
}

} // namespace tessory::testing
