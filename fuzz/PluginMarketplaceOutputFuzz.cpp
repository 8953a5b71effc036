// The Codex command line's plugin and marketplace lists on arbitrary bytes.
// Beyond not crashing: anything but a refusal of the whole document escapes;
// a decoded entry keeps exactly the members the text held, so decoding the
// same bytes twice gives the same lists.

#include "PluginMarketplace/commands/MarketplaceCommandRunner.hpp"
#include "PluginMarketplace/marketplace/CalvessaMarketplace.hpp"

#include "FuzzRefusals.hpp"

#include <cstdint>
#include <cstdlib>

using namespace tessory;
using namespace tessory::app::CalvessaMarketplace;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::ByteView bytes(data, size);
    fuzzing::refusalsAllowed<app::MarketplaceCommandError>([&] {
        const auto sources = Sources::decode(bytes);
        if (Sources::decode(bytes).marketplaces != sources.marketplaces) std::abort();
    });
    fuzzing::refusalsAllowed<app::MarketplaceCommandError>([&] {
        const auto plugins = Plugins::decode(bytes);
        const auto again = Plugins::decode(bytes);
        if (again.installed != plugins.installed || again.available != plugins.available) std::abort();
    });
    return 0;
}
