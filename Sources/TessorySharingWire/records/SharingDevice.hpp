#pragma once
// One registered device of a user with its two public P-256 keys. Exists only
// in a valid form (constructor and decoder validate): invalidData, or
// invalidKey for a key text that is no point. Immutable; any thread.

#include "TessorySharingWire/errors/SharingError.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string>
#include <string_view>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::sharing {

class SharingDevice {
public:
    struct Fields {
        std::string userID;
        std::string deviceID;
        std::string keyID;
        std::string keyEpoch;
        std::string directoryRevision;
        std::string signingPublicKey;
        std::string agreementPublicKey;
        std::string deviceLabel; // at most 80 characters, required
        std::string state; // "active" or "revoked"

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    static const std::array<std::string_view, 9>& fieldNames() noexcept;

    explicit SharingDevice(Fields fields);

    const Fields& fields() const noexcept { return fields_; }

    static void validate(const Fields& fields);
    void validate() const { validate(fields_); }

    nlohmann::json toJson() const;
    static SharingDevice decodeJson(const platform::JsonValueReader& value);

    friend bool operator==(const SharingDevice&, const SharingDevice&) = default;

private:
    Fields fields_;
};

} // namespace tessory::sharing
