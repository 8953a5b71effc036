#include "CodexAccounts/ledger/ZudoRerazRecovery430.hpp"

#include "CodexAccounts/ledger/LedgerAccount.hpp"

#include "TessoryPlatform/json/CanonicalObjectWriter.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"

namespace tessory::app {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using platform::swiftDateJson;
using platform::uuidJson;

bool ZudoRerazRecovery430::isLocalRebind() const noexcept {
    return mode == Mode::localOAuthRebind || mode == Mode::localOAuthOwnedRebind;
}

bool ZudoRerazRecovery430::isRebind() const noexcept { return mode == Mode::targetedOAuthRebind || isLocalRebind(); }

bool ZudoRerazRecovery430::isRotation() const noexcept {
    return mode == Mode::refresh || mode == Mode::localOwnedRefresh;
}

bool ZudoRerazRecovery430::isLocalOwnedFamily() const noexcept {
    return mode == Mode::localOAuthOwnedRebind || mode == Mode::localOwnedRefresh;
}

bool ZudoRerazRecovery430::hasConfirmedLocalRoot() const noexcept {
    return mode == Mode::localOAuthOwnedRebind && queueRebind && queueRebind->confirmed && ownedOAuthOrigin;
}

bool ZudoRerazRecovery430::protectsTessoryRefresh() const noexcept {
    if (!isRotation()) return true;
    switch (stage) {
    case Stage::prepared:
    case Stage::revoked: return dispatchArmedAt.has_value() || responseReceivedAt.has_value();
    case Stage::committed: return false;
    default: return true;
    }
}

nlohmann::json ZudoRerazRecovery430::AccessProof::toJson() const {
    return {{"operationID", uuidJson(operationID)},
            {"fullGroupDigest", fullGroupDigest},
            {"sourceDigest", sourceDigest},
            {"verifiedAt", swiftDateJson(verifiedAt)},
            {"validUntil", swiftDateJson(validUntil)},
            {"accessExpiresAt", swiftDateJson(accessExpiresAt)}};
}

void ZudoRerazRecovery430::AccessProof::appendCanonicalJson(std::string& out) const {
    platform::CanonicalObjectWriter object;
    object.text("operationID", operationID.uuidString());
    object.text("fullGroupDigest", fullGroupDigest);
    object.text("sourceDigest", sourceDigest);
    object.number("verifiedAt", verifiedAt.secondsSinceReferenceDate);
    object.number("validUntil", validUntil.secondsSinceReferenceDate);
    object.number("accessExpiresAt", accessExpiresAt.secondsSinceReferenceDate);
    object.appendTo(out);
}

ZudoRerazRecovery430::AccessProof ZudoRerazRecovery430::AccessProof::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    AccessProof proof;
    proof.operationID = object.required("operationID").readUuid();
    proof.fullGroupDigest = object.required("fullGroupDigest").readString();
    proof.sourceDigest = object.required("sourceDigest").readString();
    proof.verifiedAt = object.required("verifiedAt").readSwiftDate();
    proof.validUntil = object.required("validUntil").readSwiftDate();
    proof.accessExpiresAt = object.required("accessExpiresAt").readSwiftDate();
    return proof;
}

namespace {

template <class Record>
void setOptionalRecord(nlohmann::json& object, const char* key, const std::optional<Record>& record) {
    if (record) object[key] = record->toJson();
}

template <class Record>
std::optional<Record> readOptionalRecoveryRecord(platform::JsonObjectReader& object, std::string_view key) {
    const auto member = object.optional(key);
    if (!member) return std::nullopt;
    return Record::fromJson(*member);
}

} // namespace

// appendCanonicalJson() below writes the same members: a member added here goes there too.
nlohmann::json ZudoRerazRecovery430::toJson() const {
    nlohmann::json object{{"mode", ledger::rawEnumJson(mode)},
                          {"owner", owner},
                          {"channel", channel},
                          {"namespace", namespace_},
                          {"operation", ledger::operationJson(operation)},
                          {"expected", ledger::accountJson(expected)},
                          {"proposed", ledger::accountJson(proposed)},
                          {"expectedAbsent", expectedAbsent},
                          {"referencedRecords", ledger::textMapJson(referencedRecords)},
                          {"stage", ledger::rawEnumJson(stage)},
                          {"preparedAt", swiftDateJson(preparedAt)},
                          {"returnedFields", ledger::textArrayJson(returnedFields)},
                          {"revokedBindings", ledger::uuidArrayJson(revokedBindings)},
                          {"removedBindings", ledger::uuidArrayJson(removedBindings)}};
    if (source) object["source"] = ledger::updateSourceJson(*source);
    setOptionalRecord(object, "localSource", localSource);
    setOptionalRecord(object, "dev2LocalInitialSource", dev2LocalInitialSource);
    setOptionalRecord(object, "ownedOAuthOrigin", ownedOAuthOrigin);
    setOptionalRecord(object, "localOwnedRefreshSource", localOwnedRefreshSource);
    setOptionalRecord(object, "cachedCLISource", cachedCLISource);
    ledger::setOptionalBool(object, "externalSyncWriteArmed", externalSyncWriteArmed);
    ledger::setOptionalDate(object, "localRefreshRevokedAt", localRefreshRevokedAt);
    setOptionalRecord(object, "accessVerified", accessVerified);
    ledger::setOptionalText(object, "hostDescriptor", hostDescriptor);
    ledger::setOptionalText(object, "hostTargetAuthDigest", hostTargetAuthDigest);
    ledger::setOptionalDate(object, "dispatchArmedAt", dispatchArmedAt);
    ledger::setOptionalDate(object, "responseReceivedAt", responseReceivedAt);
    ledger::setOptionalDate(object, "committedAt", committedAt);
    ledger::setOptionalBool(object, "latestRefreshKnown", latestRefreshKnown);
    ledger::setOptionalText(object, "networkOutcome", networkOutcome);
    ledger::setOptionalAccount(object, "retainedHostGroup", retainedHostGroup);
    ledger::setOptionalAccount(object, "retainedHostExpected", retainedHostExpected);
    ledger::setOptionalBool(object, "stoppedSourceCaptured", stoppedSourceCaptured);
    setOptionalRecord(object, "queueRebind", queueRebind);
    return object;
}

namespace {

template <class Record>
void writeOptionalTree(platform::CanonicalObjectWriter& object, std::string_view key,
                       const std::optional<Record>& record) {
    if (record) object.json(key, record->toJson());
}

template <class Record>
void writeOptionalDirect(platform::CanonicalObjectWriter& object, std::string_view key,
                         const std::optional<Record>& record) {
    if (record) object.appended(key, [&](std::string& value) { record->appendCanonicalJson(value); });
}

template <class Value, class Write>
void writeOptional(std::string_view key, const std::optional<Value>& value, const Write& write) {
    if (value) write(key, *value);
}

std::string uuidArray(const std::vector<platform::Uuid>& identifiers) {
    std::vector<std::string> texts;
    texts.reserve(identifiers.size());
    for (const auto& identifier : identifiers) texts.push_back(identifier.uuidString());
    std::string out;
    platform::appendJsonTextArray(out, texts);
    return out;
}

} // namespace

void ZudoRerazRecovery430::appendCanonicalJson(std::string& out) const {
    platform::CanonicalObjectWriter object;
    const auto text = [&](std::string_view key, const std::string& value) { object.text(key, value); };
    const auto boolean = [&](std::string_view key, bool value) { object.boolean(key, value); };
    const auto date = [&](std::string_view key, platform::SwiftDate value) {
        object.number(key, value.secondsSinceReferenceDate);
    };
    const auto account = [&](std::string_view key, const ZudoRerazAccount& value) {
        object.appended(key, [&](std::string& bytes) { value.appendCanonicalJson(bytes); });
    };
    object.reserve(16 * 1024);

    text("mode", std::string(platform::toRaw(mode)));
    text("owner", owner);
    text("channel", channel);
    text("namespace", namespace_);
    object.json("operation", ledger::operationJson(operation));
    account("expected", expected);
    account("proposed", proposed);
    boolean("expectedAbsent", expectedAbsent);
    object.appended("referencedRecords", [&](std::string& bytes) {
        platform::CanonicalObjectWriter records;
        for (const auto& [identifier, digest] : referencedRecords) records.text(identifier, digest);
        records.appendTo(bytes);
    });
    text("stage", std::string(platform::toRaw(stage)));
    date("preparedAt", preparedAt);
    object.appended("returnedFields",
                    [&](std::string& bytes) { platform::appendJsonTextArray(bytes, returnedFields); });
    object.canonical("revokedBindings", uuidArray(revokedBindings));
    object.canonical("removedBindings", uuidArray(removedBindings));
    if (source) object.json("source", ledger::updateSourceJson(*source));
    writeOptionalTree(object, "localSource", localSource);
    writeOptionalTree(object, "dev2LocalInitialSource", dev2LocalInitialSource);
    writeOptionalTree(object, "ownedOAuthOrigin", ownedOAuthOrigin);
    writeOptionalTree(object, "localOwnedRefreshSource", localOwnedRefreshSource);
    writeOptionalDirect(object, "cachedCLISource", cachedCLISource);
    writeOptional("externalSyncWriteArmed", externalSyncWriteArmed, boolean);
    writeOptional("localRefreshRevokedAt", localRefreshRevokedAt, date);
    writeOptionalDirect(object, "accessVerified", accessVerified);
    writeOptional("hostDescriptor", hostDescriptor, text);
    writeOptional("hostTargetAuthDigest", hostTargetAuthDigest, text);
    writeOptional("dispatchArmedAt", dispatchArmedAt, date);
    writeOptional("responseReceivedAt", responseReceivedAt, date);
    writeOptional("committedAt", committedAt, date);
    writeOptional("latestRefreshKnown", latestRefreshKnown, boolean);
    writeOptional("networkOutcome", networkOutcome, text);
    writeOptional("retainedHostGroup", retainedHostGroup, account);
    writeOptional("retainedHostExpected", retainedHostExpected, account);
    writeOptional("stoppedSourceCaptured", stoppedSourceCaptured, boolean);
    writeOptionalTree(object, "queueRebind", queueRebind);
    object.appendTo(out);
}

ZudoRerazRecovery430 ZudoRerazRecovery430::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ZudoRerazRecovery430 record;
    record.mode = ledger::readRawEnum<Mode>(object.required("mode"));
    record.owner = object.required("owner").readString();
    record.channel = object.required("channel").readString();
    record.namespace_ = object.required("namespace").readString();
    record.operation = ledger::readOperation(object.required("operation"));
    if (const auto member = object.optional("source")) record.source = ledger::readUpdateSource(*member);
    record.localSource = readOptionalRecoveryRecord<ZudoRerazLocalRebindSource>(object, "localSource");
    record.dev2LocalInitialSource = readOptionalRecoveryRecord<Dev2LocalInitialBindingSource>(object, "dev2LocalInitialSource");
    record.ownedOAuthOrigin = readOptionalRecoveryRecord<ZudoRerazOwnedOAuthOrigin>(object, "ownedOAuthOrigin");
    record.localOwnedRefreshSource =
        readOptionalRecoveryRecord<ZudoRerazLocalOwnedRefreshSource>(object, "localOwnedRefreshSource");
    record.cachedCLISource = readOptionalRecoveryRecord<ZudoRerazCachedCLIImportSource>(object, "cachedCLISource");
    record.externalSyncWriteArmed = ledger::readOptionalBool(object, "externalSyncWriteArmed");
    record.localRefreshRevokedAt = ledger::readOptionalDate(object, "localRefreshRevokedAt");
    record.expected = ledger::readAccount(object.required("expected"));
    record.proposed = ledger::readAccount(object.required("proposed"));
    record.expectedAbsent = object.required("expectedAbsent").readBool();
    record.referencedRecords = ledger::readTextMap(object.required("referencedRecords"));
    record.stage = ledger::readRawEnum<Stage>(object.required("stage"));
    record.accessVerified = readOptionalRecoveryRecord<AccessProof>(object, "accessVerified");
    record.hostDescriptor = ledger::readOptionalText(object, "hostDescriptor");
    record.hostTargetAuthDigest = ledger::readOptionalText(object, "hostTargetAuthDigest");
    record.preparedAt = object.required("preparedAt").readSwiftDate();
    record.dispatchArmedAt = ledger::readOptionalDate(object, "dispatchArmedAt");
    record.responseReceivedAt = ledger::readOptionalDate(object, "responseReceivedAt");
    record.committedAt = ledger::readOptionalDate(object, "committedAt");
    record.returnedFields = ledger::readTextArray(object.required("returnedFields"));
    record.latestRefreshKnown = ledger::readOptionalBool(object, "latestRefreshKnown");
    record.networkOutcome = ledger::readOptionalText(object, "networkOutcome");
    record.revokedBindings = ledger::readUuidArray(object.required("revokedBindings"));
    record.removedBindings = ledger::readUuidArray(object.required("removedBindings"));
    record.retainedHostGroup = ledger::readOptionalAccount(object, "retainedHostGroup");
    record.retainedHostExpected = ledger::readOptionalAccount(object, "retainedHostExpected");
    record.stoppedSourceCaptured = ledger::readOptionalBool(object, "stoppedSourceCaptured");
    record.queueRebind = readOptionalRecoveryRecord<ZudoRerazQueueRebind430>(object, "queueRebind");
    return record;
}

ZudoRerazRecovery430::ZudoRerazRecovery430() = default;
ZudoRerazRecovery430::ZudoRerazRecovery430(const ZudoRerazRecovery430&) = default;
ZudoRerazRecovery430::ZudoRerazRecovery430(ZudoRerazRecovery430&&) noexcept = default;
ZudoRerazRecovery430& ZudoRerazRecovery430::operator=(const ZudoRerazRecovery430&) = default;
ZudoRerazRecovery430& ZudoRerazRecovery430::operator=(ZudoRerazRecovery430&&) noexcept = default;
ZudoRerazRecovery430::~ZudoRerazRecovery430() = default;

} // namespace tessory::app
