#pragma once
// The size limits of the identity boundary, in one table. Every check of the
// codec, the preflight and the synthetic root reads its bound from here.

#include <cstdint>

namespace tessory::boundary {

struct BoundaryLimits {
    // The encoded and the received envelope document, in bytes.
    static constexpr std::int64_t maximumPayloadBytes = 16384;
    // Each identity text of an envelope, in UTF-8 bytes.
    static constexpr std::int64_t maximumStringBytes = 256;
    static constexpr std::int64_t maximumSyntheticRootComponents = 8;
    // Each synthetic root component, in UTF-8 bytes.
    static constexpr std::int64_t maximumSyntheticRootComponentBytes = 64;
};

} // namespace tessory::boundary
