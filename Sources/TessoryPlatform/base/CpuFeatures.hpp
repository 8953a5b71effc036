#pragma once
// What the processor offers beyond the build's baseline, asked once.

namespace tessory::platform {

// SSSE3 (byte shuffles), which the x86-64 baseline lacks; false elsewhere.
inline bool cpuHasSsse3() noexcept {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

} // namespace tessory::platform
