#pragma once
// The identity boundary's JSON record: the build channel it speaks for, that
// channel's complete canonical identity, a synthetic root, and two honesty
// invariants that are always false (nothing will be written, no real path was
// resolved).
//
// Invariants of every envelope, built or decoded: schema version 1, the
// identity is exactly the canonical descriptor of its channel, and the root
// passed its rules. Envelopes enter and leave their JSON form only through
// TessoryBoundaryCodec: `decode` refuses a caller without the codec's token.
// Immutable values; any thread.

#include "TessoryAppBoundary/codec/BoundaryDecodingAuthorization.hpp"
#include "TessoryAppBoundary/codec/StrictJSONValue.hpp"
#include "TessoryAppBoundary/identity/SyntheticRoot.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"

#include <cstdint>
#include <string>

namespace tessory::boundary {

struct BoundaryHonesty {
    static constexpr bool wouldWrite = false;
    static constexpr bool realPathResolved = false;

    friend bool operator==(const BoundaryHonesty&, const BoundaryHonesty&) = default;
};

class TessoryBoundaryEnvelope {
public:
    static constexpr std::int64_t currentSchemaVersion = 1;

    // Cannot fail: the root was validated when it was made.
    TessoryBoundaryEnvelope(TessoryIdentityChannel channel, SyntheticRoot syntheticRoot);

    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    const TessoryIdentityDescriptor& identity() const noexcept { return identity_; }
    const SyntheticRoot& syntheticRoot() const noexcept { return syntheticRoot_; }
    BoundaryHonesty honesty() const noexcept { return {}; }

    // The envelope's JSON document: compact, members sorted by name at every
    // level, honesty written as false and false.
    std::string encodeJSON() const;

    // Builds an envelope from a parsed document. Refuses (payloadMalformed,
    // field payload) unless `userInfo` holds the codec's token; then repeats
    // every check of meaning: schema version, legacy identities, channel,
    // canonical identity, synthetic root, honesty. A missing member or one of
    // the wrong JSON type is payloadMalformed. Throws BoundaryError.
    static TessoryBoundaryEnvelope decode(const StrictJSONValue& document, const BoundaryDecoderUserInfo& userInfo);

    friend bool operator==(const TessoryBoundaryEnvelope&, const TessoryBoundaryEnvelope&) = default;

private:
    std::int64_t schemaVersion_ = currentSchemaVersion;
    TessoryIdentityDescriptor identity_;
    SyntheticRoot syntheticRoot_;
};

} // namespace tessory::boundary
