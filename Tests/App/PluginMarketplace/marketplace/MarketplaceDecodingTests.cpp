// The command line's JSON outputs as the inspection decodes them, the links
// into Codex, and the states' equality.
#include "PluginMarketplace/commands/MarketplaceCommandRunner.hpp"
#include "PluginMarketplace/marketplace/CalvessaMarketplace.hpp"

#include <gtest/gtest.h>

namespace tessory::app::CalvessaMarketplace {
namespace {

// Feeds JSON text to Plugins::decode and Sources::decode and compares the entries with expected
// values, then checks the links and the equality of State. Required members that are missing or of
// the wrong type end in a MarketplaceCommandError, while unknown members are passed over. bytes
// gives the text as the byte view the decoders take.
platform::ByteView bytes(std::string_view text) { return platform::asBytes(text); }

TEST(MarketplaceDecodingTest, PluginListsKeepOptionalMembersApartAndRefuseMissingRequiredOnes) {
    const auto plugins = Plugins::decode(bytes(
        R"({"installed":[{"pluginId":"a","installed":true,"extra":{"x":1}}],)"
        R"("available":[{"pluginId":"b","version":"0.6.29","installed":false,"enabled":true,)"
        R"("marketplaceSource":{"sourceType":"git","source":"https://h/r.git","more":0}}],"other":null})"));
    ASSERT_EQ(plugins.installed.size(), 1u);
    // Absent members become nullopt, so a missing enabled stays distinct from enabled false, and a
    // missing version from an empty one.
    EXPECT_EQ(plugins.installed[0], (Plugins::Entry{"a", std::nullopt, true, std::nullopt, std::nullopt}));
    ASSERT_EQ(plugins.available.size(), 1u);
    EXPECT_EQ(plugins.available[0],
              (Plugins::Entry{"b", "0.6.29", false, true, Source{"git", "https://h/r.git"}}));

    // Refusal reaches below the top level: a source without its source member spoils the whole
    // list, even though the marketplaceSource as such may be left out. A member given twice is
    // refused as well, so neither value wins.
    const char* undecodable[] = {
        R"({"installed":[{"pluginId":"a"}],"available":[]})",
        R"({"installed":[]})",
        R"({"installed":[{"pluginId":"a","installed":"yes"}],"available":[]})",
        R"({"installed":[{"pluginId":"a","installed":true,"marketplaceSource":"git"}],"available":[]})",
        R"({"installed":[{"pluginId":"a","installed":true,"marketplaceSource":{"sourceType":"git"}}],"available":[]})",
        R"([])",
        R"({"installed":[],"available":[],"installed":[]})",
        "not json",
        "",
    };
    for (const char* text : undecodable) EXPECT_THROW(Plugins::decode(bytes(text)), MarketplaceCommandError) << text;
}

TEST(MarketplaceDecodingTest, MarketplaceListsNeedTheirListAndEachEntrysNameAndRoot) {
    // An empty list is a valid answer, unlike {}, where the list itself is missing.
    EXPECT_TRUE(Sources::decode(bytes(R"({"marketplaces":[]})")).marketplaces.empty());
    const auto sources = Sources::decode(bytes(
        R"({"marketplaces":[{"name":"n","root":"/r","marketplaceSource":{"sourceType":"git","source":"s"}},)"
        R"({"name":"m","root":"/q","unknown":[1,2]}],"version":3})"));
    ASSERT_EQ(sources.marketplaces.size(), 2u);
    EXPECT_EQ(sources.marketplaces[0], (Sources::Entry{"n", "/r", Source{"git", "s"}}));
    EXPECT_EQ(sources.marketplaces[1], (Sources::Entry{"m", "/q", std::nullopt}));
    for (const char* text : {R"({})", R"({"marketplaces":[{"name":"n"}]})", R"({"marketplaces":{}})",
                             R"({"marketplaces":[{"name":1,"root":"/r"}]})"}) {
        EXPECT_THROW(Sources::decode(bytes(text)), MarketplaceCommandError) << text;
    }
}

TEST(MarketplaceLinksTest, TheManagementLinkIsFixedAndThePluginPageCarriesTheEncodedManifestPath) {
    EXPECT_EQ(nativeManagementLink(),
              "codex://plugins/brightloom@calvessa-distribution/app/blm.ui.open_management_page");
    // Equal addresses show that both calls return a reference to the same string.
    EXPECT_EQ(&nativeManagementLink(), &nativeManagementLink());
    EXPECT_EQ(pluginPageLink("/home/u/.codex/m p/.agents/plugins/marketplace.json"),
              "codex://plugins/brightloom?marketplacePath=/home/u/.codex/m%20p/.agents/plugins/marketplace.json");
    // Slashes stay as they are, but &, =, # and ? turn into %26, %3D, %23 and %3F; left plain, &
    // or # would cut the path short in the query.
    EXPECT_EQ(pluginPageLink("/a&b=c#d?"), "codex://plugins/brightloom?marketplacePath=/a%26b%3Dc%23d%3F");
}

TEST(MarketplaceStateTest, StatesAreEqualOnlyInCaseAndInstalledVersion) {
    EXPECT_EQ(State::installed("1.2.0"), State::installed("1.2.0"));
    EXPECT_NE(State::installed("1.2.0"), State::installed("1.2.1"));
    EXPECT_NE((State{State::Case::ready, {}}), (State{State::Case::unconfirmed, {}}));
    // A State built without arguments is in the checking case.
    EXPECT_EQ((State{}), (State{State::Case::checking, {}}));
}

} // namespace
} // namespace tessory::app::CalvessaMarketplace
