// Reads arbitrary bytes as OpenRouter's public model list. The list may only
// be refused (DirectoryError, JsonReadError); the models it gives are free
// model ids, sorted and unique, each with an official page and a non-empty
// name of at most 120 characters, or its id.

#include "AIOffers/openrouter/OpenRouterFreeModel.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include "FuzzRefusals.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    using app::OpenRouterFreeModel;
    fuzzing::refusalsAllowed<OpenRouterFreeModel::DirectoryError, platform::JsonReadError>([&] {
        const auto models = OpenRouterFreeModel::parseDirectory(platform::ByteView(data, size));
        for (std::size_t index = 0; index < models.size(); ++index) {
            const auto& model = models[index];
            if (!OpenRouterFreeModel::isFreeModelID(model.id) || !model.officialModelURL()) std::abort();
            // A listing without a usable name shows its id, which may run to 128 bytes.
            if (model.name.empty() || (model.name != model.id && platform::characterCount(model.name) > 120)) std::abort();
            if (index > 0 && !(models[index - 1].id < model.id)) std::abort();
        }
    });
    return 0;
}
