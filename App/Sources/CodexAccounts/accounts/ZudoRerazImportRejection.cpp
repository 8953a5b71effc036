#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"

#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <algorithm>

namespace tessory::app {

bool ZudoRerazImportRejection::isPermanentGrantErrorCode(std::string_view code) noexcept {
    return std::find(kPermanentGrantErrorCodes.begin(), kPermanentGrantErrorCodes.end(), code) !=
        kPermanentGrantErrorCodes.end();
}

ZudoRerazImportRejection::ZudoRerazImportRejection(std::int64_t statusCode, std::optional<std::string> permanentCode)
    : statusCode(statusCode), permanentCode(std::move(permanentCode)) {
    message_ = "refresh refused with status " + std::to_string(statusCode);
    // Only a known code is named; anything else the service sent stays out.
    if (this->permanentCode && isPermanentGrantErrorCode(*this->permanentCode))
        message_ += " (" + *this->permanentCode + ")";
}

nlohmann::ordered_json ZudoRerazImportRejection::toJson() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["statusCode"] = statusCode;
    if (permanentCode) object["permanentCode"] = *permanentCode;
    return object;
}

ZudoRerazImportRejection ZudoRerazImportRejection::fromJson(const nlohmann::json& value) {
    platform::JsonValueReader root(value);
    auto object = root.object();
    const auto status = object.required("statusCode").readInt64();
    std::optional<std::string> code;
    if (auto permanent = object.optional("permanentCode")) code = permanent->readString();
    return ZudoRerazImportRejection(status, std::move(code));
}

} // namespace tessory::app
