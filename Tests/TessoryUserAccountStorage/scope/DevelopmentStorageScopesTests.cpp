// The development channel's scopes: which backends they accept, the
// identifiers they derive, and the separate storage each one gets.

#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/storage/SessionBlobStores.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"
#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "../UserAccountStorageTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::useraccounts {
namespace {
using tessory::testing::errorOf;

// Shared by the tests below, so that an expectation changing one input leaves the other two at
// these values.
const Uuid kFixture = Uuid::parse("11111111-2222-4333-8444-555555555555").value();
// Sixty-four hex letters in lower case, exactly the length and alphabet the fixture scope accepts.
const std::string kDigest(64, 'a');

// True only for a ProtectedVaultError whose case is invalidNamespace. A constructor that does not
// throw gives false, so the accepting checks use EXPECT_FALSE on it.
bool refused(const std::function<void()>& make) {
    const auto error = errorOf<ProtectedVaultError>(make);
    return error && error->errorCase() == ProtectedVaultErrorCase::invalidNamespace;
}

TEST(DevelopmentStorageScopesTests, AFixtureScopeTakesOnlyAPlainLoopbackOriginAndALowerCaseDigest) {
    const DEV2LocalFixtureScope scope(kFixture, "http://127.0.0.1:8080", kDigest);
    // The derived value is pinned as a literal because the keychain account and the preference key
    // are built from it. A changed derivation would lead to other names, and what was stored under
    // the old ones would no longer be found.
    EXPECT_EQ(scope.identifier(), "73d5ebd7b05da2e3a0bbb5aabf22b4b863d710e3f13f2610da676bf0642b1677");
    EXPECT_EQ(scope.keychainAccount(), "QV_USER_ACCOUNT_V1.dev2.fixture." + scope.identifier());
    EXPECT_EQ(scope.deviceIDPreferenceKey(), "userAccountDeviceID.v1.fixture." + scope.identifier());
    EXPECT_EQ(scope, DEV2LocalFixtureScope(kFixture, "http://127.0.0.1:8080", kDigest));
    // Each scope differs from the first in one input only, the UUID, the port or the digest, which
    // shows that all three enter the identifier.
    for (const auto& other : {DEV2LocalFixtureScope(Uuid::random(), "http://127.0.0.1:8080", kDigest),
                              DEV2LocalFixtureScope(kFixture, "http://127.0.0.1:8081", kDigest),
                              DEV2LocalFixtureScope(kFixture, "http://127.0.0.1:8080", std::string(64, 'b'))}) {
        EXPECT_NE(other.identifier(), scope.identifier());
    }
    // 65535 is the highest port number. The list below holds its neighbour 65536 and, at the other
    // end, port 0.
    EXPECT_FALSE(refused([] { DEV2LocalFixtureScope(kFixture, "http://127.0.0.1:65535", kDigest); }));
    // Most entries break a single rule: a trailing slash, a name in place of the address, a port
    // that is zero, too large, zero-padded or absent, another scheme, a query. The last shows that
    // one loopback address is accepted, not the whole 127 range.
    for (const auto* origin : {"http://127.0.0.1:8080/", "http://localhost:8080", "http://127.0.0.1:0",
                               "http://127.0.0.1:65536", "http://127.0.0.1:08080", "http://127.0.0.1",
                               "https://127.0.0.1:8080", "http://127.0.0.1:8080?x", "http://127.0.0.2:8080"}) {
        EXPECT_TRUE(refused([&] { DEV2LocalFixtureScope(kFixture, origin, kDigest); })) << origin;
    }
    // Upper case, one character short, one too many, and a letter that is no hex digit.
    for (const auto& digest :
         {std::string(64, 'A'), std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g')}) {
        EXPECT_TRUE(refused([&] { DEV2LocalFixtureScope(kFixture, "http://127.0.0.1:8080", digest); })) << digest;
    }
}

TEST(DevelopmentStorageScopesTests, AStagingScopeTakesOnlyAnHttpsDnsName) {
    const DEV2StagingScope scope("https://staging.tessory.test", AccountEnvironment::dev2());
    EXPECT_EQ(scope.identifier(), "f096482c4871312e9cc883f42e41621e2e8d17686ce53984f188c6692bceff03");
    EXPECT_EQ(scope.keychainAccount(), "QV_USER_ACCOUNT_V1.dev2.staging." + scope.identifier());
    EXPECT_EQ(scope.deviceIDPreferenceKey(), "userAccountDeviceID.v1.staging." + scope.identifier());
    // Digits and inner hyphens are allowed in a label; the refused list below has hyphens at
    // either end of one.
    EXPECT_FALSE(refused([] { DEV2StagingScope("https://a-1.b2.example", AccountEnvironment::dev2()); }));
    // A DNS label holds at most 63 characters, so this is the longest one accepted; 64 is refused
    // below.
    EXPECT_FALSE(
        refused([] { DEV2StagingScope("https://" + std::string(63, 'a') + ".test", AccountEnvironment::dev2()); }));
    for (const auto& origin : {std::string("https://staging..test"), std::string("https://-staging.test"),
                               std::string("https://staging-.test"), "https://" + std::string(64, 'a') + ".test",
                               std::string("https://Staging.test"), std::string("https://staging"),
                               std::string("https://10.0.0.1"), std::string("https://localhost"),
                               std::string("https://staging.test:443"), std::string("https://staging.test/"),
                               std::string("http://staging.test"), std::string("https://u@staging.test"),
                               std::string("https://staging_x.test"), std::string("https://staging.test.")}) {
        EXPECT_TRUE(refused([&] { DEV2StagingScope(origin, AccountEnvironment::dev2()); })) << origin;
    }
    // The origin is the one accepted above, so only the environment can cause this refusal.
    EXPECT_TRUE(refused([] { DEV2StagingScope("https://staging.tessory.test", AccountEnvironment::production()); }));
}

TEST(DevelopmentStorageScopesTests, EachBackendGetsItsOwnKeychainItemAndQuarantineFolder) {
    testing::StorageRoot storage;
    // Both vaults share one keychain and one root, so whatever keeps them apart must come from
    // their scopes.
    auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
    const DEV2StagingScope staging("https://staging.tessory.test", AccountEnvironment::dev2());
    const DEV2LocalFixtureScope fixture(kFixture, "http://127.0.0.1:8080", kDigest);
    auto stagingVault = AtomicProtectedSessionVault::dev2(staging, storage.root(), keychain);
    auto fixtureVault = AtomicProtectedSessionVault::dev2(fixture, storage.root(), keychain);
    EXPECT_EQ(stagingVault->stagingScope(), staging);
    EXPECT_EQ(fixtureVault->fixtureScope(), fixture);
    stagingVault->saveSession(testing::sessionOf("token-staging"));
    // No session was ever saved here, yet the fence must still leave its own record and quarantine
    // file.
    fixtureVault->fenceLogout(std::nullopt);
    EXPECT_EQ(testing::credentialOf(*stagingVault->read().session), "token-staging");
    EXPECT_FALSE(fixtureVault->read().session);
    // One item for each vault: a shared account name would have left a single item.
    EXPECT_EQ(keychain->itemCount(), 2u);
    // The folder is named "fixtures" in the plural, while the keychain account and the preference
    // key say "fixture".
    const auto base = storage.root() / "tessory.mac.dev2/UserSession/v1";
    EXPECT_TRUE(std::filesystem::is_regular_file(base / "staging" / staging.identifier() / "logout-quarantine.json"));
    EXPECT_TRUE(std::filesystem::is_regular_file(base / "fixtures" / fixture.identifier() / "logout-quarantine.json"));
    EXPECT_EQ(testing::modeOf(storage.root() / "tessory.mac.dev2"), 0700u);
}

} // namespace
} // namespace tessory::useraccounts
