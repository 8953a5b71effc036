// Which grants the import ledger holds, the replacement fence, unknown refresh
// attempts, and the ownership checks before a grant is imported over.

#include "AccountController/ledgerrelations/GrantLeases.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::testing {
namespace {

using app::PendingImportMap;
using app::ZudoRerazAccount;
using app::ZudoRerazAuthorizationUpdate;
using app::ZudoRerazError;
using app::ZudoRerazPendingImport;
using Mode = app::ZudoRerazRecovery430::Mode;
using Stage = app::ZudoRerazRecovery430::Stage;

const app::UpdateSettlementProof kNeverSettled = [](const ZudoRerazPendingImport&) { return false; };
const app::UpdateSettlementProof kAlwaysSettled = [](const ZudoRerazPendingImport&) { return true; };

// A first-generation import of `account` before any request: it leases the account.
ZudoRerazPendingImport importOf(const ZudoRerazAccount& account, int number) {
    ZudoRerazPendingImport record;
    record.version = 1;
    record.id = ledger::uuid(0x900 + number);
    record.candidate = account;
    return record;
}

// An update from `old` to `next` that has not committed: it leases both.
ZudoRerazPendingImport updateOf(const ZudoRerazAccount& old, const ZudoRerazAccount& next, int number) {
    ZudoRerazAuthorizationUpdate update;
    update.old = old;
    update.next = next;
    update.stage = ZudoRerazAuthorizationUpdate::Stage::prepared;
    auto record = importOf(old, number);
    record.version = 3;
    record.authorizationUpdate = update;
    return record;
}

PendingImportMap mapOf(std::initializer_list<ZudoRerazPendingImport> records) {
    PendingImportMap map;
    for (const auto& record : records) map.emplace(record.id, record);
    return map;
}

// Another seat's account carrying `account`'s refresh token.
ZudoRerazAccount otherSeatWithTokenOf(const ZudoRerazAccount& account) {
    auto other = savedAccount(2);
    other.refreshToken = account.refreshToken;
    return other;
}

template <class E>
std::optional<typename E::Case> caseOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(GrantLeases, ASettledUpdateHoldsOnlyItsOldAccount) {
    const auto old = savedAccount(1);
    const auto next = rotatedAccount(1);
    const auto record = updateOf(old, next, 1);
    const auto records = mapOf({record});

    EXPECT_TRUE(app::anyRecordHoldsGrant(records, next, kNeverSettled));
    EXPECT_TRUE(app::anyRecordHoldsGrant(records, old, kNeverSettled));
    EXPECT_FALSE(app::anyRecordHoldsGrant(records, next, kAlwaysSettled));
    EXPECT_TRUE(app::anyRecordHoldsGrant(records, old, kAlwaysSettled));
    EXPECT_FALSE(app::anyRecordHoldsGrant(records, savedAccount(3), kNeverSettled));
}

TEST(GrantLeases, GrantsAreComparedByTokenBytesNotIdentity) {
    auto sameSeatOtherToken = savedAccount(1);
    sameSeatOtherToken.refreshToken += "x";
    const auto records = mapOf({importOf(savedAccount(1), 1)});
    EXPECT_FALSE(app::anyRecordHoldsGrant(records, sameSeatOtherToken, kNeverSettled));
    EXPECT_TRUE(app::anyRecordHoldsGrant(records, otherSeatWithTokenOf(savedAccount(1)), kNeverSettled));
}

TEST(ImportSession, HeldBeforeTheLedgerIsLoadedUnderAFenceOrByARecord) {
    const auto account = savedAccount(1);
    const auto holding = mapOf({importOf(account, 1)});
    const auto other = mapOf({importOf(savedAccount(2), 2)});
    struct Row {
        const char* name;
        const PendingImportMap* records;
        bool loaded;
        bool fenced;
        bool held;
    };
    const Row rows[] = {
        {"not loaded, nothing recorded", &other, false, false, true},
        {"fenced", &other, true, true, true},
        {"a record holds the grant", &holding, true, false, true},
        {"loaded, no fence, no record", &other, true, false, false},
    };
    for (const auto& row : rows) {
        const app::ImportSessionFacts facts{*row.records, row.loaded, row.fenced, kNeverSettled};
        EXPECT_EQ(app::holdsImportSession(facts, account), row.held) << row.name;
    }
}

platform::UserDefaultsValue operationData(const std::string& text) {
    return platform::UserDefaultsValue::data(platform::Bytes(text.begin(), text.end()));
}

// The operation's text with its "targetBindingID" given twice, another
// binding last.
std::string duplicatedBinding(std::string text) {
    const auto close = text.rfind('}');
    return text.substr(0, close) + R"(,"targetBindingID":")" + ledger::uuid(0x32).uuidString() + "\"}";
}

TEST(ReplacementFence, FencesItsOwnBindingAndEveryAccountWhenUnreadable) {
    auto account = savedAccount(1);
    account.queueBindingID = ledger::uuid(0x31);
    const auto encoded = [&](const platform::Uuid& binding, const std::string& userID) {
        return storage::DesktopReplacementOperation{ledger::uuid(0x30), binding, account.accountID, userID}
            .encodeJson()
            .dump();
    };
    auto unbound = account;
    unbound.queueBindingID.reset();
    struct Row {
        const char* name;
        std::optional<platform::UserDefaultsValue> stored;
        ZudoRerazAccount account;
        bool fenced;
    };
    const Row rows[] = {
        {"nothing stored", std::nullopt, account, false},
        {"the account's binding", operationData(encoded(ledger::uuid(0x31), account.userID)), account, true},
        {"another binding", operationData(encoded(ledger::uuid(0x32), account.userID)), account, false},
        {"another user", operationData(encoded(ledger::uuid(0x31), "user-other")), account, false},
        {"an account without binding", operationData(encoded(ledger::uuid(0x31), account.userID)), unbound, false},
        {"data that is not JSON", operationData("{not json"), account, true},
        // Read leniently, the last of two bindings would name another account.
        {"a duplicated binding", operationData(duplicatedBinding(encoded(ledger::uuid(0x31), account.userID))),
         account, true},
        {"an operation followed by more bytes", operationData(encoded(ledger::uuid(0x32), account.userID) + " {}"),
         account, true},
        {"a value that is not data", platform::UserDefaultsValue::string("x"), account, true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(app::hasReplacementOwnershipFence(row.stored, row.account), row.fenced) << row.name;
}

TEST(UnknownRefreshAttempt, OnlyOldRequestUnknownImportsAndArmedRotationsWithoutAnswer) {
    const auto account = ledger::expectedAccount();
    const auto rotation = [&](Stage stage, bool armed, std::optional<bool> latestKnown) {
        auto record = ledger::validRecoveryImport(Mode::refresh);
        record.recovery430->stage = stage;
        if (armed) record.recovery430->dispatchArmedAt = platform::SwiftDate{ledger::kPreparedAt + 1};
        record.recovery430->latestRefreshKnown = latestKnown;
        return record;
    };
    const auto plainImport = [&](std::int64_t version, ZudoRerazPendingImport::Phase phase) {
        auto record = importOf(account, 1);
        record.version = version;
        record.phase = phase;
        return record;
    };
    using Phase = ZudoRerazPendingImport::Phase;
    struct Row {
        const char* name;
        ZudoRerazPendingImport record;
        bool unknown;
    };
    const Row rows[] = {
        {"version 2 request unknown", plainImport(2, Phase::requestUnknown), true},
        {"version 3 request unknown", plainImport(3, Phase::requestUnknown), false},
        {"version 1 received", plainImport(1, Phase::received), false},
        {"rotation never armed", rotation(Stage::prepared, false, std::nullopt), false},
        {"rotation armed, no answer", rotation(Stage::dispatchArmed, true, std::nullopt), true},
        {"rotation armed, answer not latest", rotation(Stage::dispatchArmed, true, false), true},
        {"rotation armed, latest known", rotation(Stage::responseReceived, true, true), false},
        {"rebind recovery", ledger::validRecoveryImport(Mode::localOAuthRebind), false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(app::hasUnknownRefreshAttempt(mapOf({row.record}), account), row.unknown) << row.name;

    auto unrelated = savedAccount(5);
    EXPECT_FALSE(app::hasUnknownRefreshAttempt(mapOf({plainImport(1, Phase::requestUnknown)}), unrelated));
}

TEST(ImportOwnership, RefusesAnotherSeatsGrantAndAGrantHandedToTheDesktop) {
    const auto account = savedAccount(1);
    struct Row {
        const char* name;
        std::map<app::SeatID, ZudoRerazAccount> saved;
        bool delegated;
        std::optional<ZudoRerazError::Case> refusal;
    };
    const auto other = otherSeatWithTokenOf(account);
    const Row rows[] = {
        {"another seat holds the token", {{other.seatID(), other}}, false, ZudoRerazError::Case::identityMismatch},
        {"same seat, delegated", {{account.seatID(), account}}, true, ZudoRerazError::Case::desktopRefreshPending},
        {"same seat, not delegated", {{account.seatID(), account}}, false, std::nullopt},
        {"nobody holds the token", {{savedAccount(3).seatID(), savedAccount(3)}}, true, std::nullopt},
    };
    for (const auto& row : rows) {
        int revocations = 0;
        const app::ImportOwnershipServices services{
            row.saved,
            [&](const ZudoRerazAccount&) { ++revocations; },
            [&](const ZudoRerazAccount&) { return row.delegated; },
        };
        EXPECT_EQ(caseOf<ZudoRerazError>([&] { app::checkImportOwnership(services, account); }), row.refusal)
            << row.name;
        EXPECT_EQ(revocations, 1) << row.name;
    }
}

TEST(ImportOwnership, ARevocationFailureStopsTheCheck) {
    const auto account = savedAccount(1);
    const std::map<app::SeatID, ZudoRerazAccount> saved{{account.seatID(), account}};
    bool asked = false;
    const app::ImportOwnershipServices services{
        saved,
        [](const ZudoRerazAccount&) { throw std::runtime_error("store"); },
        [&](const ZudoRerazAccount&) { return asked = true; },
    };
    EXPECT_THROW(app::checkImportOwnership(services, account), std::runtime_error);
    EXPECT_FALSE(asked);
}

TEST(PreserveLeases, WritesOnlyNondurableHoldersAndStopsAtTheFirstError) {
    const auto account = savedAccount(1);
    const auto holderA = importOf(account, 1);
    const auto holderB = importOf(account, 2);
    const auto durableHolder = importOf(account, 3);
    const auto otherHolder = importOf(savedAccount(2), 4);
    const auto records = mapOf({holderA, holderB, durableHolder, otherHolder});
    const std::set<platform::Uuid> nondurable{holderA.id, holderB.id, otherHolder.id, ledger::uuid(0x999)};

    std::vector<platform::Uuid> written;
    app::preserveCurrentAccessLeases(records, nondurable, account, kNeverSettled,
                                     [&](const ZudoRerazPendingImport& record) { written.push_back(record.id); });
    EXPECT_EQ(written, (std::vector{holderA.id, holderB.id}));

    written.clear();
    EXPECT_THROW(app::preserveCurrentAccessLeases(records, nondurable, account, kNeverSettled,
                                                  [&](const ZudoRerazPendingImport& record) {
                                                      written.push_back(record.id);
                                                      throw std::runtime_error("disk full");
                                                  }),
                 std::runtime_error);
    EXPECT_EQ(written, (std::vector{holderA.id}));
}

} // namespace
} // namespace tessory::testing
