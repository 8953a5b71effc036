#include "TessoryAppBoundary/scan/BoundaryStaticVerifier.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tessory::boundary {
namespace {

using Rule = BoundaryDenylistRuleID;

BoundaryScanFinding denied(std::string path, Rule rule) {
    return {std::move(path), BoundaryScanFindingKind::deniedIdentity(rule)};
}
BoundaryScanFinding forbidden(std::string path, std::string code) {
    return {std::move(path), BoundaryScanFindingKind::forbiddenAPI(std::move(code))};
}

std::vector<std::string> forbiddenCodes(const std::string& path, const std::string& contents) {
    std::vector<std::string> codes;
    for (const auto& finding : BoundaryStaticVerifier::scanForbiddenAPIs({path, contents})) {
        codes.push_back(*finding.kind.forbiddenCode());
    }
    return codes;
}

std::vector<Rule> deniedRules(const std::string& path, const std::string& contents) {
    std::vector<Rule> rules;
    for (const auto& finding : BoundaryStaticVerifier::scanIdentity({path, contents})) {
        rules.push_back(*finding.kind.deniedRule());
    }
    return rules;
}

using Codes = std::vector<std::string>;

TEST(BoundaryStaticVerifierTests, EmptyInputPasses) { EXPECT_TRUE(BoundaryStaticVerifier::scan({}).empty()); }

TEST(BoundaryStaticVerifierTests, FindingsHashByPathAndKind) {
    const std::unordered_set<BoundaryScanFinding> findings = {
        denied("a.cpp", Rule::d01), denied("a.cpp", Rule::d01), denied("a.cpp", Rule::d02),
        forbidden("a.cpp", "defaults.api"), forbidden("b.cpp", "defaults.api")};
    EXPECT_EQ(findings.size(), 4u);
}

TEST(BoundaryStaticVerifierTests, OnlyLiveFilesAreScannedForIdentities) {
    const std::string legacy = "let id = \"orlenvik.brindlecap\"\n";
    EXPECT_FALSE(deniedRules("Sources/TessoryFoundation/X.cpp", legacy).empty());
    EXPECT_TRUE(deniedRules("Tests/TessoryAppBoundary/X.cpp", legacy).empty());
    EXPECT_TRUE(deniedRules("bench/X.cpp", legacy).empty());
    // Evidence in a production path is still scanned for interfaces.
    const auto findings = BoundaryStaticVerifier::scan(
        {{"Sources/TessoryAppBoundary/BoundaryDenylist.cpp", legacy + "auto x = std::filesystem::exists(p);\n"}});
    EXPECT_EQ(findings,
              std::vector<BoundaryScanFinding>{
                  forbidden("Sources/TessoryAppBoundary/BoundaryDenylist.cpp", "filesystem.manager")});
}

TEST(BoundaryStaticVerifierTests, EachRuleIsReportedOncePerFile) {
    std::string contents;
    for (int line = 0; line < 11; ++line) contents += "bundle = \"orlenvik.brindlecap\"; // id\n";
    const auto findings =
        BoundaryStaticVerifier::scan({{"App/Sources/X.cpp", contents}, {"App/Sources/X.cpp", contents}});
    EXPECT_EQ(findings,
              (std::vector<BoundaryScanFinding>{denied("App/Sources/X.cpp", Rule::d01),
                                                denied("App/Sources/X.cpp", Rule::d02)}));
}

TEST(BoundaryStaticVerifierTests, FindingsAreSortedByPathThenKind) {
    const std::string contents = "auto& d = UserDefaults::standard();\n"
                                 "namespace fs = std::filesystem;\n"
                                 "const char* root = \"/Applications/Tessory.app/Contents\";\n"
                                 "const char* name = \"Quintarelle\";\n";
    const auto findings =
        BoundaryStaticVerifier::scan({{"Sources/TessoryAppBoundary/Z.cpp", contents}, {"App/Sources/Y.cpp", contents}});
    const std::vector<BoundaryScanFinding> expected = {
        denied("App/Sources/Y.cpp", Rule::d05),
        denied("App/Sources/Y.cpp", Rule::d10),
        forbidden("App/Sources/Y.cpp", "defaults.api"),
        forbidden("App/Sources/Y.cpp", "filesystem.manager"),
        denied("Sources/TessoryAppBoundary/Z.cpp", Rule::d05),
        denied("Sources/TessoryAppBoundary/Z.cpp", Rule::d10),
        forbidden("Sources/TessoryAppBoundary/Z.cpp", "defaults.api"),
        forbidden("Sources/TessoryAppBoundary/Z.cpp", "filesystem.manager"),
    };
    EXPECT_EQ(findings, expected);
}

TEST(BoundaryStaticVerifierTests, CandidateValuesComeFromQuotesFieldsAndAssignments) {
    const std::string path = "Sources/TessoryFoundation/X.cpp";
    struct Case {
        std::string line;
        std::vector<Rule> expected;
    };
    const std::vector<Case> cases = {
        {"label(\"brindle cap\")", {Rule::d05}}, // a quoted value with a space
        {"label(\"x\\\"\", \"brindle cap\")", {Rule::d05}}, // an escaped quote stays inside the first value
        {"label(\"\\\"brindle cap\")", {}}, // the escaped quote is part of the value
        {"label(\"brindle cap)", {}}, // a quotation open at the end yields nothing
        {"name: Brindle Cap", {Rule::d05}}, // the rest after ":"
        {"feed = quillhaven/brindle-cap-release;", {Rule::d07}}, // the rest after "="
        {"  {tessary}, ", {Rule::d08, Rule::d11}}, // the trimmed line, in every scope
        {"see relay\u00A0mode", {Rule::d09}}, // a no-break space splits tokens and fields
        {"path\u2028tessary", {Rule::d08, Rule::d11}}, // a line separator ends a line
        {"the relayed value", {}},
        {"", {}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(deniedRules(path, testCase.line + "\n"), testCase.expected) << testCase.line;
    }
}

TEST(BoundaryStaticVerifierTests, MarkerTranslationsMatchUsesNotLookAlikes) {
    const std::string path = "App/Sources/X.cpp";
    struct Case {
        std::string contents;
        Codes expected;
    };
    const std::vector<Case> cases = {
        {"std::filesystem::path root;", {}},
        {"namespace fs = std::filesystem;", {"filesystem.manager"}},
        {"std::filesystem::create_directories(root);", {"filesystem.manager"}},
        {"UniqueFd fd(::open(path, O_RDONLY));", {"filesystem.posix_open"}},
        {"#include <fcntl.h>", {"filesystem.posix_open"}},
        {"panel.open(); store->open(); QFileDialog::open();", {"filesystem.file_path"}},
        {"std::remove(items.begin(), items.end(), 0);", {}},
        {"::unlink(path); ::mkdir(path, 0700);", {"filesystem.posix_calls"}},
        {"std::ofstream out(path);", {"filesystem.stream"}},
        {"QFileInfo info(path);", {"filesystem.file_path"}},
        {"auto home = ::getenv(\"HOME\");", {"home.ns_home"}},
        {"auto path = std::getenv(\"PATH\");", {"home.environment"}},
        {"extern char** environ;", {"home.environment"}},
        {"// the environment and its variables", {}},
        {"QProcessEnvironment::systemEnvironment()", {"home.environment"}},
        {"getpwuid_r(uid, &entry, buffer, size, &result);", {"home.current_user"}},
        {"descriptor.reservedKeychainService", {}},
        {"platform::Keychain& keychain;", {"keychain.sec_item"}},
        {"#include <libsecret/secret.h>", {"keychain.security_import"}},
        {"std::system(\"ls\");", {"process.launch"}},
        {"pid_t child = fork();", {"process.launch"}},
        {"posix_spawnp(&pid, file, nullptr, nullptr, argv, envp);", {"process.launch"}},
        {"QProcess process;", {"process.launch"}},
        {"#include \"TessoryPlatform/ProcessRunner.hpp\"", {"process.launch"}},
        {"platform::SystemProcessRunner runner(clock);", {"process.launch"}},
        {"ProcessInfo info; ProcessTable table;", {}},
        {"// QProcess is not used here", {"process.launch"}},
        {"return app.exec(); // on the file system (ext4)", {}},
        {"curl_easy_perform(handle);", {"network.url_session"}},
        {"platform::HttpCurlClient client(options);", {"network.url_session"}},
        {"#include \"TessoryPlatform/HttpRequest.hpp\"", {"network.url_session"}},
        {"#include <sys/socket.h>", {"network.framework"}},
        {"QObject::connect(button, &QPushButton::clicked, this, &X::go);", {}},
        {"int fd = ::socket(AF_INET, SOCK_STREAM, 0);", {"network.socket"}},
        {"QNetworkAccessManager manager;", {"network.connection"}},
        {"QDesktopServices::openUrl(url);", {"workspace.launch"}},
        {"#include <QDesktopServices>\nQDesktopServices::setUrlHandler(\"x\", this, \"y\");", {}},
        {"run(\"xdg-open\", url);", {"workspace.xdg_open"}},
        {"call(\"codex exec\")", {"codex.exec"}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(forbiddenCodes(path, testCase.contents + "\n"), testCase.expected) << testCase.contents;
    }
}

TEST(BoundaryStaticVerifierTests, AllowedDefaultsLinesMustBeExact) {
    const std::string path = "App/Sources/PreviewRootView.hpp";
    EXPECT_EQ(forbiddenCodes(path, "class X {\n    platform::UserDefaults& preferences_;\n};\n"), Codes{});
    EXPECT_EQ(forbiddenCodes(path, "\tplatform::UserDefaults& preferences_ = other;\n"), Codes{"defaults.api"});
    EXPECT_EQ(forbiddenCodes(path, "preferences_.set(UserDefaults::Key(\"a\"), 1);\n"), Codes{"defaults.api"});
    // The same line in a file without the allowance counts.
    EXPECT_EQ(forbiddenCodes("App/Sources/Other.hpp", "platform::UserDefaults& preferences_;\n"),
              Codes{"defaults.api"});
}

TEST(BoundaryStaticVerifierTests, DevelopmentBlocksAreLeftOutOnlyWhereAllowedAndSafe) {
    const std::string transport = "App/Sources/CodexLiveAccountTransport.cpp";
    const std::string inDevBlock = "#if TESSORY_DEV\nauto home = ::getenv(\"HOME\");\n#else\nint x;\n#endif\n";
    EXPECT_EQ(forbiddenCodes(transport, inDevBlock), Codes{});
    EXPECT_EQ(forbiddenCodes(transport, "/* note */\n" + inDevBlock), Codes{"home.ns_home"});
    EXPECT_EQ(forbiddenCodes(transport, "#if TESSORY_DEV\nint x;\n#else\nauto home = ::getenv(\"HOME\");\n#endif\n"),
              Codes{"home.ns_home"});
    EXPECT_EQ(forbiddenCodes(transport, "#if TESSORY_DEV && FAST\nauto home = ::getenv(\"HOME\");\n#endif\n"),
              Codes{"home.ns_home"});
    EXPECT_EQ(forbiddenCodes(transport, "#if TESSORY_DEV\nauto home = ::getenv(\"HOME\");\n"), Codes{"home.ns_home"});
    EXPECT_EQ(forbiddenCodes(transport,
                             "#ifdef X\n#  if TESSORY_DEV // trace\nauto home = ::getenv(\"HOME\");\n"
                             "#  endif\n#endif\n"),
              Codes{});
    // Other paths get no such allowance.
    EXPECT_EQ(forbiddenCodes("App/Sources/Other.cpp", inDevBlock), Codes{"home.ns_home"});

    const std::string glow = "App/Sources/ProductUpdateGlow.cpp";
    EXPECT_EQ(forbiddenCodes(glow, "#if TESSORY_DEV\nstd::filesystem::remove(p);\n#endif\n"), Codes{});
    EXPECT_EQ(forbiddenCodes(glow, "#if TESSORY_DEV\nauto s = R\"(x)\";\nstd::filesystem::remove(p);\n#endif\n"),
              Codes{"filesystem.manager"});
}

TEST(BoundaryStaticVerifierTests, NativeAdaptersApplyOnlyToTheirReviewedBytes) {
    const std::string contents = "#if TESSORY_DEV2\nQDesktopServices::openUrl(url);\n#endif\n";
    BoundaryStaticScanPolicy::ReviewedNativeAdapter adapter{
        "TESSORY_DEV2", platform::sha256Hex(contents), {"workspace.launch"}};
    EXPECT_TRUE(BoundaryStaticVerifier::nativeAdapterApplies(adapter, contents));

    std::string changed = contents;
    changed[20] = 'X';
    EXPECT_FALSE(BoundaryStaticVerifier::nativeAdapterApplies(adapter, changed));
    const std::string noFinalLineFeed = contents.substr(0, contents.size() - 1);
    EXPECT_FALSE(BoundaryStaticVerifier::nativeAdapterApplies({adapter.scope, platform::sha256Hex(noFinalLineFeed), {}},
                                                              noFinalLineFeed));
    const std::string otherCondition = "#if TESSORY_RELEASE\nx\n#endif\n";
    EXPECT_FALSE(BoundaryStaticVerifier::nativeAdapterApplies({"TESSORY_DEV2", platform::sha256Hex(otherCondition), {}},
                                                              otherCondition));
    EXPECT_FALSE(BoundaryStaticVerifier::nativeAdapterApplies({"TESSORY_DEV2", "", {}}, contents));

    // The listed files have no recorded digest yet, so they are tested for every marker.
    EXPECT_EQ(forbiddenCodes("App/Sources/UserAccounts/Dev2AccountRuntime.cpp", contents), Codes{"workspace.launch"});
}

TEST(BoundaryStaticVerifierTests, InvalidUtf8IsRepairedNotRefused) {
    EXPECT_EQ(deniedRules("Sources/X/Y.cpp", "id = \"orlenvik.\xff\xfe\"\n"), std::vector<Rule>{Rule::d01});
    EXPECT_EQ(forbiddenCodes("App/Sources/X.cpp", "\xff std::filesystem::exists(p) \xc3\n"),
              Codes{"filesystem.manager"});
}

} // namespace
} // namespace tessory::boundary
