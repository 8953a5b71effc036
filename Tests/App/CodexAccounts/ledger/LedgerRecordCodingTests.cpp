// The byte forms of the ledger's records, pinned, and the decoders' refusals.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tessory::testing::ledger {
namespace {

using app::ZudoRerazAuthorizationUpdate;
using app::ZudoRerazDeletionIntent;

// An account small enough to read in a golden text.
ZudoRerazAccount smallAccount(std::string refreshToken = "rt") {
    ZudoRerazAccount account;
    account.accountID = "acct-1";
    account.userID = "user-1";
    account.accessToken = "at";
    account.refreshToken = std::move(refreshToken);
    account.idToken = "it";
    account.refreshAt = platform::SwiftDate{800'000'000};
    return account;
}

const std::string kSmallAccount = R"({"accessToken":"at","accountID":"acct-1","idToken":"it","refreshAt":800000000,)"
                                  R"("refreshToken":"rt","userID":"user-1"})";

ZudoRerazRecovery430 smallRecovery() {
    ZudoRerazRecovery430 recovery;
    recovery.mode = Mode::currentAccessUpdate;
    recovery.owner = recovery.channel = "o";
    recovery.namespace_ = "n";
    recovery.operation = {uuid(1), uuid(2), "acct-1", "user-1"};
    recovery.expected = smallAccount();
    recovery.proposed = smallAccount();
    recovery.preparedAt = platform::SwiftDate{787'000'000.25};
    return recovery;
}

ZudoRerazAuthorizationUpdate smallUpdate() {
    ZudoRerazAuthorizationUpdate update;
    update.mode = "authorizationUpdate";
    update.owner = update.channel = "o";
    update.namespace_ = "n";
    update.operation = {uuid(1), uuid(2), "acct-1", "user-1"};
    update.source.owner = update.source.channel = "o";
    update.source.configurationGeneration = "g";
    update.old = update.expectedCurrent = update.next = smallAccount();
    update.otherRecordsGeneration = "gen";
    return update;
}

ZudoRerazPendingImport smallImport(std::int64_t version) {
    ZudoRerazPendingImport pending;
    pending.version = version;
    pending.id = uuid(1);
    pending.candidate = smallAccount();
    return pending;
}

struct Golden {
    const char* name;
    std::function<nlohmann::json()> value;
    std::string text;
};

std::ostream& operator<<(std::ostream& stream, const Golden& row) { return stream << row.name; }

const std::string kUuid1 = "00000000-0000-4000-8000-000000000001";

const Golden kGoldens[] = {
    {"local rebind source",
     [] {
         return app::ZudoRerazLocalRebindSource{"o", "c", "n", uuid(1)}.toJson();
     },
     R"({"channel":"c","namespace":"n","operationID":"00000000-0000-4000-8000-000000000001","owner":"o"})"},
    {"owned origin",
     [] {
         return app::ZudoRerazOwnedOAuthOrigin{"tessory.pkce-owned-rebind.v1", uuid(1), "d"}.toJson();
     },
     R"({"contract":"tessory.pkce-owned-rebind.v1","initialCredentialDigest":"d",)"
     R"("operationID":"00000000-0000-4000-8000-000000000001"})"},
    {"owned refresh source with no ancestors",
     [] {
         return app::ZudoRerazLocalOwnedRefreshSource{"o", "c", "n", uuid(1), "r", uuid(2), "p", uuid(3), "e", {}}
             .toJson();
     },
     R"({"ancestorDigests":{},"bindingID":"00000000-0000-4000-8000-000000000003","channel":"c",)"
     R"("expectedCredentialDigest":"e","namespace":"n","owner":"o","parentDigest":"p",)"
     R"("parentID":"00000000-0000-4000-8000-000000000002","rootDigest":"r",)"
     R"("rootID":"00000000-0000-4000-8000-000000000001"})"},
    {"cached import source",
     [] {
         return app::ZudoRerazCachedCLIImportSource{"o", "c", "n",   uuid(1), uuid(2), "ada@example.com",
                                                    "w", "u", {1.5}, {2},     "d",     {-0.25}}
             .toJson();
     },
     R"({"capturedAt":2,"channel":"c","credentialDigest":"d","email":"ada@example.com","lastRefreshAt":-0.25,)"
     R"("metadataObservedAt":1.5,"namespace":"n","operationID":"00000000-0000-4000-8000-000000000001",)"
     R"("owner":"o","sourceInstance":"00000000-0000-4000-8000-000000000002","userID":"u","workspaceID":"w"})"},
    {"development binding source",
     [] {
         app::Dev2LocalInitialBindingSource source{
             "k",     app::Dev2LocalInitialBindingSource::Kind::verifiedManualJSON,
             "o",     "n",
             uuid(1), uuid(2),
             uuid(3), uuid(4),
             uuid(5), "a",
             "u",     "d",
             false};
         return source.toJson();
     },
     R"({"accountID":"a","actionID":"00000000-0000-4000-8000-000000000005",)"
     R"("bindingID":"00000000-0000-4000-8000-000000000002","contract":"k","initialCredentialDigest":"d",)"
     R"("kind":"verifiedManualJSON","namespace":"n","operationID":"00000000-0000-4000-8000-000000000001",)"
     R"("owner":"o","producerGeneration":"00000000-0000-4000-8000-000000000004",)"
     R"("producerInstanceID":"00000000-0000-4000-8000-000000000003","requiresLiveDevelopmentSelection":false,)"
     R"("userID":"u"})"},
    {"queue rebind without stored bytes",
     [] {
         const auto empty =
             foundation::AccountQueueSettings::decoded(1, {}, foundation::AccountQueueMode::prompt, uuid(1));
         return app::ZudoRerazQueueRebind430{18'446'744'073'709'551'615ULL, empty, std::nullopt, empty,
                                             platform::Bytes{'{', '}'},     empty, true}
             .toJson();
     },
     R"({"confirmed":true,"epoch":18446744073709551615,)"
     R"("expected":{"members":[],"mode":"prompt","revision":"00000000-0000-4000-8000-000000000001","version":1},)"
     R"("expectedBytes":"e30=",)"
     R"("original":{"members":[],"mode":"prompt","revision":"00000000-0000-4000-8000-000000000001","version":1},)"
     R"("proposed":{"members":[],"mode":"prompt","revision":"00000000-0000-4000-8000-000000000001","version":1}})"},
    {"deletion intent",
     [] {
         return ZudoRerazDeletionIntent{1, uuid(1), "o", "n", "a", "u", {uuid(3), uuid(2)}, {}}.toJson();
     },
     R"({"accountID":"a","bindingIDs":["00000000-0000-4000-8000-000000000003",)"
     R"("00000000-0000-4000-8000-000000000002"],"id":"00000000-0000-4000-8000-000000000001","namespace":"n",)"
     R"("owner":"o","recordIDs":[],"userID":"u","version":1})"},
    {"access proof",
     [] { return ZudoRerazRecovery430::AccessProof{uuid(1), "f", "s", {10}, {130}, {3610.125}}.toJson(); },
     R"({"accessExpiresAt":3610.125,"fullGroupDigest":"f","operationID":"00000000-0000-4000-8000-000000000001",)"
     R"("sourceDigest":"s","validUntil":130,"verifiedAt":10})"},
    {"recovery with only its required members", [] { return smallRecovery().toJson(); },
     R"({"channel":"o","expected":)" + kSmallAccount +
         R"(,"expectedAbsent":false,"mode":"currentAccessUpdate","namespace":"n",)"
         R"("operation":{"accountID":"acct-1","id":"00000000-0000-4000-8000-000000000001",)"
         R"("targetBindingID":"00000000-0000-4000-8000-000000000002","userID":"user-1"},"owner":"o",)"
         R"("preparedAt":787000000.25,"proposed":)" +
         kSmallAccount +
         R"(,"referencedRecords":{},"removedBindings":[],"returnedFields":[],"revokedBindings":[],)"
         R"("stage":"prepared"})"},
    {"authorization update with one edge",
     [] {
         auto update = smallUpdate();
         update.qualifications.push_back({uuid(3), std::nullopt, "o", "o", smallAccount(), smallAccount(), "g"});
         update.settledBy = uuid(4);
         return update.toJson();
     },
     R"({"channel":"o","expectedCurrent":)" + kSmallAccount +
         R"(,"mode":"authorizationUpdate","namespace":"n","next":)" + kSmallAccount + R"(,"old":)" + kSmallAccount +
         R"(,"operation":{"accountID":"acct-1","id":"00000000-0000-4000-8000-000000000001",)"
         R"("targetBindingID":"00000000-0000-4000-8000-000000000002","userID":"user-1"},)"
         R"("otherRecordsGeneration":"gen","owner":"o","pointerWritten":false,)"
         R"("qualifications":[{"candidate":)" +
         kSmallAccount +
         R"(,"channel":"o","grantDigest":"g","owner":"o","receiptID":"00000000-0000-4000-8000-000000000003",)"
         R"("received":)" +
         kSmallAccount +
         R"(}],"removalRequestedBindings":[],)"
         R"("removedCurrentBindings":[],"settledBy":"00000000-0000-4000-8000-000000000004",)"
         R"("source":{"channel":"o","configurationGeneration":"g","owner":"o","rootDevice":0,"rootInode":0},)"
         R"("stage":"prepared"})"},
    {"generation 1 import", [] { return smallImport(1).toJson(); },
     R"({"cancelled":false,"candidate":)" + kSmallAccount +
         R"(,"duplicateSession":false,"freshIdentity":false,"id":"00000000-0000-4000-8000-000000000001",)"
         R"("identityRejected":false,"malformed":false,"phase":"prepared","version":1})"},
    {"generation 2 import",
     [] {
         auto pending = smallImport(2);
         pending.phase = ZudoRerazPendingImport::Phase::requestUnknown;
         pending.replacement = app::ZudoRerazReplacementReceipt{
             "heldSourceReplacement", "o", {uuid(1), uuid(2), "acct-1", "user-1"}, "q"};
         pending.rejection = app::ZudoRerazImportRejection{400, "invalid_grant"};
         return pending.toJson();
     },
     R"({"cancelled":false,"candidate":)" + kSmallAccount +
         R"(,"duplicateSession":false,"freshIdentity":false,"id":"00000000-0000-4000-8000-000000000001",)"
         R"("identityRejected":false,"malformed":false,"phase":"requestUnknown",)"
         R"("rejection":{"permanentCode":"invalid_grant","statusCode":400},)"
         R"("replacement":{"mode":"heldSourceReplacement","operation":{"accountID":"acct-1",)"
         R"("id":"00000000-0000-4000-8000-000000000001","targetBindingID":"00000000-0000-4000-8000-000000000002",)"
         R"("userID":"user-1"},"owner":"o","qualifiedGrantDigest":"q"},"version":2})"},
    {"generation 3 import",
     [] {
         auto pending = smallImport(3);
         pending.received = smallAccount("rt2");
         pending.correlationUpdateIDs = std::vector<platform::Uuid>{uuid(5)};
         auto update = smallUpdate();
         update.stage = ZudoRerazAuthorizationUpdate::Stage::aborted;
         pending.authorizationUpdate = update;
         auto json = pending.toJson();
         // The update itself is pinned above; only its place is pinned here.
         json["authorizationUpdate"] = "…";
         return json;
     },
     R"({"authorizationUpdate":"…","cancelled":false,"candidate":)" + kSmallAccount +
         R"(,"correlationUpdateIDs":["00000000-0000-4000-8000-000000000005"],"duplicateSession":false,)"
         R"("freshIdentity":false,"id":"00000000-0000-4000-8000-000000000001","identityRejected":false,)"
         R"("malformed":false,"phase":"prepared","received":{"accessToken":"at","accountID":"acct-1",)"
         R"("idToken":"it","refreshAt":800000000,"refreshToken":"rt2","userID":"user-1"},"version":3})"},
    {"generation 4 import",
     [] {
         auto pending = smallImport(4);
         pending.recovery430 = smallRecovery();
         pending.cancelled = true;
         auto json = pending.toJson();
         json["recovery430"] = "…";
         return json;
     },
     R"({"cancelled":true,"duplicateSession":false,"freshIdentity":false,)"
     R"("id":"00000000-0000-4000-8000-000000000001","identityRejected":false,"malformed":false,)"
     R"("phase":"prepared","protectedCandidate":)" +
         kSmallAccount + R"(,"recovery430":"…","version":4})"},
};

class LedgerGoldenBytes : public ::testing::TestWithParam<Golden> {};

TEST_P(LedgerGoldenBytes, WritesTheCanonicalForm) {
    EXPECT_EQ(app::ledger::canonicalText(GetParam().value()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(OneOfEachType, LedgerGoldenBytes, ::testing::ValuesIn(kGoldens));

// Reading back what was written gives the same bytes, for every type.
// Pending imports are written straight from their fields, for speed; their
// bytes and digest must stay those of their toJson() trees.
TEST(PendingImportDirectBytes, AreTheBytesOfTheTree) {
    std::vector<std::pair<std::string, ZudoRerazPendingImport>> records;
    for (std::int64_t version = 1; version <= 4; ++version) {
        records.emplace_back("bare generation " + std::to_string(version), smallImport(version));
    }
    auto every = smallImport(3);
    every.received = smallAccount("rt2");
    every.rejection = app::ZudoRerazImportRejection{400, "invalid_grant"};
    every.poolRemovalRequested = true;
    every.removedPoolBindingID = uuid(6);
    every.replacement =
        app::ZudoRerazReplacementReceipt{"heldSourceReplacement", "o", {uuid(1), uuid(2), "acct-1", "user-1"}, "q"};
    every.continuationClaimed = false;
    every.authorizationUpdate = smallUpdate();
    every.correlationPending = true;
    every.correlationUpdateIDs = std::vector<platform::Uuid>{uuid(5), uuid(4)};
    every.phase = ZudoRerazPendingImport::Phase::committed;
    every.freshIdentity = every.malformed = every.identityRejected = every.duplicateSession = every.cancelled = true;
    records.emplace_back("every optional", every);
    auto recovery = smallImport(4);
    recovery.recovery430 = smallRecovery();
    records.emplace_back("with a recovery", recovery);
    for (const auto& [mode, name] : platform::RawValueTable<ZudoRerazRecovery430::Mode>::entries) {
        records.emplace_back(std::string(name), validRecoveryImport(mode));
    }
    for (const auto& [name, record] : records) {
        const auto tree = platform::canonicalJson(record.toJson());
        EXPECT_EQ(record.canonicalBytes(), tree) << name;
        EXPECT_EQ(record.digest(), platform::sha256Hex(tree)) << name;
        EXPECT_EQ(app::ZudoRerazProtectedValue::bytes(record), tree) << name;
    }

    struct Broken {
        const char* name;
        void (*breakIt)(ZudoRerazPendingImport&);
    };
    const Broken broken[] = {
        {"text of the candidate", [](auto& r) { r.candidate.idToken += "\xc3"; }},
        {"date of the received", [](auto& r) { r.received->refreshAt.secondsSinceReferenceDate = NAN; }},
        {"text of a tree-written member", [](auto& r) { r.rejection->permanentCode = "\xff"; }},
    };
    for (const auto& testCase : broken) {
        auto record = every;
        testCase.breakIt(record);
        EXPECT_THROW((void)platform::canonicalJson(record.toJson()), platform::CanonicalJsonError) << testCase.name;
        EXPECT_THROW((void)record.canonicalBytes(), platform::CanonicalJsonError) << testCase.name;
        EXPECT_FALSE(app::sameRecord(record, record)) << testCase.name;
    }
}

TEST(LedgerRoundTrip, EveryRecordReadsBackToItsOwnBytes) {
    for (const auto mode : platform::allCases<Mode>()) {
        auto pending = validRecoveryImport(mode);
        pending.recovery430->accessVerified = accessProof(*pending.recovery430);
        const auto bytes = pending.canonicalBytes();
        const auto decoded = ZudoRerazPendingImport::decode(bytes, bytes.size());
        EXPECT_EQ(decoded.canonicalBytes(), bytes) << platform::toRaw(mode);
    }
    const auto intent = deletionIntent(1);
    const auto document = app::ledger::parseDocument(intent.canonicalBytes(), 65'536);
    EXPECT_EQ(ZudoRerazDeletionIntent::fromJson(platform::JsonValueReader(document)), intent);
}

// Decoding of a pending import whose generation-1 text is `base` with one change.
struct Refusal {
    const char* name;
    std::function<void(nlohmann::json&)> edit;
    std::optional<platform::JsonReadErrorCategory> readError; // nullopt: ZudoRerazError(secureStorage)
    std::string path;
};

std::ostream& operator<<(std::ostream& stream, const Refusal& row) { return stream << row.name; }

nlohmann::json generationFourText() {
    auto pending = validRecoveryImport(Mode::cachedCLIImport);
    return pending.toJson();
}

using Category = platform::JsonReadErrorCategory;

const Refusal kRefusals[] = {
    {"version as text", [](auto& j) { j["version"] = "4"; }, Category::typeMismatch, "version"},
    {"identifier that is not a UUID", [](auto& j) { j["id"] = "record-1"; }, Category::invalidValue, "id"},
    {"no candidate for generation 4", [](auto& j) { j.erase("protectedCandidate"); }, Category::missingKey,
     "protectedCandidate"},
    {"generation 4 also holding candidate", [](auto& j) { j["candidate"] = j["protectedCandidate"]; }, std::nullopt,
     ""},
    {"generation 2 holding a null protected candidate",
     [](auto& j) {
         j["version"] = 2;
         j["candidate"] = j["protectedCandidate"];
         j["protectedCandidate"] = nullptr;
     },
     std::nullopt, ""},
    {"flag as a number", [](auto& j) { j["malformed"] = 0; }, Category::typeMismatch, "malformed"},
    {"no cancellation flag", [](auto& j) { j.erase("cancelled"); }, Category::missingKey, "cancelled"},
    {"unknown phase", [](auto& j) { j["phase"] = "done"; }, Category::invalidValue, "phase"},
    {"unknown recovery mode", [](auto& j) { j["recovery430"]["mode"] = "rotation"; }, Category::invalidValue,
     "recovery430.mode"},
    {"unknown recovery stage", [](auto& j) { j["recovery430"]["stage"] = "done"; }, Category::invalidValue,
     "recovery430.stage"},
    {"recovery without referenced records", [](auto& j) { j["recovery430"].erase("referencedRecords"); },
     Category::missingKey, "recovery430.referencedRecords"},
    {"recovery without returned fields", [](auto& j) { j["recovery430"].erase("returnedFields"); },
     Category::missingKey, "recovery430.returnedFields"},
    {"recovery with a null stage", [](auto& j) { j["recovery430"]["stage"] = nullptr; }, Category::typeMismatch,
     "recovery430.stage"},
    {"source capture time as text", [](auto& j) { j["recovery430"]["cachedCLISource"]["capturedAt"] = "now"; },
     Category::typeMismatch, "recovery430.cachedCLISource.capturedAt"},
    {"source without its instance", [](auto& j) { j["recovery430"]["cachedCLISource"].erase("sourceInstance"); },
     Category::missingKey, "recovery430.cachedCLISource.sourceInstance"},
    {"correlation identifiers not a list", [](auto& j) { j["correlationUpdateIDs"] = "x"; }, Category::typeMismatch,
     "correlationUpdateIDs"},
    {"queue rebind without confirmation",
     [](auto& j) {
         auto pending = validRecoveryImport(Mode::targetedOAuthRebind);
         j = pending.toJson();
         j["recovery430"]["queueRebind"].erase("confirmed");
     },
     Category::missingKey, "recovery430.queueRebind.confirmed"},
    {"queue rebind with a negative epoch",
     [](auto& j) {
         auto pending = validRecoveryImport(Mode::targetedOAuthRebind);
         j = pending.toJson();
         j["recovery430"]["queueRebind"]["epoch"] = -1;
     },
     Category::outOfRange, "recovery430.queueRebind.epoch"},
};

class PendingImportRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(PendingImportRefusals, FailWithTheirError) {
    auto json = generationFourText();
    GetParam().edit(json);
    const auto text = app::ledger::canonicalText(json);
    if (GetParam().readError) {
        const auto error =
            errorOf<platform::JsonReadError>([&] { (void)ZudoRerazPendingImport::decode(text, 1 << 22); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), *GetParam().readError);
        EXPECT_EQ(error->path(), GetParam().path);
    } else {
        const auto error = errorOf<app::ZudoRerazError>([&] { (void)ZudoRerazPendingImport::decode(text, 1 << 22); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), app::ZudoRerazErrorCase::secureStorage);
    }
}

INSTANTIATE_TEST_SUITE_P(OnePerRule, PendingImportRefusals, ::testing::ValuesIn(kRefusals));

TEST(PendingImportGenerations, OtherGenerationsDecodeButAreNotSupported) {
    for (const std::int64_t version : {0LL, -1LL, 5LL, 7LL}) {
        auto json = smallImport(1).toJson();
        json["version"] = version;
        const auto text = app::ledger::canonicalText(json);
        const auto decoded = ZudoRerazPendingImport::decode(text, text.size());
        EXPECT_EQ(decoded.version, version);
        EXPECT_FALSE(decoded.supportedVersion()) << version;
    }
}

TEST(PendingImportGenerations, UnknownMembersAreDroppedAndNullsAreAbsent) {
    auto json = smallImport(1).toJson();
    json["future"] = 1;
    json["received"] = nullptr;
    json["correlationPending"] = nullptr;
    const auto text = app::ledger::canonicalText(json);
    EXPECT_EQ(ZudoRerazPendingImport::decode(text, text.size()).canonicalBytes(), smallImport(1).canonicalBytes());
}

TEST(DeletionIntentCoding, RequiresEveryMember) {
    auto json = deletionIntent(1).toJson();
    json.erase("recordIDs");
    const auto error = errorOf<platform::JsonReadError>(
        [&] { (void)ZudoRerazDeletionIntent::fromJson(platform::JsonValueReader(json)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Category::missingKey);
    json["recordIDs"] = nlohmann::json::array();
    EXPECT_NO_THROW((void)ZudoRerazDeletionIntent::fromJson(platform::JsonValueReader(json)));
}

TEST(AuthorizationUpdateCoding, RequiresItsListsAndFlag) {
    for (const char* key : {"pointerWritten", "qualifications", "removalRequestedBindings", "removedCurrentBindings"}) {
        auto json = smallUpdate().toJson();
        json.erase(key);
        const auto error = errorOf<platform::JsonReadError>(
            [&] { (void)ZudoRerazAuthorizationUpdate::fromJson(platform::JsonValueReader(json)); });
        ASSERT_TRUE(error) << key;
        EXPECT_EQ(error->errorCase(), Category::missingKey) << key;
    }
    auto json = smallUpdate().toJson();
    json["stage"] = "finished";
    EXPECT_TRUE(errorOf<platform::JsonReadError>(
        [&] { (void)ZudoRerazAuthorizationUpdate::fromJson(platform::JsonValueReader(json)); }));
}

TEST(SourceRecordCoding, DevelopmentKindIsClosedAndItsFlagOptional) {
    app::Dev2LocalInitialBindingSource source{};
    auto json = source.toJson();
    EXPECT_FALSE(json.contains("requiresLiveDevelopmentSelection"));
    EXPECT_EQ(app::Dev2LocalInitialBindingSource::fromJson(platform::JsonValueReader(json)), source);
    auto withFalse = source;
    withFalse.requiresLiveDevelopmentSelection = false;
    EXPECT_NE(app::Dev2LocalInitialBindingSource::fromJson(platform::JsonValueReader(json)), withFalse);
    json["kind"] = "manualJSON";
    EXPECT_TRUE(errorOf<platform::JsonReadError>(
        [&] { (void)app::Dev2LocalInitialBindingSource::fromJson(platform::JsonValueReader(json)); }));
}

} // namespace
} // namespace tessory::testing::ledger
