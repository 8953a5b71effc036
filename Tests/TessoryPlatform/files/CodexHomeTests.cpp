/*
 * Runs resolveCodexHome over a table of HOME and CODEX_HOME values, and once more over the
 * environment of the test process. A table row enters as a CodexHomeEnvironment; either a location
 * comes back and its three fields are compared, or a CodexHomeError is thrown and its case is
 * compared.
 */
#include "TessoryPlatform/files/CodexHome.hpp"

#include <gtest/gtest.h>

namespace tessory::platform {
namespace {

// A row without expectedHome is a refusal: only refusal is read then, and the other expectations
// are ignored. A row with expectedHome must also set expectedCodex, because the success path
// dereferences it unchecked.
struct Case {
    std::optional<std::string> home;
    std::optional<std::string> codexHome;
    std::optional<std::string> expectedHome; // nothing: refused
    std::optional<std::string> expectedCodex;
    bool fromEnvironment = false;
    CodexHomeError::Case refusal = CodexHomeError::Case::homeUnavailable;
};

TEST(CodexHomeTests, ResolvesCodexHomeAsTheCommandLineDoes) {
    const std::vector<Case> cases{
        {"/home/ada", std::nullopt, "/home/ada", "/home/ada/.codex", false},
        {"/home/ada", "", "/home/ada", "/home/ada/.codex", false}, // empty counts as unset
        {"/home/ada/", std::nullopt, "/home/ada", "/home/ada/.codex", false},
        {"/home/ada", "/srv/codex", "/home/ada", "/srv/codex", true},
        {"/home/ada", "/home/ada/./work//codex/", "/home/ada", "/home/ada/work/codex", true},
        {"/home/ada", "relative/codex", {}, {}, false, CodexHomeError::Case::invalidCodexHome},
        {"/home/ada", "/home/ada/../eve/.codex", {}, {}, false, CodexHomeError::Case::invalidCodexHome},
        {"/home/ada", "/", {}, {}, false, CodexHomeError::Case::invalidCodexHome},
        {std::nullopt, std::nullopt, {}, {}, false, CodexHomeError::Case::homeUnavailable},
        {"", "/srv/codex", {}, {}, false, CodexHomeError::Case::homeUnavailable},
        {"home/ada", std::nullopt, {}, {}, false, CodexHomeError::Case::homeUnavailable},
        {"/", std::nullopt, {}, {}, false, CodexHomeError::Case::homeUnavailable},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.home.value_or("<unset>") + " | " + entry.codexHome.value_or("<unset>"));
        const CodexHomeEnvironment environment{entry.home, entry.codexHome};
        if (!entry.expectedHome) {
            try {
                resolveCodexHome(environment);
                ADD_FAILURE() << "resolved";
            } catch (const CodexHomeError& error) {
                EXPECT_EQ(error.errorCase(), entry.refusal);
                // The message must not repeat the rejected path. In the row with "relative/codex",
                // HOME is "/home/ada", so quoting HOME would put "ada" into the text and fail
                // here.
                EXPECT_EQ(std::string(error.what()).find("ada"), std::string::npos);
            }
            continue;
        }
        const auto location = resolveCodexHome(environment);
        EXPECT_EQ(location.userHome, *entry.expectedHome);
        EXPECT_EQ(location.codexHome, *entry.expectedCodex);
        EXPECT_EQ(location.fromEnvironment, entry.fromEnvironment);
    }
}

TEST(CodexHomeTests, CurrentEnvironmentIsTheTestSandbox) {
    // The test main points HOME at a private folder and clears CODEX_HOME.
    const auto location = resolveCodexHome(CodexHomeEnvironment::current());
    EXPECT_FALSE(location.fromEnvironment);
    // With CODEX_HOME cleared, the folder comes from HOME plus ".codex"; only the last component
    // is compared, since the sandbox path differs between runs.
    EXPECT_EQ(location.codexHome.filename(), ".codex");
}

} // namespace
} // namespace tessory::platform
