/*
 * Writes npm and Homebrew installations to disk, with shell scripts in place of the real programs.
 * A returned object holds just its prefix, so the files are the state: the setters, the fake npm
 * and the tests all change the same ones. Every version starts out consistent, and a test creates
 * a contradiction by rewriting one file afterwards.
 */
#include "App/PluginMarketplace/cli/CodexCLIPrefixFixtures.hpp"
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

namespace tessory::testing {

namespace {

std::string manifestText(const std::string& version) {
    return R"({"name":"@openai/codex","version":")" + version + R"(","bin":{"codex":"bin/codex.js"}})";
}

// Single quotes keep spaces and dollar signs in the path literal for the shell. The path itself
// must not contain a single quote.
std::string quoted(const std::filesystem::path& path) { return "'" + path.native() + "'"; }

} // namespace

FakeNpmPrefix FakeNpmPrefix::make(const std::filesystem::path& prefix, const std::string& version,
                                  const std::string& probeBody, const std::string& architecture) {
    FakeNpmPrefix fake{prefix};
    // An empty body selects the default script that prints `version`.
    fake.setProbe(probeBody.empty() ? "echo codex-cli " + version + "\n" : probeBody);
    fake.setManifestVersion(version);
    writeLink(fake.entry(), "../lib/node_modules/@openai/codex/bin/codex.js");
    // npm logs every call; an install writes the requested version into the
    // manifest and the probe, as a real install replaces both.
    writeScript(prefix / "lib/node_modules/npm/bin/npm-cli.js",
                "echo \"$@\" >> " + quoted(fake.npmLog()) +
                    "\n"
                    "if [ \"$1\" = install ]; then\n"
                    "  for last; do :; done\n"
                    "  v=${last#@openai/codex@}\n"
                    "  printf '%s' '{\"name\":\"@openai/codex\",\"bin\":{\"codex\":\"bin/codex.js\"},\"version\":\"'\"$v\"'\"}' > " +
                    quoted(fake.manifest()) +
                    "\n"
                    "  printf '#!/bin/sh\\necho codex-cli %s\\n' \"$v\" > " + quoted(fake.script()) +
                    "\n"
                    "fi\n");
    writeLink(fake.bin() / "npm", "../lib/node_modules/npm/bin/npm-cli.js");
    // Prints the architecture whatever its arguments are, so a script handed to this node is not
    // run.
    writeScript(fake.bin() / "node", "echo " + architecture + "\n");
    return fake;
}

void FakeNpmPrefix::setManifestVersion(const std::string& version) const {
    std::filesystem::create_directories(manifest().parent_path());
    writeFixtureFile(manifest(), manifestText(version));
}

void FakeNpmPrefix::setProbe(const std::string& body) const { writeScript(script(), body); }

FakeHomebrewPrefix FakeHomebrewPrefix::make(const std::filesystem::path& prefix, const std::string& caskVersion,
                                            const std::string& tap, const std::string& infoJson) {
    FakeHomebrewPrefix fake{prefix};
    const auto caskBin = prefix / "Caskroom/codex" / caskVersion / "bin/codex";
    // Folder, probe, receipt and brew's listing share `caskVersion`, so they agree.
    writeScript(caskBin, "echo codex-cli " + caskVersion + "\n");
    writeLink(fake.entry(), "../Caskroom/codex/" + caskVersion + "/bin/codex");
    std::filesystem::create_directories(prefix / "Caskroom/codex/.metadata");
    writeFixtureFile(prefix / "Caskroom/codex/.metadata/INSTALL_RECEIPT.json",
                     R"({"source":{"tap":")" + tap + R"(","version":")" + caskVersion + R"("}})");
    writeFixtureFile(prefix / "info.json", infoJson);
    // Looks at the first argument alone. `info` reads its file on each call, so a test may replace
    // the answer later; commands other than the two fail with 1.
    writeScript(prefix / "Homebrew/bin/brew", "case \"$1\" in\n"
                                              "  list) echo codex " + caskVersion + " ;;\n"
                                              "  info) cat " + quoted(prefix / "info.json") + " ;;\n"
                                              "  *) exit 1 ;;\n"
                                              "esac\n");
    writeLink(fake.bin() / "brew", "../Homebrew/bin/brew");
    return fake;
}

} // namespace tessory::testing
