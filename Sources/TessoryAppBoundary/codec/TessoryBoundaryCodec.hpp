#pragma once
// The only way in and out of the boundary envelope's JSON form. Decoding runs in
// layers so that no typed decoder ever reads an unchecked document: the size
// cap on the raw bytes (nothing is parsed above it), UTF-8, the strict parse,
// the schema preflight, and only then the envelope's own decoding, authorized
// by the shared token. Encoding is the envelope's sorted-key document under the
// same cap.
//
// Every failure is one BoundaryError; no partial envelope is returned and no
// part of the input is copied into the error. Pure; any thread.

#include "TessoryAppBoundary/codec/TessoryBoundaryEnvelope.hpp"

#include <string>
#include <string_view>

namespace tessory::boundary {

class TessoryBoundaryCodec {
public:
    TessoryBoundaryCodec() = delete;

    static std::string encode(const TessoryBoundaryEnvelope& envelope);
    static TessoryBoundaryEnvelope decode(std::string_view bytes);
};

} // namespace tessory::boundary
