#include "TessoryCodexIntegration/versions/CodexSemanticVersion.hpp"

#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include <array>
#include <limits>
#include <stdexcept>

namespace tessory::codexintegration {

namespace {

// One piece of a version text: ASCII digits only, read in base 10, nothing
// when it is empty, holds another character or exceeds a signed 64-bit integer.
std::optional<std::int64_t> parseComponent(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char character : piece) {
        if (character < '0' || character > '9') return std::nullopt;
        const int digit = character - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::int64_t readComponent(platform::JsonObjectReader& object, std::string_view key, const std::string& path) {
    const auto value = object.required(key).readInt64();
    // One unsigned comparison refuses negatives and values past the maximum alike.
    if (static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(CodexSemanticVersion::maximumComponent)) {
        throw CodexDataCorruptedError(path, CodexWireDescription::invalidSemanticVersion);
    }
    return value;
}

} // namespace

CodexSemanticVersion::CodexSemanticVersion(std::int64_t major, std::int64_t minor, std::int64_t patch)
    : major_(major), minor_(minor), patch_(patch) {
    if (major < 0 || minor < 0 || patch < 0) throw std::invalid_argument("negative version component");
}

std::optional<CodexSemanticVersion> CodexSemanticVersion::parsing(std::string_view text) {
    std::array<std::int64_t, 3> components{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == components.size()) return std::nullopt;
        const auto value = parseComponent(piece);
        if (!value || *value > maximumComponent) return std::nullopt;
        components[count++] = *value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != components.size()) return std::nullopt;
    return CodexSemanticVersion(components[0], components[1], components[2]);
}

std::string CodexSemanticVersion::description() const {
    return std::to_string(major_) + "." + std::to_string(minor_) + "." + std::to_string(patch_);
}

nlohmann::ordered_json CodexSemanticVersion::toJson() const {
    return nlohmann::ordered_json{{"major", major_}, {"minor", minor_}, {"patch", patch_}};
}

CodexSemanticVersion CodexSemanticVersion::fromJson(const platform::JsonValueReader& reader) {
    auto object = CodexWireValidation::rejectUnknownKeys(reader, {"major", "minor", "patch"});
    const auto major = readComponent(object, "major", reader.path());
    const auto minor = readComponent(object, "minor", reader.path());
    const auto patch = readComponent(object, "patch", reader.path());
    return CodexSemanticVersion(major, minor, patch);
}

CodexVersionRange::CodexVersionRange(CodexSemanticVersion minimumInclusive, CodexSemanticVersion maximumExclusive)
    : minimumInclusive_(minimumInclusive), maximumExclusive_(maximumExclusive) {
    if (!(minimumInclusive_ < maximumExclusive_)) throw std::invalid_argument("empty version range");
}

nlohmann::ordered_json CodexVersionRange::toJson() const {
    return nlohmann::ordered_json{{"minimumInclusive", minimumInclusive_.toJson()},
                          {"maximumExclusive", maximumExclusive_.toJson()}};
}

CodexVersionRange CodexVersionRange::fromJson(const platform::JsonValueReader& reader) {
    auto object = CodexWireValidation::rejectUnknownKeys(reader, {"minimumInclusive", "maximumExclusive"});
    const auto minimum = CodexSemanticVersion::fromJson(object.required("minimumInclusive"));
    const auto maximum = CodexSemanticVersion::fromJson(object.required("maximumExclusive"));
    if (!(minimum < maximum)) throw CodexDataCorruptedError(reader.path(), CodexWireDescription::invalidVersionRange);
    return CodexVersionRange(minimum, maximum);
}

} // namespace tessory::codexintegration
