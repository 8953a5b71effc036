// The stored forms of the session vault: what reads, what is refused and with
// which error, and what the writer gives back.

#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"
#include "TessoryUserAccountStorage/records/SessionVaultRecords.hpp"

#include "TestSupport/ErrorOf.hpp"
#include "../UserAccountStorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessory::useraccounts::records {
namespace {
using tessory::testing::errorOf;

platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

// A complete dev2 session. The quarter second in idle shows later that fractions survive reading,
// and the closing brace comes last so that a case can cut it off and add members.
const std::string kSession = R"({"instanceID":"6F9619FF-8B86-4011-B42D-00C04FC964FF","value":"token-1","name":"dev2",)"
                             R"("audience":"tessory-user-dev2-v1","absolute":900000000,"idle":800000000.25})";
// 43 characters, kept apart so that a case can find it in the document and spoil one of them.
const std::string kVerifier = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

// extra goes in after the verifier, so it must be empty or begin with a comma. Only the name can
// be changed; the audience stays that of dev2, so a foreign login made here differs in its name
// alone.
std::string loginJson(const std::string& extra, const std::string& name = "dev2") {
    return R"({"email":"a@example.com","deviceLabel":"Desk","deviceID":"11111111-2222-4333-8444-555555555555",)"
           R"("revokeOnly":false,"name":")" +
        name +
        R"(","audience":"tessory-user-dev2-v1","startOperationID":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE",)"
        R"("verifier":")" +
        kVerifier + "\"" + extra + "}";
}

// The outcome of reading a blob document and turning it into model values.
std::string outcome(const std::string& document) {
    // Reading and conversion share one try block, so a result does not tell which of the two steps
    // refused the document.
    try {
        (void)decodeBlob(bytesOf(document)).contents(AccountEnvironment::dev2());
        return "read";
    } catch (const ProtectedVaultError& error) {
        return std::string(toString(error.errorCase()));
    } catch (const AccountError& error) {
        // The prefix keeps errors of the model apart from errors of the vault, so a case also
        // fixes which of the two types is thrown.
        return "AccountError." + std::string(toString(error.errorCase()));
    }
}

// One bad part refuses the whole document; nothing is read from the parts that are sound.
TEST(SessionVaultRecordsTests, BlobDocumentsReadOrFailAsAWhole) {
    // The two lists a blob must have, without outer braces, so that each case can put it after its
    // own members.
    const std::string empty = R"("revocations":[],"cancelled":[])";
    struct Case {
        const char* what;
        std::string document;
        std::string expected;
    };
    // The version must be the number 1 and both lists must be present, while active and login may
    // be null or left out and unknown keys are ignored. A single revocation of another environment
    // refuses a blob whose active session is valid. Flow fields that are only partly there make a
    // login invalid, but a foreign login with the same fault gives invalidEnvironment, so the
    // environment is judged first. The last case swaps the verifier's first character for a plus
    // sign and keeps its length.
    const std::vector<Case> cases = {
        {"the least blob", "{\"version\":1," + empty + "}", "read"},
        {"version 2", "{\"version\":2," + empty + "}", "invalidBlob"},
        {"no revocations", R"({"version":1,"cancelled":[]})", "invalidBlob"},
        {"no cancelled", R"({"version":1,"revocations":[]})", "invalidBlob"},
        {"null active and login", "{\"version\":1,\"active\":null,\"login\":null," + empty + "}", "read"},
        {"unknown keys everywhere",
         "{\"version\":1,\"future\":{\"x\":1},\"active\":" + kSession.substr(0, kSession.size() - 1) +
             ",\"more\":[1]}," + empty + "}",
         "read"},
        {"a version as text", "{\"version\":\"1\"," + empty + "}", "invalidBlob"},
        {"not JSON", "{\"version\":1,", "invalidBlob"},
        {"a UUID of another form", R"({"version":1,"revocations":[],"cancelled":["not-a-uuid"]})", "invalidBlob"},
        {"another audience",
         "{\"version\":1,\"active\":" +
             std::string(R"({"instanceID":"6F9619FF-8B86-4011-B42D-00C04FC964FF","value":"t","name":"dev2",)"
                         R"("audience":"tessory-user-production-v1","absolute":1,"idle":1})") +
             "," + empty + "}",
         "invalidEnvironment"},
        {"a revocation of another environment beside a valid session",
         "{\"version\":1,\"active\":" + kSession +
             R"(,"revocations":[{"id":"6F9619FF-8B86-4011-B42D-00C04FC964FF","session":{"instanceID":)"
             R"("6F9619FF-8B86-4011-B42D-00C04FC964FF","value":"t","name":"production","audience":)"
             R"("tessory-user-dev2-v1","absolute":1,"idle":1}}],"cancelled":[]})",
         "invalidEnvironment"},
        {"an empty credential",
         "{\"version\":1,\"active\":" +
             std::string(R"({"instanceID":"6F9619FF-8B86-4011-B42D-00C04FC964FF","value":"","name":"dev2",)"
                         R"("audience":"tessory-user-dev2-v1","absolute":1,"idle":1})") +
             "," + empty + "}",
         "AccountError.invalidSession"},
        {"a login with every flow field",
         "{\"version\":1,\"login\":" + loginJson(R"(,"flowID":"f","expiresAt":5,"resendAfter":4)") + "," + empty + "}",
         "read"},
        {"a login without resendAfter",
         "{\"version\":1,\"login\":" + loginJson(R"(,"flowID":"f","expiresAt":5)") + "," + empty + "}", "invalidBlob"},
        {"a login with expiresAt and no flow",
         "{\"version\":1,\"login\":" + loginJson(R"(,"expiresAt":5)") + "," + empty + "}", "invalidBlob"},
        {"a foreign login with broken flow fields",
         "{\"version\":1,\"login\":" + loginJson(R"(,"expiresAt":5)", "production") + "," + empty + "}",
         "invalidEnvironment"},
        {"a login with a bad verifier",
         "{\"version\":1,\"login\":" + loginJson("").replace(loginJson("").find(kVerifier), 1, "+") + "," + empty + "}",
         "AccountError.invalidSession"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.document), c.expected) << c.what;
}

// A marker is refused for a wrong version, for a number where a boolean belongs, and for a missing
// member.
TEST(SessionVaultRecordsTests, MarkersReadOnlyInTheirOneForm) {
    // The members stand in another order than the writer uses, which shows that reading does not
    // depend on order.
    EXPECT_TRUE(decodeMarker(bytesOf(R"({"quarantined":true,"cancelled":[],"version":1})")).quarantined);
    for (const auto* document :
         {R"({"version":0,"quarantined":false,"cancelled":[]})", R"({"version":1,"quarantined":0,"cancelled":[]})",
          R"({"version":1,"cancelled":[]})"}) {
        // The error is held as an optional, and the test stops if it is empty before the case is
        // read from it.
        const auto error = errorOf<ProtectedVaultError>([&] { (void)decodeMarker(bytesOf(document)); });
        ASSERT_TRUE(error) << document;
        EXPECT_EQ(error->errorCase(), ProtectedVaultErrorCase::invalidBlob) << document;
    }
}

// Checks both sides of each limit: a document of exactly the limit reads, and one byte more is
// refused.
TEST(SessionVaultRecordsTests, DocumentsAreBoundedAsWholes) {
    for (const auto& [limit, isBlob] : {std::pair{kMaximumBlobBytes, true}, std::pair{kMaximumMarkerBytes, false}}) {
        // The padding sits under an unknown key, which reading ignores, so it changes the size and
        // nothing else.
        const std::string head = isBlob ? R"({"version":1,"revocations":[],"cancelled":[],"pad":")"
                                        : R"({"version":1,"quarantined":false,"cancelled":[],"pad":")";
        // The 2 leaves room for the closing quote and brace. With a head of 60 bytes and a limit
        // of 100, 38 letters are added and 60 + 38 + 2 gives 100.
        std::string document = head + std::string(limit - head.size() - 2, 'x') + "\"}";
        ASSERT_EQ(document.size(), limit);
        // Captures the document by reference, so the second call reads the version that has grown
        // by a byte.
        const auto read = [&] {
            if (isBlob) {
                (void)decodeBlob(bytesOf(document));
            } else {
                (void)decodeMarker(bytesOf(document));
            }
        };
        EXPECT_NO_THROW(read()) << limit;
        // The letter goes inside the padding string, so the document is still valid JSON and its
        // size is the only reason left to refuse it.
        document.insert(head.size(), "x");
        const auto error = errorOf<ProtectedVaultError>(read);
        ASSERT_TRUE(error) << limit;
        EXPECT_EQ(error->errorCase(), ProtectedVaultErrorCase::invalidBlob);
    }
}

TEST(SessionVaultRecordsTests, WrittenDocumentsReadBackEqual) {
    const auto lower = Uuid::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee").value();
    // The two cancelled ids are one UUID in both spellings. They are compared as values, so the
    // set ends up with a single entry.
    const auto blob = decodeBlob(bytesOf(R"({"version":1,"cancelled":["aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee",)"
                                         R"("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"],"revocations":[],"active":)" +
                                         kSession + "}"));
    EXPECT_EQ(blob.cancelled, std::set<Uuid>{lower});
    ASSERT_TRUE(blob.active);
    EXPECT_EQ(blob.active->absolute.secondsSinceReferenceDate, 900000000.0);
    EXPECT_EQ(blob.active->idle.secondsSinceReferenceDate, 800000000.25);

    Blob written = blob;
    // 0.1 + 0.2 is not the same double as 0.3 and needs 17 digits to come back exactly, so a
    // writer that rounds more would fail here.
    written.active->idle = SwiftDate{0.1 + 0.2};
    // loginOf gives no flow, so the three flow fields are filled in below. All three are needed,
    // because a login with only some of them would not read back.
    written.login = LoginRecord::from(testing::loginOf(lower, Uuid::random()));
    written.login->flowID = "flow";
    // A very small time and, below, one before the reference date check that exponents and signs
    // survive.
    written.login->expiresAt = SwiftDate{1e-7};
    written.login->resendAfter = SwiftDate{-3.5};
    const auto bytes = encode(written);
    const std::string text(bytes.begin(), bytes.end());
    // The id was parsed from lower case, yet the writer puts it out in capitals.
    EXPECT_NE(text.find("\"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE\""), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const auto again = decodeBlob(bytes);
    EXPECT_EQ(again.active->idle.secondsSinceReferenceDate, 0.1 + 0.2);
    EXPECT_EQ(again.login->expiresAt->secondsSinceReferenceDate, 1e-7);
    EXPECT_EQ(again.login->resendAfter->secondsSinceReferenceDate, -3.5);
    EXPECT_EQ(again.login->verificationOperationID, written.login->verificationOperationID);
    // Writing what was read gives the same bytes, so a read and a write without a change leave the
    // stored form as it was.
    EXPECT_EQ(encode(again), bytes);

    // Compared as exact text, which fixes the order of the members and the absence of spaces as
    // well as the values.
    const auto marker = encode(Marker{.version = 1, .quarantined = true, .cancelled = {lower}});
    EXPECT_EQ(std::string(marker.begin(), marker.end()),
              R"({"version":1,"quarantined":true,"cancelled":["AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"]})");
    Blob unwritable;
    unwritable.active = blob.active;
    // JSON has no way to write infinity, so the writer throws and does not produce a document that
    // could not be read again.
    unwritable.active->absolute = SwiftDate{std::numeric_limits<double>::infinity()};
    EXPECT_THROW((void)encode(unwritable), ProtectedVaultError);
}

// An entry is skipped if either its id or its credential is already queued, so one session is not
// queued for revocation twice.
TEST(SessionVaultRecordsTests, AppendingSkipsAQueuedIdOrCredential) {
    Blob blob;
    const auto first = Uuid::random();
    blob.append({.id = first, .session = testing::sessionOf("token-a")});
    // The id is taken, so token-b is dropped and does not replace token-a.
    blob.append({.id = first, .session = testing::sessionOf("token-b")});
    // The id is new but token-a is already queued, so this is dropped as well and one entry
    // remains.
    blob.append({.id = Uuid::random(), .session = testing::sessionOf("token-a")});
    ASSERT_EQ(blob.revocations.size(), 1u);
    // Both the id and the credential are new, so this one is added, behind the first.
    blob.append({.id = Uuid::random(), .session = testing::sessionOf("token-c")});
    ASSERT_EQ(blob.revocations.size(), 2u);
    EXPECT_EQ(blob.revocations[1].session.value, "token-c");
    // sessionOf sets no instanceID, yet the two queued sessions carry different ones.
    EXPECT_NE(blob.revocations[1].session.instanceID, blob.revocations[0].session.instanceID);
}

} // namespace
} // namespace tessory::useraccounts::records
