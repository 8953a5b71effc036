// Discovery over fixture bundles and manifests: which host wins, what is kept,
// what degrades the observation, and which evidence is trusted.

#include "TessoryCodexIntegration/CodexIntegrationTestSupport.hpp"
#include "TessoryCodexIntegration/discovery/CodexDiscoveryTestSupport.hpp"

#include "TessoryCodexIntegration/compatibility/CodexCompatibilityManifest.hpp"
#include "TessoryCodexIntegration/discovery/CodexHostPropertyList.hpp"
#include "TessoryCodexIntegration/discovery/CodexReadOnlyDiscovery.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace tessory::codexintegration {
namespace {

using namespace testing;
using tessory::testing::TemporaryDirectory;
using Trust = CodexCompatibilityObservation::TrustOrigin;
namespace fs = std::filesystem;

// A fixed time, so observedAt can be compared for equality.
const auto kReadOnlyDiscoveryNow = foundation::dateFromMillisecondsSince1970(1'750'000'000'000);
// The identifier these tests expect discovery to prefer over others. Any other value makes a host
// foreign, and the rows where the second host replaces the first rest on this difference.
const std::string kReadOnlyDiscoveryOfficial = "var.erizoz.avodu";

// Without a reader, the real file reader is used and the candidates must point at files on disk.
// No observation authority is passed here, and observations built this way come out as
// pendingWire.
CodexReadOnlyDiscovery injected(std::vector<CodexMetadataCandidate> candidates,
                                std::shared_ptr<const CodexMetadataReading> reader = nullptr) {
    if (!reader) reader = std::make_shared<CodexBoundedFileMetadataReader>();
    return CodexReadOnlyDiscovery(std::move(candidates), std::move(reader), [] { return kReadOnlyDiscoveryNow; });
}

class CodexReadOnlyDiscoveryTests : public ::testing::TestWithParam<PlistFormat> {
protected:
    // Must be declared before the two paths, since members are initialised in order and both paths
    // are built from it.
    TemporaryDirectory folder{"codex-discovery"};
    fs::path chatGPT = folder / "Applications" / "ChatGPT.app";
    fs::path codex = folder / "Applications" / "Codex.app";
};

TEST_P(CodexReadOnlyDiscoveryTests, WhichHostWins) {
    const auto format = GetParam();
    // Both candidates are fixed up front and passed in the same order for every row, whether or
    // not a bundle exists at their paths. The order matters, because between two foreign hosts the
    // first one wins.
    const auto chatGPTCandidate =
        CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, chatGPT, "Contents/Info.plist");
    const auto codexCandidate =
        CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, codex, "Contents/Info.plist");
    const struct {
        const char* name;
        // Identifier and version of the bundle to write at the first path; nullopt means that
        // nothing is installed there. The field after it does the same for the second path.
        std::optional<std::pair<std::string, std::string>> first;
        std::optional<std::pair<std::string, std::string>> second;
        std::optional<std::string> identifier;
        std::optional<std::string> version;
    } cases[] = {
        {"neither installed", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"only ChatGPT.app, another identifier", std::pair{"com.example.chat", "2.1 (100)"}, std::nullopt,
         "com.example.chat", "2.1 (100)"},
        {"the official host second replaces the first", std::pair{"com.example.chat", "2.1"},
         std::pair{kReadOnlyDiscoveryOfficial, "1.2025.7"}, kReadOnlyDiscoveryOfficial, "1.2025.7"},
        {"the official host first stops the second", std::pair{kReadOnlyDiscoveryOfficial, "1.0"}, std::pair{"com.example.other", "9"},
         kReadOnlyDiscoveryOfficial, "1.0"},
        {"two foreign hosts keep the first", std::pair{"com.example.a", "1"}, std::pair{"com.example.b", "2"},
         "com.example.a", "1"},
        {"only Codex.app, official", std::nullopt, std::pair{kReadOnlyDiscoveryOfficial, "3.0"}, kReadOnlyDiscoveryOfficial, "3.0"},
    };
    // Identifier and version are checked as a pair from one host. When the official host comes
    // second, the result is its "1.2025.7" and not the "2.1" of the bundle read before it.
    for (const auto& entry : cases) {
        // Clears both bundles, or a host from the previous row would still be found in a row that
        // installs only one or none.
        fs::remove_all(folder / "Applications");
        if (entry.first) writeHostBundle(chatGPT, entry.first->first, entry.first->second, format);
        if (entry.second) writeHostBundle(codex, entry.second->first, entry.second->second, format);
        const auto observation = injected({chatGPTCandidate, codexCandidate}).discover();
        EXPECT_EQ(observation.hostFound(), entry.identifier.has_value()) << entry.name;
        EXPECT_EQ(observation.hostBundleIdentifier(), entry.identifier) << entry.name;
        EXPECT_EQ(observation.hostVersion(), entry.version) << entry.name;
        // Holds even for the row with no host at all: a bundle that is not there is a normal
        // result and not a failure.
        EXPECT_FALSE(observation.discoveryDegraded()) << entry.name;
        EXPECT_FALSE(observation.observedPluginVersion()) << entry.name;
        EXPECT_EQ(observation.observedAt(), kReadOnlyDiscoveryNow) << entry.name;
        EXPECT_EQ(observation.trustOrigin(), Trust::pendingWire) << entry.name;
        EXPECT_TRUE(observation.isValidPendingEvidence()) << entry.name;
        EXPECT_EQ(observation.provenance(),
                  foundation::RecordProvenance(foundation::FoundationComponent::integrationAdapter,
                                               "codex.fixed-candidates.v1"));
    }
}

// A list that parses but holds an unacceptable value is not a failure. The value is left out and
// the rest is kept: with an identifier of 65 bytes, the version "1.0" is still reported although
// no host counts as found.
TEST_P(CodexReadOnlyDiscoveryTests, ValuesBreakingTheRuleAreDroppedWithoutDegrading) {
    const auto format = GetParam();
    const struct {
        const char* name;
        std::string identifier;
        std::optional<std::string> version;
        // The two flags are independent. The rows show that the version rule accepts spaces,
        // parentheses, digits of other scripts and combining marks, but not a slash or a tab. For
        // the row without a version, false means only that there was nothing to keep.
        bool identifierKept;
        bool versionKept;
    } cases[] = {
        {"identifier of 64 bytes", std::string(64, 'a'), "1.0", true, true},
        {"identifier of 65 bytes", std::string(65, 'a'), "1.0", false, true},
        {"identifier with a slash", "var/erizoz", "1.0", false, true},
        {"identifier with a colon", "var:erizoz", "1.0", false, true},
        {"version with a slash", kReadOnlyDiscoveryOfficial, "1.0/2", true, false},
        {"version in another script", kReadOnlyDiscoveryOfficial, "\u0661.\u0662 (\u0968) \u00e9\u0301", true, true},
        {"no version", kReadOnlyDiscoveryOfficial, std::nullopt, true, false},
        {"version with a tab", kReadOnlyDiscoveryOfficial, "1.0\t2", true, false},
    };
    for (const auto& entry : cases) {
        fs::remove_all(folder / "Applications");
        const auto candidate = writeHostBundle(chatGPT, entry.identifier, entry.version, format);
        const auto observation = injected({candidate}).discover();
        EXPECT_FALSE(observation.discoveryDegraded()) << entry.name;
        // Whether a host counts as found follows the identifier alone; a dropped version does not
        // change it.
        EXPECT_EQ(observation.hostFound(), entry.identifierKept) << entry.name;
        EXPECT_EQ(observation.hostBundleIdentifier().has_value(), entry.identifierKept) << entry.name;
        EXPECT_EQ(observation.hostVersion().has_value(), entry.versionKept) << entry.name;
    }
}

// Runs each parameterised test once for XML and once for binary lists. The binary runs need
// plistutil on the machine. The names returned here become part of the test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, CodexReadOnlyDiscoveryTests, ::testing::Values(PlistFormat::xml, PlistFormat::binary),
                         [](const auto& info) { return info.param == PlistFormat::xml ? "xml" : "binary"; });

// The identifier decides whether a list is usable at all, and the version is optional. An
// identifier of the wrong type loses the whole result, while a version of the wrong type is
// treated as absent and the identifier "a" survives.
TEST(CodexHostPropertyListTests, WhatCountsAsAnInformationList) {
    const struct {
        const char* name;
        std::string bytes;
        // Empty means that the bytes were refused as a whole, which differs from a result whose
        // version is empty.
        std::optional<CodexHostBundleInfo> expected;
    } cases[] = {
        {"identifier and version", infoPlistXml({{"CFBundleIdentifier", "a.b"}, {"CFBundleShortVersionString", "1.0"}}),
         CodexHostBundleInfo{"a.b", "1.0"}},
        {"identifier only", infoPlistXml({{"CFBundleIdentifier", "a.b"}}), CodexHostBundleInfo{"a.b", std::nullopt}},
        {"no identifier", infoPlistXml({{"CFBundleName", "x"}}), std::nullopt},
        {"identifier not a string",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><integer>7</integer>"
         "</dict></plist>",
         std::nullopt},
        {"version not a string",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>a</string>"
         "<key>CFBundleShortVersionString</key><real>1.5</real></dict></plist>",
         CodexHostBundleInfo{"a", std::nullopt}},
        {"empty dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>", std::nullopt},
        {"array at the top", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>",
         std::nullopt},
        {"not a property list", "{\"CFBundleIdentifier\":\"a\"}", std::nullopt},
        {"truncated binary", std::string("bplist00\xd1\x01\x02", 11), std::nullopt},
        // libplist's copying string getter aborts the process on such a string.
        {"binary, a NUL inside the identifier",
         platform::toString(platform::base64Decode("YnBsaXN0MDDUAQMFBwIEBghfEBJDRkJ1bmRsZUlkZW50aWZpZXJXEAAAALcuZXJpem9"
                                                   "6LmF2b2R1XxAaQ0ZCdW5kZXJoU2xvdFZlcnNpb2"
                                                   "5TdHJpbmdYMi4yMDI1LjdbTFNVSUVsZW1lbnQJVUl0ZW1zpAkKCwwQByI/"
                                                   "wAAAQgABM0HHgvhAAAAACBEkOVZfa2xyd3l+gQAAAAAAAAEB"
                                                   "AAAAAAAAAA0AAAAAAAAAAAAAAAAAAACK")),
         std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& entry : cases) {
        // Compares both fields at once, so a row also fails when the identifier is right but a
        // version appears where none is expected.
        EXPECT_EQ(readHostBundleInfo(platform::asBytes(entry.bytes)), entry.expected) << entry.name;
    }
}

// A list without an identifier degrades the observation, whereas an identifier that is present but
// breaks the rule is only dropped, as ValuesBreakingTheRuleAreDroppedWithoutDegrading shows. Keep
// the two cases apart when changing either one.
TEST(CodexReadOnlyDiscoveryFailureTests, WhatDegradesTheObservation) {
    TemporaryDirectory folder("codex-discovery");
    const auto bundle = folder / "ChatGPT.app";
    const struct {
        const char* name;
        std::string bytes;
        bool degraded;
    } cases[] = {
        {"not a property list", "garbage", true},
        {"an empty dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>", true},
        {"no identifier", infoPlistXml({{"CFBundleName", "x"}}), true},
        {"a good list", infoPlistXml({{"CFBundleIdentifier", kReadOnlyDiscoveryOfficial}}), false},
    };
    for (const auto& entry : cases) {
        fs::remove_all(bundle);
        const auto candidate = writeHostBundleBytes(bundle, entry.bytes);
        const auto observation = injected({candidate}).discover();
        EXPECT_EQ(observation.discoveryDegraded(), entry.degraded) << entry.name;
        // In this table a host is found exactly when nothing degraded. That is not a general rule:
        // an observation can be degraded and still name a host when another candidate fails.
        EXPECT_EQ(observation.hostFound(), !entry.degraded) << entry.name;
    }

    // A link out of the bundle is refused and degrades; nothing is taken from it.
    fs::remove_all(bundle);
    // The file outside is a good list with the official identifier. If the link were followed, a
    // host would be found, so the checks below can tell a refusal from a list that merely failed
    // to parse.
    writeHostBundleBytes(folder / "outside.app", infoPlistXml({{"CFBundleIdentifier", kReadOnlyDiscoveryOfficial}}));
    // Contents is a real folder here; only the last step of the path is a link.
    fs::create_directories(bundle / "Contents");
    fs::create_symlink(folder / "outside.app" / "Contents" / "Info.plist", bundle / "Contents" / "Info.plist");
    const auto escaped =
        injected({CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, bundle, "Contents/Info.plist")})
            .discover();
    EXPECT_TRUE(escaped.discoveryDegraded());
    EXPECT_FALSE(escaped.hostFound());

    // Having no candidates at all degrades, unlike having candidates whose files are all missing.
    EXPECT_TRUE(injected({}).discover().discoveryDegraded());
}

// Uses the table reader so that each kind of read error can be produced at will and the reads can
// be counted.
TEST(CodexReadOnlyDiscoveryFailureTests, EveryCandidateIsReadAndOnlyFailuresOtherThanMissingDegrade) {
    const auto officialList = bytesOf(infoPlistXml({{"CFBundleIdentifier", kReadOnlyDiscoveryOfficial}}));
    const struct {
        const char* name;
        // Empty means that the second read succeeds and returns a valid foreign host, which must
        // not displace the official one.
        std::optional<CodexMetadataReadError> secondFailure;
        bool degraded;
    } cases[] = {
        {"second missing", CodexMetadataReadError::missing, false},
        {"second unreadable", CodexMetadataReadError::unreadable, true},
        {"second escapes", CodexMetadataReadError::pathEscape, true},
        {"second present but ignored", std::nullopt, false},
    };
    for (const auto& entry : cases) {
        auto reader = std::make_shared<TableMetadataReader>();
        reader->answer("first/Info.plist", officialList);
        if (entry.secondFailure) {
            reader->answer("second/Info.plist", platform::unexpected(*entry.secondFailure));
        } else {
            reader->answer("second/Info.plist", bytesOf(infoPlistXml({{"CFBundleIdentifier", "com.example"}})));
        }
        // The root "/r" is only a label: the table reader looks at the relative path and does not
        // touch the disk.
        const auto observation =
            injected({CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, "/r", "first/Info.plist"),
                      CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, "/r", "second/Info.plist")},
                     reader)
                .discover();
        // The first candidate already settles the host, yet the second is still read. Stopping
        // early would hide a failure there, and the rows that expect a degraded result would
        // break.
        EXPECT_EQ(reader->reads().size(), 2u) << entry.name;
        EXPECT_EQ(observation.hostBundleIdentifier(), kReadOnlyDiscoveryOfficial) << entry.name;
        EXPECT_EQ(observation.discoveryDegraded(), entry.degraded) << entry.name;
    }

    // Seven candidates: six are read.
    auto reader = std::make_shared<TableMetadataReader>();
    std::vector<CodexMetadataCandidate> seven;
    // No answers are set, so each of these reads would come back as missing.
    for (int index = 0; index < 7; ++index) {
        seven.emplace_back(CodexMetadataCandidateKind::hostBundleInfo, "/r", "c" + std::to_string(index));
    }
    const auto discovery = injected(seven, reader);
    // Checked before discover() runs: the list is cut when the discovery is built, not while it
    // reads.
    EXPECT_EQ(discovery.candidates().size(), 6u);
    discovery.discover();
    // Fixes the order as well as the number. The candidates kept are the first six, c0 to c5, and
    // c6 is dropped.
    EXPECT_EQ(reader->reads(), (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4", "c5"}));
}

// A manifest counts only when it is a JSON object with the expected name and a version that is a
// string. Anything else degrades the observation and leaves neither version nor digest.
TEST(CodexReadOnlyDiscoveryFailureTests, PluginManifests) {
    TemporaryDirectory folder("codex-discovery");
    // The exact bytes matter, since the digest is taken over the text. An added space would still
    // parse but would break the comparison with preferredPluginManifestDigest below.
    const std::string genuine = R"({"name":"codex-veltrane","version":"0.2.7"})";
    const struct {
        const char* name;
        std::string json;
        bool degraded;
        std::optional<std::string> version;
        // Separate from the version column because of the row with version "0.2/7": that manifest
        // is accepted and its digest kept, but the version is dropped, and nothing degrades.
        bool digest;
    } cases[] = {
        {"the genuine manifest", genuine, false, "0.2.7", true},
        {"another name", R"({"name":"codex-other","version":"0.2.7"})", true, std::nullopt, false},
        {"no name", R"({"version":"0.2.7"})", true, std::nullopt, false},
        {"name not a string", R"({"name":7,"version":"0.2.7"})", true, std::nullopt, false},
        {"no version", R"({"name":"codex-veltrane"})", true, std::nullopt, false},
        {"version not a string", R"({"name":"codex-veltrane","version":27})", true, std::nullopt, false},
        {"version with a slash", R"({"name":"codex-veltrane","version":"0.2/7"})", false, std::nullopt, true},
        {"not JSON", "name: codex-veltrane", true, std::nullopt, false},
        {"an array", R"(["codex-veltrane"])", true, std::nullopt, false},
        {"33 members",
         [] {
             // Starts with two members and adds k0 to k30, which makes 2 + 31 = 33. The text is
             // otherwise a valid manifest with the right name and version, so the number of
             // members is what gets it refused.
             std::string json = R"({"name":"codex-veltrane","version":"0.2.7")";
             for (int index = 0; index < 31; ++index) json += ",\"k" + std::to_string(index) + "\":1";
             return json + "}";
         }(),
         true, std::nullopt, false},
    };
    for (const auto& entry : cases) {
        fs::remove_all(folder / "plugin");
        const auto candidate = writePluginManifest(folder / "plugin", entry.json);
        const auto observation = injected({candidate}).discover();
        EXPECT_EQ(observation.discoveryDegraded(), entry.degraded) << entry.name;
        EXPECT_EQ(observation.observedPluginVersion(), entry.version) << entry.name;
        // A manifest says nothing about a host, so even the genuine one leaves the host unset.
        EXPECT_FALSE(observation.hostFound()) << entry.name;
        if (entry.digest) {
            // The expected digest is taken over the file text as written, not over a parsed and
            // rewritten form.
            EXPECT_EQ(observation.observedPluginManifestDigest(), platform::sha256Hex(entry.json)) << entry.name;
        } else {
            EXPECT_FALSE(observation.observedPluginManifestDigest()) << entry.name;
        }
    }
    // Ties the sample to the constant in the compatibility manifest; if one changes, the other has
    // to follow.
    EXPECT_EQ(platform::sha256Hex(genuine), CodexCompatibilityManifest::preferredPluginManifestDigest);

    // A dropped version lets a later manifest replace version and digest; a kept one stops later manifests.
    const auto dropped = writePluginManifest(folder / "a", R"({"name":"codex-veltrane","version":"0/1"})");
    const auto good = writePluginManifest(folder / "b", genuine);
    const auto later = writePluginManifest(folder / "c", R"({"name":"codex-veltrane","version":"0.2.9"})");
    const auto observation = injected({dropped, good, later}).discover();
    EXPECT_EQ(observation.observedPluginVersion(), "0.2.7");
    EXPECT_EQ(observation.observedPluginManifestDigest(), platform::sha256Hex(genuine));
}

TEST(CodexReadOnlyDiscoveryTrustTests, ProductionAndInjectedEvidence) {
    // The fixed production locations do not exist on Linux.
    const CodexReadOnlyDiscovery production;
    EXPECT_EQ(production.candidates(), CodexMetadataCandidate::officialHostCandidates());
    // An ASSERT and not an EXPECT, because the lines below index the first two elements and must
    // not run on a shorter list.
    ASSERT_EQ(production.candidates().size(), 2u);
    EXPECT_EQ(production.candidates()[0].root(), fs::path("/Applications/ChatGPT.app"));
    EXPECT_EQ(production.candidates()[1].relativePath(), "Contents/Info.plist");
    // Taken before discover(), so it is a lower bound for the observation time. The comparison
    // below allows equality, as both readings can fall on the same instant.
    const auto before = foundation::dateFromWallTime(platform::SystemClock::shared().wallNow());
    const auto observation = production.discover();
    EXPECT_EQ(observation.trustOrigin(), Trust::trustedInput);
    EXPECT_FALSE(observation.hostFound());
    // Both official bundles are absent, which counts as missing and not as a failure, so the
    // evidence stays valid and undegraded. On a machine with either application installed, the
    // check that no host is found could fail.
    EXPECT_FALSE(observation.discoveryDegraded());
    EXPECT_TRUE(observation.isValidPendingEvidence());
    // Stops here if the time is absent, since the next line dereferences it.
    ASSERT_TRUE(observation.observedAt());
    EXPECT_GE(*observation.observedAt(), before);

    // The clock is read once, after every candidate was read.
    TemporaryDirectory folder("codex-discovery");
    const auto candidate = writeHostBundle(folder / "Codex.app", kReadOnlyDiscoveryOfficial, "1.0", PlistFormat::xml);
    // Captured by reference in the clock function below, so it has to outlive the discovery that
    // holds this function.
    std::atomic<int> clockCalls = 0;
    // Takes the same candidate and kind of reader that injected() uses further down. The
    // difference that matters is the fixedProduction authority, which shows that trust comes from
    // how the discovery was built and not from the files it reads.
    const auto trusted =
        CodexReadOnlyDiscoveryTestAccess::trusted({candidate}, std::make_shared<CodexBoundedFileMetadataReader>(), [&] {
            ++clockCalls;
            return kReadOnlyDiscoveryNow;
        });
    const auto trustedObservation = trusted.discover();
    EXPECT_EQ(clockCalls, 1);
    EXPECT_EQ(trustedObservation.trustOrigin(), Trust::trustedInput);
    EXPECT_EQ(trustedObservation.hostBundleIdentifier(), kReadOnlyDiscoveryOfficial);

    // Injected candidates give pending evidence, even over the same files.
    EXPECT_EQ(injected({candidate}).discover().trustOrigin(), Trust::pendingWire);
}

// Covers the two ways to make a candidate. The constructor brings the root into standard form,
// while decoding from JSON keeps its pieces as they were written.
TEST(CodexMetadataCandidateTests, StandardRootsAndJson) {
    const CodexMetadataCandidate candidate(CodexMetadataCandidateKind::pluginManifest, "/opt//plugins/./a/../b 1%/",
                                           "plugin.json");
    // The double slash collapses, "." disappears, "a/.." cancels out and the closing slash is
    // dropped. The space and the percent sign are ordinary characters in a path and stay.
    EXPECT_EQ(candidate.root(), fs::path("/opt/plugins/b 1%"));
    // In JSON the root becomes a file URL with a closing slash. The space is written as %20 and
    // the percent sign as %25, so "b 1%" appears as "b%201%25". The order of the members is part
    // of the expected text as well.
    const auto json = candidate.toJson();
    EXPECT_EQ(json.dump(),
              R"({"kind":"pluginManifest","root":"file:///opt/plugins/b%201%25/","relativePath":"plugin.json"})");
    // Decoding must undo the escapes and drop the closing slash, or the candidate would not equal
    // the one it came from.
    EXPECT_EQ(CodexMetadataCandidate::fromJson(platform::JsonValueReader(json)), candidate);
    EXPECT_EQ(
        CodexMetadataCandidate::officialHostCandidates()[0].toJson().dump(),
        R"({"kind":"hostBundleInfo","root":"file:///Applications/ChatGPT.app/","relativePath":"Contents/Info.plist"})");

    // Decoding keeps the root as written.
    const auto unstandard = CodexMetadataCandidate::fromJson(platform::JsonValueReader(nlohmann::json{
        {"kind", "hostBundleInfo"}, {"root", "file:///a/../b/"}, {"relativePath", "Contents/Info.plist"}}));
    // Only the closing slash goes. The ".." piece stays, so this root is not equal to the "/b"
    // that the constructor would produce.
    EXPECT_EQ(unstandard.root(), fs::path("/a/../b"));

    // Refused in turn: a path without a scheme, a URL with a host, a percent escape cut short, one
    // that is not hexadecimal, one that decodes to a NUL, and a scheme other than file.
    for (const std::string root :
         {"/Applications/ChatGPT.app", "file://host/x", "file:///a%2", "file:///a%zz", "file:///a%00b", "https:///a"}) {
        // Only the root changes between rows, so the error can be put down to it.
        const nlohmann::json bad{{"kind", "hostBundleInfo"}, {"root", root}, {"relativePath", "x"}};
        EXPECT_EQ(readErrorOf([&] { CodexMetadataCandidate::fromJson(platform::JsonValueReader(bad)); }),
                  platform::JsonReadErrorCategory::invalidValue)
            << root;
    }
}

} // namespace
} // namespace tessory::codexintegration
