#pragma once
// Reading the process environment.

#include <cstdlib>
#include <optional>
#include <string>

namespace tessory::platform {

// The variable's value (possibly empty), or nothing when it is not set.
inline std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

} // namespace tessory::platform
