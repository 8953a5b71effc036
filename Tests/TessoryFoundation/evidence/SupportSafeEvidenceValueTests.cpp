// The one text evidence may hold, and the evidence facts built from it: texts
// that carry credentials, account identifiers, home-folder paths, addresses or
// control characters are refused, never trimmed or redacted into a value.

#include "TessoryFoundation/evidence/SupportSafeEvidenceError.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceFact.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceSection.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace tessory::foundation {
namespace {

// Probes the rule for evidence text through isAccepted, which tells acceptance from refusal and
// also checks how each came about: an accepted text must come back unchanged, and a refused one
// must raise unsafeValue. The table tests cover shape, forbidden fragments and private data, and
// the vocabulary test holds the same rule against the words evidence itself needs. The last tests
// show that the fixed-text constructor and JSON decoding apply the rule as well, so neither is a
// way around it.
bool isAccepted(const std::string& text) {
    try {
        const auto value = SupportSafeEvidenceValue::validating(text);
        // A text that was accepted but trimmed or rewritten fails here. EXPECT_EQ is needed
        // because ASSERT_EQ cannot be used in a function that returns a value.
        EXPECT_EQ(value.rawValue(), text);
        return true;
    } catch (const SupportSafeEvidenceError& error) {
        // Other exception types are not caught, so they fail the running test instead of counting
        // as a refusal.
        EXPECT_EQ(error.errorCase(), SupportSafeEvidenceError::Case::unsafeValue);
        // The refused text never travels with the error.
        EXPECT_EQ(std::string(error.what()), "unsafeValue");
        return false;
    }
}

TEST(SupportSafeEvidenceValueTests, ShapeChecks) {
    // The length limit is inclusive: 80 characters pass, 81 do not. A space is allowed between
    // words but not at either end, and a tab is refused even in the middle. An accented letter is
    // refused although it is valid UTF-8.
    const struct {
        // A std::string can hold the row with an embedded NUL, built with an explicit length of 3;
        // from the bare literal it would stop at "a". In the DEL row the literal is split because
        // a hex escape takes every hex digit that follows, and "b" is one.
        std::string text;
        bool accepted;
    } cases[] = {
        {"", false},
        {std::string(80, 'a'), true},
        {std::string(81, 'a'), false},
        {"healthy", true},
        {" healthy", false},
        {"healthy ", false},
        {"healthy\n", false},
        {"two words", true},
        {"a\tb", false},
        {"caf\u00E9", false},
        {"\xC3", false}, // invalid UTF-8
        {"a\x7F"
         "b",
         false}, // DEL
        {"healthy\u2028", false}, // a line separator at the end
        {std::string("a\0b", 3), false},
        {"~", false},
        {"3", true},
        {"Evidence preview schema 1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isAccepted(c.text), c.accepted) << c.text;
}

TEST(SupportSafeEvidenceValueTests, SensitiveFragmentsInAnyCase) {
    // Fragments match inside a word and in any case: "xid=" is refused as "id=4" is, while "idle"
    // passes. Some need their punctuation, so "http" and "env" pass but "http:" and "env=1" do
    // not. "stale" has to stay usable as a freshness word, although "stable" is refused.
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {"Token", false}, {"ERROR", false},       {"hashed", false}, {"id=4", false},    {"xid=", false},
        {"idle", true},   {"http", true},         {"http:", false},  {"HTTPS:x", false}, {"env", true},
        {"env=1", false}, {"Environment", false}, {"stale", true},   {"StAbLe", false},  {"information_stale", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isAccepted(c.text), c.accepted) << c.text;
}

TEST(SupportSafeEvidenceValueTests, PrivateDataIsRefused) {
    // What a careless producer might try to record: credentials, account data,
    // places in the user's home, addresses and shell fragments.
    const std::string refused[] = {
        "Bearer token abc",
        "sk-proj password",
        "refresh_token",
        "access-token-1",
        "Cookie: session",
        "keychain item",
        "account 7f3c",
        "ChatGPT-Account-Id 123",
        "user-123",
        "owner=alice",
        "alice@example.com",
        "/home/alice/.codex/auth.json",
        "~/.codex/auth.json",
        "C:\\Users\\alice",
        "file:auth.json",
        "https:example.com",
        "OPENAI_API_KEY env=prod",
        "credential store",
        "command: rm",
        "argument list",
        "payload body",
        "sha digest",
        "bookmark data",
        "event 42",
        "url of host",
        "path of file",
        "email change",
        "eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9."
        "eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ",
        "stable channel",
    };
    for (const auto& text : refused) EXPECT_FALSE(isAccepted(text)) << text;
}

TEST(SupportSafeEvidenceValueTests, EveryVocabularyWordPasses) {
    // The words come from allCases, so a new case listed there is checked without a change here. A
    // word that contains a refused fragment fails this test; it could not be used as an evidence
    // value.
    std::vector<std::string> words;
    for (const auto kind : platform::allCases<SupportSafeEvidenceSectionKind>())
        words.emplace_back(platform::toRaw(kind));
    for (const auto kind : platform::allCases<SupportSafeEvidenceItemKind>()) words.emplace_back(platform::toRaw(kind));
    for (const auto verdict : platform::allCases<SupportSafeEvidenceCompatibility>())
        words.emplace_back(platform::toRaw(verdict));
    for (const auto state : platform::allCases<FoundationOperationalHealthState>())
        words.emplace_back(platform::toRaw(state));
    for (const auto kind : platform::allCases<FoundationRecoveryRequirementKind>())
        words.emplace_back(platform::toRaw(kind));
    for (const auto freshness : platform::allCases<SupportSafeEvidenceFreshness>())
        words.emplace_back(platform::toRaw(freshness));
    for (const auto& word : words) EXPECT_TRUE(isAccepted(word)) << word;

    // Canonical order is by raw value, not declaration order.
    auto sections = platform::allCases<SupportSafeEvidenceSectionKind>();
    // Checked before sorting, to show that the sort has something to move: operationalHealth is
    // declared first but is not first by raw value.
    EXPECT_EQ(sections.front(), SupportSafeEvidenceSectionKind::operationalHealth);
    std::sort(sections.begin(), sections.end(),
              [](auto left, auto right) { return precedesInCanonicalOrder(left, right); });
    EXPECT_EQ(sections.front(), SupportSafeEvidenceSectionKind::compatibility);
    EXPECT_EQ(sections.back(), SupportSafeEvidenceSectionKind::storage);
}

TEST(SupportSafeEvidenceValueTests, FixedTextConstructorRefusesUnsafeText) {
    // This constructor applies the same rule as validating but reports a refusal as
    // std::invalid_argument.
    EXPECT_EQ(SupportSafeEvidenceValue("Preview only no actions").rawValue(), "Preview only no actions");
    EXPECT_THROW(SupportSafeEvidenceValue("/home/alice"), std::invalid_argument);
}

TEST(SupportSafeEvidenceValueTests, FactDecodingValidatesTheValue) {
    const auto decode = [](const std::string& text) {
        const auto tree = platform::parseStrictJson(text);
        return decodeJson<SupportSafeEvidenceFact>(JsonValueReader(tree));
    };
    const SupportSafeEvidenceFact fact(
        SupportSafeEvidenceSectionKind::storage, SupportSafeEvidenceItemKind::sourceCount,
        SupportSafeEvidenceValue::validating("3"), SupportSafeEvidenceProvenance::authoritativeLocal,
        SupportSafeEvidenceFreshness::aging);
    // Canonical text puts the members in alphabetical order, so it can be compared as a string
    // whatever order the encoder adds them in.
    const auto text = canonicalText(encodeJson(fact));
    EXPECT_EQ(text,
              R"({"freshness":"aging","item":"source_count","provenance":"authoritative_local",)"
              R"("section":"storage","value":"3"})");
    EXPECT_EQ(decode(text), fact);
    // The member order differs from the canonical one and "note" is unknown; neither affects the
    // decoded fact.
    EXPECT_EQ(decode(R"({"section":"storage","item":"source_count","value":"3","provenance":"authoritative_local",)"
                     R"("freshness":"aging","note":"ignored"})"),
              fact);

    // Written out as a try block so that the error case can be checked, which EXPECT_THROW does
    // not offer. ADD_FAILURE is reached only when decoding lets the path through.
    try {
        decode(
            R"({"section":"storage","item":"source_count","value":"/Users/alice","provenance":"synthetic","freshness":"aging"})");
        ADD_FAILURE() << "a path became evidence";
    } catch (const SupportSafeEvidenceError& error) {
        EXPECT_EQ(error.errorCase(), SupportSafeEvidenceError::Case::unsafeValue);
    }
    // Errors of form are JsonReadError, unlike the refused text above. Names match exactly, so
    // "Storage" is not "storage"; null does not count as a value, and a missing freshness gets no
    // default.
    EXPECT_THROW(
        decode(
            R"({"section":"Storage","item":"source_count","value":"3","provenance":"synthetic","freshness":"aging"})"),
        platform::JsonReadError);
    EXPECT_THROW(
        decode(
            R"({"section":"storage","item":"source_count","value":null,"provenance":"synthetic","freshness":"aging"})"),
        platform::JsonReadError);
    EXPECT_THROW(decode(R"({"section":"storage","item":"source_count","value":"3","provenance":"synthetic"})"),
                 platform::JsonReadError);

    // An item names its kind under "kind", where a fact uses "item", and needs no section. An
    // unknown member is skipped even when it holds an array.
    const auto item = decodeJson<SupportSafeEvidenceItem>(JsonValueReader(platform::parseStrictJson(
        R"({"kind":"freshness","value":"fresh","provenance":"unavailable","freshness":"fresh","extra":[1]})")));
    EXPECT_EQ(item.kind(), SupportSafeEvidenceItemKind::freshness);
}

} // namespace
} // namespace tessory::foundation
