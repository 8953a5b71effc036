// The seat status record: plan mapping, strict decoding, freshness, load
// outcomes and the revision-checked writer.

#include "TessoryAppStorageRuntime/seats/SeatTestSupport.hpp"

#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatStatus.hpp"
#include "TessoryFoundation/seats/AccountSeatRecord.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

namespace tessory::storage {
namespace {

using namespace seattesting;
using ChatGPTAccountSeatStatusPlan = ChatGPTAccountSeatPlan;
using ChatGPTAccountSeatStatusError = ChatGPTAccountSeatStatusError;
using Outcome = ChatGPTAccountSeatStatusLoadOutcome;
using namespace std::chrono_literals;

// Follows the seat status from plan text through JSON to the revisioned store. Reading a plan name
// is lenient and falls back to unknown, while decoding a stored snapshot is strict and fails on a
// single deviating field. One canonical JSON text serves both as the expected encoding and, with
// one part swapped, as the input of the decoding table. The store tests write under a lease plus a
// short-lived authorization, then read back through the status store and through the session's own
// store.
TEST(ChatGPTAccountSeatPlanTests, OfficialValues) {
    // Case is ignored and "Education" is accepted for edu, but the whole text has to match: " pro"
    // is not trimmed and "edu-extra" does not count as a prefix match. Missing, empty, overlong
    // and non-ASCII values become unknown and do not raise an error.
    const struct {
        std::optional<std::string> value;
        ChatGPTAccountSeatStatusPlan expected;
    } cases[] = {
        {std::nullopt, ChatGPTAccountSeatStatusPlan::unknown}, {"PLUS", ChatGPTAccountSeatStatusPlan::plus},    {"Education", ChatGPTAccountSeatStatusPlan::edu},
        {"edu-extra", ChatGPTAccountSeatStatusPlan::unknown},  {" pro", ChatGPTAccountSeatStatusPlan::unknown}, {std::string(33, 'a'), ChatGPTAccountSeatStatusPlan::unknown},
        {"", ChatGPTAccountSeatStatusPlan::unknown},           {"Pro", ChatGPTAccountSeatStatusPlan::pro},      {"t\u00e9am", ChatGPTAccountSeatStatusPlan::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(chatGPTAccountSeatPlan(c.value), c.expected) << c.value.value_or("<none>");
    EXPECT_EQ(safeDisplayLabel(ChatGPTAccountSeatStatusPlan::unknown), "套餐待确认");
    EXPECT_EQ(safeDisplayLabel(ChatGPTAccountSeatStatusPlan::enterprise), "Enterprise");
}

// Swaps the first occurrence of replace for with. The searched text must occur, because find()
// otherwise yields npos and replace() throws out_of_range. Keys are sorted and there is no
// whitespace, since the encoding test compares this text character by character.
std::string statusJson(const std::string& replace = "", const std::string& with = "") {
    std::string text =
        R"({"accountType":"chatgpt","automaticQuotaRotationEnabled":false,"identityStored":false,"mutationEnabled":false,"observedAt":1000,"plan":"plus","rootReferenceID":"root-a","schemaVersion":1,"seatID":"a","source":"official_destination_account_read","verified":true,"willExecute":false})";
    if (!replace.empty()) text.replace(text.find(replace), replace.size(), with);
    return text;
}

// Folds each outcome into one string so that the table can compare them. The specific handlers
// have to stand before std::exception; "reader error" then means that neither of the two named
// error types was thrown.
std::string decodeResult(const std::string& text) {
    try {
        const auto tree = platform::parseStrictJson(text);
        (void)foundation::decodeJson<ChatGPTAccountSeatStatusSnapshot>(foundation::JsonValueReader(tree));
        return "decoded";
    } catch (const ChatGPTAccountSeatStatusError& error) {
        return error.what();
    } catch (const foundation::AccountSeatDecodingError& error) {
        return error.description();
    } catch (const std::exception&) {
        return "reader error";
    }
}

TEST(ChatGPTAccountSeatStatusSnapshotTests, StrictDecoding) {
    // Versions differ by direction: 2 is reported as futureUnsupported, 0 and -1 as corrupt. Fixed
    // fields such as accountType and willExecute admit a single value. "Plus" fails here although
    // the plan mapping above accepts "PLUS", so stored text does not go through that lenient
    // mapping.
    const struct {
        std::string replace;
        std::string with;
        std::string expected;
    } cases[] = {
        {"", "", "decoded"},
        {R"("verified":true)", R"("verified":true,"extra":1)", "Unknown ChatGPT Account Seat status field rejected"},
        {R"("schemaVersion":1)", R"("schemaVersion":2)", "futureUnsupported"},
        {R"("schemaVersion":1)", R"("schemaVersion":0)", "corrupt"},
        {R"("schemaVersion":1)", R"("schemaVersion":-1)", "corrupt"},
        {R"("accountType":"chatgpt")", R"("accountType":"ChatGPT")", "corrupt"},
        {R"("verified":true)", R"("verified":false)", "corrupt"},
        {R"("willExecute":false)", R"("willExecute":true)", "corrupt"},
        {R"("plan":"plus")", R"("plan":"Plus")", "reader error"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeResult(statusJson(c.replace, c.with)), c.expected) << c.with;

    // Holds the same values as statusJson(), so encoding it must give that text exactly.
    const ChatGPTAccountSeatStatusSnapshot snapshot(seatID("a"), rootID("root-a"), ChatGPTAccountSeatStatusPlan::plus, millis(1000));
    EXPECT_EQ(foundation::canonicalText(foundation::encodeJson(snapshot)), statusJson());
    // The window is closed at both ends. For a snapshot observed at 1,000 ms, 1,000 and 301,000
    // are fresh, 301,001 is too late, and 0 lies before the observation and is refused as well.
    EXPECT_TRUE(snapshot.isFresh(millis(1000)));
    EXPECT_TRUE(snapshot.isFresh(millis(1000) + 300s));
    EXPECT_FALSE(snapshot.isFresh(millis(1000 + 300'001)));
    EXPECT_FALSE(snapshot.isFresh(millis(0)));
    // The constructor itself refuses a time that is not finite, so such a snapshot never comes
    // into being.
    EXPECT_EQ(errorOf<ChatGPTAccountSeatStatusError>([] {
                  ChatGPTAccountSeatStatusSnapshot(seatID("a"), rootID("r"), ChatGPTAccountSeatStatusPlan::pro,
                                                   millis(std::numeric_limits<double>::infinity()));
              }),
              ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::corrupt));
}

class ChatGPTAccountSeatStatusStoreTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    AccountSeatStorageSession session =
        AccountSeatStorageSession::makeForTesting(seatID("a"), appManaged("root-a"), directory.path());
    // Works on the session above and must stay declared after it.
    ChatGPTAccountSeatStatusStore store{session};
    FoundationDate now = seconds(2'000'000);
    // Takes the writer lease while the fixture is being built, so session and now have to be
    // declared earlier. Its 300 seconds outlast the writes made at now + 60s. Only the write
    // authorization is kept; the lease itself is dropped.
    foundation::StoreWriteAuthorization write =
        session
            .acquireWriter(DomainID<foundation::StoreLeaseDomain>("lease"),
                           DomainID<foundation::StoreOwnerDomain>("tessory-test"), now, 300s)
            .second;

    // The defaults give a valid authorization. WriterRefusals changes one argument at a time to
    // get a refusal.
    AppManagedStorageOperationAuthorization
    writeRecords(const std::string& root = "root-a",
                 StorageConsentPurpose purpose = StorageConsentPurpose::writeRecords) {
        return authorization(appManaged(root), purpose, now);
    }
};

TEST_F(ChatGPTAccountSeatStatusStoreTests, WritesAndLoads) {
    // Nothing has been written yet, which is reported as unavailable and not as damage.
    EXPECT_EQ(store.load(), Outcome{Outcome::NotLoaded::unavailable});
    EXPECT_EQ(store.recordVerifiedDestinationAccountRead(ChatGPTAccountSeatStatusPlan::team, now, writeRecords(), write), 1u);
    // The lease from the fixture still holds, but an authorization issued at now would have
    // expired by this time, so the second write brings its own. The result is the new revision
    // number, going from 1 to 2.
    EXPECT_EQ(store.recordVerifiedDestinationAccountRead(
                  ChatGPTAccountSeatStatusPlan::pro, now + 60s,
                  authorization(appManaged("root-a"), StorageConsentPurpose::writeRecords, now + 60s), write),
              2u);
    const auto loaded = store.load();
    ASSERT_NE(loaded.loaded(), nullptr);
    EXPECT_EQ(loaded.loaded()->revision, 2u);
    EXPECT_EQ(loaded.loaded()->snapshot.plan(), ChatGPTAccountSeatStatusPlan::pro);
    // Reads the same record through the general store to see the envelope around the snapshot. The
    // second write keeps the creation time, moves the update time by 60 seconds and names revision
    // 2 in the provenance.
    const auto envelope =
        session.store().load<ChatGPTAccountSeatStatusSnapshot>(ChatGPTAccountSeatStatusStore::recordID());
    ASSERT_NE(envelope.loaded(), nullptr);
    EXPECT_EQ(envelope.loaded()->createdAt(), now);
    EXPECT_EQ(envelope.loaded()->updatedAt(), now + 60s);
    EXPECT_EQ(envelope.loaded()->provenance().sourceRecordID(), "chatgpt-seat-status-r2");

    // The same record seen from another seat's session is not that seat's status.
    const ChatGPTAccountSeatStatusStore other(
        AccountSeatStorageSession::makeForTesting(seatID("b"), appManaged("root-a"), directory.path()));
    // The answer is recoveryRequired and not unavailable: a record is there, but it names seat
    // "a".
    EXPECT_EQ(other.load(), Outcome{Outcome::NotLoaded::recoveryRequired});
}

TEST_F(ChatGPTAccountSeatStatusStoreTests, WriterRefusals) {
    // Each row passes the same valid lease, so only the authorization can cause the refusal. The
    // expired row uses a correct authorization exactly 60 seconds after it was issued, well inside
    // the 300 seconds of the lease.
    const struct {
        const char* name;
        AppManagedStorageOperationAuthorization auth;
        FoundationDate at;
        AppManagedStorageRuntimeError expected;
    } cases[] = {
        {"read health", writeRecords("root-a", StorageConsentPurpose::readHealth), now,
         AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::invalidAuthorization)},
        {"other root", writeRecords("root-b"), now,
         AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::invalidAuthorization)},
        {"expired", writeRecords(), now + 60s,
         AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::expiredAuthorization)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf<AppManagedStorageRuntimeError>(
                      [&] { store.recordVerifiedDestinationAccountRead(ChatGPTAccountSeatStatusPlan::free, c.at, c.auth, write); }),
                  c.expected)
            << c.name;
    }
    // None of the refused calls may have left a record behind; the next write accordingly starts
    // at revision 1.
    EXPECT_EQ(store.load(), Outcome{Outcome::NotLoaded::unavailable});

    ASSERT_EQ(store.recordVerifiedDestinationAccountRead(ChatGPTAccountSeatStatusPlan::team, now, writeRecords(), write), 1u);
    const ChatGPTAccountSeatStatusStore other(
        AccountSeatStorageSession::makeForTesting(seatID("b"), appManaged("root-a"), directory.path()));
    // Root, lease and authorization all fit, so the seat is the only mismatch. Without this check,
    // seat "b" could replace the status of seat "a" in the shared directory.
    EXPECT_EQ(
        errorOf<ChatGPTAccountSeatStatusError>([&] { other.recordVerifiedDestinationAccountRead(ChatGPTAccountSeatStatusPlan::team, now, writeRecords(), write); }),
        ChatGPTAccountSeatStatusError(ChatGPTAccountSeatStatusError::Case::bindingMismatch));
}

} // namespace
} // namespace tessory::storage
