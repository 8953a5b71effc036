// The application-managed root and the seat storage roots: layout, path
// checks, authorizations and sessions.

#include "TessoryAppStorageRuntime/seats/SeatTestSupport.hpp"

#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using namespace seattesting;
using StorageRootError = AppManagedStorageRuntimeError;
using SeatError = AccountSeatStorageRuntimeError;
using namespace std::chrono_literals;

class AppManagedStorageRootTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path container = directory / "support";
    FoundationDate now = seconds(1'000'000);

    void SetUp() override { std::filesystem::create_directory(container); }

    AppManagedStorageRuntime runtime(TessoryIdentityChannel channel = TessoryIdentityChannel::final) const {
        return AppManagedStorageRuntime(channel, std::nullopt, [path = container] { return path; });
    }
    AppManagedStorageOperationAuthorization
    configure(StorageConsentPurpose purpose = StorageConsentPurpose::configureRoot,
              const std::string& root = "app-managed-final-storage-v1") const {
        return authorization(appManaged(root), purpose, now);
    }
};

TEST_F(AppManagedStorageRootTests, LayoutAndActivation) {
    const AppManagedStorageLayout layout(container / ".", TessoryIdentityChannel::preview);
    EXPECT_EQ(layout.runtimeRootURL(), container / "Tessory Preview" / "Storage" / "v1");
    EXPECT_EQ(layout.rootReference().id().rawValue(), "app-managed-preview-storage-v1");
    EXPECT_EQ(layout.description(), "AppManagedStorageLayout(channel: preview, root: opaque)");
    EXPECT_EQ(errorOf<StorageRootError>([] { AppManagedStorageLayout("relative/path", TessoryIdentityChannel::final); }),
              StorageRootError(StorageRootError::Case::invalidContainer));

    std::filesystem::create_directory(container / "Tessory");
    ::chmod((container / "Tessory").c_str(), 0755);
    const auto session = runtime().activate(configure(), now);
    EXPECT_EQ(modeOf(container / "Tessory"), 0700u);
    EXPECT_EQ(modeOf(container / "Tessory" / "Storage" / "v1"), 0700u);
    EXPECT_EQ(session.store().rootURL(), container / "Tessory" / "Storage" / "v1");
    EXPECT_EQ(session.description(), "AppManagedStorageSession(root: opaque)");
    EXPECT_EQ(runtime().description(), "AppManagedStorageRuntime(channel: final, root: opaque, active: false)");

    const auto lease = session.acquireWriter(DomainID<foundation::StoreLeaseDomain>("lease"),
                                             DomainID<foundation::StoreOwnerDomain>("tessory-test"), now, 60s);
    const auto second = runtime().activate(configure(), now);
    EXPECT_EQ(errorOf<foundation::StoreCoordinationError>([&] {
                  second.acquireWriter(DomainID<foundation::StoreLeaseDomain>("lease-2"),
                                       DomainID<foundation::StoreOwnerDomain>("tessory-test"), now, 60s);
              }),
              foundation::StoreCoordinationError(foundation::StoreCoordinationError::Case::writerConflict));
    EXPECT_EQ(errorOf<foundation::StoreCoordinationError>([&] {
                  second.acquireWriter(DomainID<foundation::StoreLeaseDomain>("lease-3"),
                                       DomainID<foundation::StoreOwnerDomain>("tessory-test"), now, 0.5s);
              }),
              foundation::StoreCoordinationError(foundation::StoreCoordinationError::Case::invalidDuration));
    (void)lease;
}

TEST_F(AppManagedStorageRootTests, RefusedPathsAreLeftUntouched) {
    const auto product = container / "Tessory";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        StorageRootError expected;
    };
    const std::vector<Case> cases = {
        {"missing container", [&] { std::filesystem::remove_all(container); },
         StorageRootError(StorageRootError::Case::containerUnavailable)},
        {"container is a file",
         [&] {
             std::filesystem::remove_all(container);
             writeFixtureFile(container, "x");
         },
         StorageRootError(StorageRootError::Case::invalidContainer)},
        {"container is a link",
         [&] {
             std::filesystem::remove_all(container);
             std::filesystem::create_directory(directory / "real");
             std::filesystem::create_directory_symlink(directory / "real", container);
         },
         StorageRootError(StorageRootError::Case::symbolicLinkRejected)},
        {"product directory is a link",
         [&] {
             std::filesystem::create_directory(directory / "elsewhere");
             std::filesystem::create_directory_symlink(directory / "elsewhere", product);
         },
         StorageRootError(StorageRootError::Case::symbolicLinkRejected)},
        {"product directory is a file", [&] { writeFixtureFile(product, "x"); }, StorageRootError(StorageRootError::Case::invalidContainer)},
        {"product directory open to others",
         [&] {
             std::filesystem::create_directory(product);
             ::chmod(product.c_str(), 0777);
         },
         StorageRootError(StorageRootError::Case::invalidContainer)},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(directory.path());
        std::filesystem::create_directories(container);
        c.arrange();
        EXPECT_EQ(errorOf<StorageRootError>([&] { runtime().activate(configure(), now); }), c.expected) << c.name;
    }
    EXPECT_EQ(modeOf(product), 0777u) << "a directory others may write to is refused, not narrowed";
    EXPECT_FALSE(std::filesystem::exists(product / "Storage"));
}

TEST_F(AppManagedStorageRootTests, ForeignOwnerIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
    const auto product = container / "Tessory";
    std::filesystem::create_directory(product);
    ::chmod(product.c_str(), 0755);
    ASSERT_EQ(::chown(product.c_str(), 65534, 65534), 0);
    EXPECT_EQ(errorOf<StorageRootError>([&] { runtime().activate(configure(), now); }), StorageRootError(StorageRootError::Case::invalidContainer));
    EXPECT_EQ(modeOf(product), 0755u);
}

TEST_F(AppManagedStorageRootTests, Authorizations) {
    const struct {
        const char* name;
        std::function<void()> attempt;
        StorageRootError expected;
    } cases[] = {
        {"other purpose", [&] { runtime().activate(configure(StorageConsentPurpose::readHealth), now); },
         StorageRootError(StorageRootError::Case::invalidAuthorization)},
        {"other root", [&] { runtime().activate(configure(StorageConsentPurpose::configureRoot, "other-root"), now); },
         StorageRootError(StorageRootError::Case::invalidAuthorization)},
        {"at expiry", [&] { runtime().activate(configure(), now + 60s); }, StorageRootError(StorageRootError::Case::expiredAuthorization)},
        {"decided after at", [&] { runtime().activate(configure(), now - 1s); },
         StorageRootError(StorageRootError::Case::invalidAuthorization)},
        {"denied receipt",
         [&] {
             const auto request = consentRequest(appManaged("app-managed-final-storage-v1"),
                                                 StorageConsentPurpose::configureRoot, now, std::nullopt);
             AppManagedStorageOperationAuthorization(
                 request,
                 foundation::StorageConsentReceipt(DomainID<foundation::ReceiptDomain>("r"), request,
                                                   foundation::StorageConsentState::denied, now),
                 now);
         },
         StorageRootError(StorageRootError::Case::invalidAuthorization)},
        {"user-selected root",
         [&] {
             const auto request =
                 consentRequest(foundation::StorageRootReference(
                                    rootID("x"), foundation::StorageRootOwnership::userSelected, std::nullopt),
                                StorageConsentPurpose::configureRoot, now, std::nullopt);
             AppManagedStorageOperationAuthorization(
                 request,
                 foundation::StorageConsentReceipt(DomainID<foundation::ReceiptDomain>("r"), request,
                                                   foundation::StorageConsentState::granted, now),
                 now);
         },
         StorageRootError(StorageRootError::Case::invalidAuthorization)},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf<StorageRootError>(c.attempt), c.expected) << c.name;

    const auto request = consentRequest(appManaged("app-managed-final-storage-v1"),
                                        StorageConsentPurpose::configureRoot, now, std::nullopt);
    const AppManagedStorageOperationAuthorization forever(
        request,
        foundation::StorageConsentReceipt(DomainID<foundation::ReceiptDomain>("r"), request,
                                          foundation::StorageConsentState::granted, now + 5s),
        now + 5s);
    EXPECT_NO_THROW(runtime().activate(forever, now + 100'000s)) << "no expiry, never expires";

    const auto session = runtime().activate(configure(), now);
    const auto [lease, write] = session.acquireWriter(DomainID<foundation::StoreLeaseDomain>("lease"),
                                                      DomainID<foundation::StoreOwnerDomain>("tessory-test"), now, 60s);
    (void)lease;
    const foundation::AccountSeatRegistrySnapshot payload =
        foundation::AccountSeatRegistrySnapshot::empty(rootID("x"), now);
    const foundation::PersistenceEnvelope<foundation::AccountSeatRegistrySnapshot> envelope(
        DomainID<foundation::RecordDomain>("record"), 1, now, now,
        foundation::RecordProvenance(foundation::FoundationComponent::foundation, std::nullopt),
        foundation::FoundationIntegrity::payloadDigest(payload), payload);
    EXPECT_EQ(errorOf<StorageRootError>([&] { session.save(envelope, std::nullopt, configure(), write, now); }),
              StorageRootError(StorageRootError::Case::invalidAuthorization));
    EXPECT_FALSE(std::filesystem::exists(session.store().recordsURL() / "record.json"));
    EXPECT_NO_THROW(session.save(envelope, std::nullopt, configure(StorageConsentPurpose::writeRecords), write, now));
}

class AccountSeatStorageTests : public AppManagedStorageRootTests {
protected:
    AccountSeatStorageRuntime seatRuntime(const foundation::AccountSeatRegistry& registry,
                                          const std::string& seat) const {
        return AccountSeatStorageRuntime(registry, seatID(seat), TessoryIdentityChannel::final,
                                         [path = container] { return path; });
    }
    AppManagedStorageOperationAuthorization seatAuthorization(const std::string& root) const {
        return authorization(appManaged(root), StorageConsentPurpose::configureRoot, now);
    }
};

TEST_F(AccountSeatStorageTests, LeafNamesFollowTheStateRoot) {
    const auto leafA = accountSeatDirectoryLeaf(rootID("root-a"));
    EXPECT_EQ(leafA.size(), 69u);
    EXPECT_TRUE(leafA.starts_with("seat-"));
    EXPECT_EQ(leafA, accountSeatDirectoryLeaf(rootID("root-a")));
    EXPECT_NE(leafA, accountSeatDirectoryLeaf(rootID("root-b")));

    const auto registry = registryWith({{"a", "root-a"}});
    const auto session = seatRuntime(registry, "a").activate(registry, seatAuthorization("root-a"), now);
    EXPECT_EQ(session.runtimeRootURL(), container / "Tessory" / "AccountSeats" / "v1" / leafA);
    EXPECT_EQ(modeOf(session.runtimeRootURL()), 0700u);
    EXPECT_EQ(session.description(), "AccountSeatStorageSession(seat: opaque, root: opaque)");
    EXPECT_EQ(seatRuntime(registry, "a").description(),
              "AccountSeatStorageRuntime(channel: final, seat: opaque, root: opaque, active: false)");
}

TEST_F(AccountSeatStorageTests, RegistryChecksComeFirst) {
    const auto registry = registryWith({{"a", "root-a"}, {"b", "root-b"}});
    const auto runtime = seatRuntime(registry, "a");
    EXPECT_EQ(errorOf<SeatError>([&] { seatRuntime(registry, "zz"); }), SeatError(SeatError::Case::unknownSeat));

    auto retired = registry;
    retired.retireSeat(seatID("a"), millis(2000));
    const auto rebound = registryWith({{"a", "root-c"}});
    const auto withoutSeat = registryWith({{"b", "root-b"}});
    const auto expired = authorization(appManaged("root-a"), StorageConsentPurpose::configureRoot, now - 120s);
    const struct {
        const char* name;
        const foundation::AccountSeatRegistry* current;
        AppManagedStorageOperationAuthorization auth;
        SeatError expected;
    } cases[] = {
        {"removed", &withoutSeat, expired, SeatError(SeatError::Case::unknownSeat)},
        {"retired", &retired, expired, SeatError(SeatError::Case::retiredSeat)},
        {"rebound", &rebound, expired, SeatError(SeatError::Case::rootBindingMismatch)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf<SeatError>([&] { runtime.activate(*c.current, c.auth, now); }), c.expected) << c.name;
    }
    EXPECT_EQ(errorOf<StorageRootError>([&] {
                  runtime.activate(registry,
                                   authorization(appManaged("app-managed-final-storage-v1"),
                                                 StorageConsentPurpose::configureRoot, now),
                                   now);
              }),
              StorageRootError(StorageRootError::Case::invalidAuthorization));
    EXPECT_FALSE(std::filesystem::exists(container / "Tessory")) << "nothing is made before the checks pass";
}

TEST_F(AccountSeatStorageTests, PhysicalRootMustBeAPrivateDirectory) {
    const auto registry = registryWith({{"a", "root-a"}});
    const auto physical = container / "Tessory" / "AccountSeats" / "v1" / accountSeatDirectoryLeaf(rootID("root-a"));
    std::filesystem::create_directories(physical.parent_path());
    std::filesystem::create_directory(directory / "elsewhere");
    std::filesystem::create_directory_symlink(directory / "elsewhere", physical);
    EXPECT_EQ(
        errorOf<SeatError>([&] { seatRuntime(registry, "a").activate(registry, seatAuthorization("root-a"), now); }),
        SeatError(SeatError::Case::symbolicLinkRejected));
    std::filesystem::remove(physical);
    writeFixtureFile(physical, "x");
    EXPECT_EQ(
        errorOf<SeatError>([&] { seatRuntime(registry, "a").activate(registry, seatAuthorization("root-a"), now); }),
        SeatError(SeatError::Case::invalidContainer));
}

} // namespace
} // namespace tessory::storage
