#include "CollaborationControlCenter/integrations/CodexIntegrationAdapter.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::collaboration::codexIntegrationAdapterTests {
namespace {

using Condition = LocalIntegrationHostCondition;

std::string infoPlist(const std::string& identifier, const std::string& version = "1.2.3 (45)",
                      const std::string& build = "45") {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
           "<key>CFBundleIdentifier</key><string>" +
           identifier + "</string><key>CFBundleShortVersionString</key><string>" + version +
           "</string><key>CFBundleVersion</key><string>" + build + "</string></dict></plist>";
}

std::filesystem::path bundle(const std::filesystem::path& root, const std::string& plist) {
    std::filesystem::create_directories(root / "Contents");
    std::ofstream(root / "Contents" / "Info.plist") << plist;
    return root;
}

struct Clock {
    int calls = 0;
    platform::SystemTime operator()() {
        ++calls;
        return platform::fromUnixMilliseconds(1'000'000);
    }
};

LocalIntegrationRecord discovered(std::vector<std::filesystem::path> roots, Clock* clock = nullptr) {
    Clock local;
    auto& used = clock ? *clock : local;
    CodexIntegrationAdapter adapter(std::move(roots), CodexIntegrationAdapter::defaultBundleNames(), std::ref(used));
    const auto snapshot = adapter.discover();
    EXPECT_EQ(snapshot.sourceLabel, "本机应用元数据");
    EXPECT_EQ(snapshot.checkedAt, platform::fromUnixMilliseconds(1'000'000));
    EXPECT_EQ(snapshot.records.size(), 1u);
    return snapshot.records.at(0);
}

TEST(CodexIntegrationAdapterTest, TheFirstQualifyingBundleWinsAndTheNameStaysChatGPT) {
    testing::TemporaryDirectory folder("codex-adapter");
    const auto official = std::string(CodexIntegrationAdapter::officialBundleIdentifier);
    const auto chatgpt = bundle(folder / "a" / "ChatGPT.app", infoPlist(official, "1.0", "10"));
    const auto codex = bundle(folder / "b" / "Codex.app", infoPlist(official, "2.0", "20"));
    const auto foreign = bundle(folder / "c" / "ChatGPT.app", infoPlist("com.example.other"));

    auto record = discovered({chatgpt, codex});
    EXPECT_EQ(record.hostCondition, Condition::installed);
    EXPECT_EQ(record.displayVersion, "1.0");
    EXPECT_EQ(record.displayBuild, "10");
    EXPECT_EQ(record.sourceLabel, "官方应用元数据");
    record = discovered({foreign, codex});
    EXPECT_EQ(record.displayVersion, "2.0");
    EXPECT_EQ(record.displayName, "ChatGPT");
    EXPECT_EQ(record.capabilities.size(), 2u);
}

TEST(CodexIntegrationAdapterTest, WhatDidNotQualifyDecidesTheFallbackRecord) {
    testing::TemporaryDirectory folder("codex-adapter");
    const auto official = std::string(CodexIntegrationAdapter::officialBundleIdentifier);
    const auto foreign = bundle(folder / "f" / "Codex.app", infoPlist("com.example.other"));
    const auto trailing = bundle(folder / "t" / "Codex.app", infoPlist(official + " "));
    const auto capital = bundle(folder / "k" / "Codex.app", infoPlist("VAR.erizoz.avodu"));
    const auto empty = bundle(folder / "e" / "Codex.app", R"(<plist version="1.0"><dict/></plist>)");
    const auto array = bundle(folder / "r" / "ChatGPT.app", R"(<plist version="1.0"><array/></plist>)");
    std::filesystem::create_directories(folder / "n" / "ChatGPT.app");
    const auto noList = folder / "n" / "ChatGPT.app";
    const auto wrongCase = bundle(folder / "w" / "codex.app", infoPlist(official));
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> roots;
        Condition condition;
        const char* label;
    };
    const std::vector<Case> cases{
        {"foreign identifier", {foreign}, Condition::incompatible, "不兼容候选"},
        {"trailing space", {trailing}, Condition::incompatible, "不兼容候选"},
        {"letter case", {capital}, Condition::incompatible, "不兼容候选"},
        {"empty dictionary", {empty}, Condition::incompatible, "不兼容候选"},
        {"top-level array", {array}, Condition::metadataUnavailable, "状态未知"},
        {"no list, and a foreign one", {noList, foreign}, Condition::metadataUnavailable, "状态未知"},
        {"name in another case", {wrongCase}, Condition::notInstalled, "官方候选"},
        {"nothing there", {folder / "none" / "Codex.app"}, Condition::notInstalled, "官方候选"},
        {"no candidates", {}, Condition::notInstalled, "官方候选"},
    };
    for (const auto& testCase : cases) {
        const auto record = discovered(testCase.roots);
        EXPECT_EQ(record.hostCondition, testCase.condition) << testCase.name;
        EXPECT_EQ(record.availability, LocalIntegrationAvailability::unavailable) << testCase.name;
        EXPECT_EQ(record.sourceLabel, testCase.label) << testCase.name;
        EXPECT_EQ(record.displayVersion, "unknown") << testCase.name;
    }
}

// An npm prefix holding the command line's package, linked from its bin
// folder as npm links it.
std::filesystem::path npmPrefix(const std::filesystem::path& prefix, const std::string& packageJson) {
    const auto package = prefix / "lib/node_modules/@openai/codex";
    std::filesystem::create_directories(package / "bin");
    std::ofstream(package / "package.json") << packageJson;
    std::ofstream(package / "bin/codex.js") << "#!/usr/bin/env node\n";
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_symlink("../lib/node_modules/@openai/codex/bin/codex.js", prefix / "bin/codex");
    return package;
}

TEST(CodexIntegrationAdapterTest, TheCommandLinesPackageFoldersAreFoundFromThePathAndTheUsersPrefixes) {
    testing::TemporaryDirectory folder("codex-adapter");
    const auto home = folder / "home";
    const auto global = npmPrefix(folder / "usr-local", R"({"name":"@openai/codex","version":"0.177.3"})");
    const auto user = npmPrefix(home / ".npm-global", R"({"name":"@openai/codex","version":"0.170.0"})");
    // A "codex" that is not npm's script of the package is no candidate.
    std::filesystem::create_directories(folder / "other/bin");
    std::ofstream(folder / "other/bin/codex") << "#!/bin/sh\n";
    const std::string path = (folder / "other/bin").string() + ":relative/bin::" + (folder / "usr-local/bin").string() +
                             ":" + (home / ".npm-global/bin").string();
    const auto roots = CodexIntegrationAdapter::candidateRootsFor(home, path, std::nullopt);
    const std::vector<std::filesystem::path> expected{global, user, home / ".local/lib/node_modules/@openai/codex"};
    EXPECT_EQ(roots, expected);
    EXPECT_EQ(CodexIntegrationAdapter::candidateRootsFor(home, std::nullopt, (folder / "usr-local").string()),
              (std::vector<std::filesystem::path>{global, user, home / ".local/lib/node_modules/@openai/codex"}));

    // The first qualifying package wins, as the first bundle does.
    auto record = discovered(roots);
    EXPECT_EQ(record.hostCondition, Condition::installed);
    EXPECT_EQ(record.displayVersion, "0.177.3");
    EXPECT_EQ(record.displayBuild, "unknown");
    EXPECT_EQ(record.displayName, "ChatGPT");
    EXPECT_EQ(discovered({}).hostCondition, Condition::notInstalled);
}

TEST(CodexIntegrationAdapterTest, APackageNamingAnotherPackageOrUnreadableIsNoHost) {
    testing::TemporaryDirectory folder("codex-adapter");
    const struct {
        const char* name;
        std::string packageJson;
        Condition condition;
    } cases[] = {
        {"another package", R"({"name":"@openai/codex-sdk","version":"1.0.0"})", Condition::incompatible},
        {"no name", R"({"version":"1.0.0"})", Condition::incompatible},
        {"an empty object", "{}", Condition::incompatible},
        {"an array", "[]", Condition::metadataUnavailable},
        {"not JSON", "{\"name\":", Condition::metadataUnavailable},
    };
    int index = 0;
    for (const auto& each : cases) {
        const auto package = npmPrefix(folder / std::to_string(index++), each.packageJson);
        EXPECT_EQ(discovered({package}).hostCondition, each.condition) << each.name;
    }
    // A folder of another name is not looked at.
    const auto renamed = folder / "renamed";
    std::filesystem::create_directories(renamed);
    std::ofstream(renamed / "package.json") << R"({"name":"@openai/codex","version":"1.0.0"})";
    EXPECT_EQ(discovered({renamed}).hostCondition, Condition::notInstalled);
}

#if defined(TESSORY_CODEX_CLI)
// The pinned command line from npm, found through a PATH that holds npm's
// link to it: installed, with the version its package states.
TEST(CodexIntegrationAdapterTest, TheRealCommandLineFromNpmIsTheInstalledHost) {
    testing::TemporaryDirectory folder("codex-adapter");
    const auto package = std::filesystem::path(TESSORY_CODEX_CLI).parent_path().parent_path();
    const auto links = package.parent_path().parent_path() / ".bin";
    ASSERT_TRUE(std::filesystem::exists(links / "codex"));
    const auto roots = CodexIntegrationAdapter::candidateRootsFor(folder / "home", links.string(), std::nullopt);
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front(), std::filesystem::canonical(package));
    const auto record = discovered(roots);
    EXPECT_EQ(record.hostCondition, Condition::installed);
    EXPECT_EQ(record.displayVersion, "0.177.3");
    EXPECT_EQ(record.sourceLabel, "官方应用元数据");
}
#endif

TEST(CodexIntegrationAdapterTest, VersionsAreShownOnlyWhenPlain) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {"26.415.1 (2048)", "26.415.1 (2048)"},
        {std::string(48, '7'), std::string(48, '7')},
        {std::string(49, '7'), "unknown"},
        {"", "unknown"},
        {std::nullopt, "unknown"},
        {"1/2", "unknown"},
        {"1\n2", "unknown"},
        {"1\t2", "unknown"},
        {"版本 ٣", "版本 ٣"},
    };
    for (const auto& [value, shown] : cases) EXPECT_EQ(CodexIntegrationAdapter::displayField(value), shown);
}

} // namespace
} // namespace tessory::collaboration::codexIntegrationAdapterTests
