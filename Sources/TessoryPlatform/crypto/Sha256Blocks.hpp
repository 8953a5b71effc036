#pragma once
// The SHA-256 compression function over whole 64-byte blocks, in two forms:
// the processor's SHA instructions (x86 SHA-NI, with SSSE3 and SSE4.1) where
// the processor reports them, and portable code everywhere else. Both give
// the same words for the same blocks; which one runs is decided once per
// process from CPUID. Neither touches OpenSSL.
// Thread-safe: pure functions over the caller's state.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessory::platform::sha256blocks {

using State = std::array<std::uint32_t, 8>;

inline constexpr State kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Folds `count` consecutive blocks at `blocks` into `state`, with the fastest
// form this processor has.
void compress(State& state, const std::uint8_t* blocks, std::size_t count) noexcept;

// The two forms by name, so that tests hold each to the other.
void compressPortable(State& state, const std::uint8_t* blocks, std::size_t count) noexcept;
// Whether this processor has the SHA instructions (and what they need).
bool processorInstructionsAvailable() noexcept;
// Requires: processorInstructionsAvailable().
void compressWithProcessorInstructions(State& state, const std::uint8_t* blocks, std::size_t count) noexcept;

} // namespace tessory::platform::sha256blocks
