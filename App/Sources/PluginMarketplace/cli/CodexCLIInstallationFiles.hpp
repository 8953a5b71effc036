#pragma once
// The package managers' own records that the inventory trusts: npm's package
// manifest of the command line and Homebrew's install receipt of its cask.
//
// Each is read strictly: no symbolic link anywhere on the path, a regular file
// of at most 128,000 bytes, strict JSON with an object at the top. A file that
// is not there or not of that shape answers none or false; a read or parse
// error throws (platform::JsonReadError, platform::FileSystemError), which the
// classifier treats as a failed test. Thread-safe: no state.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tessory::app {

inline constexpr std::size_t kInstallationRecordLimit = 128'000;

std::optional<nlohmann::json> readInstallationJSON(const std::filesystem::path& file);

// The "version" of a manifest naming "@openai/codex" with bin.codex "bin/codex.js".
std::optional<std::string> readNpmManifestVersion(const std::filesystem::path& manifest);

// True when <prefix>/Caskroom/codex/.metadata/INSTALL_RECEIPT.json names the
// tap "homebrew/cask" and this cask version as its source.
bool readCaskReceipt(const std::filesystem::path& prefix, const std::string& caskVersion);

} // namespace tessory::app
