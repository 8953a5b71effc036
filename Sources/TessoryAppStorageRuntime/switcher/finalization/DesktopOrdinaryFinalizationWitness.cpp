/*
 * Turns the finalization witness and its smaller marker into canonical JSON bytes and back, and
 * judges whether bytes read from disk are acceptable. Each reader first extracts typed fields,
 * then checks mode, version, owner, digests and identifiers, so a returned record has passed all
 * of its rules. The marker reader proves the exact form by encoding again, while the witness
 * reader checks the key sets against fixed lists. Both hold the owner to the reader's own
 * identifier, or to the inert owner when the reader has none. A field added to a record must
 * therefore be added to its encoder, its decoder and, for the witness, the key list.
 */
#include "TessoryAppStorageRuntime/switcher/finalization/DesktopOrdinaryFinalizationWitness.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryFoundation/records/CredentialJSONDocument.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <set>

namespace tessory::storage {

namespace {

using Json = nlohmann::json;

[[noreturn]] void conflict() { throw DesktopSwitchError(DesktopSwitchError::Case::conflict); }

bool isDigest(std::string_view text) { return isLowercaseDigest(text); }

// The limit counts bytes, not characters: a letter that takes two bytes in UTF-8 uses up two.
bool identifierFits(const std::string& text) {
    return !text.empty() && text.size() <= DesktopOrdinaryPoolWitness::kMaximumIdentifierBytes;
}

// Refuses a non-object and any key outside the list, but does not ask that the listed keys be
// present; decodePlain does that through required(). The views in the set are used only during the
// call.
void onlyKeys(const Json& object, std::initializer_list<std::string_view> allowed) {
    if (!object.is_object()) conflict();
    const std::set<std::string_view> names(allowed);
    for (const auto& [key, value] : object.items()) {
        if (!names.contains(key)) conflict();
    }
}

std::optional<platform::Uuid> optionalUuid(platform::JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    if (!value) return std::nullopt;
    return value->readUuid();
}

// Checks shape and number widths only. Digests, lengths and allowed values are left to
// decodeValidated, which also turns most exceptions thrown here into conflict.
DesktopOrdinaryFinalizationWitness decodePlain(const Json& document) {
    auto object = platform::JsonValueReader(document).object();
    DesktopOrdinaryFinalizationWitness witness;
    witness.mode = object.required("mode").readString();
    witness.version = object.required("version").readInt64();
    witness.owner = object.required("owner").readString();
    auto source = object.required("source").object();
    auto& out = witness.source;
    out.rootDevice = source.required("rootDevice").readUInt64();
    out.rootInode = source.required("rootInode").readUInt64();
    out.rootMode = source.required("rootMode").readInteger<std::uint16_t>();
    out.directoryDevice = source.required("directoryDevice").readUInt64();
    out.directoryInode = source.required("directoryInode").readUInt64();
    out.directoryMode = source.required("directoryMode").readInteger<std::uint16_t>();
    out.rootACL = source.required("rootACL").readString();
    out.directoryACL = source.required("directoryACL").readString();
    out.configurationGeneration = source.required("configurationGeneration").readString();
    if (const auto auth = source.optional("authDigest")) out.authDigest = auth->readString();
    out.journalDigest = source.required("journalDigest").readString();
    out.outcome = source.required("outcome").readString();
    if (const auto poolValue = object.optional("pool")) {
        auto pool = poolValue->object();
        DesktopOrdinaryPoolWitness result;
        result.seatID = pool.required("seatID").readString();
        result.accountID = pool.required("accountID").readString();
        result.userID = pool.required("userID").readString();
        result.bindingID = optionalUuid(pool, "bindingID");
        result.pendingBindingID = optionalUuid(pool, "pendingBindingID");
        result.nonce = pool.required("nonce").readUuid();
        result.protectedValueDigest = pool.required("protectedValueDigest").readString();
        // An absent list stays nullopt, while an empty array becomes a present, empty list, so the
        // two remain distinct.
        if (const auto seats = pool.optional("retiringSeats")) {
            std::vector<std::string> values;
            seats->array().forEach([&](platform::JsonValueReader seat) { values.push_back(seat.readString()); });
            result.retiringSeats = std::move(values);
        }
        witness.pool = std::move(result);
    }
    return witness;
}

} // namespace

// Accepts exactly 64 characters from 0-9 and a-f; uppercase is refused. The length test comes
// first because the loop reads all 64 positions.
bool isLowercaseDigest(std::string_view text) noexcept {
    if (text.size() != 64) return false;
    // Every byte looked at, without an early exit, so the loop runs on vector
    // lanes: a native closure checks a few hundred thousand digests.
    unsigned refused = 0;
    for (std::size_t index = 0; index < 64; ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        // The cast back to unsigned char makes one comparison test both ends of the range. '5'
        // gives 5 and passes, ':' gives 10 and fails, and '/' gives -1, which wraps to 255 and
        // fails. For letters, 'f' gives 5 and passes, 'g' gives 6 and fails, and 'A' wraps to 224
        // and fails.
        const bool digit = static_cast<unsigned char>(byte - '0') < 10;
        const bool letter = static_cast<unsigned char>(byte - 'a') < 6;
        refused |= static_cast<unsigned>(!(digit | letter));
    }
    return refused == 0;
}

// decodeValidated compares its input with this output, so a change to the keys or their form here
// makes markers already on disk unreadable.
platform::Bytes OrdinaryFinalizationRequired::encode() const {
    Json object{{"mode", mode},
                {"version", version},
                {"owner", owner},
                {"witnessDigest", witnessDigest},
                {"journalDigest", journalDigest}};
    platform::setOptional(object, "accountID", accountID);
    platform::setOptional(object, "userID", userID);
    platform::setOptional(object, "bindingID", bindingID, platform::uuidJson);
    platform::setOptional(object, "nonce", nonce, platform::uuidJson);
    return platform::canonicalJsonBytes(object);
}

OrdinaryFinalizationRequired
OrdinaryFinalizationRequired::decodeValidated(platform::ByteView bytes,
                                              const std::optional<std::string>& readerOwner) {
    // The decoder's own errors pass on; only the judgement below is conflict.
    const Json document = platform::parseStrictJson(platform::toString(bytes));
    auto object = platform::JsonValueReader(document).object();
    OrdinaryFinalizationRequired marker;
    marker.mode = object.required("mode").readString();
    marker.version = object.required("version").readInt64();
    marker.owner = object.required("owner").readString();
    marker.witnessDigest = object.required("witnessDigest").readString();
    marker.journalDigest = object.required("journalDigest").readString();
    if (const auto value = object.optional("accountID")) marker.accountID = value->readString();
    if (const auto value = object.optional("userID")) marker.userID = value->readString();
    marker.bindingID = optionalUuid(object, "bindingID");
    marker.nonce = optionalUuid(object, "nonce");
    // Requires the one canonical form. A marker with an extra key may decode, but the key is lost
    // in `marker`, so the new encoding differs from the input and is refused. Other spellings of
    // the same values fail in the same way.
    if (marker.encode() != platform::Bytes(bytes.begin(), bytes.end())) conflict();
    if (marker.mode != kMode || marker.version != 1) conflict();
    if (marker.owner != (readerOwner ? *readerOwner : std::string(DesktopOrdinaryFinalizationWitness::kInertOwner))) {
        conflict();
    }
    if (!isDigest(marker.witnessDigest) || !isDigest(marker.journalDigest)) conflict();
    // The account and the user come together or not at all, which also makes it valid to
    // dereference userID on the next line after testing accountID alone.
    if (marker.accountID.has_value() != marker.userID.has_value()) conflict();
    if (marker.accountID && (!identifierFits(*marker.accountID) || !identifierFits(*marker.userID))) conflict();
    return marker;
}

// The user goes first in the hashed array, the reverse of the parameter order: account "a" and
// user "u" hash ["u","a"]. Swapping them would change every seat ID. The array also keeps the
// boundary between the parts, so "ab" with "c" differs from "a" with "bc".
std::string DesktopOrdinaryPoolWitness::seatIDFor(std::string_view accountID, std::string_view userID) {
    return platform::sha256Hex(platform::canonicalJson(Json::array({std::string(userID), std::string(accountID)})));
}

platform::Bytes DesktopOrdinaryFinalizationWitness::encode() const {
    Json sourceObject{{"rootDevice", source.rootDevice},
                      {"rootInode", source.rootInode},
                      {"rootMode", source.rootMode},
                      {"directoryDevice", source.directoryDevice},
                      {"directoryInode", source.directoryInode},
                      {"directoryMode", source.directoryMode},
                      {"rootACL", source.rootACL},
                      {"directoryACL", source.directoryACL},
                      {"configurationGeneration", source.configurationGeneration},
                      {"journalDigest", source.journalDigest},
                      {"outcome", source.outcome}};
    platform::setOptional(sourceObject, "authDigest", source.authDigest);
    Json root{{"mode", mode}, {"version", version}, {"owner", owner}, {"source", std::move(sourceObject)}};
    // A witness without a pool has no "pool" key at all, which the reader takes as no pool.
    if (pool) {
        Json poolObject{{"seatID", pool->seatID},
                        {"accountID", pool->accountID},
                        {"userID", pool->userID},
                        {"nonce", platform::uuidJson(pool->nonce)},
                        {"protectedValueDigest", pool->protectedValueDigest}};
        platform::setOptional(poolObject, "bindingID", pool->bindingID, platform::uuidJson);
        platform::setOptional(poolObject, "pendingBindingID", pool->pendingBindingID, platform::uuidJson);
        platform::setOptional(poolObject, "retiringSeats", pool->retiringSeats);
        root["pool"] = std::move(poolObject);
    }
    return platform::canonicalJsonBytes(root);
}

DesktopOrdinaryFinalizationWitness
DesktopOrdinaryFinalizationWitness::decodeValidated(platform::ByteView bytes,
                                                    const std::optional<std::string>& readerOwner) {
    // Tested before the bytes are copied and parsed, so oversized input costs no further work.
    if (bytes.size() > kMaximumBytes) conflict();
    const std::string text = platform::toString(bytes);
    if (!platform::isValidUtf8(text)) conflict();
    Json document;
    DesktopOrdinaryFinalizationWitness witness;
    try {
        document = foundation::CredentialJSONDocument::decode(text, kMaximumBytes, false);
        if (!document.is_object() || document.empty()) conflict();
        onlyKeys(document, {"mode", "version", "owner", "source", "pool"});
        // Asked first because operator[] on a non-const JSON object would insert a null "source"
        // where none exists.
        if (!document.contains("source")) conflict();
        onlyKeys(document["source"],
                 {"rootDevice", "rootInode", "rootMode", "directoryDevice", "directoryInode", "directoryMode",
                  "rootACL", "directoryACL", "configurationGeneration", "authDigest", "journalDigest", "outcome"});
        witness = decodePlain(document);
    } catch (const DesktopSwitchError&) {
        throw;
    } catch (const foundation::CredentialJSONError&) {
        throw; // the strict reader's own refusal is the caller's to see
    } catch (const std::exception&) {
        conflict();
    }
    if (witness.mode != kMode || witness.version != 1) conflict();
    if (witness.owner != (readerOwner ? *readerOwner : std::string(kInertOwner))) conflict();
    const auto& source = witness.source;
    for (const auto* digest :
         {&source.rootACL, &source.directoryACL, &source.configurationGeneration, &source.journalDigest}) {
        if (!isDigest(*digest)) conflict();
    }
    if (source.authDigest && !isDigest(*source.authDigest)) conflict();
    if (source.outcome != "restored" && source.outcome != "completed") conflict();
    if (witness.pool) {
        // The pool's keys can be checked only here, once decodePlain has shown that there is a
        // pool.
        onlyKeys(document["pool"],
                 {"seatID", "accountID", "userID", "bindingID", "pendingBindingID", "nonce", "protectedValueDigest",
                  "retiringSeats"});
        const auto& pool = *witness.pool;
        if (!identifierFits(pool.accountID) || !identifierFits(pool.userID)) conflict();
        // The seat ID is derived, so it is computed again from the account and user; a well-formed
        // digest belonging to another pair is refused.
        if (!isDigest(pool.seatID) ||
            pool.seatID != DesktopOrdinaryPoolWitness::seatIDFor(pool.accountID, pool.userID)) {
            conflict();
        }
        if (!isDigest(pool.protectedValueDigest)) conflict();
        if (pool.retiringSeats) {
            if (pool.retiringSeats->size() > DesktopOrdinaryPoolWitness::kMaximumRetiringSeats) conflict();
            // Each seat must have digest form, but duplicates and order are not judged, and an
            // empty list passes.
            for (const auto& seat : *pool.retiringSeats) {
                if (!isDigest(seat)) conflict();
            }
        }
    }
    return witness;
}

} // namespace tessory::storage
