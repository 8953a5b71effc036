/*
 * Keeps a set of rows as one canonical JSON blob in a backend, bound to a scope, a domain and, for
 * shared grants, a partition. Each public operation checks the partition rule, then has the fence
 * validate the permit both before and after the backend call, so a permit that lapses meanwhile is
 * noticed. encode builds the blob within the domain's limits; decode compares its fields with this
 * storage's own identity, then encodes the result again and compares bytes. Writers name the
 * revision they expect, and a swap the backend turns down becomes a conflict.
 */
#include "TessoryUserAccountStorage/sharing/SharingProtectedStorage.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/text/Base64.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace tessory::useraccounts {
namespace {

[[noreturn]] void refuseStorage(SharingStorageErrorCase errorCase) { throw SharingStorageError(errorCase); }

// decode demands exactly these keys, so a key added in encode has to be added here too, or the
// storage refuses its own output.
constexpr std::array<std::string_view, 11> kWrapperKeys = {"actorUserID", "audience",       "deviceID", "domain",
                                                           "environment", "grantPartition", "origin",   "revision",
                                                           "rows",        "schema",         "scope"};

// True for the empty text. Padding and the '+' and '/' of the ordinary base64 alphabet are
// refused.
bool isBase64UrlText(std::string_view text) noexcept {
    return std::ranges::all_of(text, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Unpadded base64url with no stray trailing bits; the empty text is the empty value.
std::optional<platform::Bytes> decodeBase64url(std::string_view text) {
    if (!isBase64UrlText(text)) return std::nullopt;
    auto decoded = platform::tryBase64UrlDecode(text);
    // Encoding again leaves one accepted text per value: "QQ" stands for the byte 0x41, while "QR"
    // differs only in unused trailing bits and would come back as "QQ", so it is refused.
    if (!decoded || platform::base64UrlEncode(*decoded) != text) {
        // Even a refused text may have decoded to secret bytes, so they are wiped before being
        // dropped.
        if (decoded) platform::cleanse(*decoded);
        return std::nullopt;
    }
    return decoded;
}

// Wipes the tree's texts when it goes, however the decoding ends.
struct WipedJson {
    nlohmann::json value;
    ~WipedJson() { platform::cleanse(value); }
};

} // namespace

// address_ is built from the members, as the scope parameter has been moved from by then. Members
// are initialised in declaration order, so address_ has to stay declared after the three it reads.
SharingProtectedStorage::SharingProtectedStorage(SharingStorageScope scope, SharingStorageDomain domain,
                                                 std::shared_ptr<SharingProtectedBlobBackend> backend,
                                                 std::shared_ptr<const SharingStorageSessionFence> fence,
                                                 std::optional<Uuid> grantPartition)
    : scope_(std::move(scope)), domain_(domain), backend_(std::move(backend)), fence_(std::move(fence)),
      grantPartition_(grantPartition), address_(scope_, domain_, grantPartition_) {}

void SharingProtectedStorage::validatePartition() const {
    // A shared grant needs a partition and the other domains must not have one; the comparison is
    // true in both mismatched cases.
    if ((domain_ == SharingStorageDomain::sharedGrant) != grantPartition_.has_value()) {
        refuseStorage(SharingStorageErrorCase::invalidScope);
    }
}

// The fence is dereferenced without a null test. Nothing is returned, so a refusal reaches the
// caller as an exception.
void SharingProtectedStorage::validatePermit(const SharingStoragePermit& permit) const {
    fence_->validate(permit, scope_);
}

std::optional<SharingStorageSnapshot> SharingProtectedStorage::load(const SharingStoragePermit& permit) const {
    validatePartition();
    validatePermit(permit);
    const auto raw = backend_->load(address_);
    // Comes before the result is looked at, so under a lapsed permit the caller does not even
    // learn whether something was stored.
    validatePermit(permit);
    if (!raw) return std::nullopt;
    return decode(*raw);
}

SharingStorageSnapshot SharingProtectedStorage::replace(const std::optional<Uuid>& expectedRevision,
                                                        std::vector<SharingStorageRow> rows,
                                                        const SharingStoragePermit& permit) const {
    validatePartition();
    validatePermit(permit);
    // Each write gets a fresh revision, even with unchanged rows, so a writer still holding the
    // earlier one ends in a conflict.
    SharingStorageSnapshot snapshot{Uuid::random(), std::move(rows)};
    auto bytes = encode(snapshot);
    validatePermit(permit);
    if (!backend_->compareExchange(address_, expectedRevision, SharingStorageRawValue{snapshot.revision, bytes})) {
        refuseStorage(SharingStorageErrorCase::conflict);
    }
    // A refusal here comes after the swap: the new blob stays stored, and the caller gets an
    // exception instead of its revision.
    validatePermit(permit);
    // The rows keep the caller's order here, while a later load returns them sorted by id.
    return snapshot;
}

void SharingProtectedStorage::remove(const Uuid& expectedRevision, const SharingStoragePermit& permit) const {
    validatePartition();
    validatePermit(permit);
    if (!backend_->compareExchange(address_, expectedRevision, std::nullopt)) {
        refuseStorage(SharingStorageErrorCase::conflict);
    }
    validatePermit(permit);
}

std::optional<Uuid> SharingProtectedStorage::currentRevision(const SharingStoragePermit& permit) const {
    validatePartition();
    validatePermit(permit);
    const auto revision = backend_->metadataRevision(address_);
    validatePermit(permit);
    return revision;
}

void SharingProtectedStorage::purgeCurrentPayload(const SharingStoragePermit& permit) const {
    validatePartition();
    // Needed besides validatePartition, which also accepts the other domains when they have no
    // partition.
    if (domain_ != SharingStorageDomain::sharedGrant) refuseStorage(SharingStorageErrorCase::invalidScope);
    validatePermit(permit);
    // Takes the revision from the store and does not decode the blob, so a wrapper that decode
    // would refuse can still be removed.
    const auto revision = backend_->metadataRevision(address_);
    validatePermit(permit);
    // An empty address already is the wanted state, so repeating a purge succeeds.
    if (!revision) return;
    // The delete still names the revision read above: a write in between gives a conflict instead
    // of being lost.
    if (!backend_->compareExchange(address_, *revision, std::nullopt)) refuseStorage(SharingStorageErrorCase::conflict);
    validatePermit(permit);
}

SharingProtectedBytes SharingProtectedStorage::encode(const SharingStorageSnapshot& snapshot) const {
    const auto limits = limitsOf(domain_);
    if (snapshot.rows.size() > limits.rowLimit) refuseStorage(SharingStorageErrorCase::capacity);
    std::set<Uuid> ids;
    for (const auto& row : snapshot.rows) {
        // With a partition set, this test and the next allow one row at most: a second row either
        // repeats the partition's id or has a foreign one.
        if (!ids.insert(row.id).second) refuseStorage(SharingStorageErrorCase::capacity);
        if (grantPartition_ && row.id != *grantPartition_) refuseStorage(SharingStorageErrorCase::capacity);
        if (row.value.count() > limits.rowByteLimit) refuseStorage(SharingStorageErrorCase::capacity);
    }
    // Sorts pointers, so the caller's rows stay in place and their values are not copied around.
    std::vector<const SharingStorageRow*> sorted;
    for (const auto& row : snapshot.rows) sorted.push_back(&row);
    std::ranges::sort(sorted, [](const auto* left, const auto* right) {
        return left->id.lowercaseString() < right->id.lowercaseString();
    });
    // The tree holds the row values as base64 text, so it is wiped on each way out, including the
    // refusals below.
    WipedJson wrapper;
    auto& object = wrapper.value;
    object = nlohmann::json::object();
    object["actorUserID"] = scope_.actorUserID().lowercaseString();
    object["audience"] = scope_.staging().environment().audience;
    object["deviceID"] = scope_.deviceID().lowercaseString();
    object["domain"] = std::string(platform::toRaw(domain_));
    object["environment"] = scope_.staging().environment().name;
    // Written as null rather than left out, so the wrapper has the same eleven keys with or
    // without a partition.
    object["grantPartition"] = grantPartition_ ? nlohmann::json(grantPartition_->lowercaseString()) : nullptr;
    object["origin"] = scope_.staging().origin();
    object["revision"] = snapshot.revision.lowercaseString();
    object["schema"] = "1";
    object["scope"] = scope_.identifier();
    auto rowArray = nlohmann::json::array();
    for (const auto* row : sorted) {
        rowArray.push_back(
            {{"id", row->id.lowercaseString()}, {"value", row->value.withData([](platform::ByteView bytes) {
                                                     return platform::base64UrlEncode(bytes);
                                                 })}});
    }
    object["rows"] = std::move(rowArray);
    std::string text;
    try {
        text = platform::canonicalJson(object);
    } catch (const platform::CanonicalJsonError&) {
        refuseStorage(SharingStorageErrorCase::invalidWrapper);
    }
    // This limit applies to the whole JSON text, in which values have grown by a third: 300 bytes
    // of row value take 400 characters.
    if (text.size() > limits.blobByteLimit) {
        platform::cleanse(text);
        refuseStorage(SharingStorageErrorCase::capacity);
    }
    // The order matters: the bytes are taken from the text before it is wiped.
    SharingProtectedBytes bytes(platform::asBytes(text));
    platform::cleanse(text);
    return bytes;
}

SharingStorageSnapshot SharingProtectedStorage::decode(const SharingStorageRawValue& value) const {
    const auto limits = limitsOf(domain_);
    const auto invalid = [] { refuseStorage(SharingStorageErrorCase::invalidWrapper); };
    if (value.bytes.count() > limits.blobByteLimit) invalid();
    WipedJson parsed;
    value.bytes.withData([&](platform::ByteView bytes) {
        // The final false turns parse exceptions off; malformed text gives a discarded value,
        // which the is_object test below refuses.
        parsed.value = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        return 0;
    });
    const auto& object = parsed.value;
    // An equal count together with the presence of each key leaves no room for an unknown one.
    if (!object.is_object() || object.size() != kWrapperKeys.size()) invalid();
    for (const auto key : kWrapperKeys) {
        if (!object.contains(key)) invalid();
    }
    const auto textIs = [&](std::string_view key, std::string_view expected) {
        const auto& member = object.at(std::string(key));
        if (!member.is_string() || member.get_ref<const std::string&>() != expected) invalid();
    };
    // These fields tie the blob to its place: a well-formed wrapper copied from another scope,
    // domain or device fails here.
    textIs("schema", "1");
    textIs("domain", platform::toRaw(domain_));
    textIs("scope", scope_.identifier());
    textIs("origin", scope_.staging().origin());
    textIs("environment", scope_.staging().environment().name);
    textIs("audience", scope_.staging().environment().audience);
    textIs("actorUserID", scope_.actorUserID().lowercaseString());
    textIs("deviceID", scope_.deviceID().lowercaseString());
    if (grantPartition_) {
        textIs("grantPartition", grantPartition_->lowercaseString());
    } else if (!object.at("grantPartition").is_null()) {
        invalid();
    }
    // The revision inside must match the one the backend reports, so a blob cannot be passed off
    // under another revision.
    textIs("revision", value.revision.lowercaseString());
    const auto& rows = object.at("rows");
    if (!rows.is_array() || rows.size() > limits.rowLimit) invalid();
    const std::size_t longestValue = (limits.rowByteLimit | 2) / 3 * 4;
    SharingStorageSnapshot snapshot{value.revision, {}};
    std::set<Uuid> seen;
    for (const auto& row : rows) {
        if (!row.is_object() || row.size() != 2 || !row.contains("id") || !row.contains("value")) invalid();
        const auto& id = row.at("id");
        const auto& text = row.at("value");
        if (!id.is_string() || !text.is_string()) invalid();
        const auto parsedID = Uuid::parse(id.get_ref<const std::string&>());
        // Only the lower-case spelling is taken, the form encode writes.
        if (!parsedID || parsedID->lowercaseString() != id.get_ref<const std::string&>()) invalid();
        if (!seen.insert(*parsedID).second) invalid();
        const auto& encoded = text.get_ref<const std::string&>();
        if (encoded.size() > longestValue) invalid();
        auto decoded = decodeBase64url(encoded);
        if (!decoded || decoded->size() > limits.rowByteLimit) invalid();
        snapshot.rows.push_back({*parsedID, SharingProtectedBytes::consuming(*decoded)});
    }
    // Only the bytes this storage writes are taken.
    const auto again = encode(snapshot);
    // Catches what the checks above let through, such as extra whitespace, a repeated key or rows
    // out of order: rows stored as b, a pass each test, but encode writes a, b and the bytes
    // differ.
    const bool same = again.withData([&](platform::ByteView written) {
        return value.bytes.withData([&](platform::ByteView stored) { return std::ranges::equal(written, stored); });
    });
    if (!same) invalid();
    return snapshot;
}

} // namespace tessory::useraccounts
