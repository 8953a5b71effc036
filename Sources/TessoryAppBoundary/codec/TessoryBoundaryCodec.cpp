/*
 * Puts one size cap around the envelope's encoding and decoding, and lets a BoundaryError from a
 * deeper layer keep its category and field while any other standard exception becomes
 * payloadMalformed.
 */
#include "TessoryAppBoundary/codec/TessoryBoundaryCodec.hpp"

#include "TessoryAppBoundary/base/BoundaryError.hpp"
#include "TessoryAppBoundary/base/BoundaryLimits.hpp"
#include "TessoryAppBoundary/codec/BoundarySchemaPreflight.hpp"
#include "TessoryAppBoundary/base/BoundaryText.hpp"
#include "TessoryAppBoundary/codec/StrictJSONParser.hpp"

namespace tessory::boundary {

namespace {

void checkSize(std::size_t size) {
    if (size > static_cast<std::size_t>(BoundaryLimits::maximumPayloadBytes)) {
        // The count in the error is held to maximumCount, so a huge input reports that ceiling
        // rather than its true size.
        const auto clamped = std::min<std::size_t>(size, BoundaryError::maximumCount);
        throw BoundaryError(BoundaryErrorCategory::payloadTooLarge, BoundaryField::payload,
                            static_cast<std::int64_t>(clamped));
    }
}

[[noreturn]] void malformed() { throw BoundaryError(BoundaryErrorCategory::payloadMalformed, BoundaryField::payload); }

} // namespace

std::string TessoryBoundaryCodec::encode(const TessoryBoundaryEnvelope& envelope) {
    std::string bytes;
    try {
        bytes = envelope.encodeJSON();
    } catch (const BoundaryError&) {
        throw;
    } catch (const std::exception&) {
        malformed();
    }
    // The size is known only once the whole document is built, so here the cap comes last, unlike
    // in decode.
    checkSize(bytes.size());
    return bytes;
}

TessoryBoundaryEnvelope TessoryBoundaryCodec::decode(std::string_view bytes) {
    checkSize(bytes.size());
    if (!text::isValidUtf8(bytes)) malformed();
    try {
        const StrictJSONValue document = StrictJSONParser::parseDocument(bytes);
        BoundarySchemaPreflight::validate(document);
        // This call reads strings by reference from the tree, so document must stay alive until it
        // returns.
        return TessoryBoundaryEnvelope::decode(document, BoundaryDecodingAuthorization::authorizedUserInfo());
    } catch (const BoundaryError&) {
        throw;
    } catch (const std::exception&) {
        malformed();
    }
}

} // namespace tessory::boundary
