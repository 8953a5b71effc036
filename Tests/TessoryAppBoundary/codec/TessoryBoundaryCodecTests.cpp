/*
 * Follows a boundary document through the codec in both directions and pins which error comes out
 * when several could. Most tests start from one valid document, change a single thing, dump it to
 * text and decode it. The codec applies the size cap, then the strict parser, then a preflight of
 * the schema; the envelope's own decoder can also be called directly with the authorization token,
 * and repeats many of the checks. SyntheticRoot enforces its rules in its constructor, so it is
 * tested without any JSON. The last test covers the display texts derived from an envelope.
 */
#include "TessoryAppBoundary/base/BoundaryError.hpp"
#include "TessoryAppBoundary/codec/StrictJSONParser.hpp"
#include "TessoryAppBoundary/codec/TessoryBoundaryCodec.hpp"
#include "TessoryAppBoundary/codec/TessoryBoundaryProjection.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace tessory::boundary {
namespace {

using Json = nlohmann::json;
using Category = BoundaryErrorCategory;
using Field = BoundaryField;

// Builds the baseline that the mutation tests alter. The identity texts come from the canonical
// descriptor of the same channel, so channel and texts agree until a test breaks one of them.
Json validDocument(TessoryIdentityChannel channel = TessoryIdentityChannel::stable,
                   std::vector<std::string> components = {"fixture", "projection"}) {
    const auto identity = TessoryIdentityDescriptor::canonical(channel);
    // With nlohmann::json a braced list whose elements are all pairs starting with a string
    // becomes an object, hence the double braces around single members such as "components".
    return Json{
        {"schemaVersion", 1},
        {"identity",
         {{"channel", std::string(toRaw(channel))},
          {"bundleIdentifier", identity.bundleIdentifier},
          {"applicationSupportLabel", identity.applicationSupportLabel},
          {"cacheNamespace", identity.cacheNamespace},
          {"logLabel", identity.logLabel},
          {"userDefaultsSuite", identity.userDefaultsSuite},
          {"reservedKeychainService", identity.reservedKeychainService}}},
        {"syntheticRoot", {{"components", components}}},
        {"honesty", {{"wouldWrite", false}, {"realPathResolved", false}}},
    };
}

// Returns the error so that callers can compare category, field and count at once. Exceptions of
// other types pass through and fail the test.
BoundaryError decodeError(std::string_view bytes) {
    try {
        TessoryBoundaryCodec::decode(bytes);
    } catch (const BoundaryError& error) {
        return error;
    }
    ADD_FAILURE() << "decoded: " << bytes.substr(0, 120);
    // Reached only when decoding succeeded, after the failure has been recorded. The error has no
    // field, so it does not equal any expected value in these tests either.
    return BoundaryError(Category::payloadMalformed);
}

BoundaryError rootError(std::vector<std::string> components) {
    try {
        // All checks run in the constructor, so a root that breaks a rule never comes into being.
        // The vector is a by-value copy, which leaves the caller's list intact for its failure
        // message.
        SyntheticRoot root(std::move(components));
    } catch (const BoundaryError& error) {
        return error;
    }
    ADD_FAILURE() << "root accepted";
    return BoundaryError(Category::payloadMalformed);
}

TEST(TessoryBoundaryCodecTests, EnvelopesRoundTripForEveryChannel) {
    // Running over every channel means a newly listed one is covered here without changing the
    // test.
    for (const auto channel : allIdentityChannels) {
        const TessoryBoundaryEnvelope envelope(channel, SyntheticRoot({"a", "b-1.c_d"}));
        const std::string bytes = TessoryBoundaryCodec::encode(envelope);
        EXPECT_EQ(TessoryBoundaryCodec::decode(bytes), envelope);
        EXPECT_EQ(envelope.schemaVersion(), 1);
        EXPECT_EQ(envelope.identity(), TessoryIdentityDescriptor::canonical(channel));
    }
}

TEST(TessoryBoundaryCodecTests, EncodesCompactWithSortedKeys) {
    // The expected text fixes the byte form: no white space, and names sorted inside every object,
    // not just at the top. In the identity, for example, "cacheNamespace" comes before "channel"
    // because "ca" sorts before "ch".
    const TessoryBoundaryEnvelope envelope(TessoryIdentityChannel::preview, SyntheticRoot::projectionFixture());
    EXPECT_EQ(
        TessoryBoundaryCodec::encode(envelope),
        R"({"honesty":{"realPathResolved":false,"wouldWrite":false},"identity":{"applicationSupportLabel":)"
        R"("Tessory Preview","bundleIdentifier":"tessory.mac.preview","cacheNamespace":"tessory.mac.preview",)"
        R"("channel":"preview","logLabel":"Tessory Preview","reservedKeychainService":"tessory.mac.preview.auth",)"
        R"("userDefaultsSuite":"tessory.mac.preview"},"schemaVersion":1,"syntheticRoot":{"components":)"
        R"(["fixture","projection"]}})");
}

TEST(TessoryBoundaryCodecTests, MemberOrderAndWhiteSpaceDoNotMatter) {
    // final is a keyword only in certain class and function declarations, so it is a valid
    // enumerator name.
    const auto expected = TessoryBoundaryEnvelope(TessoryIdentityChannel::final, SyntheticRoot::projectionFixture());
    // Written by hand because nlohmann::json keeps object members sorted by name and could not
    // produce this order. Spaces, tabs and line breaks are spread between the tokens as well.
    const std::string reordered =
        " {\n\t\"syntheticRoot\" : { \"components\" : [ \"fixture\" ,\"projection\" ] } ,\r\n"
        "\"honesty\":{\"wouldWrite\":false,\"realPathResolved\":false},\"schemaVersion\":1,"
        "\"identity\":{\"reservedKeychainService\":\"tessory.mac.auth\",\"logLabel\":\"Tessory\",\"channel\":\"final\","
        "\"userDefaultsSuite\":\"tessory.mac\",\"cacheNamespace\":\"tessory.mac\",\"applicationSupportLabel\":"
        "\"Tessory\","
        "\"bundleIdentifier\":\"tessory.mac\"} } \n";
    EXPECT_EQ(TessoryBoundaryCodec::decode(reordered), expected);
    // A slash may be escaped or not; the texts are the same.
    EXPECT_EQ(TessoryBoundaryCodec::decode(validDocument(TessoryIdentityChannel::final).dump(2)), expected);
}

TEST(TessoryBoundaryCodecTests, SizeCapComesBeforeParsing) {
    std::string document = validDocument().dump();
    // Pads with trailing spaces, which the grammar allows, to reach exactly 16384 bytes. The
    // subtraction is unsigned, so the baseline has to be shorter than the cap.
    document += std::string(16384 - document.size(), ' ');
    ASSERT_EQ(document.size(), 16384u);
    EXPECT_NO_THROW(TessoryBoundaryCodec::decode(document));
    // One more space makes 16385 bytes. The document would still be valid JSON, so only its size
    // can be the reason for the refusal.
    EXPECT_EQ(decodeError(document + " "), BoundaryError(Category::payloadTooLarge, Field::payload, 16385));
    // This text is malformed too, yet the size is what gets reported, so the length is checked
    // before the parser runs. The real length of 1,000,000 is clamped to 16385 in the error.
    EXPECT_EQ(decodeError(std::string(1'000'000, '{')),
              BoundaryError(Category::payloadTooLarge, Field::payload, 16385));
}

// One row of a table-driven test: a label for failure messages, a change applied to a fresh valid
// document, and the exact error it must lead to.
struct MutationCase {
    std::string name;
    // std::function lets plain lambdas and lambdas that capture a local helper share one table.
    std::function<void(Json&)> mutate;
    BoundaryError expected;
};

// Callers see only the first failure, so the order of the checks is part of the contract. Rows
// that break two rules at once show which one wins.
TEST(TessoryBoundaryCodecTests, PreflightRefusesInItsOrder) {
    // The rows that use this helper capture it by reference, so it has to live as long as the
    // table does.
    const auto longText = [](std::size_t bytes) { return std::string(bytes, 'x'); };
    // Wrong types name the member concerned where the preflight knows it, while a missing or
    // unknown member is reported against the whole payload. Limits are inclusive: an identity text
    // of 256 bytes passes the length check and fails later, because it is not the canonical text,
    // while 257 bytes is refused with its count.
    const std::vector<MutationCase> cases = {
        {"root not an object", [](Json& d) { d = Json::array(); },
         BoundaryError(Category::payloadMalformed, Field::payload)},
        {"missing member", [](Json& d) { d.erase("honesty"); },
         BoundaryError(Category::payloadMalformed, Field::payload)},
        {"extra top member", [](Json& d) { d["extra"] = 1; },
         BoundaryError(Category::schemaUnknownKey, Field::payload)},
        {"extra beats missing",
         [](Json& d) {
             // Removing one member and adding another keeps the member count unchanged, so
             // counting members would not notice. The unknown name is reported ahead of the
             // missing one.
             d["identity"].erase("logLabel");
             d["identity"]["logLabels"] = "Tessory";
         },
         BoundaryError(Category::schemaUnknownKey, Field::payload)},
        {"extra in honesty", [](Json& d) { d["honesty"]["x"] = false; },
         BoundaryError(Category::schemaUnknownKey, Field::payload)},
        {"extra in root", [](Json& d) { d["syntheticRoot"]["x"] = 1; },
         BoundaryError(Category::schemaUnknownKey, Field::payload)},
        {"version 2", [](Json& d) { d["schemaVersion"] = 2; },
         BoundaryError(Category::schemaUnsupportedVersion, Field::schemaVersion)},
        {"version text", [](Json& d) { d["schemaVersion"] = "1"; },
         BoundaryError(Category::schemaUnsupportedVersion, Field::schemaVersion)},
        {"version 1.0", [](Json& d) { d["schemaVersion"] = 1.0; },
         BoundaryError(Category::schemaUnsupportedVersion, Field::schemaVersion)},
        {"version null", [](Json& d) { d["schemaVersion"] = nullptr; },
         BoundaryError(Category::schemaUnsupportedVersion, Field::schemaVersion)},
        {"version before identity",
         [](Json& d) {
             // The identity text set here is refused as legacy when it is the only change, as a
             // later row shows. Getting the version error instead proves that the version is
             // checked first.
             d["schemaVersion"] = 2;
             d["identity"]["bundleIdentifier"] = "orlenvik.brindlecap";
         },
         BoundaryError(Category::schemaUnsupportedVersion, Field::schemaVersion)},
        {"identity not object", [](Json& d) { d["identity"] = "x"; },
         BoundaryError(Category::payloadMalformed, Field::payload)},
        {"channel not string", [](Json& d) { d["identity"]["channel"] = 1; },
         BoundaryError(Category::payloadMalformed, Field::channel)},
        {"log label not string", [](Json& d) { d["identity"]["logLabel"] = nullptr; },
         BoundaryError(Category::payloadMalformed, Field::logLabel)},
        {"identity text 257 bytes", [&](Json& d) { d["identity"]["cacheNamespace"] = longText(257); },
         BoundaryError(Category::schemaLimitExceeded, Field::cacheNamespace, 257)},
        {"identity text of 256 bytes passes the limit", [&](Json& d) { d["identity"]["logLabel"] = longText(256); },
         BoundaryError(Category::identityMismatch, Field::identity)},
        {"non-ASCII over 256 bytes",
         [](Json& d) {
             std::string text;
             // The limit counts UTF-8 bytes, not characters: at three bytes each, 85 of these
             // characters make 255 bytes and would fit, while 86 make 258.
             for (int index = 0; index < 86; ++index) text += "\u4e2d"; // 258 bytes, 86 characters
             d["identity"]["logLabel"] = text;
         },
         BoundaryError(Category::schemaLimitExceeded, Field::logLabel, 258)},
        {"components not array", [](Json& d) { d["syntheticRoot"]["components"] = "a"; },
         BoundaryError(Category::payloadMalformed, Field::syntheticRoot)},
        {"no components", [](Json& d) { d["syntheticRoot"]["components"] = Json::array(); },
         BoundaryError(Category::schemaLimitExceeded, Field::syntheticRoot, 0)},
        {"nine components", [](Json& d) { d["syntheticRoot"]["components"] = std::vector<std::string>(9, "a"); },
         BoundaryError(Category::schemaLimitExceeded, Field::syntheticRoot, 9)},
        {"component not string",
         [](Json& d) {
             // The first component is valid, so the type check has to go through the elements and
             // cannot stop at the first.
             d["syntheticRoot"]["components"] = Json::array({"a", 1});
         },
         BoundaryError(Category::payloadMalformed, Field::syntheticRootComponent)},
        {"component 65 bytes", [&](Json& d) { d["syntheticRoot"]["components"] = Json::array({longText(65)}); },
         BoundaryError(Category::schemaLimitExceeded, Field::syntheticRootComponent, 65)},
        {"both flags true",
         [](Json& d) {
             // Both flags break the same rule; wouldWrite is examined first and is the one named.
             d["honesty"] = {{"wouldWrite", true}, {"realPathResolved", true}};
         },
         BoundaryError(Category::honestyInvariantViolation, Field::wouldWrite)},
        {"real path true", [](Json& d) { d["honesty"]["realPathResolved"] = true; },
         BoundaryError(Category::honestyInvariantViolation, Field::realPathResolved)},
        {"real path text", [](Json& d) { d["honesty"]["realPathResolved"] = "false"; },
         BoundaryError(Category::payloadMalformed, Field::realPathResolved)},
        {"real path missing", [](Json& d) { d["honesty"].erase("realPathResolved"); },
         BoundaryError(Category::payloadMalformed, Field::payload)},
        {"legacy bundle identifier", [](Json& d) { d["identity"]["bundleIdentifier"] = "orlenvik.brindlecap"; },
         BoundaryError(Category::identityDeniedLegacy, Field::bundleIdentifier)},
        {"legacy beats channel",
         [](Json& d) {
             // Either change alone gives its own error: a mismatch on the channel, or a legacy
             // denial on the keychain service. With both present the denial wins, so the denylist
             // is consulted before the channel is interpreted.
             d["identity"]["channel"] = "Stable";
             d["identity"]["reservedKeychainService"] = "orlenvik.auth";
         },
         BoundaryError(Category::identityDeniedLegacy, Field::reservedKeychainService)},
        {"channel capitalised", [](Json& d) { d["identity"]["channel"] = "Stable"; },
         BoundaryError(Category::identityMismatch, Field::channel)},
        {"stable texts, preview channel", [](Json& d) { d["identity"]["channel"] = "preview"; },
         BoundaryError(Category::identityMismatch, Field::identity)},
        {"one text changed", [](Json& d) { d["identity"]["userDefaultsSuite"] = "tessory.mac"; },
         BoundaryError(Category::identityMismatch, Field::identity)},
        {"component grammar", [](Json& d) { d["syntheticRoot"]["components"] = Json::array({"a b"}); },
         BoundaryError(Category::syntheticRootInvalidGrammar, Field::syntheticRootComponent)},
        {"component sensitive", [](Json& d) { d["syntheticRoot"]["components"] = Json::array({"Auth.JSON"}); },
         BoundaryError(Category::syntheticRootSensitiveMarker, Field::syntheticRootComponent)},
    };
    for (const auto& testCase : cases) {
        // A fresh document for each row keeps one mutation from leaking into the next.
        Json document = validDocument();
        testCase.mutate(document);
        EXPECT_EQ(decodeError(document.dump()), testCase.expected) << testCase.name;
    }
}

TEST(TessoryBoundaryCodecTests, SchemaVersionMustBeTheLiteralOne) {
    // The version is spliced in as text because spellings such as 1e0 or 10e-1 would not survive a
    // trip through a JSON library's number type.
    const std::string valid = validDocument().dump();
    const auto withVersion = [&](std::string_view literal) {
        std::string document = valid;
        // Relies on the compact dump, which puts no space after the colon. If the text were not
        // found, replace would throw std::out_of_range instead of testing the wrong document.
        const auto at = document.find("\"schemaVersion\":1");
        // The 17 bytes replaced are the quoted name (15), the colon and the digit.
        document.replace(at, 17, "\"schemaVersion\":" + std::string(literal));
        return document;
    };
    EXPECT_NO_THROW(TessoryBoundaryCodec::decode(withVersion("1")));
    // 1.0, 1e0, 1E0 and 10e-1 all equal one in value but are refused, so the check looks at the
    // literal text. Values of other types give the same version error, not a type error.
    for (const auto* literal : {"1.0", "1e0", "1E0", "10e-1", "-1", "2", "true", "[1]", "{}"}) {
        EXPECT_EQ(decodeError(withVersion(literal)),
                  BoundaryError(Category::schemaUnsupportedVersion, Field::schemaVersion))
            << literal;
    }
    // A leading zero is not valid JSON, so the parser refuses the document before the version is
    // looked at.
    EXPECT_EQ(decodeError(withVersion("01")), BoundaryError(Category::payloadMalformed, Field::payload));
}

TEST(TessoryBoundaryCodecTests, MalformedBytesAreRefusedBeforeTheSchema) {
    const std::string valid = validDocument().dump();
    // Each entry takes a valid document and spoils only its byte form: trailing text, a second
    // document, a stray byte in front, a lost closing brace. The error therefore has to come from
    // parsing and not from the schema.
    const std::vector<std::string> documents = {
        "",
        valid + "x",
        valid + valid,
        "\xff" + valid,
        valid.substr(0, valid.size() - 1),
        // A repeated member is refused by the parser, not read twice.
        valid.substr(0, valid.size() - 1) + R"(,"schemaVersion":1})",
    };
    for (const auto& document : documents) {
        EXPECT_EQ(decodeError(document), BoundaryError(Category::payloadMalformed, Field::payload));
    }
}

TEST(TessoryBoundaryCodecTests, EnvelopeDecodingNeedsTheCodecsToken) {
    // The document itself is valid, so the user info is all that can cause the refusals below.
    const auto document = StrictJSONParser::parseDocument(validDocument().dump());
    const auto expectRefused = [&](const BoundaryDecoderUserInfo& userInfo) {
        try {
            TessoryBoundaryEnvelope::decode(document, userInfo);
            ADD_FAILURE() << "decoded without the token";
        } catch (const BoundaryError& error) {
            EXPECT_EQ(error, BoundaryError(Category::payloadMalformed, Field::payload));
        }
    };
    expectRefused({});
    // The right key with a value of the wrong type is refused just like an empty map, and with the
    // same error as a malformed payload.
    expectRefused({{std::string(BoundaryDecodingAuthorization::key), std::any(42)}});
    EXPECT_NO_THROW(TessoryBoundaryEnvelope::decode(document, BoundaryDecodingAuthorization::authorizedUserInfo()));
}

TEST(TessoryBoundaryCodecTests, EnvelopeDecodingRepeatsItsOwnChecksWithoutThePreflight) {
    // Goes around the codec: parses the text, then calls the envelope's decoder with the token. An
    // empty result means that decoding succeeded.
    const auto decodeDirect = [](const Json& json) -> std::optional<BoundaryError> {
        try {
            TessoryBoundaryEnvelope::decode(StrictJSONParser::parseDocument(json.dump()),
                                            BoundaryDecodingAuthorization::authorizedUserInfo());
        } catch (const BoundaryError& error) {
            return error;
        }
        return std::nullopt;
    };
    // Several rows match the preflight table, so the envelope protects its rules even when nothing
    // ran before it. One difference is that a flag of the wrong type is reported here against the
    // whole payload, while the preflight names the flag.
    const std::vector<MutationCase> cases = {
        {"version 2", [](Json& d) { d["schemaVersion"] = 2; },
         BoundaryError(Category::schemaUnsupportedVersion, Field::schemaVersion)},
        {"legacy label", [](Json& d) { d["identity"]["logLabel"] = "Brindle Cap"; },
         BoundaryError(Category::identityDeniedLegacy, Field::logLabel)},
        {"channel", [](Json& d) { d["identity"]["channel"] = "beta"; },
         BoundaryError(Category::identityMismatch, Field::channel)},
        {"identity", [](Json& d) { d["identity"]["cacheNamespace"] = "x"; },
         BoundaryError(Category::identityMismatch, Field::identity)},
        {"root", [](Json& d) { d["syntheticRoot"]["components"] = Json::array({"tokens"}); },
         BoundaryError(Category::syntheticRootSensitiveMarker, Field::syntheticRootComponent)},
        {"would write", [](Json& d) { d["honesty"]["wouldWrite"] = true; },
         BoundaryError(Category::honestyInvariantViolation, Field::wouldWrite)},
        {"missing", [](Json& d) { d.erase("syntheticRoot"); },
         BoundaryError(Category::payloadMalformed, Field::payload)},
        {"wrong type", [](Json& d) { d["honesty"]["wouldWrite"] = 0; },
         BoundaryError(Category::payloadMalformed, Field::payload)},
    };
    for (const auto& testCase : cases) {
        Json document = validDocument();
        testCase.mutate(document);
        // An empty optional never equals an error, so a mutation that decodes without complaint
        // fails this comparison.
        EXPECT_EQ(decodeDirect(document), testCase.expected) << testCase.name;
    }
    // An extra member is the preflight's concern; the envelope's decoder reads what it needs.
    Json extra = validDocument();
    extra["extra"] = 1;
    // The codec refuses this same document with schemaUnknownKey, so a caller that uses the
    // envelope's decoder directly gets no protection against unknown members.
    EXPECT_EQ(decodeDirect(extra), std::nullopt);
}

TEST(TessoryBoundaryCodecTests, SyntheticRootRules) {
    const std::string sixtyFour(64, 'a');
    EXPECT_NO_THROW(SyntheticRoot({"a"}));
    EXPECT_NO_THROW(SyntheticRoot({sixtyFour}));
    // "tokenizer" and "authority" contain sensitive words but are allowed, whereas "user-token"
    // and "saved_accounts" are refused below. The marker check is therefore not a plain substring
    // search.
    EXPECT_NO_THROW(SyntheticRoot({"a1.b_c-d", "Fixture", "tokenizer", "authority", "x.y"}));
    // Eight components is the most allowed, and equal components are not treated as duplicates.
    EXPECT_NO_THROW(SyntheticRoot(std::vector<std::string>(8, "a")));

    // Ends up as 35 characters in 70 bytes. Counted in characters it would fit the limit of 64,
    // and the character itself is outside the grammar, so the expected limit error with count 70
    // shows that bytes are counted and that length is checked before grammar.
    std::string seventyNonAscii;
    while (seventyNonAscii.size() < 70) seventyNonAscii += "\u00e9"; // two bytes each
    struct RootCase {
        std::vector<std::string> components;
        BoundaryError expected;
    };
    // Sensitive markers are matched without regard to case. "brindle cap" contains a space, which
    // the grammar refuses in "a b", yet it comes back as denied legacy. In the last row the
    // sensitive third component is never reported, because the second one fails first.
    const std::vector<RootCase> cases = {
        {{}, BoundaryError(Category::schemaLimitExceeded, Field::syntheticRoot, 0)},
        {std::vector<std::string>(9, "a"), BoundaryError(Category::schemaLimitExceeded, Field::syntheticRoot, 9)},
        {{""}, BoundaryError(Category::syntheticRootInvalidGrammar, Field::syntheticRootComponent)},
        {{sixtyFour + "a"}, BoundaryError(Category::schemaLimitExceeded, Field::syntheticRootComponent, 65)},
        {{seventyNonAscii}, BoundaryError(Category::schemaLimitExceeded, Field::syntheticRootComponent, 70)},
        {{".hidden"}, BoundaryError(Category::syntheticRootInvalidGrammar, Field::syntheticRootComponent)},
        {{"a b"}, BoundaryError(Category::syntheticRootInvalidGrammar, Field::syntheticRootComponent)},
        {{"a/b"}, BoundaryError(Category::syntheticRootInvalidGrammar, Field::syntheticRootComponent)},
        {{"caf\u00e9"}, BoundaryError(Category::syntheticRootInvalidGrammar, Field::syntheticRootComponent)},
        {{"a..b"}, BoundaryError(Category::syntheticRootInvalidGrammar, Field::syntheticRootComponent)},
        {{"AUTH.json"}, BoundaryError(Category::syntheticRootSensitiveMarker, Field::syntheticRootComponent)},
        {{"PASSWORD"}, BoundaryError(Category::syntheticRootSensitiveMarker, Field::syntheticRootComponent)},
        {{"user-token"}, BoundaryError(Category::syntheticRootSensitiveMarker, Field::syntheticRootComponent)},
        {{"saved_accounts"}, BoundaryError(Category::syntheticRootSensitiveMarker, Field::syntheticRootComponent)},
        // The denylist is asked before the grammar.
        {{"Tessary"}, BoundaryError(Category::identityDeniedLegacy, Field::syntheticRootComponent)},
        {{"brindle cap"}, BoundaryError(Category::identityDeniedLegacy, Field::syntheticRootComponent)},
        // The first failing component decides.
        {{"ok", "a..b", "token"}, BoundaryError(Category::syntheticRootInvalidGrammar, Field::syntheticRootComponent)},
    };
    for (const auto& testCase : cases) {
        // The label is chosen with a test for empty because calling front() on the empty list in
        // the first row would be undefined.
        EXPECT_EQ(rootError(testCase.components), testCase.expected)
            << (testCase.components.empty() ? "(none)" : testCase.components.front());
    }
}

TEST(TessoryBoundaryCodecTests, ProjectionTexts) {
    EXPECT_EQ(SyntheticRoot::projectionFixture().displayLabel(), "synthetic://fixture/projection");
    const auto& preview = TessoryBoundaryProjection::preview();
    EXPECT_EQ(preview.channelLabel, "preview");
    EXPECT_EQ(preview.namespaceSummary, "tessory.mac.preview \u00B7 Tessory Preview");
    EXPECT_EQ(preview.syntheticRootSummary, "synthetic://fixture/projection");
    EXPECT_EQ(preview.honestySummary, "wouldWrite false \u00B7 realPathResolved false");
    // preview() hands out one shared object, so references to it stay comparable by address.
    EXPECT_EQ(&preview, &TessoryBoundaryProjection::preview());

    const TessoryBoundaryEnvelope stable(TessoryIdentityChannel::stable, SyntheticRoot({"single"}));
    const TessoryBoundaryProjection projection(stable);
    EXPECT_EQ(projection.channelLabel, "stable");
    // The stable label has no space where the preview label has one, so the text cannot be derived
    // from the channel name by a single rule and is pinned separately.
    EXPECT_EQ(projection.namespaceSummary, "tessory.mac.stable \u00B7 TessoryStable");
    EXPECT_EQ(projection.syntheticRootSummary, "synthetic://single");
    // Two projections built separately from one envelope compare equal by content, unlike the
    // address comparison used for the shared preview.
    EXPECT_EQ(projection, TessoryBoundaryProjection(stable));
}

} // namespace
} // namespace tessory::boundary
