/*
 * Turns a pending profile change into the bytes of its document and back, in two steps each way.
 * Going out, storedForm flattens the typed record or receipt into plain strings, numbers and
 * UUIDs, and encode writes these with the binding as JSON. Coming back, parse restores only that
 * flat form, and decodeRecord or decodeReceipt then tests it and builds the typed value. A record
 * or receipt fresh from parse is therefore unchecked and must pass through its decode function
 * before use. The calls share no state.
 */
#include "TessoryUserAccountStorage/vault/ProfilePendingRecords.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"

#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace tessory::useraccounts::pendingrecords {
namespace {

using Json = nlohmann::ordered_json;
using platform::JsonValueReader;
using platform::Uuid;

// 2^53 - 1, the end of the range in which a double holds every integer exactly, so a JSON reader
// that keeps numbers as doubles still sees the same revision.
constexpr std::int64_t kLargestRevision = 9'007'199'254'740'991;

// Being noreturn, it lets the code after a failed test dereference the optional that was tested.
[[noreturn]] void refused() { throw ProfileServiceError(ProfileServiceErrorCase::storageUnavailable); }

// Only the throw matters; the result is dropped. A failure leaves as a SharingError, not as the
// error of refused().
void versionFour(const Uuid& uuid) { sharing::SharingWire::uuid(uuid.lowercaseString()); }

// Empty optionals are left out rather than written as null, so a record without them gives the
// same bytes when it is read and written again. A member added here needs its counterpart in
// readRecord and storedForm, or the round trip loses it.
Json recordJson(const StoredRecord& record) {
    Json json = Json::object();
    Json actions = Json::object();
    for (const auto& [name, uuid] : record.actions) actions[name] = uuid.uuidString();
    json["actions"] = std::move(actions);
    json["actorUserID"] = record.actorUserID.uuidString();
    json["avatarAction"] = record.avatarAction;
    json["commitOperationID"] = record.commitOperationID.uuidString();
    json["deviceID"] = record.deviceID.uuidString();
    json["expectedRevision"] = record.expectedRevision;
    if (record.flow) json["flow"] = toJson(*record.flow);
    json["flowID"] = record.flowID.uuidString();
    if (record.height) json["height"] = *record.height;
    json["name"] = record.name;
    if (record.newEmail) json["newEmail"] = *record.newEmail;
    json["originalSessionID"] = record.originalSessionID.uuidString();
    json["ownerNonce"] = record.ownerNonce.uuidString();
    if (record.pixels) json["pixels"] = platform::base64Encode(*record.pixels);
    json["refusedActions"] = record.refusedActions;
    json["stage"] = record.stage;
    json["startOperationID"] = record.startOperationID.uuidString();
    json["verifier"] = record.verifier;
    if (record.width) json["width"] = *record.width;
    return json;
}

// Tests presence and type only. An unknown stage, action name or avatarAction passes here as text
// and is refused later by decodeRecord.
StoredRecord readRecord(JsonValueReader value) {
    auto object = value.object();
    StoredRecord record;
    object.required("actions").object().forEachMember(
        [&](const std::string& name, JsonValueReader uuid) { record.actions.emplace(name, uuid.readUuid()); });
    record.actorUserID = object.required("actorUserID").readUuid();
    record.avatarAction = object.required("avatarAction").readString();
    record.commitOperationID = object.required("commitOperationID").readUuid();
    record.deviceID = object.required("deviceID").readUuid();
    record.expectedRevision = object.required("expectedRevision").readInt64();
    if (auto flow = object.optional("flow")) record.flow = readProfileChangeFlow(*flow);
    record.flowID = object.required("flowID").readUuid();
    if (auto height = object.optional("height")) record.height = height->readInt64();
    record.name = object.required("name").readString();
    if (auto email = object.optional("newEmail")) record.newEmail = email->readString();
    record.originalSessionID = object.required("originalSessionID").readUuid();
    record.ownerNonce = object.required("ownerNonce").readUuid();
    if (auto pixels = object.optional("pixels")) record.pixels = pixels->readData();
    object.required("refusedActions").array().forEach([&](JsonValueReader name) {
        record.refusedActions.push_back(name.readString());
    });
    record.stage = object.required("stage").readString();
    record.startOperationID = object.required("startOperationID").readUuid();
    record.verifier = object.required("verifier").readString();
    if (auto width = object.optional("width")) record.width = width->readInt64();
    return record;
}

Json receiptJson(const StoredReceipt& receipt) {
    Json json = Json::object();
    json["actorUserID"] = receipt.actorUserID.uuidString();
    json["commitOperationID"] = receipt.commitOperationID.uuidString();
    json["flowID"] = receipt.flowID.uuidString();
    json["originalSessionID"] = receipt.originalSessionID.uuidString();
    json["outcome"] = receipt.outcome;
    return json;
}

StoredReceipt readReceipt(JsonValueReader value) {
    auto object = value.object();
    return {.actorUserID = object.required("actorUserID").readUuid(),
            .originalSessionID = object.required("originalSessionID").readUuid(),
            .flowID = object.required("flowID").readUuid(),
            .commitOperationID = object.required("commitOperationID").readUuid(),
            .outcome = object.required("outcome").readString()};
}

} // namespace

StoredRecord storedForm(const ProfilePendingRecord& record) {
    StoredRecord stored{.actorUserID = record.actorUserID,
                        .deviceID = record.deviceID,
                        .originalSessionID = record.originalSessionID,
                        .ownerNonce = record.ownerNonce,
                        .flowID = record.flowID,
                        .startOperationID = record.startOperationID,
                        .commitOperationID = record.commitOperationID,
                        .expectedRevision = record.expectedRevision,
                        .name = record.values.displayName(),
                        .newEmail = record.values.newEmail(),
                        .avatarAction = "keep",
                        .width = std::nullopt,
                        .height = std::nullopt,
                        .pixels = std::nullopt,
                        .verifier = record.verifier.withValue([](std::string_view text) { return std::string(text); }),
                        .stage = std::string(platform::toRaw(record.stage)),
                        .flow = record.flow,
                        .actions = {},
                        .refusedActions = {}};
    // The stored form starts as "keep" without picture members, and the two other edits overwrite
    // that. A replacement sets width, height and pixels together, which is the all or nothing rule
    // that decodeRecord tests.
    if (std::holds_alternative<ProfileAvatarRemove>(record.values.avatar())) stored.avatarAction = "remove";
    if (const auto* pixels = std::get_if<ProfileAvatarPixels>(&record.values.avatar())) {
        stored.avatarAction = "replace";
        stored.width = pixels->width();
        stored.height = pixels->height();
        stored.pixels = pixels->rgba8();
    }
    for (const auto& [action, uuid] : record.actionIDs) stored.actions.emplace(platform::toRaw(action), uuid);
    for (auto action : record.refusedActions) stored.refusedActions.emplace_back(platform::toRaw(action));
    // Array order is part of the written bytes, so the names are put in text order, whatever order
    // the actions themselves have.
    std::ranges::sort(stored.refusedActions);
    return stored;
}

StoredReceipt storedForm(const ProfilePendingReceipt& receipt) {
    return {.actorUserID = receipt.actorUserID,
            .originalSessionID = receipt.originalSessionID,
            .flowID = receipt.flowID,
            .commitOperationID = receipt.commitOperationID,
            .outcome = std::string(platform::toRaw(receipt.outcome))};
}

// The caller gets a complete record or an exception, never a partly checked one. The order of the
// checks decides which error appears when several members are bad: a record of another device is
// refused before its identifiers are looked at.
ProfilePendingRecord decodeRecord(const StoredRecord& stored, const Uuid& deviceID) {
    if (stored.deviceID != deviceID) refused();
    if (stored.expectedRevision < 1 || stored.expectedRevision > kLargestRevision) refused();
    if (stored.actions.size() > 4) refused();
    // The set merges equal names, so a smaller set means a duplicate: two entries with the same
    // name give a set of 1 against a list of 2. Without this test the duplicate would vanish
    // silently in the typed set below.
    if (std::set<std::string>(stored.refusedActions.begin(), stored.refusedActions.end()).size() !=
        stored.refusedActions.size()) {
        refused();
    }
    for (const auto* uuid : {&stored.actorUserID, &stored.deviceID, &stored.originalSessionID, &stored.ownerNonce,
                             &stored.flowID, &stored.startOperationID, &stored.commitOperationID}) {
        versionFour(*uuid);
    }
    // The flow, its start and its commit need three different identifiers; the three comparisons
    // cover each pair.
    if (stored.flowID == stored.startOperationID || stored.flowID == stored.commitOperationID ||
        stored.startOperationID == stored.commitOperationID) {
        refused();
    }
    std::map<ProfilePendingAction, Uuid> actionIDs;
    std::set<Uuid> actionUuids;
    for (const auto& [name, uuid] : stored.actions) {
        const auto action = platform::fromRaw<ProfilePendingAction>(name);
        if (!action) refused();
        // An action may not reuse one of the three identifiers of the flow either. Reuse among the
        // actions themselves shows only after the loop.
        if (uuid == stored.flowID || uuid == stored.startOperationID || uuid == stored.commitOperationID) refused();
        versionFour(uuid);
        actionIDs.emplace(*action, uuid);
        actionUuids.insert(uuid);
    }
    // Names are unique as map keys, but two of them may carry the same UUID. Then actionIDs holds
    // 2 entries and actionUuids 1, and the record is refused.
    if (actionUuids.size() != actionIDs.size()) refused();
    std::set<ProfilePendingAction> refusedActions;
    for (const auto& name : stored.refusedActions) {
        const auto action = platform::fromRaw<ProfilePendingAction>(name);
        // An action can be refused only if it was given an identifier, so refusedActions stays a
        // subset of the keys of actionIDs. The name is tested first because an unknown one has no
        // action to look up.
        if (!action || !actionIDs.contains(*action)) refused();
        refusedActions.insert(*action);
    }
    // Two flags are needed because a partial set is wrong in both cases: a width alone makes
    // anyAvatarMember true, which refuses "keep" and "remove", and leaves allAvatarMembers false,
    // which refuses "replace".
    const bool anyAvatarMember = stored.width || stored.height || stored.pixels;
    const bool allAvatarMembers = stored.width && stored.height && stored.pixels;
    std::optional<ProfileAvatarEdit> edit;
    if (stored.avatarAction == "keep" || stored.avatarAction == "remove") {
        if (anyAvatarMember) refused();
        edit = stored.avatarAction == "keep" ? ProfileAvatarEdit(ProfileAvatarKeep{})
                                             : ProfileAvatarEdit(ProfileAvatarRemove{});
    } else if (stored.avatarAction == "replace") {
        if (!allAvatarMembers) refused();
        // The constructor tests the edges and the byte count against them; its own error passes
        // through.
        edit = ProfileAvatarPixels(*stored.width, *stored.height, *stored.pixels);
    } else {
        refused();
    }
    ProfileEditValues values(stored.name, stored.newEmail, std::move(*edit));
    // Stored text must already be in the form that ProfileEditValues yields. If the constructor
    // changed the name or the address, the record is refused instead of being quietly altered.
    if (values.displayName() != stored.name || values.newEmail() != stored.newEmail) refused();
    if (stored.flow) {
        // The stored flow must belong to this record, with the same identifier and the same
        // expected revision. The expiry only has to be a finite time after 1970 began; it is not
        // compared with the clock, so a flow that has run out still decodes.
        const double unixSeconds = stored.flow->expiresAt.unixSeconds();
        if (stored.flow->flowID != stored.flowID || stored.flow->expectedRevision != stored.expectedRevision ||
            !std::isfinite(unixSeconds) || !(unixSeconds > 0)) {
            refused();
        }
    }
    const auto stage = platform::fromRaw<ProfilePendingStage>(stored.stage);
    // The verifier is built before the stage is tested, so if both are bad the verifier's error is
    // the one thrown.
    auto verifier = FlowVerifier::fromProtectedValue(stored.verifier);
    if (!stage) refused();
    return {.actorUserID = stored.actorUserID,
            .deviceID = stored.deviceID,
            .originalSessionID = stored.originalSessionID,
            .ownerNonce = stored.ownerNonce,
            .flowID = stored.flowID,
            .startOperationID = stored.startOperationID,
            .commitOperationID = stored.commitOperationID,
            .expectedRevision = stored.expectedRevision,
            .values = std::move(values),
            .verifier = std::move(verifier),
            .stage = *stage,
            .flow = stored.flow,
            .actionIDs = std::move(actionIDs),
            .refusedActions = std::move(refusedActions)};
}

// A receipt carries no device identifier of its own, so unlike decodeRecord this takes none to
// compare; the device stands only in the enclosing document.
ProfilePendingReceipt decodeReceipt(const StoredReceipt& stored) {
    for (const auto* uuid : {&stored.actorUserID, &stored.originalSessionID, &stored.flowID, &stored.commitOperationID}) {
        versionFour(*uuid);
    }
    const auto outcome = platform::fromRaw<ProfileRecoveryOutcome>(stored.outcome);
    if (!outcome) refused();
    return {.actorUserID = stored.actorUserID,
            .originalSessionID = stored.originalSessionID,
            .flowID = stored.flowID,
            .commitOperationID = stored.commitOperationID,
            .outcome = *outcome};
}

// Writes whichever of receipt and record is set; keeping to at most one is up to the caller.
platform::Bytes encode(const Document& document) {
    Json json = Json::object();
    json["audience"] = document.audience;
    json["deviceID"] = document.deviceID.uuidString();
    json["environment"] = document.environment;
    json["origin"] = document.origin;
    if (document.receipt) json["receipt"] = receiptJson(*document.receipt);
    if (document.record) json["record"] = recordJson(*document.record);
    json["revision"] = document.revision.uuidString();
    json["schema"] = document.schema;
    json["scope"] = document.scope;
    auto bytes = platform::canonicalJsonBytes(json, {.keyOrder = platform::JsonKeyOrder::utf8Bytes, .escapeSlashes = false});
    // The limit applies to the finished bytes, so the growth through base64 counts: a 2 by 2
    // picture has 16 bytes of pixels but takes 24 characters. A document of exactly kDocumentLimit
    // bytes still passes.
    if (bytes.size() > kDocumentLimit) refused();
    return bytes;
}

// The schema and the binding are read but not compared with expected values, and kDocumentLimit is
// not applied; both are left to the caller.
Document parse(platform::ByteView bytes) {
    // Repeated members collapse into one here and the order of members is lost, so neither can be
    // noticed from the result. Comparing the bytes written from it with the stored ones reveals
    // both.
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end());
    auto object = JsonValueReader(json).object();
    Document document;
    document.audience = object.required("audience").readString();
    document.deviceID = object.required("deviceID").readUuid();
    document.environment = object.required("environment").readString();
    document.origin = object.required("origin").readString();
    if (auto receipt = object.optional("receipt")) document.receipt = readReceipt(*receipt);
    if (auto record = object.optional("record")) document.record = readRecord(*record);
    // Replaces the random revision a new Document starts with; otherwise writing the document
    // again would give different bytes.
    document.revision = object.required("revision").readUuid();
    document.schema = object.required("schema").readString();
    document.scope = object.required("scope").readString();
    return document;
}

} // namespace tessory::useraccounts::pendingrecords
