#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEnvironment.hpp"

#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <nlohmann/json.hpp>

namespace tessory::storage {

using platform::JsonReadErrorCategory;
using platform::JsonValueReader;

DiagnosticVersion DiagnosticVersion::parse(std::optional<std::string_view> text) {
    if (!text || text->size() > kMaximumTextBytes) return {};
    DiagnosticVersion version;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text->find('.', start);
        const std::string_view part =
            text->substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) return {};
        std::uint64_t value = 0;
        for (const char character : part) {
            if (character < '0' || character > '9') return {};
            value = value * 10 + static_cast<std::uint64_t>(character - '0');
            // Checked at every digit so a long run of digits cannot wrap.
            if (value >= kComponentLimit) return {};
        }
        version.components.push_back(value);
        if (version.components.size() > kMaximumComponents) return {};
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return version;
}

bool DiagnosticVersion::valid() const noexcept {
    if (components.size() > kMaximumComponents) return false;
    for (const std::uint64_t component : components) {
        if (component >= kComponentLimit) return false;
    }
    return true;
}

bool DiagnosticEnvironment::valid() const noexcept {
    return appVersion.valid() && appBuild.valid() && operatingSystem.valid() && hostVersion.valid() &&
        cliVersion.valid();
}

nlohmann::json toJson(const DiagnosticVersion& version) {
    nlohmann::json components = nlohmann::json::array();
    for (const std::uint64_t component : version.components) components.push_back(component);
    return nlohmann::json{{"components", std::move(components)}};
}

nlohmann::json toJson(const DiagnosticEnvironment& environment) {
    return nlohmann::json{
        {"appVersion", toJson(environment.appVersion)},    {"appBuild", toJson(environment.appBuild)},
        {"channel", platform::toRaw(environment.channel)}, {"operatingSystem", toJson(environment.operatingSystem)},
        {"hostVersion", toJson(environment.hostVersion)},  {"cliVersion", toJson(environment.cliVersion)},
    };
}

DiagnosticVersion decodeDiagnosticVersion(const JsonValueReader& reader) {
    auto object = reader.object();
    DiagnosticVersion version;
    object.required("components").array().forEach([&](JsonValueReader element) {
        version.components.push_back(element.readUInt64());
    });
    return version;
}

DiagnosticEnvironment decodeDiagnosticEnvironment(const JsonValueReader& reader) {
    auto object = reader.object();
    DiagnosticEnvironment environment;
    environment.appVersion = decodeDiagnosticVersion(object.required("appVersion"));
    environment.appBuild = decodeDiagnosticVersion(object.required("appBuild"));
    const auto channel = object.required("channel");
    const auto decoded = platform::fromRaw<DiagnosticEnvironment::Channel>(channel.stringRef());
    if (!decoded) channel.fail(JsonReadErrorCategory::invalidValue);
    environment.channel = *decoded;
    environment.operatingSystem = decodeDiagnosticVersion(object.required("operatingSystem"));
    environment.hostVersion = decodeDiagnosticVersion(object.required("hostVersion"));
    environment.cliVersion = decodeDiagnosticVersion(object.required("cliVersion"));
    return environment;
}

} // namespace tessory::storage
