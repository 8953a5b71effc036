// Reads arbitrary bytes as JSON and decodes them as each record of the
// controller and worker runtime and the completion bridge that has a JSON
// form. A record that decodes must write out and read back as itself.

#include "CollaborationRuntime/completion/SubagentLifecycleRecords.hpp"
#include "CollaborationRuntime/ingress/CVTCompletionSignal.hpp"
#include "CollaborationRuntime/ingress/CVTWorkerCallback.hpp"

#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace tessory::collaboration;
using tessory::platform::JsonValueReader;

template <class Read>
void roundTrips(const nlohmann::json& tree, Read read) {
    try {
        const auto decoded = read(JsonValueReader(tree));
        const auto written = nlohmann::json::parse(toJson(decoded).dump());
        if (!(read(JsonValueReader(written)) == decoded)) std::abort();
    } catch (const tessory::platform::JsonReadError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json tree;
    try {
        tree = tessory::platform::parseStrictJson(text);
    } catch (const tessory::platform::JsonReadError&) {
        return 0;
    }
    roundTrips(tree, readCVTMinimalCompletionSignal);
    roundTrips(tree, readCVTParentDeliveryReceipt);
    roundTrips(tree, readCVTWorkerCallbackReadiness);
    roundTrips(tree, readSubagentCompletionReceipt);
    roundTrips(tree, readSubagentCompletionPublicProjection);
    roundTrips(tree, readSubagentParentWakeRequest);
    roundTrips(tree, readSubagentLifecyclePublicProjection);
    roundTrips(tree, readSubagentLifecycleReference);
    return 0;
}
