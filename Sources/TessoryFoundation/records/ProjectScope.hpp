#pragma once
// What a task may touch inside a project and how: a kind of access and a
// validated logical name. ProjectContextScopes is the normalised set that
// travels with a piece of work: no repeats, ascending order, so equal sets
// compare, hash and encode alike. Immutable values.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::foundation {

enum class ProjectScopeKind { read, write, artifact, runtimeResource, dependency };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::ProjectScopeKind> {
    static constexpr std::array<std::pair<foundation::ProjectScopeKind, std::string_view>, 5> entries{{
        {foundation::ProjectScopeKind::read, "read"},
        {foundation::ProjectScopeKind::write, "write"},
        {foundation::ProjectScopeKind::artifact, "artifact"},
        {foundation::ProjectScopeKind::runtimeResource, "runtime_resource"},
        {foundation::ProjectScopeKind::dependency, "dependency"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// Kinds are ordered by their raw values as text.
std::strong_ordering compareProjectScopeKinds(ProjectScopeKind left, ProjectScopeKind right);

class ProjectScope {
public:
    static constexpr std::size_t kMaximumNameBytes = 160;

    // Trims white space; the name must then be 1 to 160 bytes of ASCII letters,
    // digits, "-", ".", ":" and "_", and not "." or "..".
    // Throws FoundationValidationError::invalidScope(name as passed).
    ProjectScope(ProjectScopeKind kind, std::string_view logicalName);

    ProjectScopeKind kind() const noexcept { return kind_; }
    const std::string& logicalName() const noexcept { return logicalName_; }

    friend bool operator==(const ProjectScope&, const ProjectScope&) = default;
    // By kind (raw value order), then by name in byte order.
    friend std::strong_ordering operator<=>(const ProjectScope& left, const ProjectScope& right);

private:
    ProjectScopeKind kind_;
    std::string logicalName_;
};

class ProjectContextScopes {
public:
    ProjectContextScopes() = default;
    // Never fails: drops repeats and sorts.
    explicit ProjectContextScopes(std::vector<ProjectScope> scopes);

    const std::vector<ProjectScope>& values() const noexcept { return values_; }
    // The scopes of one kind, in stored order.
    std::vector<ProjectScope> operator[](ProjectScopeKind kind) const;

    friend bool operator==(const ProjectContextScopes&, const ProjectContextScopes&) = default;

private:
    std::vector<ProjectScope> values_;
};

// {"kind": raw value, "logicalName": name}; decoding runs the constructor.
template <>
struct JsonCoding<ProjectScope> {
    static nlohmann::json encode(const ProjectScope& scope);
    static ProjectScope decode(JsonValueReader reader);
};

// {"values": [...]}; decoding normalises (repeats dropped, sorted).
template <>
struct JsonCoding<ProjectContextScopes> {
    static nlohmann::json encode(const ProjectContextScopes& scopes);
    static ProjectContextScopes decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::ProjectScope> {
    std::size_t operator()(const tessory::foundation::ProjectScope& scope) const noexcept {
        return std::hash<std::string_view>{}(tessory::platform::toRaw(scope.kind())) * 31u +
            std::hash<std::string>{}(scope.logicalName());
    }
};

template <>
struct std::hash<tessory::foundation::ProjectContextScopes> {
    std::size_t operator()(const tessory::foundation::ProjectContextScopes& scopes) const noexcept {
        std::size_t seed = scopes.values().size();
        for (const auto& scope : scopes.values())
            seed = seed * 31u + std::hash<tessory::foundation::ProjectScope>{}(scope);
        return seed;
    }
};
