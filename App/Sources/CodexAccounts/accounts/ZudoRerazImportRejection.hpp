#pragma once
// The error a token refresh raises when the service refuses it, kept by the
// account controller in its pending import: the HTTP status (100 to 599) and,
// only when it is one of the four permanent grant error codes, that code.
//
// JSON form: {"statusCode":400[,"permanentCode":"invalid_grant"]}; an absent
// code is omitted, and decoding checks no contents. A value and an exception;
// its message holds the status and the known code only.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

class ZudoRerazImportRejection : public std::exception {
public:
    // The codes that mean a refresh token can never work again, in this order.
    static constexpr std::array<std::string_view, 4> kPermanentGrantErrorCodes{
        "invalid_grant", "refresh_token_expired", "refresh_token_reused", "refresh_token_invalidated"};
    static bool isPermanentGrantErrorCode(std::string_view code) noexcept;

    ZudoRerazImportRejection(std::int64_t statusCode, std::optional<std::string> permanentCode);

    std::int64_t statusCode;
    std::optional<std::string> permanentCode;

    nlohmann::ordered_json toJson() const;
    // Throws platform::JsonReadError.
    static ZudoRerazImportRejection fromJson(const nlohmann::json& value);

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace tessory::app
