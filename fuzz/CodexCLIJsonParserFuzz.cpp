// The host companion's parser of the Codex command line's plugin list,
// marketplace list and doctor report, on arbitrary bytes. Beyond not
// crashing: a refusal is only ever an OfficialInstallValidationError, and an
// accepted document holds only what the parser admits (bounded lists,
// identifiers that pass their rule, statuses of each document's own set).

#include "CollaborationHostCompanion/planning/CodexCLISnapshots.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tessory::hostcompanion;

namespace {

template <typename Parse>
void parsedOrRefused(Parse parse) {
    try {
        parse();
    } catch (const OfficialInstallValidationError&) {
    }
}

bool identifierPasses(std::string_view value) {
    try {
        OfficialInstallSafety::validateIdentifier(value);
        return true;
    } catch (const OfficialInstallValidationError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using K = OfficialInstallKnownStatus;
    parsedOrRefused([&] {
        const auto snapshot = PluginListSnapshot::parse(text);
        if (snapshot.plugins.size() > 25 || snapshot.schemaVersion != "synthetic-plugin-list.v1") std::abort();
        for (const auto& plugin : snapshot.plugins) {
            if (!identifierPasses(plugin.id)) std::abort();
            if (plugin.status == K::available || plugin.status == K::ok || plugin.status == K::unknown) std::abort();
        }
    });
    parsedOrRefused([&] {
        const auto snapshot = MarketplaceListSnapshot::parse(text);
        for (const auto& marketplace : snapshot.marketplaces) {
            if (!identifierPasses(marketplace.id) || !identifierPasses(marketplace.sourceKind)) std::abort();
            if (marketplace.status != K::available && marketplace.status != K::blocked && marketplace.status != K::unknown) {
                std::abort();
            }
        }
    });
    parsedOrRefused([&] {
        const auto snapshot = OfficialDoctorSnapshot::parse(text);
        for (const auto& check : snapshot.checks) {
            if (check.summary.empty() || !identifierPasses(check.id)) std::abort();
        }
    });
    return 0;
}
