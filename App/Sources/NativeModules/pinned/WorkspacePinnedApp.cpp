/*
 * Turns the pinned list into the bytes kept in the user defaults and back. Both directions use the
 * same four keys, so renaming one here makes lists already stored undecodable. List order is kept
 * both ways.
 */
#include "NativeModules/pinned/WorkspacePinnedApp.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

namespace tessory::app {

platform::Bytes encodeWorkspacePinnedApps(const std::vector<WorkspacePinnedApp>& apps) {
    // Starts as an explicit array so that an empty list encodes as [] and not as null, nlohmann's
    // default value.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& app : apps) {
        list.push_back({{"id", platform::uuidJson(app.id)},
                        {"name", app.name},
                        {"bundleIdentifier", app.bundleIdentifier},
                        {"bookmark", platform::dataJson(app.bookmark)}});
    }
    return platform::canonicalJsonBytes(list);
}

std::vector<WorkspacePinnedApp> decodeWorkspacePinnedApps(platform::ByteView bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const nlohmann::json document = platform::parseStrictJson(text, {.allowScalarTopLevel = false});
    // Filled locally and returned only when each element has decoded. Length and repeated ids are
    // not checked here; reloadConfiguration does that.
    std::vector<WorkspacePinnedApp> apps;
    platform::JsonValueReader(document).array().forEach([&apps](platform::JsonValueReader element) {
        auto object = element.object();
        WorkspacePinnedApp app;
        app.id = object.required("id").readUuid();
        app.name = object.required("name").readString();
        app.bundleIdentifier = object.required("bundleIdentifier").readString();
        app.bookmark = object.required("bookmark").readData();
        apps.push_back(std::move(app));
    });
    return apps;
}

} // namespace tessory::app
