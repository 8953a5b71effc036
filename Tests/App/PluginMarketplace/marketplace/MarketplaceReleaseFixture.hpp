#pragma once
// A release of the plugin marketplace laid out as a checkout (a plugin folder
// of two files and the marketplace manifest), its pins, and a fake Codex
// command line that lists, registers and clones it as the real one would.

#include "PluginMarketplace/marketplace/CalvessaMarketplace.hpp"
#include "PluginMarketplace/marketplace/CalvessaMarketplaceInspection.hpp"

#include <filesystem>
#include <string>

namespace tessory::testing {

inline constexpr const char* kFixtureRepository = "https://git.test/Calvessa/Calvessa-Releases.git";
inline constexpr const char* kFixtureRevision = "0123456789abcdef0123456789abcdef01234567";

// Writes the checkout below `root` and returns its pins.
app::CalvessaMarketplace::ReleasePins writeRelease(const std::filesystem::path& root);

// The fake command line. Its state folder holds "marketplaces.json" and
// "plugins.json" (what the list commands print), "release" (what an add
// clones), "calls.log" (one line per call: CODEX_HOME, then the arguments);
// an "add-fails" file makes the add register and then exit 1, an
// "add-hangs" file makes it hang, a "list-waits" file makes the marketplace
// list wait until "list-go" exists.
struct FakeMarketplaceCli {
    std::filesystem::path executable;
    std::filesystem::path state;

    static FakeMarketplaceCli make(const std::filesystem::path& folder);
    void setMarketplaces(const std::string& json) const;
    void setPlugins(const std::string& json) const;
    std::string calls() const;
};

// A plugin list that offers the pinned version from the fixture repository.
std::string offeredPlugins();
std::string installedPlugins(const std::string& version);
std::string marketplaceList(const std::filesystem::path& root, const std::string& source = kFixtureRepository);

} // namespace tessory::testing
