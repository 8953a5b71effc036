// Taking over the command line's login: a context is current only while the
// controller is idle in the right ways and the observation it captured is at
// most 90 seconds old and still the one shown; a record validates only while
// it was made from that capture, the login on disk is unchanged, the user did
// not refuse the candidate, and no one else's work is in the way.

#include "AccountController/cachedimport/CachedImportValidation.hpp"

#include "App/AccountController/ownedrefresh/OwnedFamilyFixtures.hpp"
#include "App/AccountController/support/FakeDesktopBridge.hpp"
#include "App/AccountController/support/FakeReaders.hpp"
#include "App/AccountController/support/MemoryStores.hpp"
#include "App/AccountController/support/PreferencesFixture.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

namespace tessory::testing::owned {
namespace {

using ErrorCase = app::ZudoRerazError::Case;
using Metadata = boundary::CodexCLIAccountMetadata;

constexpr double kObservedAt = kPreparedAt - 30;

platform::WallTime wallTime(platform::SwiftDate date) {
    return platform::WallTime(std::chrono::nanoseconds(static_cast<std::int64_t>(date.unixSeconds() * 1e9)));
}

// The capture a cached import of the proposed account was made from.
app::CachedCLIImportContext capture(const ZudoRerazAccount& proposed) {
    app::CachedCLIImportContext context;
    context.metadata.mode = Metadata::Mode::chatGPT;
    context.metadata.email = TestLogin{}.email;
    context.metadata.workspaceID = proposed.accountID;
    context.metadata.sourceInstance = uuid(0x501);
    context.metadata.observedAt = platform::SwiftDate{kObservedAt};
    context.metadata.identitySource = Metadata::IdentitySource::fileUserInfo;
    context.metadata.verifiedUserID = proposed.userID;
    context.metadata.workspaceVerified = true;
    context.candidate = {proposed.accountID, proposed.userID, "generation-1"};
    context.captured = {proposed.loginGrant(), wallTime(*proposed.sourceLastRefreshAt)};
    context.namespace_ = kNamespace;
    context.metadataEpoch = uuid(0x601);
    context.seatEpoch = 2;
    return context;
}

app::CLILoginFreshnessFacts currentFacts(const app::CachedCLIImportContext& context) {
    app::CLILoginFreshnessFacts facts;
    facts.enabled = facts.currentObservationEnabled = facts.restored = facts.loaded = true;
    facts.desktopHostIsRunning = true;
    facts.refreshGeneration = uuid(0x602);
    facts.updateNamespace = kNamespace;
    facts.cliMetadataNamespace = kNamespace;
    facts.cliMetadataEpoch = context.metadataEpoch;
    facts.officialCLIAccount = context.metadata;
    facts.now = platform::SwiftDate{kObservedAt + 10};
    facts.accountEpochs = {{app::candidateSeatID(context.candidate), context.seatEpoch}};
    return facts;
}

TEST(CLILoginFreshness, HoldsOnlyWhileEveryConditionOfItsKindHolds) {
    const auto cli = capture(validRecoveryImport(Mode::cachedCLIImport).recovery430->proposed);
    const app::ExternalCurrentSyncContext sync{
        cli, validRecoveryImport(Mode::externalCurrentAccessSync).recovery430->expected, uuid(0x602)};
    struct Case {
        const char* name;
        std::function<void(app::CLILoginFreshnessFacts&, Metadata&)> change;
        bool cliCurrent;
        bool syncCurrent;
    };
    const std::vector<Case> cases{
        {"everything current", [](auto&, auto&) {}, true, true},
        {"observed 90 seconds ago", [](auto& f, auto&) { f.now = platform::SwiftDate{kObservedAt + 90}; }, true, true},
        {"observed 90.5 seconds ago", [](auto& f, auto&) { f.now = platform::SwiftDate{kObservedAt + 90.5}; }, false,
         false},
        {"observed in the future", [](auto& f, auto&) { f.now = platform::SwiftDate{kObservedAt - 1}; }, false, false},
        {"disabled", [](auto& f, auto&) { f.enabled = false; }, false, false},
        {"not observing", [](auto& f, auto&) { f.currentObservationEnabled = false; }, false, false},
        {"not loaded", [](auto& f, auto&) { f.loaded = false; }, false, false},
        {"an update being installed", [](auto& f, auto&) { f.updateInstallationLocked = true; }, false, false},
        {"the import form open", [](auto& f, auto&) { f.importFormPresented = true; }, false, false},
        {"a cancellation requested", [](auto& f, auto&) { f.importCancellationRequested = true; }, false, false},
        {"a sign-in running", [](auto& f, auto&) { f.authTask = true; }, false, false},
        {"a refresh running", [](auto& f, auto&) { f.refreshTask = true; }, false, true},
        {"a discovery running", [](auto& f, auto&) { f.discoveryTask = true; }, true, false},
        {"the cached import held", [](auto& f, auto&) { f.cachedCLIImportHeld = true; }, true, false},
        {"the desktop application not running", [](auto& f, auto&) { f.desktopHostIsRunning = false; }, true, false},
        {"another refresh generation", [](auto& f, auto&) { f.refreshGeneration = uuid(0x603); }, true, false},
        {"another metadata epoch", [](auto& f, auto&) { f.cliMetadataEpoch = uuid(0x604); }, false, false},
        {"no metadata namespace", [](auto& f, auto&) { f.cliMetadataNamespace.reset(); }, false, false},
        {"another shown account", [](auto& f, auto&) { f.officialCLIAccount->email = "other@example.com"; }, false,
         false},
        {"the seat was rebound since", [](auto& f, auto&) { f.accountEpochs.begin()->second = 3; }, false, false},
        {"identified by the official query",
         [](auto& f, Metadata& captured) {
             captured.identitySource = Metadata::IdentitySource::officialQuery;
             f.officialCLIAccount = captured;
         },
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = currentFacts(cli);
        auto captured = cli.metadata;
        c.change(facts, captured);
        auto cliContext = cli;
        auto syncContext = sync;
        cliContext.metadata = syncContext.source.metadata = captured;
        EXPECT_EQ(app::cachedCLIImportLifecycleIsCurrent(facts, cliContext), c.cliCurrent);
        EXPECT_EQ(app::externalCurrentSyncMemoryIsCurrent(facts, syncContext), c.syncCurrent);
    }
}

struct ValidationSetup {
    explicit ValidationSetup(Mode mode) : record(validRecoveryImport(mode)) {
        const auto context = capture(record.recovery430->proposed);
        cliContexts.emplace(record.id, context);
        syncContexts.emplace(record.id,
                             app::ExternalCurrentSyncContext{context, record.recovery430->expected, uuid(0x602)});
        bridge.script.grantForAllowedCLICandidate.returns(context.captured);
        bridge.script.cliLoginCandidate.returns(std::optional(context.candidate));
        bridge.script.isRunning.returns(true);
        reader.script.matchesCurrentDisplayCapture.returns(true);
    }
    app::CLILoginValidationServices services() {
        return {
            .desktop = bridge,
            .importStore = store,
            .preferences = *preferences.defaults(),
            .cachedCLIImportContexts = cliContexts,
            .externalCurrentSyncContexts = syncContexts,
            .discoveryAttempt = attempt,
            .accounts = accounts,
            .cliMetadataReader = &reader,
            .cachedCLIImportLifecycleIsCurrent = [this](const auto&) { return current; },
            .externalCurrentSyncMemoryIsCurrent = [this](const auto&) { return current; },
            .hasActiveRetirementReference = [this](const auto&) { return retiring; },
            .qualifyExternalSyncDependencies = [this](const auto&, const auto&, const auto&) { ++qualifications; },
        };
    }
    void validate(bool written) {
        if (record.recovery430->mode == Mode::cachedCLIImport)
            app::validateCachedCLIImport(services(), record, written);
        else
            app::validateExternalCurrentSync(services(), record, written);
    }
    std::optional<ErrorCase> cancelledCase(bool written) {
        return caseOf<app::ZudoRerazError>([&] { validate(written); });
    }

    ZudoRerazPendingImport record;
    platform::Uuid attempt = record.id;
    std::map<platform::Uuid, app::CachedCLIImportContext> cliContexts;
    std::map<platform::Uuid, app::ExternalCurrentSyncContext> syncContexts;
    std::map<app::SeatID, ZudoRerazAccount> accounts;
    FakeDesktopBridge bridge;
    FakeCLIMetadataReader reader;
    FaultyImportStore store;
    PreferencesFixture preferences;
    bool current = true;
    bool retiring = false;
    int qualifications = 0;
};

TEST(CachedCLIImportValidation, RefusesEveryStaleOrUnequalInput) {
    struct Case {
        const char* name;
        std::function<void(ValidationSetup&)> arrange;
    };
    const std::vector<Case> cases{
        {"no context", [](ValidationSetup& t) { t.cliContexts.clear(); }},
        {"another discovery attempt", [](ValidationSetup& t) { t.attempt = uuid(0x610); }},
        {"a stale context", [](ValidationSetup& t) { t.current = false; }},
        {"a switcher recovery", [](ValidationSetup& t) { t.bridge.script.hasRecovery.returns(true); }},
        {"a candidate the user refused",
         [](ValidationSetup& t) {
             const auto seat = app::candidateSeatID(t.cliContexts.begin()->second.candidate);
             t.preferences.defaults()->set(app::kRejectedLocalCandidatesKey,
                                           platform::UserDefaultsValue::stringArray({seat}));
         }},
        {"no cached source", [](ValidationSetup& t) { t.record.recovery430->cachedCLISource.reset(); }},
        {"another observation",
         [](ValidationSetup& t) { t.cliContexts.begin()->second.metadata.sourceInstance = uuid(0x502); }},
        {"another captured grant",
         [](ValidationSetup& t) { t.cliContexts.begin()->second.captured.grant.refreshToken = "rt_other"; }},
        {"a recorded deletion", [](ValidationSetup& t) { t.store.beginDeletion(deletionIntent(1)); }},
        {"the login on disk changed",
         [](ValidationSetup& t) {
             auto changed = t.cliContexts.begin()->second.captured;
             changed.lastRefreshAt += std::chrono::seconds(1);
             t.bridge.script.grantForAllowedCLICandidate.returns(changed);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationSetup t(Mode::cachedCLIImport);
        EXPECT_FALSE(t.cancelledCase(false));
        c.arrange(t);
        EXPECT_EQ(t.cancelledCase(false), ErrorCase::cancelled);
    }
}

TEST(CachedCLIImportValidation, AnAlreadySavedAccountIsADuplicateUntilItIsThisImportsOwnSave) {
    ValidationSetup t(Mode::cachedCLIImport);
    const auto& proposed = t.record.recovery430->proposed;
    t.accounts.emplace(proposed.seatID(), proposed);
    const auto duplicate = [&](bool written) {
        return caseOf<app::ZudoRerazJSONImportError>([&] { t.validate(written); });
    };
    EXPECT_EQ(duplicate(false), app::ZudoRerazJSONImportError::Case::duplicate);
    EXPECT_FALSE(duplicate(true));
    t.accounts.begin()->second = withToken(proposed, "rt_someone_else");
    EXPECT_EQ(duplicate(true), app::ZudoRerazJSONImportError::Case::duplicate);
}

TEST(ExternalSyncValidation, RefusesWhenTheDesktopOrTheCommandLineMoved) {
    struct Case {
        const char* name;
        std::function<void(ValidationSetup&)> arrange;
    };
    const std::vector<Case> cases{
        {"the desktop application is not running",
         [](ValidationSetup& t) { t.bridge.script.isRunning.returns(false); }},
        {"the saved account changed",
         [](ValidationSetup& t) {
             t.syncContexts.begin()->second.expected = withToken(t.record.recovery430->expected, "rt_other");
         }},
        {"no login candidate",
         [](ValidationSetup& t) {
             t.bridge.script.cliLoginCandidate.returns(std::optional<storage::DesktopLoginCandidate>());
         }},
        {"the candidate's generation changed",
         [](ValidationSetup& t) {
             auto candidate = t.syncContexts.begin()->second.source.candidate;
             candidate.generation = "generation-2";
             t.bridge.script.cliLoginCandidate.returns(std::optional(candidate));
         }},
        {"the display no longer shows the capture",
         [](ValidationSetup& t) { t.reader.script.matchesCurrentDisplayCapture.returns(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationSetup t(Mode::externalCurrentAccessSync);
        EXPECT_FALSE(t.cancelledCase(false));
        c.arrange(t);
        EXPECT_EQ(t.cancelledCase(false), ErrorCase::cancelled);
    }
}

TEST(ExternalSyncValidation, ChecksDependenciesBeforeTheWriteAndWhatRemainsAfterIt) {
    {
        ValidationSetup t(Mode::externalCurrentAccessSync);
        t.validate(false);
        EXPECT_EQ(t.qualifications, 1);
        t.validate(true);
        EXPECT_EQ(t.qualifications, 1);
    }
    struct Case {
        const char* name;
        std::function<void(ValidationSetup&)> arrange;
    };
    const std::vector<Case> cases{
        {"a switcher recovery", [](ValidationSetup& t) { t.bridge.script.hasRecovery.returns(true); }},
        {"a retirement in flight", [](ValidationSetup& t) { t.retiring = true; }},
        {"a deletion of the seat", [](ValidationSetup& t) { t.store.beginDeletion(deletionIntent(1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ValidationSetup t(Mode::externalCurrentAccessSync);
        c.arrange(t);
        EXPECT_EQ(t.cancelledCase(true), ErrorCase::cancelled);
    }
}

} // namespace
} // namespace tessory::testing::owned
