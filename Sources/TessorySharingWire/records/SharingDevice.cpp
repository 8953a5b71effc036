#include "TessorySharingWire/records/SharingDevice.hpp"

#include "TessorySharingWire/records/SharingRecordJson.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include <nlohmann/json.hpp>

namespace tessory::sharing {
namespace {

using DeviceFields = SharingDevice::Fields;

constexpr std::array<std::string DeviceFields::*, 9> kDeviceMembers = {
    &DeviceFields::userID,           &DeviceFields::deviceID,           &DeviceFields::keyID,       &DeviceFields::keyEpoch,
    &DeviceFields::directoryRevision, &DeviceFields::signingPublicKey, &DeviceFields::agreementPublicKey, &DeviceFields::deviceLabel,
    &DeviceFields::state,
};

constexpr std::array<std::string_view, 9> kDeviceNames = {
    "userID",           "deviceID",         "keyID",         "keyEpoch", "directoryRevision",
    "signingPublicKey", "agreementPublicKey", "deviceLabel", "state",
};

constexpr std::size_t kDeviceLabelCharacters = 80;

} // namespace

const std::array<std::string_view, 9>& SharingDevice::fieldNames() noexcept { return kDeviceNames; }

SharingDevice::SharingDevice(Fields fields) : fields_(std::move(fields)) { validate(fields_); }

void SharingDevice::validate(const Fields& fields) {
    SharingWire::uuid(fields.userID);
    SharingWire::uuid(fields.deviceID);
    SharingWire::uuid(fields.keyID);
    SharingWire::counter(fields.keyEpoch, false);
    SharingWire::counter(fields.directoryRevision, false);
    (void)SharingWire::publicKey(fields.signingPublicKey);
    (void)SharingWire::publicKey(fields.agreementPublicKey);
    if (fields.signingPublicKey == fields.agreementPublicKey) throw SharingError(SharingErrorCase::invalidData);
    if (fields.state != "active" && fields.state != "revoked") throw SharingError(SharingErrorCase::invalidData);
    SharingWire::label(std::optional<std::string_view>(fields.deviceLabel), kDeviceLabelCharacters);
}

nlohmann::json SharingDevice::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    for (std::size_t index = 0; index < kDeviceMembers.size(); ++index) {
        object[std::string(kDeviceNames[index])] = fields_.*kDeviceMembers[index];
    }
    return object;
}

SharingDevice SharingDevice::decodeJson(const platform::JsonValueReader& value) {
    sharingKeys(value, kDeviceNames);
    auto object = value.object();
    DeviceFields fields;
    for (std::size_t index = 0; index < kDeviceMembers.size(); ++index) {
        fields.*kDeviceMembers[index] = detail::requiredText(object, kDeviceNames[index]);
    }
    return SharingDevice(std::move(fields));
}

} // namespace tessory::sharing
