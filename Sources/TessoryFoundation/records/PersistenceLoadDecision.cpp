/*
 * Converts a load decision to and from a JSON object in which the member name gives the kind and
 * its value holds any version numbers. Reading first counts the recognised names, and the branches
 * after that rely on exactly one being present.
 */
#include "TessoryFoundation/records/PersistenceLoadDecision.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include <nlohmann/json.hpp>

namespace tessory::foundation {

nlohmann::json PersistenceLoadDecision::toJson() const {
    switch (kind) {
    case Kind::supported: return nlohmann::json{{"supported", nlohmann::json::object()}};
    case Kind::requiresMigration:
        return nlohmann::json{{"requiresMigration", {{"fromFormat", format}, {"fromSchemaMajor", schemaMajor}}}};
    case Kind::futureUnsupported:
        return nlohmann::json{{"futureUnsupported", {{"format", format}, {"schemaMajor", schemaMajor}}}};
    // Leaves the switch for the return below, so the function also ends in a return for a kind
    // outside the enumerators.
    case Kind::recoveryRequired: break;
    }
    return nlohmann::json{{"recoveryRequired", nlohmann::json::object()}};
}

PersistenceLoadDecision PersistenceLoadDecision::fromJson(const nlohmann::json& json) {
    JsonValueReader root(json);
    auto object = root.object();
    int recognised = 0;
    for (const auto* name : {"supported", "requiresMigration", "futureUnsupported", "recoveryRequired"}) {
        if (object.contains(name)) ++recognised;
    }
    // An empty object counts 0 and one with both "supported" and "recoveryRequired" counts 2; both
    // are refused.
    if (recognised != 1) failCaseKeyCount(root);

    if (auto member = object.find("supported")) {
        (void)member->object();
        return supported();
    }
    if (auto member = object.find("recoveryRequired")) {
        (void)member->object();
        return recoveryRequired();
    }
    if (auto member = object.find("requiresMigration")) {
        auto payload = member->object();
        // Read into a local first because the evaluation order of function arguments is
        // unspecified; this way fromFormat is always read before fromSchemaMajor.
        const auto fromFormat = payload.required("fromFormat").readInt64();
        return requiresMigration(fromFormat, payload.required("fromSchemaMajor").readInt64());
    }
    // With a count of 1 and the other three names absent, this member must be present.
    auto payload = object.required("futureUnsupported").object();
    const auto format = payload.required("format").readInt64();
    return futureUnsupported(format, payload.required("schemaMajor").readInt64());
}

} // namespace tessory::foundation
