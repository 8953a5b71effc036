#pragma once
// Installations of the Codex command line laid out as npm, mise and Homebrew
// lay them out, with fake programs: the command line prints its version, npm
// logs what it is asked and (for an install) moves the installed version on,
// node names its architecture, brew answers its listing and cask queries.

#include <filesystem>
#include <string>

namespace tessory::testing {

struct FakeNpmPrefix {
    std::filesystem::path prefix;
    std::filesystem::path bin() const { return prefix / "bin"; }
    std::filesystem::path entry() const { return bin() / "codex"; }
    std::filesystem::path script() const { return prefix / "lib/node_modules/@openai/codex/bin/codex.js"; }
    std::filesystem::path manifest() const { return prefix / "lib/node_modules/@openai/codex/package.json"; }
    std::filesystem::path npmLog() const { return prefix / "npm.log"; }

    // `probeBody` replaces the command line's script (default: prints `version`).
    static FakeNpmPrefix make(const std::filesystem::path& prefix, const std::string& version,
                              const std::string& probeBody = {}, const std::string& architecture = "x64");
    void setManifestVersion(const std::string& version) const;
    void setProbe(const std::string& body) const;
};

struct FakeHomebrewPrefix {
    std::filesystem::path prefix;
    std::filesystem::path bin() const { return prefix / "bin"; }
    std::filesystem::path entry() const { return bin() / "codex"; }

    // `infoJson` is what "brew info --cask --json=v2" prints.
    static FakeHomebrewPrefix make(const std::filesystem::path& prefix, const std::string& caskVersion,
                                   const std::string& tap = "homebrew/cask", const std::string& infoJson = "{}");
};

} // namespace tessory::testing
