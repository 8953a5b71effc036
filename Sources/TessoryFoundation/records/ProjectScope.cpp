/*
 * Checks single scope names and turns lists of scopes into a sorted set without repeats. The rules
 * sit in the two constructors, and JSON decoding ends in them, so a decoded value meets the same
 * checks as one built in code. The set relies on the scope's equality to drop repeats and on its
 * ordering to sort, so a change to either comparison changes the stored and encoded form.
 */
#include "TessoryFoundation/records/ProjectScope.hpp"

#include "TessoryFoundation/records/FoundationTextSupport.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

bool isNameCharacter(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
        c == ':' || c == '_';
}

} // namespace

// This is not the declaration order: as text the kinds run artifact, dependency, read,
// runtime_resource, write. Renaming a raw value can therefore reorder sets.
std::strong_ordering compareProjectScopeKinds(ProjectScopeKind left, ProjectScopeKind right) {
    return platform::toRaw(left) <=> platform::toRaw(right);
}

ProjectScope::ProjectScope(ProjectScopeKind kind, std::string_view logicalName) : kind_(kind) {
    const auto trimmed = text::trimmingWhitespaceAndNewlines(logicalName);
    // The size limit applies after trimming. " src.main " is stored as "src.main", while
    // "src/main" fails on the slash.
    const bool valid = trimmed && !trimmed->empty() && trimmed->size() <= kMaximumNameBytes &&
        std::all_of(trimmed->begin(), trimmed->end(), isNameCharacter) && *trimmed != "." && *trimmed != "..";
    if (!valid) throw FoundationValidationError::invalidScope(std::string(logicalName));
    logicalName_ = *trimmed;
}

std::strong_ordering operator<=>(const ProjectScope& left, const ProjectScope& right) {
    if (const auto byKind = compareProjectScopeKinds(left.kind_, right.kind_); byKind != 0) return byKind;
    return left.logicalName_ <=> right.logicalName_;
}

ProjectContextScopes::ProjectContextScopes(std::vector<ProjectScope> scopes) {
    for (auto& scope : scopes) {
        // The first of equal scopes is kept; write a, read b, write a becomes read b, write a
        // after the sort.
        if (std::find(values_.begin(), values_.end(), scope) == values_.end()) values_.push_back(std::move(scope));
    }
    std::stable_sort(values_.begin(), values_.end());
}

std::vector<ProjectScope> ProjectContextScopes::operator[](ProjectScopeKind kind) const {
    std::vector<ProjectScope> matching;
    for (const auto& scope : values_) {
        if (scope.kind() == kind) matching.push_back(scope);
    }
    return matching;
}

nlohmann::json JsonCoding<ProjectScope>::encode(const ProjectScope& scope) {
    return nlohmann::json{{"kind", encodeRawEnum(scope.kind())}, {"logicalName", scope.logicalName()}};
}

ProjectScope JsonCoding<ProjectScope>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto kind = decodeRawEnum<ProjectScopeKind>(object.required("kind"));
    return ProjectScope(kind, object.required("logicalName").stringRef());
}

nlohmann::json JsonCoding<ProjectContextScopes>::encode(const ProjectContextScopes& scopes) {
    return nlohmann::json{{"values", encodeJson(scopes.values())}};
}

ProjectContextScopes JsonCoding<ProjectContextScopes>::decode(JsonValueReader reader) {
    auto object = reader.object();
    return ProjectContextScopes(decodeMember<std::vector<ProjectScope>>(object, "values"));
}

} // namespace tessory::foundation
