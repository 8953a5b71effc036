#pragma once
// Where the Codex home is: the one folder that holds "auth.json", "auth.lock",
// "config.toml" and the switcher's journal directories, shared with the Codex
// command line. Every component that reads or writes the Codex home asks this
// resolver; none builds the path on its own.
//
// The rule is the command line's: $CODEX_HOME when it is set and not empty,
// else ".codex" in $HOME. The resolver only computes paths: it touches no file,
// follows no link and does not require the folder to exist (callers open it
// component by component without following links and treat a missing folder
// as "no login").
//
// Both paths come back absolute and lexically normal ("." and empty components
// dropped, no trailing "/"). A ".." component is refused rather than resolved,
// since resolving it lexically could name another folder than the one a link
// walk would reach. The environment is passed in, so tests point everything
// at temporary folders. Pure functions; thread-safe.

#include "TessoryPlatform/base/CaseError.hpp"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessory::platform {

struct CodexHomeEnvironment {
    std::optional<std::string> home; // $HOME
    std::optional<std::string> codexHome; // $CODEX_HOME

    // Reads the two variables of this process.
    static CodexHomeEnvironment current();
};

struct CodexHomeLocation {
    std::filesystem::path userHome;
    std::filesystem::path codexHome;
    // True when $CODEX_HOME chose the folder.
    bool fromEnvironment = false;

    bool operator==(const CodexHomeLocation&) const = default;
};

enum class CodexHomeErrorCase {
    homeUnavailable, // $HOME unset, empty, relative, "/" or holding ".."
    invalidCodexHome, // $CODEX_HOME relative, "/" or holding ".."
};

class CodexHomeError : public CaseError<CodexHomeErrorCase, std::runtime_error> {
public:
    explicit CodexHomeError(Case errorCase);
};

// Throws CodexHomeError. The message never holds the paths.
CodexHomeLocation resolveCodexHome(const CodexHomeEnvironment& environment);

} // namespace tessory::platform
