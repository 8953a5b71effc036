/*
 * Lays out a small plugin release on disk, works out its pins from the same strings it writes, and
 * generates a shell script that stands in for the Codex command line. The script and the C++ side
 * meet in one state folder: tests rewrite the JSON answers or drop marker files there, and the
 * script looks at them when called and appends to a log. FakeMarketplaceCli::make has to run
 * first, because it creates that folder, the release to clone and the empty default lists. The
 * JSON builders at the end produce richer lists for the two setters.
 */
#include "App/PluginMarketplace/marketplace/MarketplaceReleaseFixture.hpp"
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <sys/stat.h>

#include <fstream>

namespace tessory::testing {

namespace {

// The digests are taken over these exact bytes, so an edit here moves the pins along with it. The
// version is repeated by hand in offeredPlugins and must be changed there too.
const std::string kPluginJson = R"({"name":"brightloom","version":"0.6.29"})";
const std::string kReadme = "Brightloom\n";
const std::string kManifest =
    R"({"name":"calvessa-distribution","plugins":[{"name":"brightloom","source":{"source":"local","path":"./plugins/brightloom"}}]})";

// The mode is set after the write because the listing records 644 as text, while a newly created
// file gets whatever bits the process umask leaves.
void writeFile(const std::filesystem::path& path, const std::string& contents, mode_t mode) {
    std::filesystem::create_directories(path.parent_path());
    writeFixtureFile(path, contents);
    ::chmod(path.c_str(), mode);
}

} // namespace

app::CalvessaMarketplace::ReleasePins writeRelease(const std::filesystem::path& root) {
    writeFile(root / "plugins/brightloom/.codex-plugin/plugin.json", kPluginJson, 0644);
    writeFile(root / "plugins/brightloom/README.md", kReadme, 0644);
    writeFile(root / ".agents/plugins/marketplace.json", kManifest, 0644);
    // The listing written out by hand: mode, path, digest, in path order.
    const std::string listing = "644\t.codex-plugin/plugin.json\t" + platform::sha256Hex(kPluginJson) + "\n" +
        "644\tREADME.md\t" + platform::sha256Hex(kReadme) + "\n";
    // The manifest lies outside the plugin folder, so it has no line in the listing and is pinned
    // by a digest and byte size of its own.
    return {kFixtureRepository, kFixtureRevision, platform::sha256Hex(listing), platform::sha256Hex(kManifest), 2,
            kManifest.size()};
}

FakeMarketplaceCli FakeMarketplaceCli::make(const std::filesystem::path& folder) {
    FakeMarketplaceCli cli{folder / "desktop/resources/codex-cli/codex", folder / "cli-state"};
    std::filesystem::create_directories(cli.state);
    writeRelease(cli.state / "release");
    cli.setMarketplaces(R"({"marketplaces":[]})");
    cli.setPlugins(R"({"installed":[],"available":[]})");
    // Single quotes keep spaces and dollar signs in the folder path literal when the shell reads
    // the assignment.
    const std::string state = "'" + cli.state.native() + "'";
    // The wait for "list-go" is bounded: 2000 polls of 0.01 s, so after roughly 20 s the list
    // prints anyway. The hanging add uses exec, so sleep takes over the shell's process and ending
    // that process leaves no child behind. An add rewrites marketplaces.json before it looks for
    // "add-fails", so a failed add is still listed afterwards, with the source given as the fourth
    // argument. Commands that match no branch are logged and exit 2.
    writeScript(cli.executable,
                "state=" + state + "\n"
                "echo \"$CODEX_HOME $*\" >> \"$state/calls.log\"\n"
                "case \"$1 $2 $3\" in\n"
                "  'plugin marketplace list')\n"
                "    if [ -f \"$state/list-waits\" ]; then\n"
                "      i=0; while [ ! -f \"$state/list-go\" ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done\n"
                "    fi\n"
                "    cat \"$state/marketplaces.json\" ;;\n"
                "  'plugin list --marketplace') cat \"$state/plugins.json\" ;;\n"
                "  'plugin marketplace add')\n"
                "    [ -f \"$state/add-hangs\" ] && exec sleep 1000\n"
                "    mkdir -p \"$CODEX_HOME/marketplaces\"\n"
                "    cp -R \"$state/release\" \"$CODEX_HOME/marketplaces/calvessa\"\n"
                "    printf '{\"marketplaces\":[{\"name\":\"calvessa-distribution\",\"root\":\"%s\","
                "\"marketplaceSource\":{\"sourceType\":\"git\",\"source\":\"%s\"}}]}' "
                "\"$CODEX_HOME/marketplaces/calvessa\" \"$4\" > \"$state/marketplaces.json\"\n"
                "    [ -f \"$state/add-fails\" ] && exit 1\n"
                "    echo '{\"added\":true}' ;;\n"
                "  *) exit 2 ;;\n"
                "esac\n");
    return cli;
}

// The script reads the file afresh for a list, so this takes effect on the next one; a later add
// overwrites it.
void FakeMarketplaceCli::setMarketplaces(const std::string& json) const {
    writeFixtureFile(state / "marketplaces.json", json);
}

void FakeMarketplaceCli::setPlugins(const std::string& json) const { writeFixtureFile(state / "plugins.json", json); }

// The log appears with the first call of the script, so a missing file means no calls and gives an
// empty string.
std::string FakeMarketplaceCli::calls() const {
    return std::filesystem::exists(state / "calls.log") ? readFixtureFile(state / "calls.log") : std::string();
}

// The plugin id joins the plugin name and the marketplace name of the manifest with an "@", so a
// rename must be made in both places.
std::string offeredPlugins() {
    return std::string(R"({"installed":[],"available":[{"pluginId":"brightloom@calvessa-distribution",)") +
        R"("version":"0.6.29","installed":false,"marketplaceSource":{"sourceType":"git","source":")" +
        kFixtureRepository + R"("}}]})";
}

// The plugin is installed but not enabled here. The version goes into the JSON unescaped, so pass
// plain text without quotes or backslashes.
std::string installedPlugins(const std::string& version) {
    return std::string(R"({"available":[],"installed":[{"pluginId":"brightloom@calvessa-distribution",)") +
        R"("version":")" + version + R"(","installed":true,"enabled":false,"marketplaceSource":{"sourceType":"git","source":")" +
        kFixtureRepository + R"("}}]})";
}

std::string marketplaceList(const std::filesystem::path& root, const std::string& source) {
    return R"({"marketplaces":[{"name":"calvessa-distribution","root":")" + root.native() +
        R"(","marketplaceSource":{"sourceType":"git","source":")" + source + R"("}}]})";
}

} // namespace tessory::testing
