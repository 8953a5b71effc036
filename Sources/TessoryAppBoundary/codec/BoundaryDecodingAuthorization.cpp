/*
 * Grants and checks decoding permission by the address of one function-local static, carried as a
 * pointer in a user info map.
 */
#include "TessoryAppBoundary/codec/BoundaryDecodingAuthorization.hpp"

namespace tessory::boundary {

const BoundaryDecodingAuthorization::Token& BoundaryDecodingAuthorization::token() noexcept {
    static const Token shared;
    return shared;
}

BoundaryDecoderUserInfo BoundaryDecodingAuthorization::authorizedUserInfo() {
    BoundaryDecoderUserInfo userInfo;
    userInfo.emplace(std::string(key), std::any(&token()));
    return userInfo;
}

bool BoundaryDecodingAuthorization::isAuthorized(const BoundaryDecoderUserInfo& userInfo) noexcept {
    const auto entry = userInfo.find(key);
    if (entry == userInfo.end()) return false;
    // The cast matches the exact stored type, so any other value under the key yields null and
    // false instead of throwing.
    const auto* held = std::any_cast<const Token*>(&entry->second);
    return held != nullptr && *held == &token();
}

} // namespace tessory::boundary
