/*
 * Holds the encoded form of a shared login to one exact shape, in both directions. A plain struct
 * of fields builds a payload, one helper takes its protected bytes out as text, and another sends
 * text back through the reading constructor; both directions meet in a single compact document.
 * The refusal tables start from that good login or document and alter it row by row, expecting
 * invalidData. Reading is looser than writing about order and white space, and equally strict
 * about members and length.
 */
#include "TessorySharing/payload/SharingCredentialPayload.hpp"

#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>

namespace tessory::sharing {
namespace {

using Source = SharingCredentialSource;
using platform::SwiftDate;

// The defaults are an acceptable login and must stay in step with kCompact. The slash in one token
// and the quotation mark in another are there to exercise escaping.
struct Login {
    Source source = Source::oauth;
    std::optional<SwiftDate> refreshedAt;
    std::string accountID = "acct-1";
    std::string userID = "user-1";
    std::string idToken = "id.token";
    std::string accessToken = "access/token";
    std::string refreshToken = "refresh\"token";
    std::optional<std::string> displayName;

    // An absent display name stays apart from an empty one. The view points into this Login, which
    // outlives the constructor call.
    SharingCredentialPayload build() const {
        return SharingCredentialPayload(source, refreshedAt, accountID, userID, idToken, accessToken, refreshToken,
                                        displayName ? std::optional<std::string_view>(*displayName) : std::nullopt);
    }
};

// The text is copied out inside the callback, because the temporary protected payload is gone once
// the expression ends.
std::string encodedText(const SharingCredentialPayload& payload) {
    return payload.protectedPayload().withValue([](platform::ByteView bytes) { return platform::toString(bytes); });
}

// A refusal can come from either constructor: the inner one limits the length, the outer one reads
// the document.
SharingCredentialPayload readText(std::string_view text) {
    return SharingCredentialPayload(ProtectedSharingPayload(platform::asBytes(text)));
}

// Names are in order at every level, a slash is written escaped, and absent values appear as null
// instead of being left out.
constexpr std::string_view kCompact =
    R"({"credentials":{"accessToken":"access\/token","idToken":"id.token","refreshToken":"refresh\"token"},)"
    R"("displayName":null,"identity":{"accountID":"acct-1","userID":"user-1"},"payloadVersion":1,)"
    R"("sourceKind":"oauth","sourceLastRefreshAt":null})";

TEST(SharingCredentialPayloadTest, APayloadEncodesCompactWithSortedKeysAndReadsBackTheSameMaterial) {
    const auto payload = Login{}.build();
    EXPECT_EQ(encodedText(payload), kCompact);
    const auto read = readText(kCompact);
    read.withMaterial([](const SharingCredentialMaterial& material) {
        EXPECT_EQ(material.source, Source::oauth);
        EXPECT_FALSE(material.sourceLastRefreshAt);
        EXPECT_EQ(std::string_view(material.accountID), "acct-1");
        EXPECT_EQ(std::string_view(material.refreshToken), "refresh\"token");
        EXPECT_FALSE(material.displayName);
    });

    Login named;
    named.source = Source::json;
    // An empty name must come back as an empty name and not as null.
    named.displayName = "";
    // Digits below the millisecond are dropped in the encoding: .1234567 is written as .123, and
    // that is the value read back.
    named.refreshedAt = SwiftDate::fromUnixSeconds(1'700'000'000.1234567);
    const auto text = encodedText(named.build());
    EXPECT_NE(text.find(R"("sourceLastRefreshAt":"2023-11-14T22:13:20.123Z")"), std::string::npos) << text;
    readText(text).withMaterial([](const SharingCredentialMaterial& material) {
        // The assertion guards the dereference after it; on failure it leaves this callback, not
        // the whole test.
        ASSERT_TRUE(material.displayName);
        EXPECT_TRUE(material.displayName->empty());
        ASSERT_TRUE(material.sourceLastRefreshAt);
        EXPECT_DOUBLE_EQ(material.sourceLastRefreshAt->unixSeconds(), 1'700'000'000.123);
        EXPECT_EQ(material.source, Source::json);
    });
}

TEST(SharingCredentialPayloadTest, BuildingRefusesTimesAndTextsOutsideTheirRules) {
    struct Row {
        const char* name;
        std::function<void(Login&)> change;
        bool accepted;
    };
    // 253402300800 is the first second of the year 10000, so the accepted time lies half a second
    // before it. A token of 32768 bytes would by itself fill the longest encoding allowed, and the
    // other members push it over. Plain spaces are refused in tokens but kept in a display name,
    // where line feeds and invisible joiners are still refused.
    const Row rows[] = {
        {"the epoch itself", [](Login& l) { l.refreshedAt = SwiftDate::fromUnixSeconds(0); }, false},
        {"before the epoch", [](Login& l) { l.refreshedAt = SwiftDate::fromUnixSeconds(-1); }, false},
        {"a five-digit year", [](Login& l) { l.refreshedAt = SwiftDate::fromUnixSeconds(253'402'300'800.0); }, false},
        {"an infinite time", [](Login& l) { l.refreshedAt = SwiftDate{std::numeric_limits<double>::infinity()}; },
         false},
        {"the last millisecond of 9999",
         [](Login& l) { l.refreshedAt = SwiftDate::fromUnixSeconds(253'402'300'799.5); }, true},
        {"an empty account", [](Login& l) { l.accountID.clear(); }, false},
        {"a space in a token", [](Login& l) { l.idToken = "a b"; }, false},
        {"a tab", [](Login& l) { l.userID = "a\tb"; }, false},
        {"a no-break space", [](Login& l) { l.accessToken = "a\u00a0b"; }, false},
        {"a line feed", [](Login& l) { l.refreshToken = "a\nb"; }, false},
        {"a zero-width space", [](Login& l) { l.accountID = "a\u200bb"; }, false},
        {"a token of 32769 bytes", [](Login& l) { l.idToken = std::string(32769, 'x'); }, false},
        {"a token of 32768 bytes: the encoding is too long", [](Login& l) { l.idToken = std::string(32768, 'x'); },
         false},
        {"a display name with spaces around and inside", [](Login& l) { l.displayName = "  A  B  "; }, true},
        {"a display name with a line feed", [](Login& l) { l.displayName = "A\nB"; }, false},
        {"a display name with a zero-width joiner", [](Login& l) { l.displayName = "A\u200dB"; }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new login for each row keeps one row's change out of the next.
        Login login;
        row.change(login);
        const auto error = tessory::testing::errorOf<SharingError>([&] { (void)login.build(); });
        if (row.accepted) {
            EXPECT_FALSE(error);
        } else {
            // Without an error there is nothing to dereference, so a missing refusal ends the test
            // here and the later rows do not run.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->errorCase(), SharingErrorCase::invalidData);
        }
    }
}

TEST(SharingCredentialPayloadTest, ReadingRefusesEveryDocumentOutsideTheStrictForm) {
    const std::string compact(kCompact);
    // Changes the first match only. If the fragment is not in kCompact, find gives npos and
    // replace throws, so a row that has gone stale fails instead of testing an unchanged document.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        auto text = compact;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The row of 32769 bytes is the good document padded with spaces, which JSON allows, so its
    // length is the one thing wrong. The doubled member repeats an identical value, which shows
    // that repetition itself is refused.
    const std::pair<const char*, std::string> refused[] = {
        {"no displayName", replaced(R"("displayName":null,)", "")},
        {"an extra top-level member", replaced(R"("displayName":null,)", R"("displayName":null,"x":1,)")},
        {"an extra identity member", replaced(R"("userID":"user-1")", R"("userID":"user-1","x":"y")")},
        {"an extra credentials member", replaced(R"("idToken":"id.token",)", R"("idToken":"id.token","x":"y",)")},
        {"a member twice", replaced(R"("displayName":null,)", R"("displayName":null,"displayName":null,)")},
        {"version 2", replaced(R"("payloadVersion":1)", R"("payloadVersion":2)")},
        {"version as text", replaced(R"("payloadVersion":1)", R"("payloadVersion":"1")")},
        {"OAuth", replaced(R"("sourceKind":"oauth")", R"("sourceKind":"OAuth")")},
        {"a null identity", replaced(R"({"accountID":"acct-1","userID":"user-1"})", "null")},
        {"a malformed time", replaced(R"("sourceLastRefreshAt":null)", R"("sourceLastRefreshAt":"2023-11-14")")},
        {"a token with a space", replaced("id.token", "id token")},
        {"32769 bytes", compact + std::string(32769 - compact.size(), ' ')},
        {"empty", ""},
        {"something after the object", compact + " x"},
    };
    for (const auto& [name, text] : refused) {
        SCOPED_TRACE(name);
        EXPECT_ERROR_CASE(SharingError, (void)readText(text), SharingErrorCase::invalidData);
    }
    // Any order and white space read; encoding again gives the compact form.
    const auto loose = R"( { "sourceLastRefreshAt" : null , "sourceKind":"oauth", "payloadVersion": 1,
        "identity":{"userID":"user-1","accountID":"acct-1"}, "displayName":null,
        "credentials":{"refreshToken":"refresh\"token","idToken":"id.token","accessToken":"access/token"}} )";
    // The loose text writes the slash in access/token plainly and the encoding escapes it, so both
    // spellings read as the same token.
    EXPECT_EQ(encodedText(readText(loose)), kCompact);
    // Padded to exactly 32768 bytes, the document is still accepted, and the padding does not
    // survive into the new encoding.
    EXPECT_EQ(encodedText(readText(compact + std::string(32768 - compact.size(), '\n'))), kCompact);
}

TEST(SharingCredentialPayloadTest, PrintingShowsOnlyTheFixedFormsAndABodysErrorPassesOn) {
    const auto payload = Login{}.build();
    std::ostringstream printed;
    printed << payload << ' ' << payload.protectedPayload() << ' ';
    payload.withMaterial([&](const SharingCredentialMaterial& material) { printed << material; });
    EXPECT_EQ(printed.str(),
              "<protected-sharing-credential-payload> <protected-sharing-payload> <protected-shared-credential>");
    EXPECT_THROW(payload.withMaterial([](const SharingCredentialMaterial&) { throw std::logic_error("body"); }),
                 std::logic_error);
    // An error thrown by a body leaves the payload intact and usable.
    EXPECT_EQ(encodedText(payload), kCompact);
    // The wrapper is built alone here: the length limit applies before the JSON reader gets the
    // bytes.
    EXPECT_ERROR_CASE(SharingError, (void)ProtectedSharingPayload(platform::Bytes(32769, 'x')),
                      SharingErrorCase::invalidData);
}

} // namespace
} // namespace tessory::sharing
