#pragma once
// What a task needs of its worker thread (a permission profile and a set of
// capabilities), what the thread has, what is missing, and the route: send
// the task to the existing worker, repair the worker's permissions first, or
// create a worker for a role nobody serves. Profiles are opaque names,
// compared as Unicode compares them; only the actual profile decides the
// profile test, so a worker under no known profile is always repaired.
//
// JSON: the field names as keys; capability sets are arrays of raw values
// (duplicates collapse); only "actualPermissionProfile" may be missing or
// null, and it is written only when present. Values and a pure function;
// any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::platform {
class JsonObjectReader;
}

namespace tessory::collaboration {

enum class CollaborationWorkerCapability { fullFileSystemAccess, macOSScreenRecording };

using CollaborationWorkerCapabilities = std::set<CollaborationWorkerCapability>;

struct CollaborationWorkerPermissionRequirement {
    CollaborationWorkerCapabilities requiredCapabilities;
    std::string requiredPermissionProfile;

    friend bool operator==(const CollaborationWorkerPermissionRequirement& left,
                           const CollaborationWorkerPermissionRequirement& right);
};

struct CollaborationWorkerPermissionActual {
    // Absent when the caller knows no profile for the thread.
    std::optional<std::string> actualPermissionProfile;
    CollaborationWorkerCapabilities availableCapabilities;

    friend bool operator==(const CollaborationWorkerPermissionActual& left,
                           const CollaborationWorkerPermissionActual& right);
};

struct CollaborationWorkerPermissionMismatch {
    std::string requiredPermissionProfile;
    std::optional<std::string> actualPermissionProfile;
    // Required and not available; extra capabilities never appear.
    CollaborationWorkerCapabilities missingCapabilities;

    // No actual profile, another profile, or something missing.
    bool isMismatch() const;

    friend bool operator==(const CollaborationWorkerPermissionMismatch& left,
                           const CollaborationWorkerPermissionMismatch& right);
};

struct CollaborationWorkerRouteAction {
    enum class Kind { dispatchExistingWorker, repairExistingWorker, createWorkerForMissingRole };

    Kind kind = Kind::createWorkerForMissingRole;
    // Empty for createWorkerForMissingRole.
    std::string threadID;
    // Only for repairExistingWorker.
    std::optional<CollaborationWorkerPermissionMismatch> mismatch;

    static CollaborationWorkerRouteAction dispatchExistingWorker(std::string threadID) {
        return {Kind::dispatchExistingWorker, std::move(threadID), std::nullopt};
    }
    static CollaborationWorkerRouteAction repairExistingWorker(std::string threadID,
                                                               CollaborationWorkerPermissionMismatch mismatch) {
        return {Kind::repairExistingWorker, std::move(threadID), std::move(mismatch)};
    }
    static CollaborationWorkerRouteAction createWorkerForMissingRole() {
        return {Kind::createWorkerForMissingRole, {}, std::nullopt};
    }

    friend bool operator==(const CollaborationWorkerRouteAction&, const CollaborationWorkerRouteAction&) = default;
};

// Two optional profiles agree when both are absent or both present and
// canonically equivalent.
bool samePermissionProfile(const std::optional<std::string>& left, const std::optional<std::string>& right);

// `required` minus `available`.
CollaborationWorkerCapabilities missingCapabilities(const CollaborationWorkerCapabilities& required,
                                                    const CollaborationWorkerCapabilities& available);

namespace CollaborationWorkerPermissionRouter {

// No matching worker: create one, whatever the rest. An absent actual counts
// as no profile and no capabilities. The thread identifier is kept in NFC.
CollaborationWorkerRouteAction route(const std::optional<std::string>& matchingWorkerThreadID,
                                     const CollaborationWorkerPermissionRequirement& requirement,
                                     const std::optional<CollaborationWorkerPermissionActual>& actual);

} // namespace CollaborationWorkerPermissionRouter

nlohmann::json toJson(const CollaborationWorkerCapabilities& capabilities);
nlohmann::json toJson(const CollaborationWorkerPermissionRequirement& requirement);
nlohmann::json toJson(const CollaborationWorkerPermissionActual& actual);
nlohmann::json toJson(const CollaborationWorkerPermissionMismatch& mismatch);
// Throw CollaborationRecordError, as a whole.
CollaborationWorkerPermissionRequirement decodeWorkerPermissionRequirement(std::string_view json);
CollaborationWorkerPermissionActual decodeWorkerPermissionActual(std::string_view json);
CollaborationWorkerPermissionMismatch decodeWorkerPermissionMismatch(std::string_view json);

namespace jsonfields {
// A capability set under `key`; throws the platform's JsonReadError.
CollaborationWorkerCapabilities capabilitySet(platform::JsonObjectReader& object, std::string_view key);
} // namespace jsonfields

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CollaborationWorkerCapability> {
    using Capability = collaboration::CollaborationWorkerCapability;
    static constexpr std::array<std::pair<Capability, std::string_view>, 2> entries{{
        {Capability::fullFileSystemAccess, "full_filesystem_access"},
        {Capability::macOSScreenRecording, "macos_screen_recording"},
    }};
};

} // namespace tessory::platform
