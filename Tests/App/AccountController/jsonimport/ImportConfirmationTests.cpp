// The import confirmation's rows through the memory stores: a pasted batch of
// several accounts is recorded, proven and committed; a row never writes the
// keychain before its durable record; a crash at any write leaves stores on
// which re-running the same import converges without adding an account twice;
// and the batch's summary and outcome.

#include "AccountController/jsonimport/ImportConfirmation.hpp"

#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TestSupport/ErrorOf.hpp"

#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

bool same(const app::ZudoRerazAccount& left, const app::ZudoRerazAccount& right) {
    return app::ZudoRerazProtectedValue::same(left, right);
}

using Stage = app::ZudoRerazRecovery430::Stage;
using app::ZudoRerazError;

app::ZudoRerazUsage usageOf(const app::ZudoRerazAccount& account, std::string plan = "plus") {
    app::ZudoRerazUsage usage;
    usage.account_id = account.accountID;
    usage.user_id = account.userID;
    usage.plan_type = std::move(plan);
    return usage;
}

// The stores of one process and the protection-record cycle over them, in
// its plainest form: every write goes to the ledger and is read back before
// the next step; the commit writes its intent, adds the account, then
// records the commit.
struct Process {
    explicit Process(ImportLedgerContents ledger = {}, SavedAccountContents saved = {})
        : faults(std::make_shared<StoreFaultInjector>()), imports(faults, ledger), accounts(faults, saved) {
        for (const auto& record : ledger.records) pending[record.id] = record;
        for (const auto& [seat, account] : saved.accounts) savedAccounts[seat] = account;
    }

    void persist(app::ZudoRerazPendingImport& record) {
        log.push_back("persist");
        imports.save(record);
        const auto stored = imports.load();
        const auto back = std::ranges::find(stored, record.id, &app::ZudoRerazPendingImport::id);
        if (back == stored.end() || back->canonicalBytes() != record.canonicalBytes()) {
            throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
        }
        pending[record.id] = record;
    }

    app::ImportRowServices services() {
        return {
            .checkCurrentAccessOwnership = [this](const app::ZudoRerazAccount&) { log.push_back("ownership"); },
            .recoveryReferences = [](const std::vector<app::ZudoRerazAccount>&) { return app::ledger::TextMap{}; },
            .persist = [this](app::ZudoRerazPendingImport& record) { persist(record); },
            .validate =
                [this](const app::ZudoRerazPendingImport& record) {
                    log.push_back("validate");
                    const auto seat = record.recovery430->proposed.seatID();
                    for (const auto& account : accounts.load().accounts) {
                        if (account.seatID() == seat) throw ZudoRerazError(ZudoRerazError::Case::cancelled);
                    }
                },
            .recordAccess =
                [this](app::ZudoRerazPendingImport& record) {
                    record.recovery430->stage = Stage::verified;
                    record.phase = app::ZudoRerazPendingImport::Phase::verified;
                    record.freshIdentity = true;
                    persist(record);
                },
            .commit =
                [this](app::ZudoRerazPendingImport& record) {
                    record.recovery430->stage = Stage::commitIntent;
                    persist(record);
                    log.push_back("keychain");
                    accounts.saveNew(record.recovery430->proposed, [] {});
                    record.recovery430->stage = Stage::committed;
                    record.phase = app::ZudoRerazPendingImport::Phase::committed;
                    persist(record);
                    savedAccounts[record.recovery430->proposed.seatID()] = record.recovery430->proposed;
                },
            .preserveFailure =
                [this](app::ZudoRerazPendingImport& record) {
                    if (record.recovery430->stage == Stage::commitIntent)
                        record.recovery430->stage = Stage::commitUnknown;
                    try {
                        persist(record);
                    } catch (...) {}
                },
            .classify =
                [](const std::optional<app::ZudoRerazPendingImport>& record, const std::exception_ptr&) {
                    if (record && record->recovery430 && record->recovery430->stage == Stage::committed) {
                        return storage::DiagnosticOutcome::partial;
                    }
                    return storage::DiagnosticOutcome::failed;
                },
        };
    }

    // Runs one row as the confirmation task does; the proof stands for the
    // usage read. Returns the row's text.
    std::string importRow(const app::ZudoRerazAccount& candidate,
                          const std::function<app::ZudoRerazAccount(const app::ZudoRerazAccount&)>& answer = {}) {
        const app::ImportRecordContext context{"owner", "namespace", {}, {}};
        app::ImportRowAttempt attempt{candidate, std::nullopt};
        try {
            app::beginImportRow(services(), context, savedAccounts, pending.size(), active, attempt);
            log.push_back("usage read");
            const auto named = answer ? answer(attempt.candidate) : attempt.candidate;
            app::finishImportRow(services(), attempt, {named, usageOf(named)});
            if (attempt.durable) active.erase(attempt.durable->id);
            return std::string(app::kImportAddedResult);
        } catch (...) {
            const auto error = std::current_exception();
            app::failImportRow(services(), attempt, pending, error);
            if (attempt.durable) active.erase(attempt.durable->id);
            return app::importRowFailureText(error);
        }
    }

    std::vector<std::string> importAll(const std::vector<app::ZudoRerazAccount>& candidates) {
        std::vector<std::string> results;
        for (const auto& candidate : candidates) results.push_back(importRow(candidate));
        return results;
    }

    std::shared_ptr<StoreFaultInjector> faults;
    FaultyImportStore imports;
    MemoryAccountStore accounts;
    std::map<platform::Uuid, app::ZudoRerazPendingImport> pending;
    std::map<app::SeatID, app::ZudoRerazAccount> savedAccounts;
    std::set<platform::Uuid> active;
    std::vector<std::string> log;
};

TEST(ImportConfirmationRows, APastedBatchOfSeveralAccountsIsRecordedProvenAndCommitted) {
    Process process({}, {{{savedAccount(2).seatID(), savedAccount(2)}}, {}});
    const auto results = process.importAll({savedAccount(1), savedAccount(2), savedAccount(3)});
    EXPECT_EQ(results,
              (std::vector<std::string>{"已添加", "此账号已有本地绑定，已保留原登录态；本次 JSON 未执行新会话核验。",
                                        "已添加"}));

    const auto stored = process.accounts.contents().accounts;
    ASSERT_EQ(stored.size(), 3u);
    for (const int number : {1, 3}) {
        const auto& account = stored.at(savedAccount(number).seatID());
        EXPECT_TRUE(account.queueBindingID);
        EXPECT_EQ(account.requiresGrantVerification, true);
        EXPECT_FALSE(account.desktopOwnershipBindingID);
        EXPECT_EQ(account.plan, "plus");
        EXPECT_EQ(account.refreshToken, savedAccount(number).refreshToken);
    }
    // The saved account 2 is untouched, and only the two added rows left records.
    EXPECT_TRUE(same(stored.at(savedAccount(2).seatID()), savedAccount(2)));
    const auto records = process.imports.contents().records;
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.recovery430->stage, Stage::committed);
        EXPECT_TRUE(record.recovery430->expectedAbsent);
        EXPECT_EQ(record.recovery430->mode, app::ZudoRerazRecovery430::Mode::currentAccessUpdate);
        EXPECT_EQ(record.recovery430->operation.id, record.id);
        EXPECT_EQ(record.recovery430->operation.targetBindingID, record.candidate.queueBindingID);
    }
    EXPECT_TRUE(process.active.empty());
}

TEST(ImportConfirmationRows, ARowsFirstRecordIsAConsistentJournalOfAnAddedAccount) {
    auto candidate = savedAccount(1);
    candidate.queueBindingID = platform::Uuid::random();
    storage::DesktopAccountUpdateSource source;
    source.owner = "owner";
    source.channel = "owner";
    const auto id = platform::Uuid::random();
    const auto record = app::makeImportRecord(candidate, id, {"owner", "namespace", source, {}}, {});
    ASSERT_TRUE(record.recovery430);
    EXPECT_TRUE(record.recovery430->validates(record));
    EXPECT_TRUE(record.supportedVersion());
    EXPECT_TRUE(record.recovery430->expectedAbsent);
    EXPECT_EQ(record.recovery430->stage, Stage::prepared);
    EXPECT_EQ(record.phase, app::ZudoRerazPendingImport::Phase::prepared);
    EXPECT_FALSE(record.cancelled);
}

TEST(ImportConfirmationRows, TheRecordIsDurableBeforeTheReadAndTheKeychainWrite) {
    Process process;
    process.importRow(savedAccount(1));
    // The order that matters: the first persist precedes the read, the commit
    // intent precedes the keychain.
    const auto at = [&](const std::string& step) { return std::ranges::find(process.log, step) - process.log.begin(); };
    EXPECT_LT(at("persist"), at("usage read"));
    const auto keychain = at("keychain");
    ASSERT_LT(keychain, static_cast<long>(process.log.size()));
    EXPECT_EQ(process.log[keychain - 1], "persist");
}

TEST(ImportConfirmationRows, RefusedRowsLeaveTheirRecordWhereTheyStopped) {
    struct Case {
        const char* name;
        std::function<app::ZudoRerazAccount(const app::ZudoRerazAccount&)> answer;
        std::size_t heldRecords;
        std::string text;
        std::size_t records;
        std::optional<Stage> stage;
    };
    const auto otherTokens = [](const app::ZudoRerazAccount& candidate) {
        auto other = candidate;
        other.refreshToken += "-other";
        return other;
    };
    const Case cases[] = {
        {"another grant answered", otherTokens, 0, "授权账号与服务回读不一致，未添加。", 1, Stage::prepared},
        {"ledger full", {}, 128, "无法访问 Tessory 的安全存储，未保存此次授权。", 128, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportLedgerContents ledger;
        for (std::size_t index = 0; index < c.heldRecords; ++index) {
            app::ZudoRerazPendingImport held;
            held.id = platform::Uuid::random();
            held.candidate = savedAccount(9);
            ledger.records.push_back(held);
        }
        Process process(ledger);
        EXPECT_EQ(process.importRow(savedAccount(1), c.answer), c.text);
        EXPECT_TRUE(process.accounts.contents().accounts.empty());
        const auto records = process.imports.contents().records;
        EXPECT_EQ(records.size(), c.records);
        if (c.stage) {
            const auto own = std::ranges::find_if(records, [](const auto& r) { return r.recovery430.has_value(); });
            ASSERT_NE(own, records.end());
            EXPECT_EQ(own->recovery430->stage, *c.stage);
        }
    }
}

TEST(ImportConfirmationRows, ACrashAtAnyWriteConvergesOnRerunWithoutAddingTwice) {
    const std::vector<app::ZudoRerazAccount> batch{savedAccount(1), savedAccount(2), savedAccount(3)};
    std::size_t writes = 0;
    {
        Process clean;
        clean.importAll(batch);
        writes = clean.faults->writeCount();
    }
    ASSERT_GT(writes, 0u);
    for (std::size_t ordinal = 1; ordinal <= writes; ++ordinal) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            SCOPED_TRACE(::testing::Message()
                         << "write " << ordinal << (landing == CrashLanding::writeLands ? " lands" : " lost"));
            Process first;
            first.faults->crashAtWrite({std::nullopt, ordinal}, landing);
            first.importAll(batch);
            ASSERT_TRUE(first.faults->crashed());
            const auto survivedLedger = first.imports.contents();
            const auto survivedAccounts = first.accounts.contents();
            // No account reached the keychain without its intent on record.
            for (const auto& [seat, account] : survivedAccounts.accounts) {
                EXPECT_TRUE(std::ranges::any_of(survivedLedger.records, [&](const auto& record) {
                    return record.recovery430 && record.recovery430->proposed.seatID() == seat;
                })) << seat;
            }

            Process restarted(survivedLedger, survivedAccounts);
            const auto results = restarted.importAll(batch);
            const auto finalAccounts = restarted.accounts.contents().accounts;
            ASSERT_EQ(finalAccounts.size(), batch.size());
            for (std::size_t index = 0; index < batch.size(); ++index) {
                const auto seat = batch[index].seatID();
                const bool survived = survivedAccounts.accounts.contains(seat);
                // A seat that survived is refused, not written again; the others are added once.
                EXPECT_EQ(results[index],
                          survived ? "此账号已有本地绑定，已保留原登录态；本次 JSON 未执行新会话核验。" : "已添加");
                if (survived) {
                    EXPECT_TRUE(same(finalAccounts.at(seat), survivedAccounts.accounts.at(seat)));
                }
            }
            const auto keychainWrites = std::ranges::count_if(restarted.faults->accesses(), [](const auto& access) {
                return access.write && access.store == StoreKind::accounts;
            });
            EXPECT_EQ(static_cast<std::size_t>(keychainWrites), batch.size() - survivedAccounts.accounts.size());
        }
    }
}

TEST(ImportConfirmationBatch, TheSummaryCountsTheAddedRows) {
    const auto rows = [](std::initializer_list<const char*> results) {
        std::vector<app::ZudoRerazImportPreview> made;
        std::int64_t id = 0;
        for (const auto* result : results) made.push_back({++id, app::ZudoRerazCredentialKind::chatGPT, result, false});
        return made;
    };
    struct Case {
        std::vector<app::ZudoRerazImportPreview> rows;
        bool cancelled;
        std::string summary;
    };
    const Case cases[] = {
        {rows({"已添加", "已添加"}), false, "添加完成：2 个账号。"},
        {rows({"授权已取消，可以重试。"}), false, "添加失败：授权已取消，可以重试。"},
        {rows({"已添加", "已添加", "JSON 中的账号身份不一致，未添加。"}), false,
         "添加完成：2 个成功，请查看未添加项的原因。"},
        {rows({"已添加", "待官方核验"}), true, "添加已停止，已成功的账号保留。"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::importBatchSummary(c.rows, c.cancelled), c.summary);
}

TEST(ImportConfirmationBatch, TheOutcomeTakesTheFirstApplyingRule) {
    using Outcome = storage::DiagnosticOutcome;
    struct Case {
        app::ImportBatchTally tally;
        Outcome outcome;
    };
    const Case cases[] = {
        {{.rows = 3, .attempted = 3, .added = 3, .unknown = true}, Outcome::unknown},
        {{.rows = 3, .attempted = 3, .added = 0, .partial = true, .stopped = true}, Outcome::partial},
        {{.rows = 2, .attempted = 2, .added = 2}, Outcome::succeeded},
        // A row refused during the preview counts among the rows.
        {{.rows = 3, .attempted = 2, .added = 2}, Outcome::partial},
        {{.rows = 3, .attempted = 1, .added = 0, .stopped = true}, Outcome::cancelled},
        {{.rows = 3, .attempted = 3, .added = 0}, Outcome::failed},
        {{.rows = 2, .attempted = 0, .added = 0}, Outcome::skipped},
    };
    for (const auto& c : cases) EXPECT_EQ(app::importBatchOutcome(c.tally), c.outcome);
}

TEST(ImportConfirmationBatch, RowTextsAreTheErrorsOwnMessagesOrTheGeneralText) {
    const auto text = [](auto error) { return app::importRowFailureText(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(app::ZudoRerazJSONImportError(app::ZudoRerazJSONImportError::Case::identityUnavailable)),
              "官方服务未返回完整账号身份，当前登录态尚未核验；未添加，也未刷新会话。");
    EXPECT_EQ(text(ZudoRerazError(ZudoRerazError::Case::cancelled)), "授权已取消，可以重试。");
    EXPECT_EQ(text(std::runtime_error("no expiry")), app::kImportUnverifiedResult);
    // A service that was never reached is said as such; a refusal or a
    // failure the service answered with is not.
    using Kind = app::ZudoRerazReadFailure::Kind;
    for (const auto kind : {Kind::offline, Kind::timeout, Kind::transportFailure}) {
        EXPECT_EQ(text(app::ZudoRerazReadFailure(kind)), app::kImportUnreachableResult);
    }
    for (const auto kind : {Kind::accessRejected, Kind::invalidResponse, Kind::httpRejected, Kind::serverFailure,
                            Kind::rateLimited}) {
        EXPECT_EQ(text(app::ZudoRerazReadFailure(kind)), app::kImportUnverifiedResult);
    }
}

} // namespace
} // namespace tessory::testing
