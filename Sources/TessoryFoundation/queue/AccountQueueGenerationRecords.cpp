/*
 * Turns generation documents, redo records and the store's file and directory names into typed
 * values and back, refusing whatever is not in the expected form. Encoding goes through the
 * canonical JSON writer, so equal values give equal bytes and, for generation documents, equal
 * digest names. Decoding checks size first, then the strict JSON shape, then the fields. Names are
 * checked by parsing them and building them again, and a redo record by encoding it again, so each
 * accepted value has one spelling. Nothing here touches the disk or keeps state between calls.
 */
#include "TessoryFoundation/queue/AccountQueueGenerationRecords.hpp"

#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace tessory::foundation::queue_generation {

namespace {

using StoreError = AccountQueueGenerationStoreError;
using platform::JsonObjectReader;
using platform::JsonValueReader;

[[noreturn]] void failGenerationRecords(StoreError::Case errorCase) { throw StoreError(errorCase); }

bool isLowerHex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isDecimal(char c) noexcept { return c >= '0' && c <= '9'; }

// The reader gets the same byte limit as the caller's own check, and a bare string or number at
// the top level is refused.
nlohmann::json parseDocument(platform::ByteView bytes, std::size_t maximumBytes) {
    platform::StrictJsonOptions options;
    options.maximumBytes = maximumBytes;
    options.allowScalarTopLevel = false;
    return platform::parseStrictJson(platform::toString(bytes), options);
}

// True only if the object has no key outside the allowed list and has all the required ones. Only
// presence counts, so a key holding null passes here and is left to the typed reader. Nested
// objects are not looked into.
bool keysWithin(const nlohmann::json& object, std::initializer_list<std::string_view> allowed,
                std::initializer_list<std::string_view> required) {
    for (const auto& [key, value] : object.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) return false;
    }
    return std::all_of(required.begin(), required.end(), [&](std::string_view key) { return object.contains(key); });
}

nlohmann::json identityJson(const DirectoryIdentity& identity) {
    return nlohmann::json{
        {"device", identity.device}, {"inode", identity.inode}, {"uid", identity.uid}, {"mode", identity.mode}};
}

DirectoryIdentity decodeIdentity(JsonValueReader reader) {
    auto object = reader.object();
    DirectoryIdentity identity;
    identity.device = object.required("device").readUInt64();
    identity.inode = object.required("inode").readUInt64();
    identity.uid = object.required("uid").readInteger<std::uint32_t>();
    identity.mode = object.required("mode").readInteger<std::uint32_t>();
    return identity;
}

// The keys written here must stay in step with decodeLeaf: decodeRedo encodes what it has read and
// compares the bytes, so a field handled on one side only would make records unreadable.
nlohmann::json leafJson(const Leaf& leaf) {
    const auto& signature = leaf.signature;
    return nlohmann::json{{"name", leaf.name},
                          {"sha256", leaf.sha256},
                          {"signature",
                           {{"identity", identityJson(signature.identity)},
                            {"links", signature.links},
                            {"size", signature.size},
                            {"modifiedSeconds", signature.modifiedSeconds},
                            {"modifiedNanoseconds", signature.modifiedNanoseconds},
                            {"changedSeconds", signature.changedSeconds},
                            {"changedNanoseconds", signature.changedNanoseconds}}}};
}

// Extra keys in a leaf or its signature are not noticed here. They are lost in decoding, and the
// byte comparison at the end of decodeRedo then refuses the record.
Leaf decodeLeaf(JsonValueReader reader) {
    auto object = reader.object();
    Leaf leaf;
    leaf.name = object.required("name").readString();
    auto signatureObject = object.required("signature").object();
    leaf.signature.identity = decodeIdentity(signatureObject.required("identity"));
    leaf.signature.links = signatureObject.required("links").readUInt64();
    leaf.signature.size = signatureObject.required("size").readInt64();
    leaf.signature.modifiedSeconds = signatureObject.required("modifiedSeconds").readInt64();
    leaf.signature.modifiedNanoseconds = signatureObject.required("modifiedNanoseconds").readInt64();
    leaf.signature.changedSeconds = signatureObject.required("changedSeconds").readInt64();
    leaf.signature.changedNanoseconds = signatureObject.required("changedNanoseconds").readInt64();
    leaf.sha256 = object.required("sha256").readString();
    return leaf;
}

} // namespace

DirectoryIdentity DirectoryIdentity::of(const platform::FileIdentity& identity) noexcept {
    return {identity.device, identity.inode, identity.uid, identity.mode};
}

// Copies both times because the modification time can be set back by a program after a rewrite,
// while the change time moves on with that very call.
Signature Signature::of(const platform::FileIdentity& identity) noexcept {
    Signature signature;
    signature.identity = DirectoryIdentity::of(identity);
    signature.links = identity.links;
    signature.size = identity.size;
    signature.modifiedSeconds = identity.modifiedSeconds;
    signature.modifiedNanoseconds = identity.modifiedNanoseconds;
    signature.changedSeconds = identity.changedSeconds;
    signature.changedNanoseconds = identity.changedNanoseconds;
    return signature;
}

std::string digest(platform::ByteView bytes) { return platform::sha256Hex(bytes); }

bool isDigestText(std::string_view text) noexcept {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), isLowerHex);
}

// 64 digest characters and the 5 of ".json" make 69. Testing the length first also keeps substr
// within range, which matters in a noexcept function.
bool isGenerationDocumentName(std::string_view name) noexcept {
    return name.size() == 64 + kDocumentSuffix.size() && name.ends_with(kDocumentSuffix) &&
        isDigestText(name.substr(0, 64));
}

// Parsing alone could accept another spelling of the UUID, so the name is rebuilt and compared: a
// lower-case UUID fails here. A ".pending-erase-" name does not pass for the ".pending-" prefix
// either, because "erase-" and a UUID is not a UUID.
bool canonicalUUIDSuffix(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return false;
    const auto uuid = platform::Uuid::parse(name.substr(prefix.size()));
    return uuid && std::string(prefix) + uuid->uuidString() == name;
}

// The first generation of a chain has no "parent" key at all rather than a null one. These bytes
// determine the document's digest name, so any change to the form gives the same settings a
// different name.
platform::Bytes encode(const Generation& generation) {
    nlohmann::json object{{"version", generation.version}, {"settings", platform::dataJson(generation.settings)}};
    if (generation.parent) object["parent"] = *generation.parent;
    return platform::canonicalJsonBytes(object);
}

// Object keys are sorted by the writer, but the inventory and directories keep their given order,
// so that order is part of the record's bytes.
platform::Bytes encode(const Redo& redo) {
    auto inventory = nlohmann::json::array();
    for (const auto& leaf : redo.inventory) inventory.push_back(leafJson(leaf));
    nlohmann::json object{{"version", redo.version},
                          {"operation", platform::uuidJson(redo.operation)},
                          {"root", identityJson(redo.root)},
                          {"inventory", std::move(inventory)},
                          {"checkpoint", platform::dataJson(redo.checkpoint)}};
    if (redo.oldTip) object["oldTip"] = *redo.oldTip;
    // An absent list and an empty one stay distinct: the first writes no key, the second writes an
    // empty array.
    if (redo.directories) {
        auto directories = nlohmann::json::array();
        for (const auto& directory : *redo.directories) {
            directories.push_back({{"name", directory.name}, {"identity", identityJson(directory.identity)}});
        }
        object["directories"] = std::move(directories);
    }
    return platform::canonicalJsonBytes(object);
}

// Unlike a redo record, a document need not be in canonical form to be decoded; its settings must
// also decode, and errors from that step reach the caller unchanged.
Generation decodeGeneration(platform::ByteView bytes) {
    if (bytes.empty() || bytes.size() > kMaximumGenerationBytes) failGenerationRecords(StoreError::Case::invalidGraph);
    const auto document = parseDocument(bytes, kMaximumGenerationBytes);
    if (!document.is_object()) failGenerationRecords(StoreError::Case::invalidGraph);
    if (!keysWithin(document, {"version", "parent", "settings"}, {"version", "settings"})) {
        failGenerationRecords(StoreError::Case::invalidGraph);
    }
    JsonValueReader root(document);
    auto object = root.object();
    Generation generation;
    generation.version = object.required("version").readInt64();
    if (auto parent = object.optional("parent")) generation.parent = parent->readString();
    generation.settings = object.required("settings").readData();
    if (generation.version != 1) failGenerationRecords(StoreError::Case::invalidGraph);
    // The parent is the bare digest of 64 characters, without the ".json" of the file name.
    if (generation.parent && !isDigestText(*generation.parent)) failGenerationRecords(StoreError::Case::invalidGraph);
    (void)AccountQueueSettingsRepository::decode(generation.settings);
    return generation;
}

// There is no separate check for empty input; the strict reader deals with it and its error passes
// through.
Redo decodeRedo(platform::ByteView bytes) {
    if (bytes.size() > kMaximumFileBytes) failGenerationRecords(StoreError::Case::unsafeStorage);
    const auto document = parseDocument(bytes, kMaximumFileBytes);
    if (!document.is_object() ||
        !keysWithin(document, {"version", "operation", "root", "oldTip", "inventory", "checkpoint", "directories"},
                    {"version", "operation", "root", "inventory", "checkpoint"})) {
        failGenerationRecords(StoreError::Case::unsafeStorage);
    }
    JsonValueReader reader(document);
    auto object = reader.object();
    Redo redo;
    redo.version = object.required("version").readInt64();
    redo.operation = object.required("operation").readUuid();
    redo.root = decodeIdentity(object.required("root"));
    // An explicit null cannot pass as an absent tip: encode leaves the key out, so the final
    // comparison would differ.
    if (auto oldTip = object.optional("oldTip")) redo.oldTip = oldTip->readString();
    object.required("inventory").array().forEach([&](JsonValueReader leaf) {
        redo.inventory.push_back(decodeLeaf(leaf));
    });
    redo.checkpoint = object.required("checkpoint").readData();
    if (auto directories = object.optional("directories")) {
        std::vector<ErasureDirectory> list;
        directories->array().forEach([&](JsonValueReader entry) {
            auto directory = entry.object();
            ErasureDirectory record;
            record.name = directory.required("name").readString();
            record.identity = decodeIdentity(directory.required("identity"));
            list.push_back(std::move(record));
        });
        redo.directories = std::move(list);
    }
    // Only the exact canonical bytes are a redo record: another spelling of the
    // same content may hide keys or escapes the decoder let pass.
    const auto canonical = encode(redo);
    // The form with both end iterators compares lengths too, so a trailing newline after an
    // otherwise exact record is enough to refuse it.
    if (!std::equal(canonical.begin(), canonical.end(), bytes.begin(), bytes.end())) {
        failGenerationRecords(StoreError::Case::unsafeStorage);
    }
    return redo;
}

// For "segments-v2-0128-" and a digest, rest starts at "0128", dash is 4, the capacity becomes 128
// and what follows the dash is the legacy tip.
Layout Layout::parse(std::string_view name) {
    if (!name.starts_with(kLayoutPrefix)) failGenerationRecords(StoreError::Case::invalidGraph);
    const std::string_view rest = name.substr(kLayoutPrefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || rest.find('-', dash + 1) != std::string_view::npos) {
        failGenerationRecords(StoreError::Case::invalidGraph);
    }
    const auto capacityText = rest.substr(0, dash);
    const auto tipText = rest.substr(dash + 1);
    // Exactly four digits means the value is at most 9999, so the conversion below cannot fail or
    // overflow and its result needs no check.
    if (capacityText.size() != 4 || !std::all_of(capacityText.begin(), capacityText.end(), isDecimal)) {
        failGenerationRecords(StoreError::Case::invalidGraph);
    }
    std::int64_t capacity = 0;
    std::from_chars(capacityText.data(), capacityText.data() + capacityText.size(), capacity);
    // Four digits still allow "0000" and "4097", which are refused here.
    if (capacity < 1 || capacity > 4096 || !isDigestText(tipText)) failGenerationRecords(StoreError::Case::invalidGraph);
    Layout layout{capacity, std::string(tipText)};
    if (layout.name() != name) failGenerationRecords(StoreError::Case::invalidGraph);
    return layout;
}

// Pads the capacity with zeros to four digits, so 128 gives "0128". Four is a minimum width: a
// capacity above 9999 would produce a name that parse refuses.
std::string Layout::name() const {
    char capacityText[16];
    std::snprintf(capacityText, sizeof capacityText, "%04lld", static_cast<long long>(capacity));
    return std::string(kLayoutPrefix) + capacityText + "-" + legacyTip;
}

std::uint64_t segmentOrdinal(std::string_view name) {
    if (!name.starts_with(kSegmentPrefix)) failGenerationRecords(StoreError::Case::invalidGraph);
    const auto digits = name.substr(kSegmentPrefix.size());
    if (digits.size() != 20 || !std::all_of(digits.begin(), digits.end(), isDecimal)) {
        failGenerationRecords(StoreError::Case::invalidGraph);
    }
    std::uint64_t ordinal = 0;
    // Twenty digits can exceed the 64-bit maximum of 18446744073709551615. For
    // "99999999999999999999" from_chars reports out of range, so here the error must be checked.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ordinal);
    if (error != std::errc() || end != digits.data() + digits.size() || ordinal == 0) {
        failGenerationRecords(StoreError::Case::invalidGraph);
    }
    if (segmentName(ordinal) != name) failGenerationRecords(StoreError::Case::invalidGraph);
    return ordinal;
}

// Ordinal 7 becomes "segment-00000000000000000007". Twenty digits hold the largest 64-bit value,
// so the width is constant and sorting names as text also sorts them by number.
std::string segmentName(std::uint64_t ordinal) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(ordinal));
    return std::string(kSegmentPrefix) + digits;
}

// Gives one piece more than there are slashes: "a//b" yields "a", "" and "b", and an empty path
// yields a single empty piece. Keeping the empty ones lets a caller refuse doubled, leading or
// trailing slashes.
std::vector<std::string> splitKeepingEmpty(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            pieces.emplace_back(path.substr(start));
            return pieces;
        }
        pieces.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

// Each piece must match a fixed name form, so "..", an absolute path or an empty piece cannot
// pass. "/a/b" also splits into three pieces, but its empty first one is no layout name.
bool validErasurePath(std::string_view path) {
    const auto parts = splitKeepingEmpty(path);
    if (parts.size() == 1) {
        const auto& name = parts[0];
        return isGenerationDocumentName(name) || canonicalUUIDSuffix(name, kPendingPrefix) ||
            canonicalUUIDSuffix(name, kPendingErasePrefix);
    }
    // Two pieces would name a segment directory or a file directly inside a layout; neither is a
    // file an erasure lists.
    if (parts.size() != 3) return false;
    try {
        (void)Layout::parse(parts[0]);
        (void)segmentOrdinal(parts[1]);
    } catch (const StoreError&) {
        return false;
    }
    // The ".pending-erase-" form is accepted only at the top level, not inside a segment.
    return isGenerationDocumentName(parts[2]) || canonicalUUIDSuffix(parts[2], kPendingPrefix);
}

} // namespace tessory::foundation::queue_generation
