/*
 * Writes and reads a pending import as JSON, and works out from its state which account groups it
 * still leases. The record is written in two ways: as a JSON tree, and directly as canonical
 * bytes, on which equality and the digest rest. The tree writer, the reader and the canonical
 * writer name the same members, so a new field has to be added to all three. The version is part
 * of the format, because it decides the key under which the candidate account is stored.
 */
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include "CodexAccounts/ledger/LedgerAccount.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalObjectWriter.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

namespace tessory::app {

namespace {

// The one version whose candidate is stored under "protectedCandidate"; other versions use
// "candidate".
constexpr std::int64_t kProtectedCandidateVersion = 4;

// Version 4 gives "protectedCandidate" and version 3 gives "candidate". Whether a version is
// supported is not decided here: an unknown one also gets "candidate", and the store refuses it
// later through supportedVersion().
std::string_view candidateKey(std::int64_t version) {
    return version == kProtectedCandidateVersion ? "protectedCandidate" : "candidate";
}

// The exact opposite of candidateKey, used by fromJson to refuse a record that carries the wrong
// key. The two must be changed together.
std::string_view otherCandidateKey(std::int64_t version) {
    return version == kProtectedCandidateVersion ? "candidate" : "protectedCandidate";
}

// Absent gives nullopt, but a member that is present and malformed throws from `Record::fromJson`,
// so damage is not mistaken for absence.
template <class Record>
std::optional<Record> readOptionalRecord(platform::JsonObjectReader& object, std::string_view key) {
    const auto member = object.optional(key);
    if (!member) return std::nullopt;
    return Record::fromJson(*member);
}

} // namespace

// Ties a receipt to one import and one owner: the mode, owner, import identifier, queue binding,
// account and user must all agree. `qualifiedGrantDigest` is not looked at, so a receipt with or
// without it gets the same answer.
bool ZudoRerazReplacementReceipt::validates(const ZudoRerazPendingImport& pending, std::string_view owner) const {
    if (mode != kMode) return false;
    // The parameter hides the field of the same name. Without `this->` the argument would be
    // compared with itself and any owner would pass.
    if (!ledger::sameText(this->owner, owner)) return false;
    if (operation.id != pending.id) return false;
    // A candidate without a queue binding is refused, not treated as a match, and this test also
    // protects the dereference after it.
    if (!pending.candidate.queueBindingID || *pending.candidate.queueBindingID != operation.targetBindingID) {
        return false;
    }
    if (!ledger::sameText(operation.accountID, pending.candidate.accountID)) return false;
    return ledger::sameText(operation.userID, pending.candidate.userID);
}

nlohmann::json ZudoRerazReplacementReceipt::toJson() const {
    nlohmann::json object{{"mode", mode}, {"owner", owner}, {"operation", ledger::operationJson(operation)}};
    ledger::setOptionalText(object, "qualifiedGrantDigest", qualifiedGrantDigest);
    return object;
}

ZudoRerazReplacementReceipt ZudoRerazReplacementReceipt::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ZudoRerazReplacementReceipt receipt;
    receipt.mode = object.required("mode").readString();
    receipt.owner = object.required("owner").readString();
    receipt.operation = ledger::readOperation(object.required("operation"));
    receipt.qualifiedGrantDigest = ledger::readOptionalText(object, "qualifiedGrantDigest");
    return receipt;
}

// The first state present decides: a recovery, then an authorization update, then the plain
// import. Groups are appended without removing duplicates, so one account can appear more than
// once.
std::vector<ZudoRerazAccount> ZudoRerazPendingImport::leasedGroups() const {
    std::vector<ZudoRerazAccount> groups;
    if (recovery430) {
        // An empty answer here is final: the candidate is not leased through the rules further
        // down, even if the import itself is unfinished.
        if (!recovery430->protectsTessoryRefresh()) return groups;
        // Optional groups are added when set. With `received` and `retainedHostGroup` set but no
        // `retainedHostExpected`, the result has four groups: candidate, received, proposed and
        // the retained group.
        groups.push_back(candidate);
        if (received) groups.push_back(*received);
        groups.push_back(recovery430->proposed);
        if (recovery430->retainedHostGroup) groups.push_back(*recovery430->retainedHostGroup);
        if (recovery430->retainedHostExpected) groups.push_back(*recovery430->retainedHostExpected);
        return groups;
    }
    if (authorizationUpdate) {
        using Stage = ZudoRerazAuthorizationUpdate::Stage;
        // There is no default branch: a stage not named here would fall through to the plain
        // import rule below.
        switch (authorizationUpdate->stage) {
        case Stage::aborted: return groups;
        case Stage::committed:
            groups.push_back(authorizationUpdate->old);
            // After a commit the old group stays leased, and the next one joins it only if the
            // import was cancelled.
            if (cancelled) groups.push_back(authorizationUpdate->next);
            return groups;
        // In these three stages the update is neither committed nor aborted, so both the old and
        // the next group are kept.
        case Stage::prepared:
        case Stage::commitIntent:
        case Stage::commitUnknown:
            groups.push_back(authorizationUpdate->old);
            groups.push_back(authorizationUpdate->next);
            return groups;
        }
    }
    // Comparing with an optional holding true makes absent and false alike. A committed import
    // without a replacement therefore leases nothing unless `correlationPending` is true; one with
    // a replacement goes on leasing its groups after the commit.
    if (!replacement && phase == Phase::committed && correlationPending != std::optional<bool>(true)) return groups;
    groups.push_back(candidate);
    if (received) groups.push_back(*received);
    return groups;
}

nlohmann::json ZudoRerazPendingImport::toJson() const {
    // The candidate's key is computed from `version`, so changing the version of a record in
    // memory also changes where its candidate is written.
    nlohmann::json object{{"version", version},
                          {"id", platform::uuidJson(id)},
                          {std::string(candidateKey(version)), ledger::accountJson(candidate)},
                          {"freshIdentity", freshIdentity},
                          {"malformed", malformed},
                          {"identityRejected", identityRejected},
                          {"duplicateSession", duplicateSession},
                          {"phase", ledger::rawEnumJson(phase)},
                          {"cancelled", cancelled}};
    ledger::setOptionalAccount(object, "received", received);
    if (rejection) object["rejection"] = ledger::rejectionJson(*rejection);
    ledger::setOptionalBool(object, "poolRemovalRequested", poolRemovalRequested);
    ledger::setOptionalUuid(object, "removedPoolBindingID", removedPoolBindingID);
    if (replacement) object["replacement"] = replacement->toJson();
    ledger::setOptionalBool(object, "continuationClaimed", continuationClaimed);
    if (authorizationUpdate) object["authorizationUpdate"] = authorizationUpdate->toJson();
    if (recovery430) object["recovery430"] = recovery430->toJson();
    ledger::setOptionalBool(object, "correlationPending", correlationPending);
    if (correlationUpdateIDs) object["correlationUpdateIDs"] = ledger::uuidArrayJson(*correlationUpdateIDs);
    return object;
}

ZudoRerazPendingImport ZudoRerazPendingImport::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    ZudoRerazPendingImport record;
    // Read before the candidate, whose key depends on it: a version 4 record that has just
    // "candidate" fails at the required lookup below.
    record.version = object.required("version").readInt64();
    record.id = object.required("id").readUuid();
    record.candidate = ledger::readAccount(object.required(candidateKey(record.version)));
    record.received = ledger::readOptionalAccount(object, "received");
    record.freshIdentity = object.required("freshIdentity").readBool();
    record.malformed = object.required("malformed").readBool();
    record.identityRejected = object.required("identityRejected").readBool();
    record.duplicateSession = object.required("duplicateSession").readBool();
    if (const auto member = object.optional("rejection")) record.rejection = ledger::readRejection(*member);
    record.phase = ledger::readRawEnum<Phase>(object.required("phase"));
    record.cancelled = object.required("cancelled").readBool();
    record.poolRemovalRequested = ledger::readOptionalBool(object, "poolRemovalRequested");
    record.removedPoolBindingID = ledger::readOptionalUuid(object, "removedPoolBindingID");
    record.replacement = readOptionalRecord<ZudoRerazReplacementReceipt>(object, "replacement");
    record.continuationClaimed = ledger::readOptionalBool(object, "continuationClaimed");
    record.authorizationUpdate = readOptionalRecord<ZudoRerazAuthorizationUpdate>(object, "authorizationUpdate");
    record.recovery430 = readOptionalRecord<ZudoRerazRecovery430>(object, "recovery430");
    record.correlationPending = ledger::readOptionalBool(object, "correlationPending");
    if (const auto member = object.optional("correlationUpdateIDs")) {
        record.correlationUpdateIDs = ledger::readUuidArray(*member);
    }
    // The candidate key of the other generation is refused whatever it holds,
    // so a record can never be read as a generation it was not written as.
    if (object.contains(otherCandidateKey(record.version))) ledger::failSecureStorage();
    return record;
}

ZudoRerazPendingImport ZudoRerazPendingImport::decode(std::string_view text, std::size_t maximumBytes) {
    // Held in a local so that the parsed document lives until fromJson has finished reading it.
    // Errors pass to the caller; the keychain store catches them and answers with its own single
    // failure.
    const auto document = ledger::parseDocument(text, maximumBytes);
    return fromJson(platform::JsonValueReader(document));
}

// Accounts and the recovery are appended as bytes by their own writers, while the smaller nested
// values go through a JSON tree. The member names and conditions must stay in step with toJson and
// fromJson, or a record would not read back to the same bytes.
void ZudoRerazPendingImport::appendCanonicalJson(std::string& out) const {
    platform::CanonicalObjectWriter object;
    const auto account = [&](std::string_view key, const ZudoRerazAccount& value) {
        object.appended(key, [&](std::string& bytes) { value.appendCanonicalJson(bytes); });
    };
    const auto optionalBool = [&](std::string_view key, const std::optional<bool>& value) {
        // Absent writes no member, while false writes one. Two records that differ just in this
        // way have different bytes and are unequal, although leasedGroups treats an absent and a
        // false `correlationPending` alike.
        if (value) object.boolean(key, *value);
    };
    // A starting capacity of 16,384 bytes, not a limit; larger records still grow past it.
    object.reserve(16 * 1024);

    object.integer("version", version);
    object.text("id", id.uuidString());
    account(candidateKey(version), candidate);
    object.boolean("freshIdentity", freshIdentity);
    object.boolean("malformed", malformed);
    object.boolean("identityRejected", identityRejected);
    object.boolean("duplicateSession", duplicateSession);
    object.text("phase", platform::toRaw(phase));
    object.boolean("cancelled", cancelled);
    if (received) account("received", *received);
    if (rejection) object.json("rejection", rejection->toJson());
    optionalBool("poolRemovalRequested", poolRemovalRequested);
    if (removedPoolBindingID) object.text("removedPoolBindingID", removedPoolBindingID->uuidString());
    if (replacement) object.json("replacement", replacement->toJson());
    optionalBool("continuationClaimed", continuationClaimed);
    if (authorizationUpdate) object.json("authorizationUpdate", authorizationUpdate->toJson());
    if (recovery430)
        object.appended("recovery430", [&](std::string& bytes) { recovery430->appendCanonicalJson(bytes); });
    optionalBool("correlationPending", correlationPending);
    if (correlationUpdateIDs) object.json("correlationUpdateIDs", ledger::uuidArrayJson(*correlationUpdateIDs));
    // `out` is first touched here, so an error while the members are gathered leaves it as it was.
    // The bytes are added after whatever `out` already holds.
    object.appendTo(out);
}

std::string ZudoRerazPendingImport::canonicalBytes() const {
    std::string bytes;
    appendCanonicalJson(bytes);
    return bytes;
}

// SHA-256 in hexadecimal over the canonical bytes, so records that sameRecord calls equal have
// equal digests. Unlike sameRecord it lets a writing error through.
std::string ZudoRerazPendingImport::digest() const { return platform::sha256Hex(canonicalBytes()); }

// Being noexcept, it has to turn a writing error into an answer, and that answer is unequal: a
// record that cannot be written is not even equal to itself, so a removal that compares it is
// refused.
bool sameRecord(const ZudoRerazPendingImport& left, const ZudoRerazPendingImport& right) noexcept {
    try {
        return left.canonicalBytes() == right.canonicalBytes();
    } catch (...) {
        return false;
    }
}

ZudoRerazPendingImport::ZudoRerazPendingImport() = default;
ZudoRerazPendingImport::ZudoRerazPendingImport(const ZudoRerazPendingImport&) = default;
// The noexcept matters to std::vector, which moves elements when it grows only if their move
// cannot throw, and otherwise copies these large records.
ZudoRerazPendingImport::ZudoRerazPendingImport(ZudoRerazPendingImport&&) noexcept = default;
ZudoRerazPendingImport& ZudoRerazPendingImport::operator=(const ZudoRerazPendingImport&) = default;
ZudoRerazPendingImport& ZudoRerazPendingImport::operator=(ZudoRerazPendingImport&&) noexcept = default;
ZudoRerazPendingImport::~ZudoRerazPendingImport() = default;

} // namespace tessory::app
