/*
 * Turns the two environment strings into a normalized user home and Codex folder by string work
 * alone. Both pass through normalFolder, and the home is required even when CODEX_HOME is set,
 * because the result carries both paths.
 */
#include "TessoryPlatform/files/CodexHome.hpp"

#include "TessoryPlatform/base/EnvironmentVariable.hpp"

namespace tessory::platform {

namespace {

// Absolute, at least one component, no "..": the normal form; else nothing.
std::optional<std::filesystem::path> normalFolder(const std::string& text) {
    if (text.empty() || text.front() != '/') return std::nullopt;
    std::filesystem::path result("/");
    bool anyComponent = false;
    std::size_t position = 0;
    // Splits at each slash: "/home//u/./x/" yields "", "home", "", "u", "." and "x", and so
    // "/home/u/x". At the last piece, position moves past the end and stops the loop.
    while (position < text.size()) {
        const std::size_t slash = text.find('/', position);
        const std::size_t end = slash == std::string::npos ? text.size() : slash;
        const std::string piece = text.substr(position, end - position);
        position = end + 1;
        if (piece.empty() || piece == ".") continue;
        // System calls stop reading a path at a NUL byte, so a piece holding one would name
        // another folder than this text does.
        if (piece == ".." || piece.find('\0') != std::string::npos) return std::nullopt;
        result /= piece;
        anyComponent = true;
    }
    if (!anyComponent) return std::nullopt;
    return result;
}

} // namespace

CodexHomeEnvironment CodexHomeEnvironment::current() {
    return {environmentVariable("HOME"), environmentVariable("CODEX_HOME")};
}

CodexHomeError::CodexHomeError(Case errorCase)
    : CaseError(errorCase, errorCase == Case::homeUnavailable ? "codex home: the home folder is not usable"
                                                              : "codex home: CODEX_HOME is not an absolute folder path") {}

CodexHomeLocation resolveCodexHome(const CodexHomeEnvironment& environment) {
    const auto home = environment.home ? normalFolder(*environment.home) : std::nullopt;
    if (!home) throw CodexHomeError(CodexHomeError::Case::homeUnavailable);
    if (environment.codexHome && !environment.codexHome->empty()) {
        const auto codex = normalFolder(*environment.codexHome);
        // A set but malformed value is an error, not a reason to fall back, so a mistyped
        // CODEX_HOME cannot silently select the folder in $HOME.
        if (!codex) throw CodexHomeError(CodexHomeError::Case::invalidCodexHome);
        return CodexHomeLocation{*home, *codex, true};
    }
    return CodexHomeLocation{*home, *home / ".codex", false};
}

} // namespace tessory::platform
