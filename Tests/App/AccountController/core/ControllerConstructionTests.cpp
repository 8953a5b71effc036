// Which dependencies construction chooses from what was passed, and the two
// identities it derives for stored records.

#include "AccountController/core/ControllerConstruction.hpp"
#include "AccountController/core/ResettableQueueStorage.hpp"

#include "App/AccountController/support/ControllerHarness.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryFoundation/queue/AccountQueueNamespacedStorage.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using foundation::AccountQueueSettingsPersistenceError;
using foundation::AccountQueueSettingsPersistenceErrorCase;

// Hands resolveControllerDependencies a set of passed parts and an environment, then checks the
// concrete types, pointers and callables in what comes back. The fixture supplies a complete
// baseline for both arguments; a test adds, replaces or removes a part and moves the result into
// the call, so a changed outcome can be traced to that part. The environment points into the
// harness and names the temporary folder, so both are members that live as long as the test. The
// parameterised tests at the end reuse the same baseline for the two derived identities.
class ControllerConstruction : public ::testing::Test {
protected:
    // Store, queue storage, command-line reader and display observer stay unset, so a test that
    // adds none of them sees what construction picks by default. Transport and preferences are
    // filled in because construction throws without them.
    ZudoRerazAccountControllerParameters passedDesktop() {
        ZudoRerazAccountControllerParameters parameters;
        parameters.transport = harness.transport;
        parameters.preferences = harness.preferences.defaults();
        parameters.desktop = harness.desktop;
        return parameters;
    }

    // Runtime and clock are plain pointers into the harness, so the result must not outlive the
    // fixture. Each call makes a new keychain backend, while the support folder is the same for
    // the whole test.
    ZudoRerazAccountControllerEnvironment environment() {
        ZudoRerazAccountControllerEnvironment result;
        result.runtime = &harness.runtime.runtime;
        result.clock = &harness.runtime.clock;
        result.keychain = std::make_shared<platform::KeychainMemoryBackend>();
        result.applicationSupport = support.path();
        result.bundleIdentifier = "tessory.mac.stable";
        return result;
    }

    // Gives back the case of the persistence error that a read throws. An exception of another
    // type is not caught and fails the test by itself.
    static AccountQueueSettingsPersistenceErrorCase queueReadError(foundation::AccountQueueSettingsDataStorage& queue) {
        try {
            queue.read();
        } catch (const AccountQueueSettingsPersistenceError& error) {
            return error.errorCase();
        }
        // A read that succeeds is recorded as a failure here; the value returned next only
        // satisfies the signature, and it also differs from the unavailable case the caller
        // expects.
        ADD_FAILURE() << "the queue storage answered a read";
        return AccountQueueSettingsPersistenceErrorCase::invalidData;
    }

    testing::ControllerHarness harness;
    // googletest builds a new fixture object for each test, so this folder is not carried over
    // from one test to the next.
    testing::TemporaryDirectory support{"tessory-controller-support"};
};

TEST_F(ControllerConstruction, APassedStoreWithoutQueueStorageGetsARefusingQueue) {
    auto parameters = passedDesktop();
    // Only the store is passed. The environment still has a data folder, a known build and a
    // keychain, so the refusing queue follows from the passed store and not from something lacking
    // there.
    parameters.store = harness.accounts;
    const auto chosen = resolveControllerDependencies(std::move(parameters), environment());

    // The assertion stops the test before the next lines dereference a queue of an unexpected
    // kind.
    ASSERT_TRUE(dynamic_cast<UnavailableAccountQueueSettingsStorage*>(chosen.queueStorage.get()));
    EXPECT_EQ(queueReadError(*chosen.queueStorage), AccountQueueSettingsPersistenceErrorCase::unavailable);
    EXPECT_THROW(chosen.queueStorage->commit({1}, std::nullopt), AccountQueueSettingsPersistenceError);
    // The protocol's default commit-and-read fails the same way.
    EXPECT_THROW(chosen.queueStorage->commitAndRead({1}, std::nullopt), AccountQueueSettingsPersistenceError);
}

TEST_F(ControllerConstruction, WithoutAPassedStoreTheQueueLivesUnderTheDataFolder) {
    const auto chosen = resolveControllerDependencies(passedDesktop(), environment());
    // The namespaced store, behind the watch of its refusal that a reset clears.
    const auto* queue = dynamic_cast<ResettableQueueStorage*>(chosen.queueStorage.get());
    // Must be an assertion, since the next line goes through the pointer, which is null if the
    // cast fails.
    ASSERT_TRUE(queue);
    // The mark is set by a refused read or commit, and nothing has used the queue yet.
    EXPECT_FALSE(queue->refusedForAnotherCopy());
    EXPECT_TRUE(dynamic_cast<ZudoRerazAccountStore*>(chosen.store.get()));
    EXPECT_TRUE(dynamic_cast<ZudoRerazImportStore*>(chosen.importStore.get()));
}

TEST_F(ControllerConstruction, NoDataFolderOrAnUnknownBuildStillStartsWithARefusingQueue) {
    auto noFolder = environment();
    // With no folder there is nowhere to put the queue, yet construction has to return normally:
    // the refusal is left to the queue's own reads and commits.
    noFolder.applicationSupport.reset();
    auto chosen = resolveControllerDependencies(passedDesktop(), std::move(noFolder));
    EXPECT_TRUE(dynamic_cast<UnavailableAccountQueueSettingsStorage*>(chosen.queueStorage.get()));

    auto unknownBuild = environment();
    // Folder and keychain are present again, so the bundle identifier alone turns the queue into
    // the refusing one.
    unknownBuild.bundleIdentifier = "org.example.other";
    chosen = resolveControllerDependencies(passedDesktop(), std::move(unknownBuild));
    EXPECT_TRUE(dynamic_cast<UnavailableAccountQueueSettingsStorage*>(chosen.queueStorage.get()));
}

TEST_F(ControllerConstruction, AnotherKindOfStoreKeepsItsLedgerInMemory) {
    auto parameters = passedDesktop();
    parameters.store = harness.accounts;
    const auto chosen = resolveControllerDependencies(std::move(parameters), environment());
    // The same environment gives a ZudoRerazImportStore when no store is passed, so the choice of
    // ledger follows the store and not the folder or keychain.
    EXPECT_TRUE(dynamic_cast<ZudoRerazMemoryImportStore*>(chosen.importStore.get()));
    EXPECT_EQ(chosen.store, harness.accounts);
}

TEST_F(ControllerConstruction, APassedDesktopWithoutAReaderMeansNoCommandLineReader) {
    auto parameters = passedDesktop();
    parameters.guiDisplayObserver = harness.displayObserver;
    const auto chosen = resolveControllerDependencies(std::move(parameters), environment());
    // The missing reader stays null instead of being filled with a default, so code that uses the
    // chosen parts has to allow for a null reader.
    EXPECT_EQ(chosen.cliMetadataReader, nullptr);
    EXPECT_EQ(chosen.guiDisplayObserver, harness.displayObserver);
    EXPECT_EQ(chosen.desktop, harness.desktop);
}

// The kind of reader decides: with the default identity reader the passed observer is dropped,
// with the harness's own reader it is kept. Both halves pass the same observer, so only the reader
// differs.
TEST_F(ControllerConstruction, TheDefaultIdentityReaderReplacesThePassedDisplayObserver) {
    auto defaultReader = std::make_shared<testing::FakeDefaultCLIIdentityReader>();
    auto parameters = passedDesktop();
    parameters.cliMetadataReader = defaultReader;
    parameters.guiDisplayObserver = harness.displayObserver;
    auto chosen = resolveControllerDependencies(std::move(parameters), environment());
    EXPECT_EQ(chosen.cliMetadataReader, defaultReader);
    EXPECT_EQ(chosen.guiDisplayObserver, nullptr);

    // The parameters were moved from above, so they are rebuilt in full before being used again.
    parameters = passedDesktop();
    parameters.cliMetadataReader = harness.cliReader;
    parameters.guiDisplayObserver = harness.displayObserver;
    chosen = resolveControllerDependencies(std::move(parameters), environment());
    EXPECT_EQ(chosen.guiDisplayObserver, harness.displayObserver);
}

TEST_F(ControllerConstruction, WithoutAPassedFlushThePreferencesAreSynchronised) {
    const auto chosen = resolveControllerDependencies(passedDesktop(), environment());
    // The default flush is a callable that works on the passed preferences and reports its outcome
    // as a bool.
    EXPECT_TRUE(chosen.synchronizePreferences());
    // Failure is switched on after the dependencies were resolved, and the callable still sees it:
    // it goes to the live preferences at each call. It answers false and does not throw, so a
    // caller has to look at the result.
    harness.preferences.defaults()->failFlushesForTesting(true);
    harness.preferences.defaults()->set("codexDisplaySeatID", platform::UserDefaultsValue::string("seat"));
    EXPECT_FALSE(chosen.synchronizePreferences());
}

TEST_F(ControllerConstruction, RequiredPartsAreChecked) {
    // Each block starts from a complete baseline and takes away one part, so the exception can
    // only come from that part.
    auto noTransport = passedDesktop();
    noTransport.transport.reset();
    EXPECT_THROW(resolveControllerDependencies(std::move(noTransport), environment()), std::invalid_argument);

    auto noPreferences = passedDesktop();
    noPreferences.preferences.reset();
    EXPECT_THROW(resolveControllerDependencies(std::move(noPreferences), environment()), std::invalid_argument);

    auto noRuntime = environment();
    noRuntime.runtime = nullptr;
    EXPECT_THROW(resolveControllerDependencies(passedDesktop(), std::move(noRuntime)), std::invalid_argument);

    // The default stores need the keychain.
    auto noKeychain = environment();
    noKeychain.keychain.reset();
    EXPECT_THROW(resolveControllerDependencies(passedDesktop(), std::move(noKeychain)), std::invalid_argument);
}

// One row of the identity table; an empty optional means that the input is absent. The two scope
// fields must be set together, because the test checks only the owner before it dereferences both.
struct IdentityCase {
    const char* name;
    std::optional<std::string> scopeOwner;
    std::optional<std::string> scopeNamespace;
    std::optional<std::string> storedNamespace;
    std::optional<std::string> bundleIdentifier;
    std::string expectedNamespace;
    std::string expectedOwner;
    // Whether storeReconnectNamespace finds a value in the preferences. A stored UUID gives one;
    // nothing stored, or a stored "primary", gives none.
    bool storesGetANamespace;
};

// The fixture derives from the plain Test class, so the parameter interface is added beside it
// instead of through TestWithParam.
class ControllerIdentities : public ControllerConstruction, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(ControllerIdentities, ComeFromTheScopeTheStoredNamespaceOrTheBuild) {
    const auto& example = GetParam();
    const auto& defaults = harness.preferences.defaults();
    // The namespace has to be in the preferences before the dependencies are resolved and the
    // identities are read.
    if (example.storedNamespace)
        defaults->set("codexReconnectNamespace", platform::UserDefaultsValue::string(*example.storedNamespace));
    auto parameters = passedDesktop();
    if (example.scopeOwner)
        parameters.runtimeScope =
            ZudoRerazRuntimeScope{*example.scopeOwner, *example.scopeNamespace, defaults, [] { return true; }};
    // The explicit this is needed because the new local variable hides the method of the same
    // name, even within its own initialiser.
    auto environment = this->environment();
    // Assigned even when the row has no identifier, so that "noBundleIdentifier" really runs
    // without the baseline's "tessory.mac.stable".
    environment.bundleIdentifier = example.bundleIdentifier;

    const auto chosen = resolveControllerDependencies(std::move(parameters), std::move(environment));
    // In the row "aUuidIsBoth" the stored UUID becomes the namespace and the build "tessory.mac"
    // the owner. In "theScopeWins" both come from the scope, although "primary" is stored and the
    // build is a known one.
    EXPECT_EQ(updateNamespace(chosen), example.expectedNamespace);
    EXPECT_EQ(replacementOwner(chosen), example.expectedOwner);
    // This reads the preferences directly and takes no account of the scope, which is why
    // "theScopeWins" expects no value here.
    EXPECT_EQ(storeReconnectNamespace(*defaults).has_value(), example.storesGetANamespace);
}

// The owner falls back to "tessory.mac" both for a missing identifier and for
// "tessory.mac.preview". Row names become part of the test names, so they must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerIdentities,
    ::testing::Values(
        IdentityCase{"nothingStored", {}, {}, {}, "tessory.mac.stable", "primary", "tessory.mac.stable", false},
        IdentityCase{"primaryIsNoStoreNamespace",
                     {},
                     {},
                     "primary",
                     "tessory.mac.stable",
                     "primary",
                     "tessory.mac.stable",
                     false},
        IdentityCase{"aUuidIsBoth",
                     {},
                     {},
                     "0F8E7C6A-1B2C-4D3E-8F90-A1B2C3D4E5F6",
                     "tessory.mac",
                     "0F8E7C6A-1B2C-4D3E-8F90-A1B2C3D4E5F6",
                     "tessory.mac",
                     true},
        IdentityCase{"noBundleIdentifier", {}, {}, {}, {}, "primary", "tessory.mac", false},
        IdentityCase{"otherBuild", {}, {}, {}, "tessory.mac.preview", "primary", "tessory.mac", false},
        IdentityCase{"theScopeWins", "scope.owner", "scope-namespace", "primary", "tessory.mac.stable",
                     "scope-namespace", "scope.owner", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessory::app
