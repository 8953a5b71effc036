/*
 * Checks how the adapter finds the host application and describes it from files on disk:
 * application bundles, npm package folders and standalone binaries. Each test lays out such files
 * in a temporary folder, names the candidate roots itself or gets them from candidateRootsFor, and
 * hands them to discovered(), which runs the adapter and returns its single record. The order of
 * the roots matters throughout, because the first one that qualifies decides the record. Two
 * further tests use a real command line and are built when TESSORY_CODEX_CLI is defined.
 */
#include "CollaborationControlCenter/integrations/CodexIntegrationAdapter.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::collaboration::codexIntegrationAdapterTests {
namespace {

using Condition = LocalIntegrationHostCondition;

// The arguments go into the XML unescaped, so they must not contain characters such as & or <.
std::string infoPlist(const std::string& identifier, const std::string& version = "1.2.3 (45)",
                      const std::string& build = "45") {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
           "<key>CFBundleIdentifier</key><string>" +
           identifier + "</string><key>CFBundleShortVersionString</key><string>" + version +
           "</string><key>CFBundleVersion</key><string>" + build + "</string></dict></plist>";
}

std::filesystem::path bundle(const std::filesystem::path& root, const std::string& plist) {
    std::filesystem::create_directories(root / "Contents");
    // The stream is a temporary and closes at the end of this statement, so the list is on disk
    // before an adapter reads it.
    std::ofstream(root / "Contents" / "Info.plist") << plist;
    return root;
}

// Gives the same time on each call, 1'000'000 milliseconds or 1000 seconds after the Unix epoch,
// so that checkedAt can be compared exactly.
struct Clock {
    int calls = 0;
    platform::SystemTime operator()() {
        ++calls;
        return platform::fromUnixMilliseconds(1'000'000);
    }
};

// Runs one discovery and checks what holds for each outcome: the source label, the time from the
// clock, and exactly one record, even for an empty list of roots.
LocalIntegrationRecord discovered(std::vector<std::filesystem::path> roots, Clock* clock = nullptr) {
    Clock local;
    auto& used = clock ? *clock : local;
    // std::ref makes the adapter call this very clock and not a copy. The clock is declared before
    // the adapter and so outlives it.
    CodexIntegrationAdapter adapter(std::move(roots), CodexIntegrationAdapter::defaultBundleNames(), std::ref(used));
    const auto snapshot = adapter.discover();
    EXPECT_EQ(snapshot.sourceLabel, "本机应用元数据");
    EXPECT_EQ(snapshot.checkedAt, platform::fromUnixMilliseconds(1'000'000));
    EXPECT_EQ(snapshot.records.size(), 1u);
    // EXPECT_EQ does not stop the function, so at() is needed: an empty list throws here instead
    // of being read past its end.
    return snapshot.records.at(0);
}

TEST(CodexIntegrationAdapterTest, TheFirstQualifyingBundleWinsAndTheNameStaysChatGPT) {
    testing::TemporaryDirectory folder("codex-adapter");
    const auto official = std::string(CodexIntegrationAdapter::officialBundleIdentifier);
    const auto chatgpt = bundle(folder / "a" / "ChatGPT.app", infoPlist(official, "1.0", "10"));
    const auto codex = bundle(folder / "b" / "Codex.app", infoPlist(official, "2.0", "20"));
    // The folder name is right and the identifier is not, so a match on the name alone would be
    // caught below.
    const auto foreign = bundle(folder / "c" / "ChatGPT.app", infoPlist("com.example.other"));

    // Both bundles qualify and the first is taken: 1.0 is shown although 2.0 is the higher
    // version.
    auto record = discovered({chatgpt, codex});
    EXPECT_EQ(record.hostCondition, Condition::installed);
    EXPECT_EQ(record.displayVersion, "1.0");
    EXPECT_EQ(record.displayBuild, "10");
    EXPECT_EQ(record.sourceLabel, "官方应用元数据");
    // A bundle that does not qualify is passed over and the search goes on to the next root.
    record = discovered({foreign, codex});
    EXPECT_EQ(record.displayVersion, "2.0");
    // The name shown is fixed; it does not follow the bundle, which is Codex.app here.
    EXPECT_EQ(record.displayName, "ChatGPT");
    EXPECT_EQ(record.capabilities.size(), 2u);
}

TEST(CodexIntegrationAdapterTest, WhatDidNotQualifyDecidesTheFallbackRecord) {
    testing::TemporaryDirectory folder("codex-adapter");
    const auto official = std::string(CodexIntegrationAdapter::officialBundleIdentifier);
    const auto foreign = bundle(folder / "f" / "Codex.app", infoPlist("com.example.other"));
    // The identifier is compared exactly, without trimming, so one extra blank makes it foreign.
    const auto trailing = bundle(folder / "t" / "Codex.app", infoPlist(official + " "));
    const auto capital = bundle(folder / "k" / "Codex.app", infoPlist("VAR.erizoz.avodu"));
    // A dictionary without an identifier can be read and counts as incompatible. A list whose top
    // level is an array, as in the next bundle, has no place for one and counts as unavailable
    // metadata.
    const auto empty = bundle(folder / "e" / "Codex.app", R"(<plist version="1.0"><dict/></plist>)");
    const auto array = bundle(folder / "r" / "ChatGPT.app", R"(<plist version="1.0"><array/></plist>)");
    // A bundle folder with no Info.plist in it.
    std::filesystem::create_directories(folder / "n" / "ChatGPT.app");
    const auto noList = folder / "n" / "ChatGPT.app";
    // The list inside is the official one, but the folder is codex.app. Names are matched with
    // their case, so it is not a candidate at all.
    const auto wrongCase = bundle(folder / "w" / "codex.app", infoPlist(official));
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> roots;
        Condition condition;
        const char* label;
    };
    // The three outcomes have a rank: with one unreadable and one foreign bundle the state is
    // unknown, since the unreadable one might have been the host. A path that does not exist
    // counts the same as no candidate.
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
    // Whatever the reason, a fallback record is unavailable and shows no version, not even that of
    // the foreign bundle it read.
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
    // This folder is returned because it is the root the adapter should report, although the
    // search starts from the link in bin.
    const auto package = prefix / "lib/node_modules/@openai/codex";
    std::filesystem::create_directories(package / "bin");
    std::ofstream(package / "package.json") << packageJson;
    std::ofstream(package / "bin/codex.js") << "#!/usr/bin/env node\n";
    std::filesystem::create_directories(prefix / "bin");
    // A relative link target is resolved from the folder of the link, so ../lib leads from
    // prefix/bin to prefix/lib.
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
    // The relative entry and the empty one between the two colons must add no candidate, or the
    // result would depend on the current folder.
    const std::string path = (folder / "other/bin").string() + ":relative/bin::" + (folder / "usr-local/bin").string() +
                             ":" + (home / ".npm-global/bin").string();
    const auto roots = CodexIntegrationAdapter::candidateRootsFor(home, path, std::nullopt);
    // Entries of the PATH come first, in their order, followed by the prefixes below the home. The
    // .npm-global package is reached both ways and listed once; the .local folder is listed
    // although nothing exists there.
    const std::vector<std::filesystem::path> expected{global, user, home / ".local/lib/node_modules/@openai/codex"};
    EXPECT_EQ(roots, expected);
    // A prefix given as the third argument takes the leading place when there is no PATH.
    EXPECT_EQ(CodexIntegrationAdapter::candidateRootsFor(home, std::nullopt, (folder / "usr-local").string()),
              (std::vector<std::filesystem::path>{global, user, home / ".local/lib/node_modules/@openai/codex"}));

    // The first qualifying package wins, as the first bundle does.
    auto record = discovered(roots);
    EXPECT_EQ(record.hostCondition, Condition::installed);
    EXPECT_EQ(record.displayVersion, "0.177.3");
    // A package.json states no build, so that field stays unknown while the version is shown.
    EXPECT_EQ(record.displayBuild, "unknown");
    EXPECT_EQ(record.displayName, "ChatGPT");
    // Discovery looks at the roots it is given and nowhere else, so a command line installed on
    // the test machine cannot change the result.
    EXPECT_EQ(discovered({}).hostCondition, Condition::notInstalled);
}

TEST(CodexIntegrationAdapterTest, APackageNamingAnotherPackageOrUnreadableIsNoHost) {
    testing::TemporaryDirectory folder("codex-adapter");
    // The same split as for bundles: an object that can be read but lacks the exact name is
    // incompatible, while an array or broken JSON leaves the state unknown. The name
    // @openai/codex-sdk starts with the right one, so a comparison of prefixes would fail here.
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
        // Each case gets a prefix of its own, as creating the link a second time in the same
        // folder would throw.
        const auto package = npmPrefix(folder / std::to_string(index++), each.packageJson);
        EXPECT_EQ(discovered({package}).hostCondition, each.condition) << each.name;
    }
    // A folder of another name is not looked at.
    const auto renamed = folder / "renamed";
    std::filesystem::create_directories(renamed);
    std::ofstream(renamed / "package.json") << R"({"name":"@openai/codex","version":"1.0.0"})";
    // The package inside states the right name, yet the result is not installed rather than
    // incompatible: the folder's name is checked first.
    EXPECT_EQ(discovered({renamed}).hostCondition, Condition::notInstalled);
}

// npm installs where the user's ~/.npmrc says, in any of its spellings; the
// last setting wins.
TEST(CodexIntegrationAdapterTest, ThePrefixTheUsersNpmrcSetsIsSearched) {
    testing::TemporaryDirectory folder("codex-adapter");
    const auto home = folder / "home";
    const auto absolute = npmPrefix(folder / "elsewhere", R"({"name":"@openai/codex","version":"0.160.0"})");
    const auto below = npmPrefix(home / "npm-custom", R"({"name":"@openai/codex","version":"0.161.0"})");
    // Expected after the configured prefix in each case, and alone when the setting yields
    // nothing.
    const auto fallbacks = std::vector<std::filesystem::path>{home / ".npm-global/lib/node_modules/@openai/codex",
                                                              home / ".local/lib/node_modules/@openai/codex"};
    // Blanks around the equals sign, quotes and a carriage return are stripped, and both ~ and
    // ${HOME} stand for the home passed in. The relative npm-custom is dropped although that
    // folder exists below the home. Of two settings the earlier one leaves no candidate behind.
    const struct {
        const char* name;
        std::string npmrc;
        std::optional<std::filesystem::path> found;
    } cases[] = {
        {"absolute", "prefix=" + (folder / "elsewhere").string() + "\n", absolute},
        {"spaced and quoted", "; mine\n  prefix = \"" + (folder / "elsewhere").string() + "\"\r\n", absolute},
        {"below the home", "# npm\nregistry=https://registry.npmjs.org/\nprefix=~/npm-custom\n", below},
        {"the home variable", "prefix=${HOME}/npm-custom", below},
        {"the last wins", "prefix=/nowhere\nprefix=~/npm-custom\n", below},
        {"relative", "prefix=npm-custom\n", std::nullopt},
        {"commented out", "#prefix=~/npm-custom\n", std::nullopt},
    };
    for (const auto& each : cases) {
        std::filesystem::create_directories(home);
        std::ofstream(home / ".npmrc", std::ios::trunc) << each.npmrc;
        auto expected = fallbacks;
        // The configured prefix goes in front, so its package is preferred to one in the usual
        // folders.
        if (each.found) expected.insert(expected.begin(), *each.found);
        EXPECT_EQ(CodexIntegrationAdapter::candidateRootsFor(home, std::nullopt, std::nullopt), expected) << each.name;
    }
    std::ofstream(home / ".npmrc", std::ios::trunc) << "prefix=~/npm-custom\n";
    // Carries the setting through to the record: version 0.161.0 belongs to the package below
    // npm-custom, not to the one elsewhere.
    const auto record = discovered(CodexIntegrationAdapter::candidateRootsFor(home, std::nullopt, std::nullopt));
    EXPECT_EQ(record.hostCondition, Condition::installed);
    EXPECT_EQ(record.displayVersion, "0.161.0");
}

// An executable of the ELF format, as a standalone command line is.
std::filesystem::path standaloneBinary(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    // The literal is split because a hex escape takes every hex digit that follows, and the E of
    // ELF is one. Four bytes and 60 zeros make a file of 64 bytes, which is enough to be
    // recognised but could not run.
    std::ofstream(file, std::ios::binary) << "\x7f" "ELF" << std::string(60, '\0');
    // The execute permission is part of what makes a candidate; the test below takes it away again
    // to show that.
    std::filesystem::permissions(file, std::filesystem::perms(0755));
    return file;
}

// A standalone "codex" on the PATH is found: described by the layout it lies
// in, installed with its version; without that description its state is
// unknown; a script or a file that cannot run is no candidate.
TEST(CodexIntegrationAdapterTest, AStandaloneCommandLineOnThePathIsFound) {
    testing::TemporaryDirectory folder("codex-adapter");
    const auto home = folder / "home";
    // The description lies at the top of this folder and the binary in its bin, which is the
    // relation the entrypoint bin/codex expresses.
    const auto layout = folder / "opt/codex/x86_64-unknown-linux-musl";
    const auto binary = standaloneBinary(layout / "bin/codex");
    std::ofstream(layout / "codex-package.json")
        << R"({"layoutVersion":1,"version":"0.180.0","target":"x86_64-unknown-linux-musl","variant":"codex","entrypoint":"bin/codex"})";
    // Linked from the user's own bin folder under another name.
    std::filesystem::create_directories(folder / "links");
    // The links folder has no description beside it, so the version can be found only by following
    // the link to the real file.
    std::filesystem::create_symlink(binary, folder / "links/codex");
    const auto bare = standaloneBinary(folder / "bare/codex");
    standaloneBinary(folder / "not-executable/codex");
    std::filesystem::permissions(folder / "not-executable/codex", std::filesystem::perms(0644));
    std::filesystem::create_directories(folder / "script");
    std::ofstream(folder / "script/codex") << "#!/bin/sh\nexec node codex.js\n";
    std::filesystem::permissions(folder / "script/codex", std::filesystem::perms(0755));

    // The script and the file without execute permission come first, so they would take the
    // leading places below if they were accepted.
    const auto path = (folder / "script").string() + ":" + (folder / "not-executable").string() + ":" +
                      (folder / "links").string() + ":" + (folder / "bare").string();
    const auto roots = CodexIntegrationAdapter::candidateRootsFor(home, path, std::nullopt);
    // Stops the test here if fewer came back, since both elements are indexed next.
    ASSERT_GE(roots.size(), 2u);
    // The root is the resolved file and not the link. For a standalone command line the root is
    // thus a file, where bundles and packages use a folder.
    EXPECT_EQ(roots[0], std::filesystem::canonical(binary));
    EXPECT_EQ(roots[1], bare);
    auto record = discovered(roots);
    EXPECT_EQ(record.hostCondition, Condition::installed);
    EXPECT_EQ(record.displayVersion, "0.180.0");
    EXPECT_EQ(record.displayBuild, "unknown");
    EXPECT_EQ(record.sourceLabel, "官方应用元数据");

    // The binary alone is a candidate but says nothing about itself, so it is neither installed
    // nor incompatible.
    EXPECT_EQ(discovered({bare}).hostCondition, Condition::metadataUnavailable);
    // Replaces the description with one that is still valid JSON but names another variant. It can
    // be read, so the result is incompatible and not unknown as for the bare file.
    std::ofstream(layout / "codex-package.json", std::ios::trunc) << R"({"version":"1.0","variant":"codex-exec","entrypoint":"bin/codex"})";
    EXPECT_EQ(discovered({binary}).hostCondition, Condition::incompatible);
}

#if defined(TESSORY_CODEX_CLI)
// The pinned command line's own binary, as npm unpacks it for this machine,
// on the PATH by itself: the standalone layout it lies in names its version.
TEST(CodexIntegrationAdapterTest, TheRealStandaloneBinaryIsTheInstalledHost) {
    testing::TemporaryDirectory folder("codex-adapter");
    // Three steps up from the script: its bin folder, the package, and the scope folder that holds
    // the package and its neighbours.
    const auto scope = std::filesystem::path(TESSORY_CODEX_CLI).parent_path().parent_path().parent_path();
    std::optional<std::filesystem::path> bin;
    // The names of the package and the target folder depend on the machine, so they are searched
    // for instead of being spelled out.
    for (const auto& package : std::filesystem::directory_iterator(scope)) {
        if (!std::filesystem::is_directory(package.path() / "vendor")) continue;
        for (const auto& target : std::filesystem::directory_iterator(package.path() / "vendor")) {
            if (std::filesystem::exists(target.path() / "bin/codex")) bin = target.path() / "bin";
        }
    }
    // Must stop the test, because bin is dereferenced from here on.
    ASSERT_TRUE(bin) << "the pinned package unpacks its binary below " << scope;
    // This home is not created, so no .npmrc and no package of the user running the tests can take
    // the first place.
    const auto roots = CodexIntegrationAdapter::candidateRootsFor(folder / "home", bin->string(), std::nullopt);
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front(), std::filesystem::canonical(*bin / "codex"));
    const auto record = discovered(roots);
    EXPECT_EQ(record.hostCondition, Condition::installed);
    // Has to change together with the pinned package, here and in the next test.
    EXPECT_EQ(record.displayVersion, "0.177.3");
}

// The pinned command line from npm, found through a PATH that holds npm's
// link to it: installed, with the version its package states.
TEST(CodexIntegrationAdapterTest, TheRealCommandLineFromNpmIsTheInstalledHost) {
    testing::TemporaryDirectory folder("codex-adapter");
    const auto package = std::filesystem::path(TESSORY_CODEX_CLI).parent_path().parent_path();
    // Two steps above the package lies the folder npm installs into, past the scope, and its .bin
    // holds the links.
    const auto links = package.parent_path().parent_path() / ".bin";
    // exists() follows the link, so a link whose target is gone stops the test as well.
    ASSERT_TRUE(std::filesystem::exists(links / "codex"));
    const auto roots = CodexIntegrationAdapter::candidateRootsFor(folder / "home", links.string(), std::nullopt);
    ASSERT_FALSE(roots.empty());
    // Reached through the link to the script, the root is the package folder and not the script
    // itself.
    EXPECT_EQ(roots.front(), std::filesystem::canonical(package));
    const auto record = discovered(roots);
    EXPECT_EQ(record.hostCondition, Condition::installed);
    EXPECT_EQ(record.displayVersion, "0.177.3");
    EXPECT_EQ(record.sourceLabel, "官方应用元数据");
}
#endif

TEST(CodexIntegrationAdapterTest, VersionsAreShownOnlyWhenPlain) {
    // A value is shown whole or not at all: 48 characters pass, and 49 give "unknown" instead of a
    // shortened text. Empty and absent are treated alike. Dots, blanks and parentheses are plain,
    // as are letters and digits of other scripts, while a slash, a tab or a line break rejects the
    // value.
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
