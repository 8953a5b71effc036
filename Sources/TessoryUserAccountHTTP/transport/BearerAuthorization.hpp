#pragma once
// The "Authorization: Bearer <token>" header of an account request, built so
// that no copy of the session token is released unwiped: the line is made in
// one block of its final size, handed to the headers (which wipe their own
// copy) and wiped here. Pure; any thread.

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/http/HttpHeaders.hpp"

#include <string>
#include <string_view>

namespace tessory::accounthttp {

inline void setBearerAuthorization(platform::HttpHeaders& headers, std::string_view token) {
    constexpr std::string_view scheme = "Bearer ";
    std::string authorization;
    authorization.reserve(scheme.size() + token.size());
    authorization.append(scheme).append(token);
    headers.set("Authorization", authorization);
    platform::cleanse(authorization);
}

} // namespace tessory::accounthttp
