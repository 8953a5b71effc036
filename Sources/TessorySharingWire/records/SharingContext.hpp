#pragma once
// The twenty texts that bind one sealed envelope to its contract, parties,
// grant, devices, keys and lifetime; in field order they are also the seal's
// associated data. A context exists only in a valid form: the constructor and
// the JSON decoder run validate(), which refuses with SharingError(invalidData).
// The lifetime is not compared with any clock here. Immutable; any thread.

#include "TessorySharingWire/errors/SharingError.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::sharing {

class SharingContext {
public:
    struct Fields {
        std::string sharingContract;
        std::string suite;
        std::string environment;
        std::string audience;
        std::string ownerUserID;
        std::string recipientUserID;
        std::string grantID;
        std::string resourceID;
        std::string friendshipID;
        std::string friendshipGeneration;
        std::string senderDeviceID;
        std::string senderKeyID;
        std::string senderKeyEpoch;
        std::string recipientDeviceID;
        std::string recipientKeyID;
        std::string recipientKeyEpoch;
        std::string grantEpoch;
        std::string envelopeRevision;
        std::string notAfter;
        std::string payloadVersion;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // The JSON names of the fields, in field order.
    static const std::array<std::string_view, 20>& fieldNames() noexcept;

    explicit SharingContext(Fields fields);

    const Fields& fields() const noexcept { return fields_; }

    // Throws SharingError(invalidData).
    static void validate(const Fields& fields);
    void validate() const { validate(fields_); }

    // The twenty fields in field order.
    std::array<std::string, 20> aadFields() const;
    // The associated-data frame of the seal (at most 2048 bytes).
    platform::Bytes authenticatedData() const;

    // Every field as a text under its name; does not validate.
    nlohmann::json toJson() const;
    // Exactly the twenty members, each a text, then validate().
    static SharingContext decodeJson(const platform::JsonValueReader& value);

    friend bool operator==(const SharingContext&, const SharingContext&) = default;

private:
    Fields fields_;
};

} // namespace tessory::sharing
