/*
 * Turns JSON bytes into the mirror records and the records back into JSON. Decoding is strict
 * about form and indifferent to meaning: every field must be present with the right type, but any
 * text will do as a status or a version. The small readers throw a private marker at the first
 * field that does not fit, and decodeWith turns that, or a JSON library error, into an empty
 * optional. Both directions take their key names from the tables in the header, so a key is
 * spelled in one place.
 */
#include "CollaborationHostCompanion/bundle/HostContractMirrors.hpp"

namespace tessory::hostcompanion::mirrors {

namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;
// Carries no detail, as callers learn only that decoding failed. The readers that throw it run
// inside decodeWith, which catches it.
struct Undecodable {};

// Looks the name up in the enum's RawValueTable; a new coding key needs its row there.
template <class Key>
std::string keyText(Key key) {
    return std::string(platform::toRaw(key));
}

// A missing key and an explicit null are treated alike: both are refused. The reference points
// into the parsed document, so it must not outlive it.
template <class Key>
const Json& field(const Json& object, Key key) {
    if (!object.is_object()) throw Undecodable{};
    // Uses find because the const operator[] must not be called with a key that is absent.
    const auto found = object.find(keyText(key));
    if (found == object.end() || found->is_null()) throw Undecodable{};
    return *found;
}

// Converts nothing: the number 7 is refused, not read as "7". An empty string is accepted.
template <class Key>
std::string text(const Json& object, Key key) {
    const Json& value = field(object, key);
    if (!value.is_string()) throw Undecodable{};
    return value.get<std::string>();
}

// Takes only the JSON literals true and false; 0, 1 and "true" are refused.
template <class Key>
bool flag(const Json& object, Key key) {
    const Json& value = field(object, key);
    if (!value.is_boolean()) throw Undecodable{};
    return value.get<bool>();
}

// One wrong element refuses the whole list, so ["a", 1] fails instead of giving one entry. An
// empty array is valid and gives an empty vector.
template <class Key>
std::vector<std::string> texts(const Json& object, Key key) {
    const Json& value = field(object, key);
    if (!value.is_array()) throw Undecodable{};
    std::vector<std::string> result;
    for (const auto& element : value) {
        if (!element.is_string()) throw Undecodable{};
        result.push_back(element.get<std::string>());
    }
    return result;
}

template <class Key>
Instant instant(const Json& object, Key key) {
    platform::Iso8601ParseOptions options;
    // Lets a time carry an offset instead of "Z"; 02:00:00+02:00 and 00:00:00Z on the same day are
    // the same instant.
    options.allowOffset = true;
    const auto parsed = platform::parseIso8601(text(object, key), options);
    if (!parsed) throw Undecodable{};
    return *parsed;
}

// Writes no fraction, so a time holding part of a second does not compare equal after being
// encoded and decoded again.
std::string dateText(Instant time) { return platform::formatIso8601(time, platform::Iso8601Fraction::none); }

// The result type is taken from what the decode function returns for a Json value; that call sits
// in decltype and is never run. Exceptions other than the two kinds caught, such as running out of
// memory, pass through to the caller.
template <typename Decode>
auto decodeWith(std::string_view bytes, Decode decode) -> std::optional<decltype(decode(Json{}))> {
    try {
        // The parsed document is a temporary that lives until decode returns. That is long enough
        // for the references field() hands out, and the finished record holds its own copies.
        return decode(Json::parse(bytes));
    } catch (const Undecodable&) {
    } catch (const Json::exception&) {
    }
    return std::nullopt;
}

// Fills the struct by position, so the calls must keep the order of its members. The first seven
// are all strings, and swapping two of them would still compile.
HostTargetMirror decodeTarget(const Json& json) {
    using Key = HostTargetMirror::CodingKey;
    return {text(json, Key::threadID),        text(json, Key::safeTitle),    text(json, Key::cwdFingerprint),
            text(json, Key::role),            text(json, Key::status),       text(json, Key::controllerID),
            text(json, Key::dispatchBatchID), flag(json, Key::isArchived),   flag(json, Key::isStale),
            instant(json, Key::observedAt)};
}

// Filled by position too; the two instants and the two lists are the pairs that could be swapped
// unnoticed.
HostCapabilityMirror decodeCapabilities(const Json& json) {
    using Key = HostCapabilityMirror::CodingKey;
    return {text(json, Key::availability),  text(json, Key::provenance),   instant(json, Key::observedAt),
            instant(json, Key::expiresAt), texts(json, Key::capabilities), texts(json, Key::limitations)};
}

} // namespace

// Assigns by name, so the order here affects only which bad field stops the decoding first. Keys
// that no line asks for are ignored, so an example with additional fields still decodes.
std::optional<HostActionPlanMirror> decodeHostActionPlan(std::string_view bytes) {
    return decodeWith(bytes, [](const Json& json) {
        using Key = HostActionPlanMirror::CodingKey;
        HostActionPlanMirror plan;
        plan.schemaVersion = text(json, Key::schemaVersion);
        plan.actionID = text(json, Key::actionID);
        plan.idempotencyKey = text(json, Key::idempotencyKey);
        plan.taskID = text(json, Key::taskID);
        plan.dispatchBatchID = text(json, Key::dispatchBatchID);
        plan.controllerID = text(json, Key::controllerID);
        // field() only makes sure that something other than null is there. If it is not an object,
        // say a plain string, the first reader inside decodeTarget refuses it.
        plan.target = decodeTarget(field(json, Key::target));
        plan.capabilitySnapshot = decodeCapabilities(field(json, Key::capabilitySnapshot));
        plan.requiredCapabilities = texts(json, Key::requiredCapabilities);
        plan.message = text(json, Key::message);
        plan.createdAt = instant(json, Key::createdAt);
        plan.expiresAt = instant(json, Key::expiresAt);
        plan.dryRunOnly = flag(json, Key::dryRunOnly);
        plan.redactionPolicyVersion = text(json, Key::redactionPolicyVersion);
        return plan;
    });
}

// No field is optional, whatever the delivery state: a receipt with nothing to report in
// safeErrorSummary still needs the key with a string, which may be empty.
std::optional<HostReceiptMirror> decodeHostReceipt(std::string_view bytes) {
    return decodeWith(bytes, [](const Json& json) {
        using Key = HostReceiptMirror::CodingKey;
        HostReceiptMirror receipt;
        receipt.schemaVersion = text(json, Key::schemaVersion);
        receipt.receiptID = text(json, Key::receiptID);
        receipt.planID = text(json, Key::planID);
        receipt.idempotencyKey = text(json, Key::idempotencyKey);
        receipt.taskID = text(json, Key::taskID);
        receipt.dispatchBatchID = text(json, Key::dispatchBatchID);
        receipt.controllerID = text(json, Key::controllerID);
        receipt.deliveryState = text(json, Key::deliveryState);
        receipt.taskStatus = text(json, Key::taskStatus);
        receipt.acknowledgedAt = instant(json, Key::acknowledgedAt);
        receipt.targetSummary = text(json, Key::targetSummary);
        receipt.safeErrorSummary = text(json, Key::safeErrorSummary);
        return receipt;
    });
}

// The ordered JSON type keeps keys in the order they are inserted, so the order of these lines is
// the order of the output. The plain type would sort them and put "controllerID" ahead of
// "threadID".
Ordered encode(const HostTargetMirror& target) {
    using Key = HostTargetMirror::CodingKey;
    Ordered json = Ordered::object();
    json[keyText(Key::threadID)] = target.threadID;
    json[keyText(Key::safeTitle)] = target.safeTitle;
    json[keyText(Key::cwdFingerprint)] = target.cwdFingerprint;
    json[keyText(Key::role)] = target.role;
    json[keyText(Key::status)] = target.status;
    json[keyText(Key::controllerID)] = target.controllerID;
    json[keyText(Key::dispatchBatchID)] = target.dispatchBatchID;
    json[keyText(Key::isArchived)] = target.isArchived;
    json[keyText(Key::isStale)] = target.isStale;
    json[keyText(Key::observedAt)] = dateText(target.observedAt);
    return json;
}

// Empty lists are written as empty arrays, not left out, which decodeCapabilities needs because it
// refuses a missing key.
Ordered encode(const HostCapabilityMirror& capabilities) {
    using Key = HostCapabilityMirror::CodingKey;
    Ordered json = Ordered::object();
    json[keyText(Key::availability)] = capabilities.availability;
    json[keyText(Key::provenance)] = capabilities.provenance;
    json[keyText(Key::observedAt)] = dateText(capabilities.observedAt);
    json[keyText(Key::expiresAt)] = dateText(capabilities.expiresAt);
    json[keyText(Key::capabilities)] = capabilities.capabilities;
    json[keyText(Key::limitations)] = capabilities.limitations;
    return json;
}

// The nested records go through their own overloads and become nested objects. A new field has to
// be added to the struct, its coding keys, their table, the decoder and this encoder together.
Ordered encode(const HostActionPlanMirror& plan) {
    using Key = HostActionPlanMirror::CodingKey;
    Ordered json = Ordered::object();
    json[keyText(Key::schemaVersion)] = plan.schemaVersion;
    json[keyText(Key::actionID)] = plan.actionID;
    json[keyText(Key::idempotencyKey)] = plan.idempotencyKey;
    json[keyText(Key::taskID)] = plan.taskID;
    json[keyText(Key::dispatchBatchID)] = plan.dispatchBatchID;
    json[keyText(Key::controllerID)] = plan.controllerID;
    json[keyText(Key::target)] = encode(plan.target);
    json[keyText(Key::capabilitySnapshot)] = encode(plan.capabilitySnapshot);
    json[keyText(Key::requiredCapabilities)] = plan.requiredCapabilities;
    json[keyText(Key::message)] = plan.message;
    json[keyText(Key::createdAt)] = dateText(plan.createdAt);
    json[keyText(Key::expiresAt)] = dateText(plan.expiresAt);
    json[keyText(Key::dryRunOnly)] = plan.dryRunOnly;
    json[keyText(Key::redactionPolicyVersion)] = plan.redactionPolicyVersion;
    return json;
}

// Writes all twelve keys and no nulls, the form decodeHostReceipt requires, so its output can be
// read back.
Ordered encode(const HostReceiptMirror& receipt) {
    using Key = HostReceiptMirror::CodingKey;
    Ordered json = Ordered::object();
    json[keyText(Key::schemaVersion)] = receipt.schemaVersion;
    json[keyText(Key::receiptID)] = receipt.receiptID;
    json[keyText(Key::planID)] = receipt.planID;
    json[keyText(Key::idempotencyKey)] = receipt.idempotencyKey;
    json[keyText(Key::taskID)] = receipt.taskID;
    json[keyText(Key::dispatchBatchID)] = receipt.dispatchBatchID;
    json[keyText(Key::controllerID)] = receipt.controllerID;
    json[keyText(Key::deliveryState)] = receipt.deliveryState;
    json[keyText(Key::taskStatus)] = receipt.taskStatus;
    json[keyText(Key::acknowledgedAt)] = dateText(receipt.acknowledgedAt);
    json[keyText(Key::targetSummary)] = receipt.targetSummary;
    json[keyText(Key::safeErrorSummary)] = receipt.safeErrorSummary;
    return json;
}

} // namespace tessory::hostcompanion::mirrors
