/*
 * Decides the next step for handing a task to a worker, and converts the values behind that
 * decision to or from JSON. The decision compares the task's tools with those in the snapshot,
 * then looks at directory and callback readiness, and returns an action holding its own copy of
 * the thread identifier and tools. Nothing is kept between calls.
 */
#include "CollaborationRuntime/provisioning/CVTHostProvisioningPlanner.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"

#include <algorithm>
#include <iterator>

namespace tessory::collaboration {

using namespace jsonfields;

// Inside the initialisers each parenthesised name is the parameter, not the member. Texts and tool
// names go through the entry-text helpers, while the three capability values are stored as given.
CVTWorkerHostCapabilitySnapshot::CVTWorkerHostCapabilitySnapshot(
    std::string_view role, std::string_view threadID, std::string_view cwd,
    const std::set<std::string>& exposedThreadTools, const std::optional<std::string>& permissionProfile,
    CVTHostCapabilityTruth fullFileSystemAccess, CVTHostCapabilityTruth screenRecordingTCC,
    CVTHostCapabilityTruth subagentCompletion, CVTWorkerCallbackReadiness callbackReadiness)
    : role(entryText(role)), threadID(entryText(threadID)), cwd(entryText(cwd)),
      exposedThreadTools(entryTexts(exposedThreadTools)), permissionProfile(optionalEntryText(permissionProfile)),
      fullFileSystemAccess(fullFileSystemAccess), screenRecordingTCC(screenRecordingTCC),
      subagentCompletion(subagentCompletion), callbackReadiness(std::move(callbackReadiness)) {}

// Each return ends the decision, so the order of the checks is their priority. A worker in the
// wrong directory that also lacks a tool is therefore repaired or blocked, not challenged.
CVTHostProvisioningAction CVTHostProvisioningPlanner::plan(
    const std::optional<CVTWorkerHostCapabilitySnapshot>& matchingWorker, const std::set<std::string>& requiredTools,
    std::string_view expectedCWD, const CVTHostProvisioningSurface& surface) {
    if (!matchingWorker) return CVTHostProvisioningAction::createWorkerForMissingRole();
    // The snapshot's fields are public and can be filled without its constructor, so its tools are
    // converted again next to the required ones. Both sides need the same form and sort order for
    // the difference below.
    const auto required = entryTexts(requiredTools);
    const auto exposed = entryTexts(matchingWorker->exposedThreadTools);
    auto threadID = entryText(matchingWorker->threadID);
    std::set<std::string> missing;
    // Required {a, b, c} against exposed {b, d} leaves {a, c}: extra tools on the worker do not
    // matter, and an empty requirement leaves nothing missing.
    std::ranges::set_difference(required, exposed, std::inserter(missing, missing.end()));
    if (!missing.empty()) {
        if (surface.threadScopedToolUpdateAvailable || surface.threadResumeProvisioningAvailable) {
            return CVTHostProvisioningAction::repairExistingWorker(std::move(threadID), std::move(missing));
        }
        return CVTHostProvisioningAction::hostBlockedSameWorker(std::move(threadID), std::move(missing));
    }
    if (sameEntryText(matchingWorker->cwd, expectedCWD) && matchingWorker->callbackReadiness.dispatchable()) {
        return CVTHostProvisioningAction::dispatchExistingWorker(std::move(threadID));
    }
    // Reached when the tools suffice but the directory differs or the handshake is not
    // dispatchable. The missing set is empty here, so the challenge carries the full requirement.
    return CVTHostProvisioningAction::runNoSideEffectChallenge(std::move(threadID), required);
}

nlohmann::json toJson(const CVTWorkerHostCapabilitySnapshot& snapshot) {
    nlohmann::json object{{"role", snapshot.role},
                          {"threadID", snapshot.threadID},
                          {"cwd", snapshot.cwd},
                          {"exposedThreadTools", textArray(snapshot.exposedThreadTools)},
                          {"fullFileSystemAccess", raw(snapshot.fullFileSystemAccess)},
                          {"screenRecordingTCC", raw(snapshot.screenRecordingTCC)},
                          {"subagentCompletion", raw(snapshot.subagentCompletion)},
                          {"callbackReadiness", nlohmann::json(toJson(snapshot.callbackReadiness))}};
    // The key is left out, not written as null, when there is no profile; the decoder accepts
    // both.
    if (snapshot.permissionProfile) object["permissionProfile"] = *snapshot.permissionProfile;
    return object;
}

nlohmann::json toJson(const CVTHostProvisioningSurface& surface) {
    return {{"threadScopedToolUpdateAvailable", surface.threadScopedToolUpdateAvailable},
            {"threadResumeProvisioningAvailable", surface.threadResumeProvisioningAvailable},
            {"globalConfigurationWriteAllowed", surface.globalConfigurationWriteAllowed},
            {"privateHostDatabaseWriteAllowed", surface.privateHostDatabaseWriteAllowed}};
}

CVTWorkerHostCapabilitySnapshot decodeWorkerHostCapabilitySnapshot(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "worker host capability snapshot", [](JsonValueReader value) {
        auto object = value.object();
        // Fields are assigned one by one and the converting constructor is not run, so any text
        // conversion has to come from the field readers.
        CVTWorkerHostCapabilitySnapshot snapshot;
        snapshot.role = entryField(object, "role");
        snapshot.threadID = entryField(object, "threadID");
        snapshot.cwd = entryField(object, "cwd");
        snapshot.exposedThreadTools = textSet(object, "exposedThreadTools");
        snapshot.permissionProfile = optionalEntryField(object, "permissionProfile");
        snapshot.fullFileSystemAccess = enumeration<CVTHostCapabilityTruth>(object, "fullFileSystemAccess");
        snapshot.screenRecordingTCC = enumeration<CVTHostCapabilityTruth>(object, "screenRecordingTCC");
        snapshot.subagentCompletion = enumeration<CVTHostCapabilityTruth>(object, "subagentCompletion");
        snapshot.callbackReadiness = readCVTWorkerCallbackReadiness(object.required("callbackReadiness"));
        return snapshot;
    });
}

CVTHostProvisioningSurface decodeHostProvisioningSurface(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "host provisioning surface", [](JsonValueReader value) {
        auto object = value.object();
        // Braced initialisers run in order, so a document with several bad keys fails at the first
        // one listed here.
        return CVTHostProvisioningSurface{
            .threadScopedToolUpdateAvailable = boolean(object, "threadScopedToolUpdateAvailable"),
            .threadResumeProvisioningAvailable = boolean(object, "threadResumeProvisioningAvailable"),
            .globalConfigurationWriteAllowed = boolean(object, "globalConfigurationWriteAllowed"),
            .privateHostDatabaseWriteAllowed = boolean(object, "privateHostDatabaseWriteAllowed"),
        };
    });
}

CVTHostCapabilityTruth decodeHostCapabilityTruth(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "host capability truth", [](JsonValueReader value) {
        const auto truth = platform::fromRaw<CVTHostCapabilityTruth>(value.stringRef());
        // The dereference below relies on this call not returning for an unknown word;
        // "requires_user_action" is accepted, "requiresUserAction" is not.
        if (!truth) value.fail(platform::JsonReadErrorCategory::invalidValue);
        return *truth;
    });
}

} // namespace tessory::collaboration
