#pragma once
// The login item's choice kept in memory: what a controller under test reads
// back is what it wrote, and a test can seed or inspect the stored values.

#include "TessoryAppBoundary/identity/LaunchAtLoginPolicy.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::testing {

struct MemoryLaunchAtLoginDefaults final : boundary::LaunchAtLoginDefaults {
    std::map<std::string, std::string, std::less<>> values;
    std::optional<std::string> string(std::string_view key) const override {
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void setString(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
};

} // namespace tessory::testing
