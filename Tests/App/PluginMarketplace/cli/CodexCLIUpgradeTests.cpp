// The latest-version check against scripted registry replies, and the upgrade
// against fake npm and Homebrew prefixes: what it refuses before touching
// anything, what it runs, and how it reads the result back.
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"
#include "App/PluginMarketplace/cli/CodexCLIPrefixFixtures.hpp"
#include "App/PluginMarketplace/cli/CodexCLIServiceFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "PluginMarketplace/cli/CodexCLIUpdateService.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using Channel = CodexCLIUpdateService::Channel;
using testing::FakeHomebrewPrefix;
using testing::FakeNpmPrefix;

// Runs the operation and returns the case of the update error it throws, or nothing when it
// completes. Other exceptions are not caught, so transport and process errors pass through and
// have to be tested with `EXPECT_THROW`.
std::optional<CodexCLIFailure> failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const CodexCLIUpdateError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// Works on the service directly, without the model or its runtime, so each call has finished when
// it returns.
class CodexCLIUpgradeTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder{"codex-cli-upgrade"};
    testing::CodexCLIServiceFixture fixture;

    // Builds a new service at each call, which picks up the fixture's current settings. Set
    // `processTable` before calling this, not after.
    CodexCLIUpdateService service(std::vector<fs::path> folders) const {
        return fixture.service(folder / "home", std::move(folders));
    }
    std::string npmLog(const FakeNpmPrefix& npm) const {
        // A log that does not exist counts as empty, so a test can search it without first asking
        // whether the fake npm wrote anything.
        return fs::exists(npm.npmLog()) ? testing::readFixtureFile(npm.npmLog()) : std::string();
    }
};

// A version counts only if the reply has status 200, ends at an https address on the expected
// host, names the expected package or cask and carries a release version. A cask must also say
// that it is not disabled. The failing rows each break one of these and end as `unavailable`.
TEST_F(CodexCLIUpgradeTest, TheLatestVersionIsBelievedOnlyFromTheRightDocument) {
    // The rows' lambdas hold this and the cask document by reference, so both have to live until
    // the loop is done.
    const auto npmDocument = R"({"name":"@openai/codex","version":"0.47.0"})";
    const auto caskDocument = R"({"token":"codex","tap":"homebrew/cask","version":"0.47.0","disabled":false})";
    struct Case {
        const char* name;
        Channel channel;
        std::function<platform::HttpResponse(const platform::HttpRequest&)> answer;
        std::optional<std::string> version; // none: unavailable
    };
    const Case cases[] = {
        {"npm", Channel::npm, [&](auto& r) { return testing::jsonReply(r, npmDocument); }, "0.47.0"},
        {"mise reads npm", Channel::mise, [&](auto& r) { return testing::jsonReply(r, npmDocument); }, "0.47.0"},
        {"homebrew", Channel::homebrew, [&](auto& r) { return testing::jsonReply(r, caskDocument); }, "0.47.0"},
        {"another package", Channel::npm,
         [](auto& r) { return testing::jsonReply(r, R"({"name":"@openai/other","version":"0.47.0"})"); }, std::nullopt},
        {"not 200", Channel::npm, [&](auto& r) { return testing::jsonReply(r, npmDocument, 404); }, std::nullopt},
        {"redirected to another host", Channel::npm,
         [&](auto& r) {
             auto reply = testing::jsonReply(r, npmDocument);
             // Status and body are still right; only the final address differs. `jsonReply`
             // otherwise echoes the requested address, which is how the other rows look like
             // replies without a redirect.
             reply.url = "https://mirror.test/@openai%2fcodex/latest";
             return reply;
         },
         std::nullopt},
        {"redirected to plain http", Channel::npm,
         [&](auto& r) {
             auto reply = testing::jsonReply(r, npmDocument);
             // The host is the right one here, so it is the lost https alone that gets the reply
             // refused.
             reply.url = "http://registry.test/@openai%2fcodex/latest";
             return reply;
         },
         std::nullopt},
        {"pre-release", Channel::homebrew,
         [](auto& r) {
             // The suffix is not cut off to make 0.47.0: a pre-release is refused as a whole.
             return testing::jsonReply(r, R"({"token":"codex","tap":"homebrew/cask","version":"0.47.0-beta","disabled":false})");
         },
         std::nullopt},
        {"cask without disabled", Channel::homebrew,
         [](auto& r) { return testing::jsonReply(r, R"({"token":"codex","tap":"homebrew/cask","version":"0.47.0"})"); },
         std::nullopt},
        {"disabled cask", Channel::homebrew,
         [](auto& r) {
             // With the row above, this shows that `disabled` must be present and false; a missing
             // value is not read as false.
             return testing::jsonReply(r, R"({"token":"codex","tap":"homebrew/cask","version":"0.47.0","disabled":true})");
         },
         std::nullopt},
        {"not an object", Channel::npm, [](auto& r) { return testing::jsonReply(r, "[]"); }, std::nullopt},
        {"body over the cap", Channel::npm,
         [](auto&) -> platform::HttpResponse {
             // Stands for the client giving up on a body that is too long. This transport error is
             // turned into `unavailable`, unlike the failed connection in the next test.
             throw platform::HttpTransportError(platform::HttpTransportErrorKind::dataLengthExceedsMaximum);
         },
         std::nullopt},
    };
    for (const Case& item : cases) {
        fixture.http->answer = item.answer;
        std::optional<std::string> found;
        // An empty folder list is enough, since the channel is passed in and no installation is
        // looked for. When `latest` throws, the assignment is not reached and `found` stays empty,
        // so one comparison covers both outcomes.
        const auto failure = failureOf([&] { found = service({}).latest(item.channel).description(); });
        EXPECT_EQ(found, item.version) << item.name;
        if (!item.version) {
            EXPECT_EQ(failure, CodexCLIFailure::unavailable) << item.name;
        }
    }
    // The log covers all rows in order, so its front is the request of the plain npm row.
    const auto requests = fixture.http->requests();
    ASSERT_FALSE(requests.empty());
    // The slash inside the package name is escaped as %2f, which keeps the name a single path
    // segment; the "@" stays as it is.
    EXPECT_EQ(requests.front().url, "https://registry.test/@openai%2fcodex/latest");
    EXPECT_TRUE(requests.front().followRedirects);
    // The cap travels with the request, so it is for the HTTP client to enforce while reading.
    EXPECT_EQ(requests.front().maximumBodyBytes, 128'000u);
}

TEST_F(CodexCLIUpgradeTest, TheOtherChannelIsNeverAskedAndTransportErrorsPassOn) {
    const auto before = fixture.http->requests().size();
    // This channel has no source that could be asked, so the failure comes without a request and
    // the count stays unchanged.
    EXPECT_EQ(failureOf([&] { service({}).latest(Channel::other); }), CodexCLIFailure::unavailable);
    EXPECT_EQ(fixture.http->requests().size(), before);
    // Without an answer the scripted client throws `cannotConnectToHost`, as if the registry were
    // out of reach.
    fixture.http->answer = nullptr;
    EXPECT_THROW(service({}).latest(Channel::npm), platform::HttpTransportError);
}

// Permission depends on what Homebrew itself reports about the cask. Anything other than exactly
// one matching, outdated and unpinned cask gives false, and so does a document that cannot be
// parsed; none of them throws.
TEST_F(CodexCLIUpgradeTest, HomebrewMayInstallOnlyAnUnpinnedOutdatedCaskAtTheProbedVersion) {
    const auto info = [](const std::string& cask) { return R"({"casks":[)" + cask + "]}"; };
    // Meets every condition: `installed` equals the local 0.46.0 and `version` equals the probed
    // 0.47.0. The JSON rows below each change one thing: pinned, listed twice, installed 0.45.0,
    // offered 0.48.0, or no `outdated` value.
    const std::string good = R"({"token":"codex","tap":"homebrew/cask","installed":"0.46.0","version":"0.47.0","outdated":true,"pinned":false})";
    const std::pair<std::string, bool> cases[] = {
        {info(good), true},
        {info(R"({"token":"codex","tap":"homebrew/cask","installed":"0.46.0","version":"0.47.0","outdated":true,"pinned":true})"), false},
        {info(good + "," + good), false},
        {info(R"({"token":"codex","tap":"homebrew/cask","installed":"0.45.0","version":"0.47.0","outdated":true,"pinned":false})"), false},
        {info(R"({"token":"codex","tap":"homebrew/cask","installed":"0.46.0","version":"0.48.0","outdated":true,"pinned":false})"), false},
        {info(R"({"token":"codex","tap":"homebrew/cask","installed":"0.46.0","version":"0.47.0","pinned":false})"), false},
        {"not json", false},
    };
    int index = 0;
    for (const auto& [document, expected] : cases) {
        // A numbered prefix for each row, so that no row finds another one's cask or document.
        const auto brew = FakeHomebrewPrefix::make(folder / std::to_string(index++), "0.46.0", "homebrew/cask", document);
        const auto inventory = service({brew.bin()}).inspect();
        ASSERT_EQ(inventory.independent.size(), 1u);
        // Checked first because most rows expect false: an installation taken for another channel
        // could give the same answer for the wrong reason.
        ASSERT_EQ(inventory.independent.front().channel, Channel::homebrew);
        EXPECT_EQ(service({brew.bin()}).canInstall(*CodexCLIVersion::parse("0.47.0"), inventory.independent.front()),
                  expected)
            << document;
    }
}

// Downloading and installing are separate steps. Both packages are put into npm's cache first, and
// the install then runs with `--offline`, so it depends on the cache having been filled and does
// not fetch anything itself.
TEST_F(CodexCLIUpgradeTest, AnNpmUpgradeDownloadsFirstThenInstallsOfflineAndReadsTheVersionBack) {
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.46.0");
    const auto cli = service({npm.bin()});
    const auto installation = cli.inspect().independent.front();
    const auto upgraded = cli.upgrade(installation, *CodexCLIVersion::parse("0.47.0"));

    EXPECT_EQ(upgraded.version, "0.47.0");
    // The version is read back from the same entry, so the result describes the installation the
    // upgrade began with.
    EXPECT_EQ(upgraded.entry, installation.entry);
    EXPECT_EQ(upgraded.channel, Channel::npm);
    std::string options;
    // Takes the options from the service, so the expected log follows them when they change. The
    // registry option is checked separately at the end, because this comparison would not notice
    // its loss.
    for (const auto& option : cli.fixedNpmOptions()) options += " " + option;
    // Two cache entries are needed: the package and its linux-x64 build, which is published as a
    // version of the same package, 0.47.0-linux-x64. The prefix is compared in canonical form,
    // since the temporary folder may be reached through a symbolic link.
    const std::string expected = "cache add --prefer-offline" + options + " @openai/codex@0.47.0\n" +
        "cache add --prefer-offline" + options + " @openai/codex@0.47.0-linux-x64\n" + "install --global --prefix=" +
        fs::canonical(folder / "npm").native() + " --offline" + options + " @openai/codex@0.47.0\n";
    // Compares the whole log, so the order matters and an additional logged command fails the test
    // too.
    EXPECT_EQ(npmLog(npm), expected);
    EXPECT_NE(options.find("--registry=https://registry.test/"), std::string::npos);
}

// The checks come in two groups. The number of installations, the target version, the file's
// identity and node's architecture are checked before the download; running processes are checked
// after it, just before the install. No row may reach the install.
TEST_F(CodexCLIUpgradeTest, RefusalsComeBeforeAnythingIsDownloadedOrInstalled) {
    struct Case {
        const char* name;
        // Builds its own installation under `root`, returns the failure and hands npm's log out
        // through `log`, because the fake prefix is gone when the lambda returns.
        std::function<CodexCLIFailure(const fs::path& root, std::string& log)> run;
        CodexCLIFailure expected;
        // Whether the cache was filled before the refusal.
        bool downloads;
    };
    const Case cases[] = {
        {"two standalone installations",
         [&](const fs::path& root, std::string& log) {
             const auto first = FakeNpmPrefix::make(root / "a", "0.46.0");
             const auto second = FakeNpmPrefix::make(root / "b", "0.46.0");
             const auto cli = service({first.bin(), second.bin()});
             // Either installation could be upgraded alone; the refusal comes from there being
             // two.
             const auto failure = failureOf([&] { cli.upgrade(cli.inspect().independent.front(), {0, 47, 0}); });
             log = npmLog(first);
             return *failure;
         },
         CodexCLIFailure::sourceChanged, false},
        {"same version",
         [&](const fs::path& root, std::string& log) {
             const auto npm = FakeNpmPrefix::make(root, "0.46.0");
             const auto cli = service({npm.bin()});
             // The target must be higher than the installed version, so 0.46.0 over 0.46.0 is
             // refused, not reinstalled.
             const auto failure = failureOf([&] { cli.upgrade(cli.inspect().independent.front(), {0, 46, 0}); });
             log = npmLog(npm);
             return *failure;
         },
         CodexCLIFailure::sourceChanged, false},
        {"lower version",
         [&](const fs::path& root, std::string& log) {
             const auto npm = FakeNpmPrefix::make(root, "0.46.0");
             const auto cli = service({npm.bin()});
             // The minor number decides before the patch: 0.45.9 is lower than 0.46.0 although 9
             // is greater than 0.
             const auto failure = failureOf([&] { cli.upgrade(cli.inspect().independent.front(), {0, 45, 9}); });
             log = npmLog(npm);
             return *failure;
         },
         CodexCLIFailure::sourceChanged, false},
        {"installation changed since it was shown",
         [&](const fs::path& root, std::string& log) {
             const auto npm = FakeNpmPrefix::make(root, "0.46.0");
             const auto cli = service({npm.bin()});
             auto shown = cli.inspect().independent.front();
             // Makes the caller's copy stale by shifting its recorded modification time by one
             // unit. The file itself is untouched, and the upgrade notices that the two differ.
             shown.executableIdentity->modified -= 1;
             const auto failure = failureOf([&] { cli.upgrade(shown, {0, 47, 0}); });
             log = npmLog(npm);
             return *failure;
         },
         CodexCLIFailure::sourceChanged, false},
        {"node of another architecture",
         [&](const fs::path& root, std::string& log) {
             // Makes the fake node report `ia32`, which is a reason to answer `unavailable` before
             // any package is fetched.
             const auto npm = FakeNpmPrefix::make(root, "0.46.0", {}, "ia32");
             const auto cli = service({npm.bin()});
             const auto failure = failureOf([&] { cli.upgrade(cli.inspect().independent.front(), {0, 47, 0}); });
             log = npmLog(npm);
             return *failure;
         },
         CodexCLIFailure::unavailable, false},
        {"a running process executes the binary of the installation",
         [&](const fs::path& root, std::string& log) {
             const auto npm = FakeNpmPrefix::make(root, "0.46.0");
             const auto cli = service({npm.bin()});
             const auto installation = cli.inspect().independent.front();
             // The running program is the native binary deep inside the platform package, not the
             // entry in `bin`. A check that compared only the entry would miss it and replace
             // files in use.
             fixture.running->push_back(*installation.prefix /
                                        "lib/node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/codex/codex");
             const auto failure = failureOf([&] { cli.upgrade(installation, {0, 47, 0}); });
             // The list belongs to the fixture and is shared by all rows, so a path left here
             // would block later ones.
             fixture.running->clear();
             log = npmLog(npm);
             return *failure;
         },
         CodexCLIFailure::inUse, true},
    };
    for (const Case& item : cases) {
        std::string log;
        EXPECT_EQ(item.run(folder / item.name, log), item.expected) << item.name;
        // Compares both ways: a download that is expected must appear, and one that is not must be
        // absent.
        EXPECT_EQ(log.find("cache add") != std::string::npos, item.downloads) << item.name;
        // Applies to every row, including the one that downloads.
        EXPECT_EQ(log.find("install"), std::string::npos) << item.name;
    }
}

TEST_F(CodexCLIUpgradeTest, AHomebrewInstallationInUseUnderItsCaskroomIsNotUpgraded) {
    const std::string info = R"({"casks":[{"token":"codex","tap":"homebrew/cask","installed":"0.46.0","version":"0.47.0","outdated":true,"pinned":false}]})";
    const auto brew = FakeHomebrewPrefix::make(folder / "brew", "0.46.0", "homebrew/cask", info);
    const auto cli = service({brew.bin()});
    const auto installation = cli.inspect().independent.front();
    // The path lies in the cask's versioned folder under the prefix, not at the entry, and still
    // counts as this installation being in use.
    fixture.running->push_back(*installation.prefix / "Caskroom/codex/0.46.0/codex-x86_64-unknown-linux-musl");
    EXPECT_EQ(failureOf([&] { cli.upgrade(installation, {0, 47, 0}); }), CodexCLIFailure::inUse);
    // An unrelated program whose path only shares the prefix does not block.
    fixture.running->assign({*installation.prefix / "bin/codex-helper"});
    // `installFailed` instead of `inUse` shows that the check for running processes let the
    // upgrade through to the install step.
    EXPECT_EQ(failureOf([&] { cli.upgrade(installation, {0, 47, 0}); }), CodexCLIFailure::installFailed);
}

// Reads running programs from a folder laid out like Linux's /proc, where each numbered folder has
// an `exe` link to its program.
TEST_F(CodexCLIUpgradeTest, AProcessTableThatCannotBeListedStopsTheUpgradeBeforeTheInstall) {
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.46.0");
    const auto probe = service({npm.bin()});
    // Read once and used for both attempts. That works because both stop before the install and
    // leave the files as they were.
    const auto installation = probe.inspect().independent.front();
    const fs::path table = folder / "proc";
    fs::create_directories(table / "4242");
    fs::create_symlink(installation.entry, table / "4242/exe");
    // A folder whose name is not a process number and which has no `exe` link, as a real table
    // also holds. It must not make the listing fail.
    fs::create_directories(table / "self");

    // A readable table is read: the process running the entry blocks.
    fixture.processTable = table;
    // The service is built inside the call, after `processTable` is set, because the setting is
    // read at that moment.
    EXPECT_EQ(failureOf([&] { service({npm.bin()}).upgrade(installation, {0, 47, 0}); }), CodexCLIFailure::inUse);
    // An unreadable one is the listing's own failure, never an empty list.
    fixture.processTable = folder / "no-proc";
    // Taking the failed listing for an empty one would mean that nothing is running, and the
    // install would go ahead. The error therefore leaves `upgrade` as it is, not as an update
    // error.
    EXPECT_THROW(service({npm.bin()}).upgrade(installation, {0, 47, 0}), platform::ProcessError);
    const std::string log = npmLog(npm);
    // The log covers both attempts: packages were downloaded, but neither attempt got as far as
    // the install.
    EXPECT_NE(log.find("cache add"), std::string::npos);
    EXPECT_EQ(log.find("install"), std::string::npos);
}

// An exit status of zero is not taken as proof of success; the version found afterwards has to be
// the target.
TEST_F(CodexCLIUpgradeTest, AnInstallThatLeavesTheOldVersionFailsTheReadBack) {
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.46.0");
    // Replaces npm with a script that reports success and changes nothing, so both steps pass
    // while the installation stays at 0.46.0.
    testing::writeScript(folder / "npm/lib/node_modules/npm/bin/npm-cli.js", "exit 0\n");
    const auto cli = service({npm.bin()});
    const auto installation = cli.inspect().independent.front();
    EXPECT_EQ(failureOf([&] { cli.upgrade(installation, {0, 47, 0}); }), CodexCLIFailure::readback);
}

// The same exit status gets a different name depending on the step that returned it, so the user
// learns whether the download or the install went wrong.
TEST_F(CodexCLIUpgradeTest, FailingPackageManagerStepsAreNamed) {
    const auto npm = FakeNpmPrefix::make(folder / "npm", "0.46.0");
    // Fails whatever it is asked to do, so the upgrade already ends at its first step, filling the
    // cache.
    testing::writeScript(folder / "npm/lib/node_modules/npm/bin/npm-cli.js", "exit 1\n");
    const auto cli = service({npm.bin()});
    EXPECT_EQ(failureOf([&] { cli.upgrade(cli.inspect().independent.front(), {0, 47, 0}); }),
              CodexCLIFailure::downloadFailed);
    // The first argument tells the steps apart: it is `cache` while downloading, which succeeds,
    // and `install` afterwards, which fails.
    testing::writeScript(folder / "npm/lib/node_modules/npm/bin/npm-cli.js",
                         "[ \"$1\" = install ] && exit 1; exit 0\n");
    // The failed download leaves the installation in place, so the same service finds it again and
    // a second upgrade can start from it.
    const auto again = cli.inspect().independent.front();
    EXPECT_EQ(failureOf([&] { cli.upgrade(again, {0, 47, 0}); }), CodexCLIFailure::installFailed);
}

} // namespace
} // namespace tessory::app
