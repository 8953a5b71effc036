/*
 * Converts the vault's contents between three forms: model values, plain records and JSON bytes.
 * Saving goes from a model value through from() to a record and then through encode(); loading
 * goes through decodeBlob() and then contents(). The two loading steps check different things: the
 * first covers size, JSON, field types and version, the second the environment and the rules of
 * the model's own types. A decoded Blob is therefore not yet known to be usable until contents()
 * has returned.
 */
#include "TessoryUserAccountStorage/records/SessionVaultRecords.hpp"

#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tessory::useraccounts::records {
namespace {

using platform::JsonObjectReader;
using platform::JsonValueReader;
using Json = nlohmann::ordered_json;

[[noreturn]] void fail(ProtectedVaultErrorCase errorCase) { throw ProtectedVaultError(errorCase); }

// Name and audience must both match exactly; a production name with the dev2 audience belongs to
// neither environment.
bool sameEnvironment(const std::string& name, const std::string& audience, const AccountEnvironment& environment) {
    return name == environment.name && audience == environment.audience;
}

// JSON has no number for infinity or NaN, so such a date stops the encoding before any bytes are
// returned. The raw double is stored without rounding to milliseconds.
Json date(SwiftDate value) {
    if (!std::isfinite(value.secondsSinceReferenceDate)) fail(ProtectedVaultErrorCase::invalidBlob);
    return value.secondsSinceReferenceDate;
}

// The set is iterated in its sorted order, so equal sets give equal arrays. An empty set gives an
// empty array, which the reader needs because it requires the key.
Json uuidSet(const std::set<Uuid>& uuids) {
    Json array = Json::array();
    for (const auto& uuid : uuids) array.push_back(uuid.uuidString());
    return array;
}

// An identifier that is listed twice is kept once, without an error.
std::set<Uuid> readUuidSet(JsonValueReader value) {
    std::set<Uuid> uuids;
    value.array().forEach([&](JsonValueReader element) { uuids.insert(element.readUuid()); });
    return uuids;
}

// The order of the assignments is the order of the keys in the stored bytes, because toBytes()
// keeps keys as given; moving a line changes the encoding.
Json sessionJson(const SessionRecord& record) {
    Json json = Json::object();
    json["instanceID"] = record.instanceID.uuidString();
    json["value"] = record.value;
    json["name"] = record.name;
    json["audience"] = record.audience;
    json["absolute"] = date(record.absolute);
    json["idle"] = date(record.idle);
    // Zero is expressed by leaving the key out. readSession() accepts the absence, so records with
    // and without the key can both be read.
    if (record.serviceAheadMilliseconds != 0) json["serviceAheadMilliseconds"] = record.serviceAheadMilliseconds;
    return json;
}

// Only presence and type are checked here. The environment and the credential's text wait for
// SessionRecord::decode().
SessionRecord readSession(JsonValueReader value) {
    auto object = value.object();
    SessionRecord record{.instanceID = object.required("instanceID").readUuid(),
                         .value = object.required("value").readString(),
                         .name = object.required("name").readString(),
                         .audience = object.required("audience").readString(),
                         .absolute = object.required("absolute").readSwiftDate(),
                         .idle = object.required("idle").readSwiftDate()};
    if (const auto ahead = object.optional("serviceAheadMilliseconds")) {
        record.serviceAheadMilliseconds = ahead->readInt64();
    }
    return record;
}

// Absent optional values are left out, not written as null. The three flow fields are written
// independently; that they belong together is enforced in LoginRecord::decode().
Json loginJson(const LoginRecord& record) {
    Json json = Json::object();
    json["email"] = record.email;
    json["deviceLabel"] = record.deviceLabel;
    json["deviceID"] = record.deviceID.uuidString();
    json["revokeOnly"] = record.revokeOnly;
    json["name"] = record.name;
    json["audience"] = record.audience;
    json["startOperationID"] = record.startOperationID.uuidString();
    json["verifier"] = record.verifier;
    if (record.flowID) json["flowID"] = *record.flowID;
    if (record.expiresAt) json["expiresAt"] = date(*record.expiresAt);
    if (record.resendAfter) json["resendAfter"] = date(*record.resendAfter);
    if (record.verificationOperationID) json["verificationOperationID"] = record.verificationOperationID->uuidString();
    return json;
}

// Takes any mix of the optional fields, so a record with a flowID but no expiresAt gets through
// here and is refused when it is decoded.
LoginRecord readLogin(JsonValueReader value) {
    auto object = value.object();
    LoginRecord record{.email = object.required("email").readString(),
                       .deviceLabel = object.required("deviceLabel").readString(),
                       .deviceID = object.required("deviceID").readUuid(),
                       .revokeOnly = object.required("revokeOnly").readBool(),
                       .name = object.required("name").readString(),
                       .audience = object.required("audience").readString(),
                       .startOperationID = object.required("startOperationID").readUuid(),
                       .verifier = object.required("verifier").readString(),
                       .flowID = std::nullopt,
                       .expiresAt = std::nullopt,
                       .resendAfter = std::nullopt,
                       .verificationOperationID = std::nullopt};
    if (const auto flowID = object.optional("flowID")) record.flowID = flowID->readString();
    if (const auto expiresAt = object.optional("expiresAt")) record.expiresAt = expiresAt->readSwiftDate();
    if (const auto resendAfter = object.optional("resendAfter")) record.resendAfter = resendAfter->readSwiftDate();
    if (const auto verification = object.optional("verificationOperationID")) {
        record.verificationOperationID = verification->readUuid();
    }
    return record;
}

// Both the ordered JSON type and the asGiven option are needed for the keys to come out in the
// order in which they were assigned.
platform::Bytes toBytes(const Json& json) {
    const auto text = platform::canonicalJson(json, {.keyOrder = platform::JsonKeyOrder::asGiven});
    return platform::Bytes(text.begin(), text.end());
}

// Shared frame of both decoders: bound the size, parse, let `read` build the document, then check
// its version. `read` must return a value with a `version` member that owns its data, since the
// parsed tree ends with this function.
template <class Read>
auto parseDocument(platform::ByteView bytes, std::size_t limit, Read&& read) {
    // Tested before parsing, so oversized input costs no parsing work. Exactly `limit` bytes are
    // still accepted.
    if (bytes.size() > limit) fail(ProtectedVaultErrorCase::invalidBlob);
    try {
        const auto tree =
            platform::parseStrictJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                      {.maximumBytes = limit, .allowScalarTopLevel = false});
        auto document = read(JsonValueReader(tree).object());
        // The version is compared after all fields are read, so a document of another version may
        // fail on a missing field first; either way the caller gets invalidBlob.
        if (document.version != 1) fail(ProtectedVaultErrorCase::invalidBlob);
        return document;
    } catch (const ProtectedVaultError&) {
        // Passes on a storage error with its own case. Other standard exceptions, such as those
        // for bad JSON or a missing field, become invalidBlob below, so callers handle a single
        // error type.
        throw;
    } catch (const std::exception&) {
        fail(ProtectedVaultErrorCase::invalidBlob);
    }
}

} // namespace

// Every call draws a new instanceID, so converting the same session twice gives two distinct
// records. Code that needs a stable identity must keep the record, not convert the session again.
// The credential is copied out as plain text, because the stored form holds its characters.
SessionRecord SessionRecord::from(const ProtectedSession& session) {
    return {.instanceID = Uuid::random(),
            .value = session.credential.withValue([](std::string_view value) { return std::string(value); }),
            .name = session.environment.name,
            .audience = session.environment.audience,
            .absolute = session.absoluteExpiresAt,
            .idle = session.idleExpiresAt,
            .serviceAheadMilliseconds = session.serviceAheadMilliseconds};
}

// Yields a session only for the environment the record was saved under. A non-finite date is
// reported as invalidEnvironment too. The expiry is not compared with the clock, so an expired
// session still decodes. The instanceID has no place in the result. A credential text that
// OpaqueCredential refuses surfaces as AccountError(invalidSession), not as a ProtectedVaultError.
ProtectedSession SessionRecord::decode(const AccountEnvironment& environment) const {
    if (!sameEnvironment(name, audience, environment) || !std::isfinite(absolute.secondsSinceReferenceDate) ||
        !std::isfinite(idle.secondsSinceReferenceDate)) {
        fail(ProtectedVaultErrorCase::invalidEnvironment);
    }
    return {.credential = OpaqueCredential(value),
            .environment = environment,
            .absoluteExpiresAt = absolute,
            .idleExpiresAt = idle,
            .serviceAheadMilliseconds = serviceAheadMilliseconds};
}

LoginRecord LoginRecord::from(const ProtectedLoginContext& login) {
    LoginRecord record{.email = login.email,
                       .deviceLabel = login.deviceLabel,
                       .deviceID = login.deviceID,
                       .revokeOnly = login.revokeOnly,
                       .name = login.environment.name,
                       .audience = login.environment.audience,
                       .startOperationID = login.startOperationID,
                       .verifier = login.verifier.withValue([](std::string_view value) { return std::string(value); }),
                       .flowID = std::nullopt,
                       .expiresAt = std::nullopt,
                       .resendAfter = std::nullopt,
                       .verificationOperationID = login.verificationOperationID};
    // The three flow fields are set together or not at all, which is the rule decode() checks on
    // the way back.
    if (login.flow) {
        record.flowID = login.flow->id;
        record.expiresAt = login.flow->expiresAt;
        record.resendAfter = login.flow->resendAfter;
    }
    return record;
}

// Rebuilds the login and validates the stored verifier again through fromProtectedValue(), which
// throws AccountError(invalidSession) for a text it does not accept.
ProtectedLoginContext LoginRecord::decode(const AccountEnvironment& environment) const {
    if (!sameEnvironment(name, audience, environment)) fail(ProtectedVaultErrorCase::invalidEnvironment);
    const bool withFlow = flowID.has_value();
    // flowID decides for all three. With all absent the login has no flow yet; with flowID and
    // expiresAt but no resendAfter the record is refused instead of being given a made-up time.
    if (expiresAt.has_value() != withFlow || resendAfter.has_value() != withFlow) {
        fail(ProtectedVaultErrorCase::invalidBlob);
    }
    std::optional<EmailFlow> flow;
    if (withFlow) flow = EmailFlow{.id = *flowID, .expiresAt = *expiresAt, .resendAfter = *resendAfter};
    return ProtectedLoginContext(email, deviceLabel, environment, deviceID, revokeOnly, startOperationID,
                                 FlowVerifier::fromProtectedValue(verifier), flow, verificationOperationID);
}

// All or nothing: one record that fails to decode, even a queued revocation, throws and no
// contents are returned. The queue order is kept. The cancelled identifiers are not part of the
// result, so code that needs them reads the Blob.
ProtectedVaultContents Blob::contents(const AccountEnvironment& environment) const {
    ProtectedVaultContents contents;
    if (active) contents.session = active->decode(environment);
    if (login) contents.login = login->decode(environment);
    for (const auto& revocation : revocations) {
        contents.revocations.push_back({.id = revocation.id, .session = revocation.session.decode(environment)});
    }
    return contents;
}

// Adds at the end unless the queue already has the same id or the same credential. With id A
// queued for token T, appending id B for T changes nothing and A remains, so a token is not queued
// twice through this method. Repeating a call is harmless.
void Blob::append(const PendingRevocation& revocation) {
    const auto value = revocation.session.credential.withValue([](std::string_view text) { return std::string(text); });
    for (const auto& queued : revocations) {
        if (queued.id == revocation.id || queued.session.value == value) return;
    }
    revocations.push_back({.id = revocation.id, .session = SessionRecord::from(revocation.session)});
}

// An absent session or login is left out, but revocations and cancelled are written even when
// empty, because decodeBlob() requires both keys. The version is written as the blob holds it, and
// only 1 can be read back.
platform::Bytes encode(const Blob& blob) {
    Json json = Json::object();
    json["version"] = blob.version;
    if (blob.active) json["active"] = sessionJson(*blob.active);
    if (blob.login) json["login"] = loginJson(*blob.login);
    Json revocations = Json::array();
    for (const auto& revocation : blob.revocations) {
        Json entry = Json::object();
        entry["id"] = revocation.id.uuidString();
        entry["session"] = sessionJson(revocation.session);
        revocations.push_back(std::move(entry));
    }
    json["revocations"] = std::move(revocations);
    json["cancelled"] = uuidSet(blob.cancelled);
    return toBytes(json);
}

// All three keys are required by decodeMarker(), so they are written unconditionally.
platform::Bytes encode(const Marker& marker) {
    Json json = Json::object();
    json["version"] = marker.version;
    json["quarantined"] = marker.quarantined;
    json["cancelled"] = uuidSet(marker.cancelled);
    return toBytes(json);
}

// Revocations keep their stored order, and duplicates among them are not removed here; append()
// does that when entries are added. Whether the records fit an environment is decided later by
// contents().
Blob decodeBlob(platform::ByteView bytes) {
    return parseDocument(bytes, kMaximumBlobBytes, [](JsonObjectReader object) {
        Blob blob;
        blob.version = object.required("version").readInt64();
        if (const auto active = object.optional("active")) blob.active = readSession(*active);
        if (const auto login = object.optional("login")) blob.login = readLogin(*login);
        object.required("revocations").array().forEach([&](JsonValueReader entry) {
            auto revocation = entry.object();
            blob.revocations.push_back(
                {.id = revocation.required("id").readUuid(), .session = readSession(revocation.required("session"))});
        });
        blob.cancelled = readUuidSet(object.required("cancelled"));
        return blob;
    });
}

// Works under the marker's own size limit, with the same version rule as the blob. A missing
// quarantined flag makes the marker invalid; it is not taken as false.
Marker decodeMarker(platform::ByteView bytes) {
    return parseDocument(bytes, kMaximumMarkerBytes, [](JsonObjectReader object) {
        Marker marker;
        marker.version = object.required("version").readInt64();
        marker.quarantined = object.required("quarantined").readBool();
        marker.cancelled = readUuidSet(object.required("cancelled"));
        return marker;
    });
}

} // namespace tessory::useraccounts::records
