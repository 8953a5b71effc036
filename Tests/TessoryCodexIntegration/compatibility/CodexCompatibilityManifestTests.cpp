// The one canonical compatibility manifest: its bytes, its binding, and the
// strict decoder that refuses every other manifest.

#include "TessoryCodexIntegration/CodexIntegrationTestSupport.hpp"

#include "TessoryCodexIntegration/compatibility/CodexCompatibilityManifest.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::codexintegration {
namespace {

using namespace testing;
using Json = nlohmann::json;

// Keys stand in alphabetical order inside each object and there is no whitespace, since this is
// what canonicalText gives, not the field order that toJson writes. Arrays keep their own order,
// so the four capabilities and the two host names appear as the manifest lists them. No
// integrityExpectation key occurs because this is the manifest built without a digest. The raw
// string pieces are joined by the compiler, so a stray space or comma in one of them breaks the
// byte comparison.
constexpr std::string_view kGoldenManifest =
    R"({"accountMutationEnabled":false,"adapterContractVersion":{"major":1,"minor":0,"patch":0},)"
    R"("capabilities":[{"id":"fixed-host-discovery","maturity":"ready"},)"
    R"({"id":"plugin-compatibility-health","maturity":"preview"},{"id":"live-thread-callback","maturity":"deferred"},)"
    R"({"id":"account-mutation","maturity":"deferred"}],"installPolicy":"explicit_confirmation",)"
    R"("integrationID":"official.codex.host","liveCallbackEnabled":false,"manifestSchema":1,)"
    R"("officialHostBundleIdentifier":"var.erizoz.avodu","officialHostCandidateNames":["ChatGPT.app","Codex.app"],)"
    R"("preferredPluginVersion":{"major":0,"minor":2,"patch":7},)"
    R"("provenance":{"producer":"integration_adapter","sourceRecordID":"codex.fixed-candidates.v1"},)"
    R"("requiredPluginRange":{"maximumExclusive":{"major":0,"minor":3,"patch":0},)"
    R"("minimumInclusive":{"major":0,"minor":2,"patch":4}},"upgradePolicy":"explicit_confirmation"})";

// Fields are joined by "|": a format tag, the integration identifier, the adapter version, the
// lower and upper bound of the plugin range, the preferred version, the digest slot and the
// capabilities as id:maturity pairs joined by commas. Without a digest the slot holds "none", so
// the number of fields stays the same.
constexpr std::string_view kCanonicalBinding =
    "codex-compatibility-manifest-v1|official.codex.host|1.0.0|0.2.4|0.3.0|0.2.7|none|"
    "fixed-host-discovery:ready,plugin-compatibility-health:preview,live-thread-callback:deferred,"
    "account-mutation:deferred";

// Sixty-four lower-case hex digits, already in the form the manifest stores, so a manifest built
// from it can be compared with one decoded from the upper-case spelling.
const std::string kDigest(64, 'a');

// Starts from text, so a test covers parsing as well as fromJson. Errors leave through decodeText
// for the caller to catch or classify.
CodexCompatibilityManifest decodeManifest(const std::string& text) {
    return decodeText(
        text, [](const platform::JsonValueReader& reader) { return CodexCompatibilityManifest::fromJson(reader); });
}

// Gives the tests a private tree to damage. With a digest the tree holds an integrityExpectation
// object; a case that edits that object needs the flag, because operator[] on a missing key would
// create a new, partial object instead of changing a complete one. The key order of toJson is lost
// in this type, which the decoder does not mind.
Json canonicalTree(bool withDigest = false) {
    return CodexCompatibilityManifest::current(withDigest ? std::optional<std::string_view>(kDigest) : std::nullopt)
        .toJson();
}

// Ties three forms together: the object, its canonical text and its binding string. A deliberate
// change to a manifest value has to be repeated in the golden text, and in the binding if the
// value is part of it.
TEST(CodexCompatibilityManifestTests, CanonicalBytesAndBinding) {
    const auto manifest = CodexCompatibilityManifest::current();
    EXPECT_TRUE(manifest.isValid());
    // No digest was passed, which is also why the binding shows "none".
    EXPECT_FALSE(manifest.integrityExpectation());
    EXPECT_EQ(foundation::canonicalText(manifest.toJson()), kGoldenManifest);
    // canonicalBinding returns an optional, so an empty result fails here too rather than being
    // dereferenced.
    EXPECT_EQ(manifest.canonicalBinding(), std::string(kCanonicalBinding));
    // The golden text has its keys sorted, so this also shows that decoding does not depend on the
    // order in which toJson writes them.
    EXPECT_EQ(decodeManifest(std::string(kGoldenManifest)), manifest);
    EXPECT_EQ(CodexCompatibilityManifest::defaultIntegrationID().rawValue(), "official.codex.host");
}

TEST(CodexCompatibilityManifestTests, DigestIsKeptInLowerCaseAndBound) {
    // Six letters and 58 zeros make the required 64 digits. The letters are there because digits
    // alone would read the same in either case.
    const std::string upper = "ABCDEF" + std::string(58, '0');
    const auto manifest = CodexCompatibilityManifest::current(upper);
    // An assertion that stops the test, since the lines below dereference the optional.
    ASSERT_TRUE(manifest.integrityExpectation());
    EXPECT_EQ(manifest.integrityExpectation()->metadata().digest(), "abcdef" + std::string(58, '0'));
    EXPECT_EQ(manifest.integrityExpectation()->artifact(), "cvt-plugin-manifest");
    // The expectation is made for the preferred plugin version, 0.2.7. The decoder holds the two
    // together: a later case with the expectation at 0.2.8 is refused.
    EXPECT_EQ(manifest.integrityExpectation()->version(), CodexSemanticVersion(0, 2, 7));
    EXPECT_TRUE(manifest.isValid());
    const auto binding = manifest.canonicalBinding();
    ASSERT_TRUE(binding);
    // Looks for the digest together with its neighbours, which proves that it took the place of
    // "none" between the preferred version and the first capability, in lower case.
    EXPECT_NE(binding->find("|0.2.7|abcdef" + std::string(58, '0') + "|fixed-host-discovery:ready"), std::string::npos);
    // Uses the plain dump in field order, the counterpart to the sorted golden text, and covers
    // the integrityExpectation branch of the decoder.
    EXPECT_EQ(decodeManifest(manifest.toJson().dump()), manifest);
    // The digest constant shipped with the manifest has to meet the same format rule as a caller's
    // digest; a malformed constant would throw here.
    EXPECT_TRUE(
        CodexCompatibilityManifest::current(CodexCompatibilityManifest::preferredPluginManifestDigest).isValid());

    // One digit short, the right length with a non-hex letter, and one digit too long. A bad
    // digest throws from current itself, so no manifest with a malformed expectation is returned.
    for (const std::string& bad : {std::string(63, 'a'), std::string(63, 'a') + "g", std::string(65, 'a')}) {
        EXPECT_THROW(CodexCompatibilityManifest::current(bad), foundation::FoundationValidationError) << bad;
    }
}

// The constructor accepts what the decoder refuses: it shortens long lists and keeps foreign
// values without throwing. Code that builds a manifest from fields therefore has to ask isValid,
// or check that canonicalBinding holds a value, before relying on it.
TEST(CodexCompatibilityManifestTests, ConstructorTruncatesAndValidityFollowsEveryField) {
    auto fields = CodexCompatibilityManifest::canonicalFields();
    // Five names against a limit of four, so exactly one has to go.
    fields.officialHostCandidateNames = {"a", "b", "c", "d", "e"};
    fields.capabilities.clear();
    // Seventeen entries, capability0 to capability16, one more than the limit of sixteen.
    for (int index = 0; index < 17; ++index) {
        fields.capabilities.emplace_back("capability" + std::to_string(index), CodexCapabilityMaturity::planned);
    }
    const CodexCompatibilityManifest truncated(fields);
    EXPECT_EQ(truncated.officialHostCandidateNames().size(), 4u);
    EXPECT_EQ(truncated.capabilities().size(), 16u);
    // With capability15 last, the entry dropped was capability16, so the list is cut at its end
    // and the order of the rest is kept.
    EXPECT_EQ(truncated.capabilities().back().id(), "capability15");

    auto other = CodexCompatibilityManifest::canonicalFields();
    // One changed field is enough: the bundle identifier is not part of the binding string, yet a
    // manifest that differs in it gets no binding at all.
    other.officialHostBundleIdentifier = "com.example.other";
    const CodexCompatibilityManifest foreign(other);
    EXPECT_FALSE(foreign.isValid());
    EXPECT_FALSE(foreign.canonicalBinding());
}

// Each row damages one spot of a canonical tree and names the expected message and coding path. An
// unknown key or a malformed nested record is reported at the path of that record, such as
// capabilities[1]. A tree whose records are well formed but differ from the canonical values is
// refused as a whole, with an empty path. The last row shows a range from 0.2.4 up to but
// excluding 0.2.4, which can hold no version and so fails as a range before any canonical
// comparison.
TEST(CodexCompatibilityManifestTests, DecodingRefusesEveryOtherManifest) {
    using Mutation = std::function<void(Json&)>;
    // Builds a complete version object, so a changed version fails for its value and not for a
    // missing part. Rows capture it by reference, so it has to be declared before the table and
    // outlive the loop.
    const auto version = [](int major, int minor, int patch) {
        return Json{{"major", major}, {"minor", minor}, {"patch", patch}};
    };
    // withDigest selects the starting tree, path is empty for errors raised on the manifest
    // itself, and name is printed on failure to identify the row.
    const struct {
        const char* name;
        bool withDigest;
        Mutation mutate;
        std::string description;
        std::string path;
    } cases[] = {
        {"extra top-level key", false, [](Json& m) { m["extra"] = 1; }, "Unknown compatibility field", ""},
        {"extra key in provenance", false, [](Json& m) { m["provenance"]["x"] = 1; }, "Unknown compatibility field",
         "provenance"},
        {"extra key in a version", false, [](Json& m) { m["preferredPluginVersion"]["build"] = 1; },
         "Unknown compatibility field", "preferredPluginVersion"},
        {"extra key in metadata", true, [](Json& m) { m["integrityExpectation"]["metadata"]["size"] = 1; },
         "Unknown compatibility field", "integrityExpectation.metadata"},
        {"extra key in a capability", false, [](Json& m) { m["capabilities"][1]["note"] = "x"; },
         "Unknown compatibility field", "capabilities[1]"},
        {"schema 2", false, [](Json& m) { m["manifestSchema"] = 2; }, "Non-canonical compatibility manifest", ""},
        {"names reordered", false,
         [](Json& m) {
             // The same two names in another order are another manifest, because the lists are
             // compared in order.
             m["officialHostCandidateNames"] = Json::array({"Codex.app", "ChatGPT.app"});
         },
         "Non-canonical compatibility manifest", ""},
        {"third name", false, [](Json& m) { m["officialHostCandidateNames"].push_back("Other.app"); },
         "Non-canonical compatibility manifest", ""},
        {"five names", false,
         [](Json& m) {
             // The list is over the constructor's limit of four. Even cut to four it would still
             // hold "a" and "b", so it cannot pass as the canonical pair.
             m["officialHostCandidateNames"] = Json::array({"ChatGPT.app", "Codex.app", "a", "b", "c"});
         },
         "Non-canonical compatibility manifest", ""},
        {"adapter 1.0.1", false, [&](Json& m) { m["adapterContractVersion"] = version(1, 0, 1); },
         "Non-canonical compatibility manifest", ""},
        {"range to 0.4.0", false, [&](Json& m) { m["requiredPluginRange"]["maximumExclusive"] = version(0, 4, 0); },
         "Non-canonical compatibility manifest", ""},
        {"preferred 0.2.8", false, [&](Json& m) { m["preferredPluginVersion"] = version(0, 2, 8); },
         "Non-canonical compatibility manifest", ""},
        {"maturity changed", false, [](Json& m) { m["capabilities"][2]["maturity"] = "ready"; },
         "Non-canonical compatibility manifest", ""},
        {"capability removed", false, [](Json& m) { m["capabilities"].erase(3); },
         "Non-canonical compatibility manifest", ""},
        {"capabilities reordered", false, [](Json& m) { std::swap(m["capabilities"][0], m["capabilities"][1]); },
         "Non-canonical compatibility manifest", ""},
        {"producer collaboration", false, [](Json& m) { m["provenance"]["producer"] = "collaboration"; },
         "Non-canonical compatibility manifest", ""},
        {"other source", false, [](Json& m) { m["provenance"]["sourceRecordID"] = "codex.other.v1"; },
         "Non-canonical compatibility manifest", ""},
        {"no source", false, [](Json& m) { m["provenance"].erase("sourceRecordID"); },
         "Non-canonical compatibility manifest", ""},
        {"live callback on", false, [](Json& m) { m["liveCallbackEnabled"] = true; },
         "Non-canonical compatibility manifest", ""},
        {"account mutation on", false, [](Json& m) { m["accountMutationEnabled"] = true; },
         "Non-canonical compatibility manifest", ""},
        {"expectation at 0.2.8", true, [&](Json& m) { m["integrityExpectation"]["version"] = version(0, 2, 8); },
         "Non-canonical compatibility manifest", ""},
        {"expectation for another artifact", true, [](Json& m) { m["integrityExpectation"]["artifact"] = "other"; },
         "Non-canonical compatibility manifest", ""},
        {"artifact of 65 bytes", true, [](Json& m) { m["integrityExpectation"]["artifact"] = std::string(65, 'a'); },
         "Invalid integrity artifact", "integrityExpectation"},
        {"empty artifact", true, [](Json& m) { m["integrityExpectation"]["artifact"] = ""; },
         "Invalid integrity artifact", "integrityExpectation"},
        {"algorithm sha1", true, [](Json& m) { m["integrityExpectation"]["metadata"]["algorithm"] = "sha1"; },
         "Invalid compatibility integrity metadata", "integrityExpectation.metadata"},
        {"digest of 40 digits", true,
         [](Json& m) { m["integrityExpectation"]["metadata"]["digest"] = std::string(40, 'a'); },
         "Invalid compatibility integrity metadata", "integrityExpectation.metadata"},
        {"digest missing", true, [](Json& m) { m["integrityExpectation"]["metadata"].erase("digest"); },
         "Invalid compatibility integrity metadata", "integrityExpectation.metadata"},
        {"unknown producer", false, [](Json& m) { m["provenance"]["producer"] = "browser"; },
         "Invalid compatibility provenance", "provenance"},
        {"no producer", false, [](Json& m) { m["provenance"].erase("producer"); }, "Invalid compatibility provenance",
         "provenance"},
        {"credential-like source", false, [](Json& m) { m["provenance"]["sourceRecordID"] = "my-token"; },
         "Invalid compatibility provenance", "provenance"},
        {"capability with a space", false, [](Json& m) { m["capabilities"][0]["id"] = "fixed host"; },
         "Invalid capability identifier", "capabilities[0]"},
        {"capability with a slash", false, [](Json& m) { m["capabilities"][0]["id"] = "fixed/host"; },
         "Invalid capability identifier", "capabilities[0]"},
        {"capability of 65 bytes", false, [](Json& m) { m["capabilities"][0]["id"] = std::string(65, 'a'); },
         "Invalid capability identifier", "capabilities[0]"},
        {"capability id checked before maturity", false,
         [](Json& m) {
             // Both values are wrong on purpose. Were the maturity read first, the number 7 would
             // surface as a reader error; the expected identifier message fixes the order of the
             // checks.
             m["capabilities"][0] = Json{{"id", ""}, {"maturity", 7}};
         },
         "Invalid capability identifier", "capabilities[0]"},
        {"bad version in range", false,
         [](Json& m) { m["requiredPluginRange"]["minimumInclusive"]["minor"] = 1000000; }, "Invalid semantic version",
         "requiredPluginRange.minimumInclusive"},
        {"empty range", false, [&](Json& m) { m["requiredPluginRange"]["maximumExclusive"] = version(0, 2, 4); },
         "Invalid version range", "requiredPluginRange"},
    };
    for (const auto& entry : cases) {
        // A new tree for each row keeps one mutation from leaking into the next.
        auto tree = canonicalTree(entry.withDigest);
        entry.mutate(tree);
        // The tree is written out and parsed again, so the decoder meets the damage as it would in
        // real input.
        const auto error = corruptionOf([&] { decodeManifest(tree.dump()); });
        // Stops the whole test at the first row that raises no corruption error, since the next
        // two lines dereference it.
        ASSERT_TRUE(error) << entry.name;
        EXPECT_EQ(error->description, entry.description) << entry.name;
        EXPECT_EQ(error->codingPath, entry.path) << entry.name;
    }
}

// A missing key, a wrong JSON type or an unknown enumeration value is found by the reader, and its
// category reaches the caller without being turned into a corruption message. Compare
// manifestSchema here and above: absent, null or 1.0 gives a reader error, while 2 is a readable
// integer and fails only in the canonical comparison.
TEST(CodexCompatibilityManifestTests, ReaderErrorsPassUnchanged) {
    using Category = platform::JsonReadErrorCategory;
    // No path or message is expected here, just the category, which is what callers can branch on.
    const struct {
        const char* name;
        std::function<void(Json&)> mutate;
        Category category;
    } cases[] = {
        {"schema missing", [](Json& m) { m.erase("manifestSchema"); }, Category::missingKey},
        {"schema as double", [](Json& m) { m["manifestSchema"] = 1.0; }, Category::typeMismatch},
        {"schema null", [](Json& m) { m["manifestSchema"] = nullptr; }, Category::typeMismatch},
        {"flag as number", [](Json& m) { m["liveCallbackEnabled"] = 0; }, Category::typeMismatch},
        {"flag missing", [](Json& m) { m.erase("accountMutationEnabled"); }, Category::missingKey},
        {"unknown policy", [](Json& m) { m["installPolicy"] = "automatic"; }, Category::invalidValue},
        {"unknown maturity", [](Json& m) { m["capabilities"][0]["maturity"] = "stable"; }, Category::invalidValue},
        {"names not a list", [](Json& m) { m["officialHostCandidateNames"] = "ChatGPT.app"; }, Category::typeMismatch},
    };
    for (const auto& entry : cases) {
        auto tree = canonicalTree();
        entry.mutate(tree);
        // The tree goes through text, where 1.0 keeps its decimal point, so the double is still
        // seen as a double and not as the integer 1.
        EXPECT_EQ(readErrorOf([&] { decodeManifest(tree.dump()); }), entry.category) << entry.name;
    }
}

TEST(CodexCompatibilityManifestTests, AcceptedVariants) {
    // A trimmed integration identifier, an upper-case digest and a null expectation all read as canonical.
    auto spaced = canonicalTree();
    // Outer spaces and the line feed are removed before the comparison, so the decoded manifest
    // equals the canonical one and does not keep the spelling it was read from.
    spaced["integrationID"] = "  official.codex.host \n";
    EXPECT_EQ(decodeManifest(spaced.dump()), CodexCompatibilityManifest::current());

    auto upper = canonicalTree(true);
    // Sixty-four upper-case letters become kDigest on reading, the same folding that current
    // applies.
    upper["integrityExpectation"]["metadata"]["digest"] = std::string(64, 'A');
    EXPECT_EQ(decodeManifest(upper.dump()), CodexCompatibilityManifest::current(kDigest));

    auto anyDigest = canonicalTree(true);
    // The value of the digest is not compared with a fixed one: with artifact and version
    // unchanged, another 64 hex digits still give a valid manifest.
    anyDigest["integrityExpectation"]["metadata"]["digest"] = std::string(64, '7');
    EXPECT_TRUE(decodeManifest(anyDigest.dump()).isValid());

    auto nullExpectation = canonicalTree();
    // A null expectation means no expectation, unlike a null manifestSchema, which is a type
    // mismatch.
    nullExpectation["integrityExpectation"] = nullptr;
    EXPECT_EQ(decodeManifest(nullExpectation.dump()), CodexCompatibilityManifest::current());

    auto invalidID = canonicalTree();
    // Trimming does not reach a space inside the identifier. This error is a
    // FoundationValidationError, not the corruption error that a malformed capability identifier
    // gives, so a caller has to be ready for both kinds.
    invalidID["integrationID"] = "official codex";
    EXPECT_THROW(decodeManifest(invalidID.dump()), foundation::FoundationValidationError);
}

} // namespace
} // namespace tessory::codexintegration
