#include "AccountController/state/ZudoRerazDesktopConfirmation.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

namespace tessory::app {

namespace {

// A confirmation is four short fields; anything near this size is not one.
constexpr std::size_t kMaximumStoredBytes = 65'536;

} // namespace

nlohmann::json ZudoRerazDesktopConfirmation::toJson() const {
    return {{"seatID", seatID},
            {"confirmedAt", platform::swiftDateJson(confirmedAt)},
            {"expiresAt", platform::swiftDateJson(expiresAt)},
            {"source", source}};
}

ZudoRerazDesktopConfirmation ZudoRerazDesktopConfirmation::fromJson(const platform::JsonValueReader& value) {
    auto object = value.object();
    ZudoRerazDesktopConfirmation confirmation;
    confirmation.seatID = object.required("seatID").readString();
    confirmation.confirmedAt = object.required("confirmedAt").readSwiftDate();
    confirmation.expiresAt = object.required("expiresAt").readSwiftDate();
    confirmation.source = object.required("source").readString();
    return confirmation;
}

std::string ZudoRerazDesktopConfirmation::encoded() const { return platform::canonicalJson(toJson()); }

std::optional<ZudoRerazDesktopConfirmation> ZudoRerazDesktopConfirmation::decode(std::string_view bytes) {
    try {
        platform::StrictJsonOptions options;
        options.maximumBytes = kMaximumStoredBytes;
        const nlohmann::json document = platform::parseStrictJson(bytes, options);
        return fromJson(platform::JsonValueReader(document));
    } catch (const platform::JsonReadError&) {
        return std::nullopt;
    }
}

} // namespace tessory::app
