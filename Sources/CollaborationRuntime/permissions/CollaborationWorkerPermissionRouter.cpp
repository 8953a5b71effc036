/*
 * Decides whether a task goes to an existing worker, to that worker after a permission repair, or
 * to a worker yet to be created, and converts the permission records to and from JSON. Routing
 * rests on two comparisons, samePermissionProfile for profiles and missingCapabilities for
 * capability sets; the equality operators and isMismatch use the same profile comparison, so they
 * agree with the routing on what counts as the same profile. Nothing here keeps state: each result
 * depends on the arguments alone.
 */
#include "CollaborationRuntime/permissions/CollaborationWorkerPermissionRouter.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"

#include <algorithm>
#include <iterator>

namespace tessory::collaboration {

using namespace jsonfields;

// Two absent profiles are the same and an absent one differs from any present one, even an empty
// string. The dereferences below rely on both being present.
bool samePermissionProfile(const std::optional<std::string>& left, const std::optional<std::string>& right) {
    if (!left || !right) return !left && !right;
    return sameEntryText(*left, *right);
}

// Required minus available; extra available capabilities are ignored. Required {A, B} with
// available {B, C} gives {A}. The algorithm needs both ranges sorted in the same order, so the
// capability type has to remain an ordered set.
CollaborationWorkerCapabilities missingCapabilities(const CollaborationWorkerCapabilities& required,
                                                    const CollaborationWorkerCapabilities& available) {
    CollaborationWorkerCapabilities missing;
    std::ranges::set_difference(required, available, std::inserter(missing, missing.end()));
    return missing;
}

// Written by hand, like the two operators after it, because a defaulted one would compare the
// profiles as raw strings and not through samePermissionProfile. A field added to one of these
// types has to be added to its operator as well.
bool operator==(const CollaborationWorkerPermissionRequirement& left,
                const CollaborationWorkerPermissionRequirement& right) {
    return left.requiredCapabilities == right.requiredCapabilities &&
           samePermissionProfile(left.requiredPermissionProfile, right.requiredPermissionProfile);
}

bool operator==(const CollaborationWorkerPermissionActual& left, const CollaborationWorkerPermissionActual& right) {
    return left.availableCapabilities == right.availableCapabilities &&
           samePermissionProfile(left.actualPermissionProfile, right.actualPermissionProfile);
}

bool operator==(const CollaborationWorkerPermissionMismatch& left, const CollaborationWorkerPermissionMismatch& right) {
    return left.missingCapabilities == right.missingCapabilities &&
           samePermissionProfile(left.requiredPermissionProfile, right.requiredPermissionProfile) &&
           samePermissionProfile(left.actualPermissionProfile, right.actualPermissionProfile);
}

// Trusts the stored missing set and does not recompute it, so a decoded value is judged by what
// its document says.
bool CollaborationWorkerPermissionMismatch::isMismatch() const {
    return !samePermissionProfile(actualPermissionProfile, requiredPermissionProfile) || !missingCapabilities.empty();
}

// A worker that matches but falls short is sent to repair, never passed over for a new one;
// creation happens only when no thread matches.
CollaborationWorkerRouteAction CollaborationWorkerPermissionRouter::route(
    const std::optional<std::string>& matchingWorkerThreadID,
    const CollaborationWorkerPermissionRequirement& requirement,
    const std::optional<CollaborationWorkerPermissionActual>& actual) {
    if (!matchingWorkerThreadID) return CollaborationWorkerRouteAction::createWorkerForMissingRole();
    // With no report on the worker, a default value stands in. It has no profile to match the
    // required one, so the worker goes to repair even when no capabilities are required.
    const auto known = actual.value_or(CollaborationWorkerPermissionActual{});
    auto missing = missingCapabilities(requirement.requiredCapabilities, known.availableCapabilities);
    // Moved from in both returns below, of which only one runs.
    auto threadID = entryText(*matchingWorkerThreadID);
    if (samePermissionProfile(known.actualPermissionProfile, requirement.requiredPermissionProfile) &&
        missing.empty()) {
        return CollaborationWorkerRouteAction::dispatchExistingWorker(std::move(threadID));
    }
    // The texts pass through entryText before they enter the mismatch, while an absent actual
    // profile stays absent, so a repair can tell an unknown profile from a wrong one.
    return CollaborationWorkerRouteAction::repairExistingWorker(
        std::move(threadID), {.requiredPermissionProfile = entryText(requirement.requiredPermissionProfile),
                              .actualPermissionProfile = optionalEntryText(known.actualPermissionProfile),
                              .missingCapabilities = std::move(missing)});
}

nlohmann::json toJson(const CollaborationWorkerCapabilities& capabilities) {
    // Starts as an explicit array, since a default json value is null and an empty set would then
    // be written as null instead of [].
    nlohmann::json array = nlohmann::json::array();
    for (const auto capability : capabilities) array.push_back(raw(capability));
    return array;
}

nlohmann::json toJson(const CollaborationWorkerPermissionRequirement& requirement) {
    return {{"requiredCapabilities", toJson(requirement.requiredCapabilities)},
            {"requiredPermissionProfile", requirement.requiredPermissionProfile}};
}

nlohmann::json toJson(const CollaborationWorkerPermissionActual& actual) {
    nlohmann::json object{{"availableCapabilities", toJson(actual.availableCapabilities)}};
    // An absent profile leaves the key out, which the decoder reads back through
    // optionalEntryField.
    if (actual.actualPermissionProfile) object["actualPermissionProfile"] = *actual.actualPermissionProfile;
    return object;
}

nlohmann::json toJson(const CollaborationWorkerPermissionMismatch& mismatch) {
    nlohmann::json object{{"requiredPermissionProfile", mismatch.requiredPermissionProfile},
                          {"missingCapabilities", toJson(mismatch.missingCapabilities)}};
    if (mismatch.actualPermissionProfile) object["actualPermissionProfile"] = *mismatch.actualPermissionProfile;
    return object;
}

namespace jsonfields {

// Reads the array that toJson writes for a set. Repeated names collapse into one entry and the
// order of the document is lost. It sits in jsonfields so that the repair receipt's decoder can
// use it too.
CollaborationWorkerCapabilities capabilitySet(platform::JsonObjectReader& object, std::string_view key) {
    CollaborationWorkerCapabilities capabilities;
    object.required(key).array().forEach([&](JsonValueReader element) {
        const auto capability = platform::fromRaw<CollaborationWorkerCapability>(element.stringRef());
        // One unknown name fails the read instead of being skipped, so a requirement cannot
        // silently lose a capability. The call must not return, because the next line dereferences
        // the optional.
        if (!capability) element.fail(platform::JsonReadErrorCategory::invalidValue);
        capabilities.insert(*capability);
    });
    return capabilities;
}

} // namespace jsonfields

// The profile is required here but optional in the actual record below: a requirement always names
// one, while a worker's own may be unknown.
CollaborationWorkerPermissionRequirement decodeWorkerPermissionRequirement(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "worker permission requirement", [](JsonValueReader value) {
        auto object = value.object();
        CollaborationWorkerPermissionRequirement requirement;
        requirement.requiredCapabilities = capabilitySet(object, "requiredCapabilities");
        requirement.requiredPermissionProfile = entryField(object, "requiredPermissionProfile");
        return requirement;
    });
}

CollaborationWorkerPermissionActual decodeWorkerPermissionActual(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "worker permission actual", [](JsonValueReader value) {
        auto object = value.object();
        CollaborationWorkerPermissionActual actual;
        actual.actualPermissionProfile = optionalEntryField(object, "actualPermissionProfile");
        actual.availableCapabilities = capabilitySet(object, "availableCapabilities");
        return actual;
    });
}

// Takes the three fields as stored without checking that they form a real mismatch, so isMismatch
// can be false for a decoded value.
CollaborationWorkerPermissionMismatch decodeWorkerPermissionMismatch(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "worker permission mismatch", [](JsonValueReader value) {
        auto object = value.object();
        CollaborationWorkerPermissionMismatch mismatch;
        mismatch.requiredPermissionProfile = entryField(object, "requiredPermissionProfile");
        mismatch.actualPermissionProfile = optionalEntryField(object, "actualPermissionProfile");
        mismatch.missingCapabilities = capabilitySet(object, "missingCapabilities");
        return mismatch;
    });
}

} // namespace tessory::collaboration
