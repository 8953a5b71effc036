/*
 * Turns sealed blobs into JSON and back, and refuses any combination of fields that does not fit
 * the blob's tier. Reading has two routes: decodeJson first tries quickBlob, which scans the text
 * without building a tree, and falls back to the strict parser and fromJson when that yields
 * nothing. The quick route reports no errors of its own, so what a caller sees thrown comes from
 * the strict route. Both routes end in the same constructor, which is where the tier rules are
 * enforced. Writing goes through toJson, and hashing covers the fields that equality compares.
 */
#include "TessoryAppStorageRuntime/protected/ProtectedPersistenceBlob.hpp"

#include "TessoryPlatform/base/ThreadScratch.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/FlatJsonObject.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <ostream>

namespace tessory::storage {

namespace {

using ProtectedPersistenceBlobCode = PersistenceProtectionError::Case;

// Shared by both readers: quickBlob also takes the array's size as its scan limit, so a new field
// must be added here before either route accepts it.
constexpr std::array<std::string_view, 6> kBlobKeys{"schemaVersion", "tier", "keyReference", "nonce", "body", "proof"};

// Presence counts as much as length: an authenticated blob that carries a nonce is refused even
// when its 32-byte proof is right.
void requireTierFields(PersistenceProtectionTier tier, bool hasKeyReference,
                       const std::optional<platform::Bytes>& nonce, std::size_t proofSize) {
    // Starts as false so that a tier value matching no case is refused rather than let through.
    bool valid = false;
    switch (tier) {
    case PersistenceProtectionTier::integrityOnly:
        valid = !hasKeyReference && !nonce && proofSize == ProtectedPersistenceBlob::kDigestProofBytes;
        break;
    case PersistenceProtectionTier::authenticated:
        valid = hasKeyReference && !nonce && proofSize == ProtectedPersistenceBlob::kDigestProofBytes;
        break;
    case PersistenceProtectionTier::encrypted:
        valid = hasKeyReference && nonce && nonce->size() == ProtectedPersistenceBlob::kNonceBytes &&
            proofSize == ProtectedPersistenceBlob::kTagBytes;
        break;
    }
    if (!valid) throw PersistenceProtectionError(ProtectedPersistenceBlobCode::invalidEncoding);
}

// Gives nullopt both when the field yields no text and when its Base64 does not decode. The caller
// cannot tell these apart, so optional fields are tested with contains first.
std::optional<platform::Bytes> quickData(const platform::FlatJsonObject& object, std::string_view name) {
    // The sealed fields' text, reused from blob to blob on each thread (it
    // holds nothing in the clear).
    std::string fresh;
    auto& text = platform::ThreadScratch<std::string, struct QuickBlobFieldScratch>::orFresh(fresh);
    if (!object.stringInto(name, text)) return std::nullopt;
    return platform::tryBase64Decode(text);
}

// The blob as this program writes it, read without a tree; nullopt for
// anything else, which the strict reader then reads or refuses.
std::optional<ProtectedPersistenceBlob> quickBlob(std::string_view text) {
    const auto object = platform::FlatJsonObject::scan(text, kBlobKeys.size());
    // An unknown name is not an error here; fromJson meets it again and throws invalidEncoding.
    if (!object || !object->namesWithin(kBlobKeys)) return std::nullopt;
    const auto schemaVersion = object->integer("schemaVersion");
    const auto tierText = object->string("tier");
    const auto tier = tierText ? persistenceProtectionTierFromRaw(*tierText) : std::nullopt;
    auto body = quickData(*object, "body");
    auto proof = quickData(*object, "proof");
    if (!schemaVersion || !tier || !body || !proof) return std::nullopt;

    std::optional<platform::Bytes> nonce;
    // A nonce that is present but unreadable must not pass for an absent one, so the whole quick
    // read is given up. The key reference below is treated the same way.
    if (object->contains("nonce") && !(nonce = quickData(*object, "nonce"))) return std::nullopt;
    std::optional<std::string> reference;
    if (object->contains("keyReference") && !(reference = object->string("keyReference"))) return std::nullopt;
    // Both the key reference and the blob constructor may throw here. With schemaVersion 2, for
    // example, the constructor throws futureUnsupported, this returns nullopt, and the strict
    // route reads the text again and raises the error itself.
    try {
        std::optional<PersistenceProtectionKeyReference> keyReference;
        if (reference) keyReference.emplace(*reference);
        return ProtectedPersistenceBlob(*schemaVersion, *tier, std::move(keyReference), std::move(nonce),
                                        std::move(*body), std::move(*proof));
    } catch (const PersistenceProtectionError&) {
        return std::nullopt;
    }
}

} // namespace

ProtectedPersistenceBlob::ProtectedPersistenceBlob(std::int64_t schemaVersion, PersistenceProtectionTier tier,
                                                   std::optional<PersistenceProtectionKeyReference> keyReference,
                                                   std::optional<platform::Bytes> nonce, platform::Bytes body,
                                                   platform::Bytes proof)
    : schemaVersion_(schemaVersion), tier_(tier), keyReference_(std::move(keyReference)), nonce_(std::move(nonce)),
      body_(std::move(body)), proof_(std::move(proof)) {
    // The checks read the members, not the parameters, because the parameters have already been
    // moved from. A throw here leaves no blob behind.
    if (schemaVersion_ != kSchemaVersion) throw PersistenceProtectionError(ProtectedPersistenceBlobCode::futureUnsupported);
    if (body_.size() > kMaximumBodyBytes) throw PersistenceProtectionError(ProtectedPersistenceBlobCode::payloadTooLarge);
    requireTierFields(tier_, keyReference_.has_value(), nonce_, proof_.size());
}

nlohmann::json ProtectedPersistenceBlob::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    object["schemaVersion"] = schemaVersion_;
    object["tier"] = std::string(toRaw(tier_));
    // An absent field is left out rather than written as null, because the tier rules go by
    // presence when the blob is read back.
    if (keyReference_) object["keyReference"] = keyReference_->rawValue();
    if (nonce_) object["nonce"] = platform::dataJson(*nonce_);
    object["body"] = platform::dataJson(body_);
    object["proof"] = platform::dataJson(proof_);
    return object;
}

std::string ProtectedPersistenceBlob::encodedJson() const { return platform::canonicalJson(toJson()); }

// Names are checked before any field is read, so an object with both an unknown key and a missing
// one reports the unknown key. Nothing is built until all the fields have been read.
ProtectedPersistenceBlob ProtectedPersistenceBlob::fromJson(const nlohmann::json& document) {
    platform::JsonValueReader root(document);
    auto object = root.object();
    object.forEachMember([](const std::string& key, const platform::JsonValueReader&) {
        if (std::ranges::find(kBlobKeys, key) == kBlobKeys.end()) {
            throw PersistenceProtectionError(ProtectedPersistenceBlobCode::invalidEncoding);
        }
    });

    const auto schemaVersion = object.required("schemaVersion").readInt64();
    const auto tierReader = object.required("tier");
    const auto tier = persistenceProtectionTierFromRaw(tierReader.stringRef());
    // The tier is dereferenced further down, so this call has to leave the function.
    if (!tier) tierReader.fail(platform::JsonReadErrorCategory::invalidValue);
    std::optional<PersistenceProtectionKeyReference> keyReference;
    if (const auto reference = object.optional("keyReference")) keyReference.emplace(reference->stringRef());
    std::optional<platform::Bytes> nonce;
    if (const auto value = object.optional("nonce")) nonce = value->readData();
    auto body = object.required("body").readData();
    auto proof = object.required("proof").readData();
    return ProtectedPersistenceBlob(schemaVersion, *tier, std::move(keyReference), std::move(nonce), std::move(body),
                                    std::move(proof));
}

ProtectedPersistenceBlob ProtectedPersistenceBlob::decodeJson(std::string_view text, std::size_t maximumBytes) {
    // The limit is tested before the quick route so that it holds for both. A text of exactly
    // maximumBytes may still be read quickly; a longer one goes straight to the strict reader,
    // which is given the same limit.
    if (text.size() <= maximumBytes) {
        if (auto blob = quickBlob(text)) return std::move(*blob);
    }
    const auto document = platform::parseStrictJson(text, {.maximumBytes = maximumBytes, .maximumDepth = 4});
    return fromJson(document);
}

std::string ProtectedPersistenceBlob::description() const {
    return "ProtectedPersistenceBlob(schema: " + std::to_string(schemaVersion_) +
        ", tier: " + std::string(toRaw(tier_)) + ", body: redacted)";
}

// Prints through description, so streaming a blob into a log shows only its schema version and
// tier.
std::ostream& operator<<(std::ostream& stream, const ProtectedPersistenceBlob& blob) {
    return stream << blob.description();
}

} // namespace tessory::storage

// Covers the same six fields as operator==, so equal blobs hash alike; a field added to one must
// suit the other.
std::size_t std::hash<tessory::storage::ProtectedPersistenceBlob>::operator()(
    const tessory::storage::ProtectedPersistenceBlob& blob) const noexcept {
    // The result depends on the order of the calls, because the seed is shifted and the value is
    // not. Unsigned overflow simply wraps.
    const auto mix = [](std::size_t seed, std::size_t value) {
        return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    };
    // The view is built with an explicit length, so zero bytes inside the data count too.
    const auto bytesHash = [](const tessory::platform::Bytes& bytes) {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    std::size_t seed = std::hash<std::int64_t>{}(blob.schemaVersion());
    seed = mix(seed, static_cast<std::size_t>(blob.tier()));
    seed = mix(seed, blob.keyReference() ? std::hash<std::string>{}(blob.keyReference()->rawValue()) : 0);
    // An absent nonce or key reference contributes a fixed number. A clash with a real hash does
    // no harm, since equality decides.
    seed = mix(seed, blob.nonce() ? bytesHash(*blob.nonce()) : 1);
    seed = mix(seed, bytesHash(blob.body()));
    return mix(seed, bytesHash(blob.proof()));
}
