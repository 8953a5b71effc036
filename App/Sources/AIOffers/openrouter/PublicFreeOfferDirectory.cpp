/*
 * Fetches the model list, revalidating an earlier snapshot where there is one, and converts
 * snapshots to and from JSON. A full answer is parsed into new models with its own tag, while a
 * 304 keeps the earlier models and tag and renews only the check time. The directory remembers
 * nothing between fetches, so the caller has to hand back the last snapshot.
 */
#include "AIOffers/openrouter/PublicFreeOfferDirectory.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

constexpr std::size_t kMaximumTagBytes = 256;
// The stored form is bounded by the store; this bounds what is read back.
constexpr std::size_t kMaximumStoredBytes = 4'194'304;

} // namespace

std::string PublicFreeOfferSnapshot::encoded() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    auto list = nlohmann::ordered_json::array();
    for (const auto& model : models) list.push_back(model.encoded());
    out["models"] = std::move(list);
    out["checkedAt"] = checkedAt.secondsSinceReferenceDate;
    if (etag) out["etag"] = *etag;
    // Keys are written in the order they were inserted above: models, checkedAt, then etag.
    return platform::canonicalJson(out, {.keyOrder = platform::JsonKeyOrder::asGiven});
}

// Models keep their stored order and are not tested against the id rule. The tag is not bounded
// here either; fetch does that before sending it.
PublicFreeOfferSnapshot PublicFreeOfferSnapshot::decoded(platform::ByteView bytes) {
    platform::StrictJsonOptions options;
    options.maximumBytes = kMaximumStoredBytes;
    const auto tree = platform::parseStrictJson(platform::asText(bytes), options);
    auto object = platform::JsonValueReader(tree).object();
    PublicFreeOfferSnapshot snapshot;
    object.required("models").array().forEach(
        [&](platform::JsonValueReader model) { snapshot.models.push_back(OpenRouterFreeModel::decode(model)); });
    snapshot.checkedAt = object.required("checkedAt").readSwiftDate();
    if (const auto tag = object.optional("etag")) snapshot.etag = tag->readString();
    return snapshot;
}

PublicFreeOfferDirectory::PublicFreeOfferDirectory(std::shared_ptr<platform::HttpClient> http, std::string endpoint,
                                                   OfferFetchTimeouts timeouts)
    : http_(std::move(http)), endpoint_(std::move(endpoint)), timeouts_(timeouts) {}

std::optional<std::string> PublicFreeOfferDirectory::boundedETag(const std::optional<std::string>& tag) {
    if (!tag || tag->size() > kMaximumTagBytes) return std::nullopt;
    // Where char is signed, bytes above 0x7F are negative and fail the lower bound; where it is
    // unsigned they fail the upper one. An unfit tag is dropped whole, since an altered one would
    // no longer match the server's.
    if (!std::all_of(tag->begin(), tag->end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) return std::nullopt;
    return tag;
}

PublicFreeOfferSnapshot PublicFreeOfferDirectory::fetch(const std::optional<PublicFreeOfferSnapshot>& previous,
                                                        const platform::Clock& clock, std::stop_token stop) const {
    OfferFetchRequest request{endpoint_, std::nullopt, OpenRouterFreeModel::kMaximumBodyBytes, timeouts_};
    if (previous) request.ifNoneMatch = boundedETag(previous->etag);
    // Held models are renewed by a 304 even when their tag could not be sent.
    request.notModifiedAccepted = previous.has_value();
    // The time of the answer is when its head arrived, not when its body ended.
    std::optional<platform::SwiftDate> headAt;
    request.headArrived = [&] { headAt = platform::swiftDate(clock.wallNow()); };
    auto answer = fetchOfferDocument(*http_, request, stop, [] { throw OpenRouterFreeModel::DirectoryError(); });
    // A client that never reports the head: the time it answered.
    const auto now = headAt.value_or(platform::swiftDate(clock.wallNow()));
    if (answer.notModified) {
        // Without an earlier snapshot a 304 has no models to renew.
        if (!previous) throw OpenRouterFreeModel::DirectoryError();
        // The earlier tag is carried over, not one from the 304, so it stays paired with the
        // models it arrived with.
        return PublicFreeOfferSnapshot{previous->models, now, previous->etag};
    }
    // A parse error leaves here before a snapshot is built, and the caller's earlier one is
    // untouched.
    auto models = OpenRouterFreeModel::parseDirectory(answer.body);
    return PublicFreeOfferSnapshot{std::move(models), now, boundedETag(answer.etag)};
}

} // namespace tessory::app
