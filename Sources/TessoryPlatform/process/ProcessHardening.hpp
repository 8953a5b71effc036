#pragma once
// What the application does to its own process before anything else runs, so
// that tokens held in memory or passing through TLS do not leak out of it:
// - no core dumps: the process is made non-dumpable (which also keeps other
//   processes of the same user from attaching or reading /proc/<pid>/mem) and
//   the core file size limit is set to zero, soft and hard;
// - freed heap blocks are overwritten (wipeFreedHeapMemory), so no token
//   outlives the object that held it in freed memory;
// - no TLS key log: SSLKEYLOGFILE is removed from the environment, since TLS
//   libraries (libcurl's OpenSSL back end) write every traffic secret to the
//   file it names when they start.
//
// Requires: called first in main, before any thread or TLS library starts
// (unsetenv is not thread-safe). Idempotent.

namespace tessory::platform {

struct ProcessHardeningResult {
    bool dumpingDisabled = false;
    bool coreLimitZero = false;
    bool keyLogVariableRemoved = false;
    // False under a sanitizer, whose own allocator takes no such setting.
    bool freedMemoryWiped = false;

    bool complete() const noexcept { return dumpingDisabled && coreLimitZero && keyLogVariableRemoved; }
};

// Applies every step, also after one fails, and says which took hold.
ProcessHardeningResult hardenProcess() noexcept;

} // namespace tessory::platform
