#include "NativeModules/weather/WorkspaceWeatherRecords.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cmath>

namespace tessory::app {

bool WorkspaceWeatherCity::isValid() const {
    bool blank = true;
    try {
        blank = platform::trimWhitespaceAndNewlines(name).empty();
    } catch (const std::exception&) {
        return false; // not text
    }
    return !blank && std::isfinite(latitude) && std::fabs(latitude) <= 90 && std::isfinite(longitude) &&
           std::fabs(longitude) <= 180;
}

platform::Bytes encodeWorkspaceWeatherCity(const WorkspaceWeatherCity& city) {
    nlohmann::ordered_json object;
    object["id"] = city.id.uuidString();
    object["name"] = city.name;
    object["latitude"] = city.latitude;
    object["longitude"] = city.longitude;
    return platform::canonicalJsonBytes(object, {.keyOrder = platform::JsonKeyOrder::asGiven});
}

WorkspaceWeatherCity decodeWorkspaceWeatherCity(platform::ByteView bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const nlohmann::json document =
        platform::parseStrictJson(text, {.maximumBytes = 65'536, .maximumDepth = 8, .allowScalarTopLevel = false});
    auto object = platform::JsonValueReader(document).object();
    WorkspaceWeatherCity city;
    city.id = object.required("id").readUuid();
    city.name = object.required("name").readString();
    city.latitude = object.required("latitude").readDouble();
    city.longitude = object.required("longitude").readDouble();
    return city;
}

} // namespace tessory::app
