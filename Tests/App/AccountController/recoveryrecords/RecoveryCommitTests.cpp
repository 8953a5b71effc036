// The checks and the final write of a recovery: validation guards, the access
// proof and its windows, the commit with its write-time check and read-back,
// the preservation of a failed record, and a commit crashed at each write.

#include "AccountController/recoveryrecords/RecoveryCommit.hpp"
#include "AccountController/core/RefreshDiagnosticMutation.hpp"

#include "App/AccountController/recoveryrecords/RecoveryRecordFixtures.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessory::testing {
namespace {

using namespace recoveryrecords;
using app::ZudoRerazError;
using storage::DesktopSwitchError;

constexpr double kNow = kPreparedAt + 20;

// What an operation threw, as one comparable text.
std::string outcomeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ZudoRerazError& error) {
        return "ZudoRerazError." + std::string(platform::toRaw(error.errorCase()));
    } catch (const app::ZudoRerazJSONImportError& error) {
        return "ZudoRerazJSONImportError." + std::string(platform::toRaw(error.errorCase()));
    } catch (const DesktopSwitchError& error) {
        return error.errorCase() == DesktopSwitchError::Case::expiredGrant ? "expiredGrant"
            : error.errorCase() == DesktopSwitchError::Case::conflict      ? "conflict"
                                                                           : "DesktopSwitchError";
    }
    return "ok";
}

ZudoRerazPendingImport verifiedRecord(Mode mode) {
    auto record = validRecoveryImport(mode);
    record.recovery430->accessVerified = accessProof(*record.recovery430);
    record.recovery430->stage = Stage::verified;
    if (record.recovery430->isRotation()) {
        record.recovery430->dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};
        record.recovery430->responseReceivedAt = platform::SwiftDate{kPreparedAt + 2};
    }
    return record;
}

// An account store that runs a hook before each checked write, and can hand
// back another account from its read-back.
class HookedAccountStore final : public app::ZudoRerazAccountStoring {
public:
    explicit HookedAccountStore(MemoryAccountStore& inner) : inner(inner) {}
    app::ZudoRerazAccountLoad load() override {
        auto loaded = inner.load();
        if (substitute) {
            for (auto& account : loaded.accounts) {
                if (account.seatID() == substitute->seatID()) account = *substitute;
            }
        }
        return loaded;
    }
    void save(const ZudoRerazAccount& account) override { inner.save(account); }
    void saveNew(const ZudoRerazAccount& account, const app::ZudoRerazStoreValidation& validate) override {
        if (beforeWrite) beforeWrite();
        inner.saveNew(account, validate);
    }
    void saveReplacing(const ZudoRerazAccount& account, const ZudoRerazAccount& expected,
                       const app::ZudoRerazStoreValidation& validate) override {
        if (beforeWrite) beforeWrite();
        inner.saveReplacing(account, expected, validate);
    }
    void remove(const std::string& seatID) override { inner.remove(seatID); }

    MemoryAccountStore& inner;
    std::function<void()> beforeWrite;
    std::optional<ZudoRerazAccount> substitute;
};

struct CommitFixture {
    explicit CommitFixture(const ZudoRerazPendingImport& stored, SavedAccountContents saved = {},
                           std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>(),
                           std::optional<ImportLedgerContents> ledgerContents = std::nullopt)
        : faults(faults), accountStore(faults, saved),
          importStore(faults, ledgerContents ? *ledgerContents : ImportLedgerContents{{stored}, {}}),
          store(accountStore), writes(importStore) {
        publication.enabled = true;
        for (const auto& account : accountStore.contents().accounts) savedFields.accounts.emplace(account);
        for (const auto& record : importStore.contents().records)
            writes.ledger.pendingImports.emplace(record.id, record);
        admission.source = updateSource();
    }

    static SavedAccountContents holding(const ZudoRerazAccount& account) {
        SavedAccountContents contents;
        contents.accounts.emplace(account.seatID(), account);
        return contents;
    }

    app::RecoveryCommitServices services() {
        return {
            .store = store,
            .now = [this] { return platform::SwiftDate{now}; },
            .isCancelled = [this] { return taskCancelled; },
            .runtimeScopeIsCurrent = {},
            .replacementOwner = kOwner,
            .updateNamespace = kNamespace,
            .recoveryReferences = [this](const auto&, const auto&) { return references; },
            .persistRecovery =
                [this](ZudoRerazPendingImport& record, app::RefreshDiagnosticMutation* mutation) {
                    app::persistRecovery430(writes.scope(), record, mutation);
                },
            .freshAdmission = [this] { return admission; },
            .validateLocalSource = [this](const auto&, const auto&, bool) { ++localSourceChecks; },
            .localContextIsCurrent = [this](const auto&) { return localContextCurrent; },
            .revokeLocalOwnedFamilies = [this](const auto&) { ++familyRevocations; },
            .finishRebindQueue = [this](auto&, const auto&) { ++rebindFinishes; },
        };
    }

    app::RecoveryCommit commit() {
        servicesHeld = std::make_unique<app::RecoveryCommitServices>(services());
        return app::RecoveryCommit(*servicesHeld, {publication, gate, writes.ledger, savedFields});
    }

    std::optional<ZudoRerazPendingImport> stored(const platform::Uuid& id) const {
        for (auto& record : importStore.contents().records) {
            if (record.id == id) return record;
        }
        return std::nullopt;
    }

    std::shared_ptr<StoreFaultInjector> faults;
    MemoryAccountStore accountStore;
    FaultyImportStore importStore;
    HookedAccountStore store;
    LedgerWriteFixture writes;
    app::PublicationFields publication;
    app::UpdateGateFields gate;
    app::SavedAccountFields savedFields;
    double now = kNow;
    bool taskCancelled = false;
    bool localContextCurrent = true;
    std::map<std::string, std::string> references;
    app::ChatGPTAuthorizationUpdateAdmission admission;
    int localSourceChecks = 0;
    int familyRevocations = 0;
    int rebindFinishes = 0;
    std::unique_ptr<app::RecoveryCommitServices> servicesHeld;
};

// ---- validation ----

struct ValidationCase {
    const char* name;
    Mode mode;
    std::function<void(CommitFixture&, ZudoRerazPendingImport&, app::AuthorizationAdmission&, bool& written)> setUp;
    std::string outcome;
};

TEST(RecoveryValidation, RefusesWhatNoLongerDescribesTheWorld) {
    const auto none = [](auto&, auto&, auto&, bool&) {};
    const ValidationCase cases[] = {
        {"current", Mode::currentAccessUpdate, none, "ok"},
        {"disabled", Mode::refresh, [](auto& f, auto&, auto&, bool&) { f.publication.enabled = false; },
         "ZudoRerazError.cancelled"},
        {"update installing", Mode::refresh,
         [](auto& f, auto&, auto&, bool&) { f.gate.updateInstallationLocked = true; }, "ZudoRerazError.cancelled"},
        {"import cancellation", Mode::refresh,
         [](auto& f, auto&, auto&, bool&) { f.writes.ledger.importCancellationRequested = true; },
         "ZudoRerazError.cancelled"},
        {"task cancelled", Mode::refresh, [](auto& f, auto&, auto&, bool&) { f.taskCancelled = true; },
         "ZudoRerazError.cancelled"},
        {"operation revoked", Mode::refresh,
         [](auto& f, auto& r, auto&, bool&) { f.writes.ledger.revoked430Operations.insert(r.id); },
         "ZudoRerazError.cancelled"},
        {"record cancelled", Mode::refresh, [](auto&, auto& r, auto&, bool&) { r.cancelled = true; },
         "ZudoRerazError.cancelled"},
        {"pool removal", Mode::refresh, [](auto&, auto& r, auto&, bool&) { r.poolRemovalRequested = true; },
         "ZudoRerazError.cancelled"},
        {"stage revoked", Mode::refresh, [](auto&, auto& r, auto&, bool&) { r.recovery430->stage = Stage::revoked; },
         "ZudoRerazError.cancelled"},
        {"references moved", Mode::refresh,
         [](auto& f, auto&, auto&, bool&) {
             f.references = {{uuid(0x55).uuidString(), std::string(64, 'e')}};
         },
         "ZudoRerazError.cancelled"},
        {"saved account changed", Mode::refresh,
         [](auto& f, auto&, auto&, bool&) { f.accountStore.put(proposedAccount()); }, "ZudoRerazError.cancelled"},
        {"saved account written, after the write", Mode::refresh,
         [](auto& f, auto&, auto&, bool& written) {
             f.accountStore.put(proposedAccount());
             written = true;
         },
         "ok"},
        {"memory account changed", Mode::refresh,
         [](auto& f, auto& r, auto&, bool&) {
             f.savedFields.accounts.at(r.recovery430->expected.seatID()).plan = "pro";
         },
         "ZudoRerazError.cancelled"},
        {"an absent account already saved", Mode::cachedCLIImport,
         [](auto& f, auto& r, auto&, bool&) { f.accountStore.put(r.recovery430->expected); },
         "ZudoRerazJSONImportError.duplicate"},
        {"an absent account saved by the write", Mode::cachedCLIImport,
         [](auto& f, auto& r, auto&, bool& written) {
             f.accountStore.put(r.recovery430->proposed);
             written = true;
         },
         "ok"},
        {"a cached import with an admission", Mode::cachedCLIImport,
         [](auto& f, auto&, auto& admission, bool&) { admission = f.admission; }, "ZudoRerazError.secureStorage"},
        {"a host-admitted record without an admission", Mode::hostSync, none, "ok"},
        {"a host-admitted record whose admission holds", Mode::hostSync,
         [](auto& f, auto&, auto& admission, bool&) { admission = f.admission; }, "ok"},
        {"a host-admitted record whose host moved", Mode::hostSync,
         [](auto& f, auto&, auto& admission, bool&) {
             admission = f.admission;
             f.admission.accessDescriptor = "another";
         },
         "conflict"},
    };
    for (const auto& testCase : cases) {
        auto record = validRecoveryImport(testCase.mode);
        const auto saved = record.recovery430->expectedAbsent ? SavedAccountContents{}
                                                              : CommitFixture::holding(record.recovery430->expected);
        CommitFixture fixture(record, saved);
        app::AuthorizationAdmission admission;
        bool written = false;
        testCase.setUp(fixture, record, admission, written);
        EXPECT_EQ(outcomeOf([&] { fixture.commit().validateRecovery430(record, admission, written); }),
                  testCase.outcome)
            << testCase.name;
    }
}

// ---- the access proof ----

ZudoRerazPendingImport withAccessExpiry(Mode mode, std::optional<nlohmann::json> exp) {
    auto record = validRecoveryImport(mode);
    nlohmann::json claims{{"sub", "x"}};
    if (exp) claims["exp"] = *exp;
    record.recovery430->proposed.accessToken = makeToken(claims);
    return record;
}

double unixAt(double swift) { return platform::SwiftDate{swift}.unixSeconds(); }

TEST(AccessProof, IsRecordedOnlyForALiveTokenWithinTheWindow) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> exp;
        std::optional<double> verifiedAt;
        std::string outcome;
        double validUntil = 0;
    };
    const Case cases[] = {
        {"no expiry", std::nullopt, std::nullopt, "expiredGrant"},
        {"expiry not a number", nlohmann::json("soon"), std::nullopt, "expiredGrant"},
        {"expired", unixAt(kNow - 1), std::nullopt, "expiredGrant"},
        {"verified now", unixAt(kNow + 3600), std::nullopt, "ok", kNow + 120},
        {"verified 119 s ago", unixAt(kNow + 3600), kNow - 119, "ok", kNow + 1},
        {"verified 121 s ago", unixAt(kNow + 3600), kNow - 121, "expiredGrant"},
        {"verified in the future", unixAt(kNow + 3600), kNow + 1, "expiredGrant"},
        {"token ends inside the window", unixAt(kNow + 30), std::nullopt, "ok", kNow + 30},
    };
    for (const auto& testCase : cases) {
        auto record = withAccessExpiry(Mode::currentAccessUpdate, testCase.exp);
        CommitFixture fixture(record, CommitFixture::holding(record.recovery430->expected));
        const auto verifiedAt =
            testCase.verifiedAt ? std::optional(platform::SwiftDate{*testCase.verifiedAt}) : std::nullopt;
        EXPECT_EQ(outcomeOf([&] { fixture.commit().recordAccess430(record, nullptr, verifiedAt); }), testCase.outcome)
            << testCase.name;
        const auto stored = fixture.stored(record.id);
        if (testCase.outcome != "ok") {
            EXPECT_EQ(stored->recovery430->stage, Stage::prepared) << testCase.name;
            continue;
        }
        EXPECT_EQ(stored->recovery430->stage, Stage::verified) << testCase.name;
        EXPECT_EQ(stored->phase, Phase::verified) << testCase.name;
        EXPECT_TRUE(stored->freshIdentity) << testCase.name;
        EXPECT_DOUBLE_EQ(stored->recovery430->accessVerified->validUntil.secondsSinceReferenceDate, testCase.validUntil)
            << testCase.name;
    }
}

TEST(AccessProof, AHandoffNeedsTenMinutesOfTokenLifetime) {
    auto record = verifiedRecord(Mode::accessHandoff);
    record.recovery430->accessVerified->accessExpiresAt = platform::SwiftDate{kNow + 600};
    CommitFixture fixture(record, CommitFixture::holding(record.recovery430->expected));
    EXPECT_EQ(outcomeOf([&] { fixture.commit().validateAccessTime430(record, true); }), "ok");
    fixture.now = kNow + 1;
    EXPECT_EQ(outcomeOf([&] { fixture.commit().validateAccessTime430(record, true); }), "expiredGrant");
    EXPECT_EQ(outcomeOf([&] { fixture.commit().validateAccessTime430(record, false); }), "ok");
    fixture.now = kPreparedAt + 70;
    EXPECT_EQ(outcomeOf([&] { fixture.commit().validateAccessTime430(record, false); }), "expiredGrant");
}

// ---- the commit ----

TEST(RecoveryCommit, WritesTheProposedAccountOnceAndThenCommitsTheRecord) {
    auto record = verifiedRecord(Mode::currentAccessUpdate);
    CommitFixture fixture(record, CommitFixture::holding(record.recovery430->expected));
    app::RefreshDiagnosticMutation mutation;
    fixture.commit().commitRecovery430(record, fixture.admission, &mutation);

    const auto seat = record.recovery430->proposed.seatID();
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(fixture.accountStore.contents().accounts.at(seat),
                                                   record.recovery430->proposed));
    EXPECT_TRUE(
        app::ZudoRerazProtectedValue::same(fixture.savedFields.accounts.at(seat), record.recovery430->proposed));
    const auto stored = fixture.stored(record.id);
    EXPECT_EQ(stored->recovery430->stage, Stage::committed);
    EXPECT_EQ(stored->phase, Phase::committed);
    EXPECT_TRUE(mutation.pending.empty());
    EXPECT_TRUE(mutation.hasConfirmedEffect);
    EXPECT_EQ(fixture.familyRevocations, 1);
    EXPECT_EQ(fixture.faults->writeCount(StoreKind::accounts), 1u);
}

TEST(RecoveryCommit, AHostAdmittedRecordWithoutAdmissionWritesNothing) {
    auto record = verifiedRecord(Mode::hostSync);
    CommitFixture fixture(record, CommitFixture::holding(record.recovery430->expected));
    EXPECT_EQ(outcomeOf([&] { fixture.commit().commitRecovery430(record, std::nullopt, nullptr); }),
              "ZudoRerazError.secureStorage");
    EXPECT_EQ(fixture.faults->writeCount(), 0u);
}

TEST(RecoveryCommit, AnUnprovenWriteLeavesTheRecordCommitUnknownAndMemoryUnchanged) {
    struct Case {
        const char* name;
        std::function<void(CommitFixture&)> setUp;
        std::size_t landedAccountWrites;
    };
    const Case cases[] = {
        {"memory changed before the write",
         [](CommitFixture& f) {
             f.store.beforeWrite = [&f] { f.savedFields.accounts.emplace("another seat", expectedAccount()); };
         },
         0},
        {"the host context ended before the write",
         [](CommitFixture& f) { f.store.beforeWrite = [&f] { f.localContextCurrent = false; }; }, 0},
        {"the read-back finds another account",
         [](CommitFixture& f) {
             f.store.beforeWrite = [&f] {
                 auto other = proposedAccount();
                 other.plan = "team";
                 f.store.substitute = other;
             };
         },
         1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto record = verifiedRecord(Mode::externalCurrentAccessSync);
        const auto expected = record.recovery430->expected;
        CommitFixture fixture(record, CommitFixture::holding(expected));
        testCase.setUp(fixture);

        EXPECT_EQ(outcomeOf([&] { fixture.commit().commitRecovery430(record, std::nullopt, nullptr); }),
                  "ZudoRerazError.secureStorage");
        EXPECT_EQ(fixture.stored(record.id)->recovery430->stage, Stage::commitUnknown);
        EXPECT_EQ(fixture.faults->writeCount(StoreKind::accounts), testCase.landedAccountWrites);
        const auto seat = expected.seatID();
        EXPECT_TRUE(app::ZudoRerazProtectedValue::same(fixture.savedFields.accounts.at(seat), expected));
    }
}

// ---- preservation ----

TEST(PreserveFailure, KeepsAnInterruptedCommitUnknownAndWithdrawsAnUnsentRefresh) {
    struct Case {
        const char* name;
        std::function<ZudoRerazPendingImport()> make;
        Stage stored;
    };
    const auto undispatched = [] {
        auto record = validRecoveryImport(Mode::localOwnedRefresh);
        record.recovery430->proposed = record.recovery430->expected;
        return record;
    };
    const Case cases[] = {
        {"an interrupted commit",
         [] {
             auto record = verifiedRecord(Mode::currentAccessUpdate);
             record.recovery430->stage = Stage::commitIntent;
             return record;
         },
         Stage::commitUnknown},
        {"an undispatched owned refresh", undispatched, Stage::revoked},
        {"an owned refresh after its response",
         [&] {
             auto record = undispatched();
             record.recovery430->dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};
             record.recovery430->responseReceivedAt = platform::SwiftDate{kPreparedAt + 2};
             record.recovery430->stage = Stage::responseReceived;
             return record;
         },
         Stage::responseReceived},
    };
    for (const auto& testCase : cases) {
        auto record = testCase.make();
        CommitFixture fixture(record, CommitFixture::holding(record.recovery430->expected));
        fixture.commit().preserveFailure430(record, nullptr);
        EXPECT_EQ(fixture.stored(record.id)->recovery430->stage, testCase.stored) << testCase.name;
        EXPECT_EQ(record.recovery430->stage, testCase.stored) << testCase.name;
    }
}

// ---- a commit crashed at each write ----

// After a crash at each write of a commit (landed or lost) and a restart on
// what survived, the commit runs again: the proposed account is written at
// most once over both runs, memory follows the store only once the record is
// committed, and wherever the account write did not land the second run
// finishes the commit.
TEST(RecoveryCommitCrash, ReRunningOnWhatSurvivedConvergesWithoutASecondWrite) {
    const auto record = verifiedRecord(Mode::currentAccessUpdate);
    const auto expected = record.recovery430->expected;
    const auto proposed = record.recovery430->proposed;
    const auto seat = expected.seatID();

    std::size_t writes = 0;
    {
        CommitFixture clean(record, CommitFixture::holding(expected));
        auto working = record;
        clean.commit().commitRecovery430(working, clean.admission, nullptr);
        writes = clean.faults->writeCount();
    }
    ASSERT_EQ(writes, 3u);

    for (std::size_t ordinal = 1; ordinal <= writes; ++ordinal) {
        for (const auto landing : {CrashLanding::writeLands, CrashLanding::writeLost}) {
            SCOPED_TRACE(::testing::Message()
                         << "write " << ordinal << (landing == CrashLanding::writeLands ? " lands" : " lost"));
            auto faults = std::make_shared<StoreFaultInjector>();
            faults->crashAtWrite({std::nullopt, ordinal}, landing);
            CommitFixture crashing(record, CommitFixture::holding(expected), faults);
            auto working = record;
            EXPECT_NE(outcomeOf([&] {
                          try {
                              crashing.commit().commitRecovery430(working, crashing.admission, nullptr);
                          } catch (const SimulatedCrash&) {
                              throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
                          }
                      }),
                      "ok");
            const auto accountWritesBefore = crashing.accountStore.contents().accounts.at(seat);
            const bool accountLanded = app::ZudoRerazProtectedValue::same(accountWritesBefore, proposed);

            // The restarted process: what survived, loaded into memory.
            auto survivedRecords = crashing.importStore.contents();
            auto restartFaults = std::make_shared<StoreFaultInjector>();
            CommitFixture restarted(record, crashing.accountStore.contents(), restartFaults, survivedRecords);
            auto again = *restarted.stored(record.id);
            const auto outcome =
                outcomeOf([&] { restarted.commit().commitRecovery430(again, restarted.admission, nullptr); });

            const auto finalAccount = restarted.accountStore.contents().accounts.at(seat);
            EXPECT_TRUE(app::ZudoRerazProtectedValue::same(finalAccount, proposed));
            EXPECT_EQ(restartFaults->writeCount(StoreKind::accounts), accountLanded ? 0u : 1u);
            const auto finalStage = restarted.stored(record.id)->recovery430->stage;
            if (!accountLanded) {
                EXPECT_EQ(outcome, "ok");
                EXPECT_EQ(finalStage, Stage::committed);
                EXPECT_TRUE(app::ZudoRerazProtectedValue::same(restarted.savedFields.accounts.at(seat), proposed));
            } else {
                // The record is left for the import recovery, never re-written
                // into the keychain, and memory still reads what was loaded.
                EXPECT_NE(outcome, "ok");
                EXPECT_TRUE(finalStage == Stage::commitIntent || finalStage == Stage::committed);
            }
        }
    }
}

} // namespace
} // namespace tessory::testing
