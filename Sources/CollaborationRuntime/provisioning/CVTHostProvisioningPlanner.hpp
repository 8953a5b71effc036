#pragma once
// What the host exposes to a worker's thread (its tools, working directory,
// permission profile, three host capabilities and its callback handshake),
// the ways the host can change a thread, and the one next step before a task
// is handed over: create a worker, give the existing worker the tools it
// lacks, report it blocked, dispatch the task, or first prove the worker with
// a challenge that changes nothing.
//
// A worker that lacks tools is repaired only through the two thread-scoped
// routes of the host, never by a global configuration or private database
// write, whatever those permissions say. Tool names and directories are
// opaque (no path normalisation), held in NFC (CVTEntryText).
//
// JSON: the field names as keys; "permissionProfile" may be missing or null,
// every other key is required; unknown keys are ignored; the readiness is the
// callback handshake's own object. Values and a pure function; any thread.

#include "CollaborationRuntime/ingress/CVTWorkerCallback.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::collaboration {

enum class CVTHostCapabilityTruth { available, unavailable, unverified, requiresUserAction };

struct CVTWorkerHostCapabilitySnapshot {
    std::string role;
    std::string threadID;
    std::string cwd;
    std::set<std::string> exposedThreadTools;
    // Absent when the caller has none for the thread.
    std::optional<std::string> permissionProfile;
    CVTHostCapabilityTruth fullFileSystemAccess = CVTHostCapabilityTruth::unverified;
    // The screen-recording privacy permission of the host's platform.
    CVTHostCapabilityTruth screenRecordingTCC = CVTHostCapabilityTruth::unverified;
    CVTHostCapabilityTruth subagentCompletion = CVTHostCapabilityTruth::unverified;
    CVTWorkerCallbackReadiness callbackReadiness;

    CVTWorkerHostCapabilitySnapshot() = default;
    // Validates nothing; texts enter in NFC.
    CVTWorkerHostCapabilitySnapshot(std::string_view role, std::string_view threadID, std::string_view cwd,
                                    const std::set<std::string>& exposedThreadTools,
                                    const std::optional<std::string>& permissionProfile,
                                    CVTHostCapabilityTruth fullFileSystemAccess,
                                    CVTHostCapabilityTruth screenRecordingTCC,
                                    CVTHostCapabilityTruth subagentCompletion,
                                    CVTWorkerCallbackReadiness callbackReadiness);

    friend bool operator==(const CVTWorkerHostCapabilitySnapshot&, const CVTWorkerHostCapabilitySnapshot&) = default;
};

struct CVTHostProvisioningSurface {
    bool threadScopedToolUpdateAvailable = false;
    bool threadResumeProvisioningAvailable = false;
    bool globalConfigurationWriteAllowed = false;
    bool privateHostDatabaseWriteAllowed = false;

    friend bool operator==(const CVTHostProvisioningSurface&, const CVTHostProvisioningSurface&) = default;
};

struct CVTHostProvisioningAction {
    enum class Kind {
        runNoSideEffectChallenge,
        dispatchExistingWorker,
        repairExistingWorker,
        hostBlockedSameWorker,
        createWorkerForMissingRole,
    };

    Kind kind = Kind::createWorkerForMissingRole;
    // Empty for createWorkerForMissingRole.
    std::string threadID;
    // The task's whole tool set for a challenge, the missing tools for a
    // repair or a block, empty otherwise.
    std::set<std::string> tools;

    static CVTHostProvisioningAction runNoSideEffectChallenge(std::string threadID, std::set<std::string> requiredTools) {
        return {Kind::runNoSideEffectChallenge, std::move(threadID), std::move(requiredTools)};
    }
    static CVTHostProvisioningAction dispatchExistingWorker(std::string threadID) {
        return {Kind::dispatchExistingWorker, std::move(threadID), {}};
    }
    static CVTHostProvisioningAction repairExistingWorker(std::string threadID, std::set<std::string> requiredTools) {
        return {Kind::repairExistingWorker, std::move(threadID), std::move(requiredTools)};
    }
    static CVTHostProvisioningAction hostBlockedSameWorker(std::string threadID, std::set<std::string> missingTools) {
        return {Kind::hostBlockedSameWorker, std::move(threadID), std::move(missingTools)};
    }
    static CVTHostProvisioningAction createWorkerForMissingRole() { return {Kind::createWorkerForMissingRole, {}, {}}; }

    friend bool operator==(const CVTHostProvisioningAction&, const CVTHostProvisioningAction&) = default;
};

namespace CVTHostProvisioningPlanner {

// Missing tools decide first (repair through a thread-scoped route, else
// blocked); with none missing, a worker in the expected directory whose
// handshake is dispatchable gets the task, any other is challenged.
CVTHostProvisioningAction plan(const std::optional<CVTWorkerHostCapabilitySnapshot>& matchingWorker,
                               const std::set<std::string>& requiredTools, std::string_view expectedCWD,
                               const CVTHostProvisioningSurface& surface);

} // namespace CVTHostProvisioningPlanner

nlohmann::json toJson(const CVTWorkerHostCapabilitySnapshot& snapshot);
nlohmann::json toJson(const CVTHostProvisioningSurface& surface);
// Throw CollaborationRecordError.
CVTWorkerHostCapabilitySnapshot decodeWorkerHostCapabilitySnapshot(std::string_view json);
CVTHostProvisioningSurface decodeHostProvisioningSurface(std::string_view json);
CVTHostCapabilityTruth decodeHostCapabilityTruth(std::string_view json);

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CVTHostCapabilityTruth> {
    using Truth = collaboration::CVTHostCapabilityTruth;
    static constexpr std::array<std::pair<Truth, std::string_view>, 4> entries{{
        {Truth::available, "available"},
        {Truth::unavailable, "unavailable"},
        {Truth::unverified, "unverified"},
        {Truth::requiresUserAction, "requires_user_action"},
    }};
};

} // namespace tessory::platform
