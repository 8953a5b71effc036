#pragma once
// The service's challenge for registering a device key, with the possession
// transcript the device proves over. Exists only in a valid form; a well-formed
// transcript digest that differs from the transcript is invalidBinding. Prints
// as "<sharing-challenge>". Immutable; any thread.

#include "TessorySharingWire/errors/SharingError.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::sharing {

class SharingChallenge {
public:
    struct Fields {
        std::string challengeID;
        std::string actorUserID;
        std::string deviceID;
        std::string keyID;
        std::string keyEpoch;
        std::string expectedDirectoryRevision; // "0" allowed
        std::string signingPublicKey;
        std::string agreementPublicKey;
        std::string serverEphemeralPublicKey;
        std::string salt; // 32 bytes
        std::string sessionBinding; // 32 bytes
        std::string notAfter;
        std::string transcriptHash;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    static const std::array<std::string_view, 13>& fieldNames() noexcept;

    explicit SharingChallenge(Fields fields);

    const Fields& fields() const noexcept { return fields_; }

    static void validate(const Fields& fields);
    void validate() const { validate(fields_); }

    // The possession transcript: the environment, the audience and eleven of
    // the fields as they appear (base64url not decoded), at most 4096 bytes.
    static platform::Bytes transcript(const Fields& fields);
    platform::Bytes transcript() const { return transcript(fields_); }

    nlohmann::json toJson() const;
    static SharingChallenge decodeJson(const platform::JsonValueReader& value);

    static constexpr std::string_view description() noexcept { return "<sharing-challenge>"; }

    friend bool operator==(const SharingChallenge&, const SharingChallenge&) = default;

private:
    Fields fields_;
};

std::ostream& operator<<(std::ostream& stream, const SharingChallenge& challenge);

} // namespace tessory::sharing
