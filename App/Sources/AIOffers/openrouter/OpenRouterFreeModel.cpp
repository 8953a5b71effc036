/*
 * Turns the bytes of a model list into a sorted vector of free models in two passes. The first
 * reads the listings and counts how often each id occurs; the second drops repeated, priced,
 * non-text or badly named ones and cleans the remaining names. Two passes are needed because a
 * repeat is known only once the whole list has been read. The id rule that filters the list also
 * guards the page address, while the stored form of a model is read back without applying it
 * again.
 */
#include "AIOffers/openrouter/OpenRouterFreeModel.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <unordered_map>

namespace tessory::app {

namespace {

bool isSegmentEdge(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isSegmentCharacter(char c) noexcept { return isSegmentEdge(c) || c == '-' || c == '.' || c == '_'; }

// The empty test comes first because front() and back() are undefined on an empty view. "a" and
// "a-b.1" pass; "-a", "a." and "A" fail.
bool isModelSegment(std::string_view segment) noexcept {
    if (segment.empty() || !isSegmentEdge(segment.front()) || !isSegmentEdge(segment.back())) return false;
    return std::all_of(segment.begin(), segment.end(), isSegmentCharacter);
}

// A price that is present only when it is a string: anything else counts as none.
std::optional<std::string> priceText(const nlohmann::json& pricing, const char* key) {
    const auto found = pricing.find(key);
    if (found == pricing.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A price that is missing or not a string is not zero, so both text prices must be present.
// "request" may be absent, but once the key exists it must be zero too: "0", "0" and a request
// price of "0.01" is not free, nor is a request price of null.
bool textPricesAreZero(const nlohmann::json& pricing) {
    const auto zero = [&](const char* key) {
        const auto price = priceText(pricing, key);
        return price && isZeroPrice(*price);
    };
    if (!zero("prompt") || !zero("completion")) return false;
    if (pricing.contains("request")) return zero("request");
    return true;
}

// Unwanted characters go before trimming, so a name made only of controls and blanks ends up empty
// and falls back to the id, as a missing name does.
std::string displayName(const std::optional<std::string>& raw, const std::string& id) {
    std::string cleaned;
    if (raw) {
        platform::forEachCodePoint(*raw, [&](char32_t scalar) {
            if (!platform::isControl(scalar) && !platform::isIllegalCharacter(scalar)) {
                platform::appendUtf8(cleaned, scalar);
            }
            return true;
        });
    }
    const auto trimmed = platform::trimWhitespaceAndNewlines(cleaned);
    if (trimmed.empty()) return id;
    return std::string(platform::characterPrefix(trimmed, OpenRouterFreeModel::kMaximumNameCharacters));
}

// What the first pass keeps of a listing. `free` covers price and text output only; the id rule
// and the repeat count are applied in the second pass.
struct Listing {
    std::string id;
    std::optional<std::string> name;
    bool free = false;
};

} // namespace

bool isZeroPrice(std::string_view price) noexcept {
    if (price == "0") return true;
    // The size test refuses "0.", which all_of would accept because it is true for an empty range.
    // "0.000" passes; "00" and "-0" do not.
    if (price.size() <= 2 || !price.starts_with("0.")) return false;
    return std::all_of(price.begin() + 2, price.end(), [](char c) { return c == '0'; });
}

bool OpenRouterFreeModel::isFreeModelID(std::string_view id) noexcept {
    constexpr std::string_view suffix = ":free";
    // The limit counts the suffix as well.
    if (id.size() > kMaximumIdBytes || !id.ends_with(suffix)) return false;
    const auto path = id.substr(0, id.size() - suffix.size());
    const auto slash = path.find('/');
    if (slash == std::string_view::npos) return false;
    const auto vendor = path.substr(0, slash);
    const auto model = path.substr(slash + 1);
    if (model.find('/') != std::string_view::npos) return false;
    return isModelSegment(vendor) && isModelSegment(model);
}

std::optional<std::string> OpenRouterFreeModel::officialModelURL() const {
    // decode accepts ids that break the rule, so it is tested again here. What passes needs no
    // escaping in the address.
    if (!isFreeModelID(id)) return std::nullopt;
    return std::string(kWebsiteOrigin) + "/" + id;
}

std::vector<OpenRouterFreeModel> OpenRouterFreeModel::parseDirectory(platform::ByteView body) {
    if (body.size() > kMaximumBodyBytes) throw DirectoryError();
    platform::StrictJsonOptions options;
    options.maximumBytes = kMaximumBodyBytes;
    const auto document = platform::parseStrictJson(platform::asText(body), options);
    auto root = platform::JsonValueReader(document).object();
    const auto data = root.required("data").array();
    // An empty list is an error, whereas a list whose listings are all paid gives an empty result.
    if (data.empty() || data.size() > kMaximumListings) throw DirectoryError();

    std::vector<Listing> listings;
    listings.reserve(data.size());
    std::unordered_map<std::string, std::size_t> occurrences;
    data.forEach([&](platform::JsonValueReader element) {
        auto object = element.object();
        Listing listing;
        listing.id = object.required("id").readString();
        if (const auto name = object.optional("name")) listing.name = name->readString();
        // Stays empty when there is no pricing, which counts as not free below.
        std::optional<bool> pricedZero;
        if (const auto pricing = object.optional("pricing")) {
            pricing->object(); // a pricing that is not an object fails the list
            pricedZero = textPricesAreZero(pricing->json());
        }
        bool emitsText = false;
        if (const auto architecture = object.optional("architecture")) {
            auto fields = architecture->object();
            if (const auto modalities = fields.optional("output_modalities")) {
                const auto array = modalities->array();
                array.forEach([&](platform::JsonValueReader modality) {
                    if (modality.readString() == "text") emitsText = true;
                });
            }
        }
        listing.free = emitsText && pricedZero.value_or(false);
        // Counted before any filter, so a paid and a free listing that share an id are both
        // dropped.
        ++occurrences[listing.id];
        listings.push_back(std::move(listing));
    });

    std::vector<OpenRouterFreeModel> models;
    for (auto& listing : listings) {
        if (occurrences[listing.id] != 1 || !listing.free || !isFreeModelID(listing.id)) continue;
        // Must run before the id is moved away, since an unnamed model takes its id as its name.
        auto name = displayName(listing.name, listing.id);
        models.push_back({std::move(listing.id), std::move(name)});
    }
    // Compares bytes, so "a-b/x:free" comes before "a/x:free". Ids are unique by now, so no ties
    // arise.
    std::stable_sort(models.begin(), models.end(), [](const auto& left, const auto& right) { return left.id < right.id; });
    return models;
}

OpenRouterFreeModel OpenRouterFreeModel::decode(platform::JsonValueReader value) {
    auto object = value.object();
    OpenRouterFreeModel model;
    model.id = object.required("id").readString();
    model.name = object.required("name").readString();
    return model;
}

nlohmann::ordered_json OpenRouterFreeModel::encoded() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = id;
    out["name"] = name;
    return out;
}

} // namespace tessory::app
