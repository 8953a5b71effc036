// The seat pool's picture read from real stored records: a registry in the
// app-managed root of a private container and each seat's stored status in
// its own seat storage, written as the seat services write them.

#include "Surface/projections/AccountSeatPoolSurfaceAdapter.hpp"

#include "TessoryAppStorageRuntime/seats/AccountSeatStorageRuntime.hpp"
#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatStatus.hpp"
#include "TessoryAppStorageRuntime/seats/ChatGPTPreferredSeatSelectionService.hpp"
#include "TessoryFoundation/seats/AccountSeatRegistryStoreBinding.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace tessory::app {
namespace {

using boundary::TessoryIdentityChannel;
using foundation::DomainID;
using foundation::FoundationDate;
using AccountSeatPoolSurfaceAdapterStatus = AccountSeatSurfaceStatus;
using namespace std::chrono_literals;

// Takes seconds since 1970 and passes milliseconds on: seconds(1000) becomes 1,000,000 ms.
FoundationDate seconds(double value) { return foundation::dateFromMillisecondsSince1970(value * 1000); }
DomainID<foundation::ExecutionSeatDomain> seatID(const std::string& text) {
    return DomainID<foundation::ExecutionSeatDomain>(text);
}
DomainID<foundation::StorageRootReferenceDomain> rootID(const std::string& text) {
    return DomainID<foundation::StorageRootReferenceDomain>(text);
}

// Fixture that collects seats, bindings and a preference in memory, then writes them to disk for
// the adapter to read back. The order matters: fill the fields, call store() once, then
// recordStatus() for single seats, then read. Seats added after store() are not in the saved
// registry.
class AccountSeatPoolSurfaceAdapterTests : public ::testing::Test {
protected:
    // The members below are initialised in declaration order and build on each other: the
    // container takes the directory's path, the resolver copies the container, and the adapter
    // takes the resolver. Moving one above its source would read an uninitialised member.
    tessory::testing::TemporaryDirectory directory;
    std::filesystem::path container = directory.path();
    storage::ApplicationSupportContainerResolver resolver = [path = container] { return path; };
    // Fixed clock, so that ages in the tests are exact. The adapter reads it through a lambda at
    // each call.
    FoundationDate now = seconds(5'000'000);
    AccountSeatPoolSurfaceAdapter adapter{[this] { return now; }, resolver};
    std::vector<foundation::AccountSeatRecord> seats;
    std::vector<foundation::AccountSeatTaskBinding> bindings;
    std::optional<DomainID<foundation::ExecutionSeatDomain>> preferred;
    // Placeholder until store() replaces it with the registry built from the collected fields.
    foundation::AccountSeatRegistry registry{rootID("app-managed-final-storage-v1"), seconds(1000)};

    // Gives each seat a storage root of its own, named after it: seat "a" gets "root-a". The
    // integration defaults to the one the pool shows; another value makes a seat that the pool
    // should leave out.
    void addSeat(const std::string& seat, const std::string& label, const std::string& integration = "chatgpt") {
        seats.push_back(foundation::AccountSeatRecord::registered(
            seatID(seat), DomainID<foundation::IntegrationDomain>(integration), rootID("root-" + seat),
            foundation::AccountSeatLabel::validating(label), seconds(1000)));
    }

    // Saves the registry as its first stored revision, as an outside writer would.
    void store() {
        // Kept in the member as well as saved, because recordStatus() opens seat storage from this
        // same registry.
        registry = foundation::AccountSeatRegistry(foundation::AccountSeatRegistrySnapshot(
            rootID("app-managed-final-storage-v1"), 1, seats, bindings, preferred, seconds(1000)));
        const storage::AppManagedStorageRuntime runtime(TessoryIdentityChannel::final, std::nullopt, resolver);
        // The authorization here and the record ID below come from the adapter itself, so the
        // seeded record lies where the adapter looks for it, with no second copy of the ID to keep
        // in step.
        const auto session =
            runtime.activate(AccountSeatPoolSurfaceAdapter::authorization(runtime.expectedRootReference(), now), now);
        // Writing takes a lease on the store, here 60 seconds from now, and the save is handed the
        // write authority that comes with it.
        const auto [lease, write] =
            session.acquireWriter(DomainID<foundation::StoreLeaseDomain>("seed-lease"),
                                  DomainID<foundation::StoreOwnerDomain>("tessory-test"), now, 60s);
        session.store().saveAccountSeatRegistry(
            registry, {runtime.expectedRootReference().id(), AccountSeatPoolSurfaceAdapter::registryRecordID()},
            std::nullopt, seconds(1000), write, session.coordinator(), now);
        // Given back at once, so no writer still holds the root when the test goes on to read.
        session.coordinator().release(lease.leaseID(), lease.ownerID(), lease.rootReferenceID());
    }

    // Writes one seat's status as if it had been observed at the given time. Needs store() first,
    // since the seat is looked up in the saved registry.
    void recordStatus(const std::string& seat, storage::ChatGPTAccountSeatPlan plan, FoundationDate observedAt) {
        const storage::AccountSeatStorageRuntime runtime(registry, seatID(seat), TessoryIdentityChannel::final,
                                                         resolver);
        // Activation uses the present time, while the lease, consent and receipt below are all
        // dated at the observation. A status 301 seconds old is thus written under a lease that
        // ran out 241 seconds before now, yet was valid at the moment it records.
        const auto session = runtime.activate(
            registry, AccountSeatPoolSurfaceAdapter::authorization(runtime.expectedRootReference(), now), now);
        const auto [lease, write] =
            session.acquireWriter(DomainID<foundation::StoreLeaseDomain>("status-lease"),
                                  DomainID<foundation::StoreOwnerDomain>("tessory-test"), observedAt, 60s);
        // Asks for the minimum scopes of the same purpose it names, and is open for 60 seconds
        // from the observation, which covers the write made at that very time.
        const foundation::StorageConsentRequest request(
            DomainID<foundation::ConsentRequestDomain>("status-request"), runtime.expectedRootReference(),
            foundation::StorageConsentPurpose::writeRecords,
            foundation::StorageConsentPolicy::minimumScopes(foundation::StorageConsentPurpose::writeRecords),
            foundation::FoundationComponent::hostArtifact, observedAt, observedAt + 60s);
        // Answers exactly this request; the two are passed on together as the authorization of the
        // write.
        const foundation::StorageConsentReceipt receipt(DomainID<foundation::ReceiptDomain>("status-receipt"), request,
                                                        foundation::StorageConsentState::granted, observedAt);
        storage::ChatGPTAccountSeatStatusStore(session).recordVerifiedDestinationAccountRead(
            plan, observedAt, storage::AppManagedStorageOperationAuthorization(request, receipt, observedAt), write);
        session.coordinator().release(lease.leaseID(), lease.ownerID(), lease.rootReferenceID());
    }

    // Finds the first item with this label, or null. The pointer goes into the projection's own
    // list, so the projection must outlive it.
    const AccountSeatSurfaceItem* item(const AccountSeatPoolSurfaceProjection& projection, const std::string& label) {
        for (const auto& candidate : projection.items) {
            if (candidate.displayLabel == label) return &candidate;
        }
        return nullptr;
    }
};

TEST_F(AccountSeatPoolSurfaceAdapterTests, WithoutAStoredRegistryThePictureIsUnavailable) {
    EXPECT_EQ(adapter.read(), AccountSeatPoolSurfaceProjection::productionUnavailable());

    // This resolver throws instead of returning a path. The registry is stored after the adapter
    // is made but before it reads, so the result below comes from the unreachable container and
    // not from an absent registry.
    const AccountSeatPoolSurfaceAdapter unreachable(
        [this] { return now; }, []() -> std::filesystem::path { throw std::runtime_error("none"); });
    addSeat("a", "A");
    store();
    EXPECT_EQ(unreachable.read(), AccountSeatPoolSurfaceProjection::productionUnavailable())
        << "a container that cannot be resolved fails closed";
}

TEST_F(AccountSeatPoolSurfaceAdapterTests, EachSeatShowsItsStoredStatusAsFarAsItCanBeTrusted) {
    using Plan = storage::ChatGPTAccountSeatPlan;
    // The rows sit on both sides of the limits: 300 seconds old still counts as verified and 301
    // does not, and an observation one second ahead of the clock is not trusted either. An unknown
    // plan leaves the status verified and changes just the label.
    const struct {
        const char* seat;
        // Subtracted from now, so -1 gives a time one second in the future.
        std::optional<double> ageSeconds; // none: no status stored
        Plan plan;
        AccountSeatPoolSurfaceAdapterStatus status;
        const char* planLabel;
    } cases[] = {
        {"fresh", 10, Plan::team, AccountSeatPoolSurfaceAdapterStatus::verified, "Team"},
        {"edge", 300, Plan::plus, AccountSeatPoolSurfaceAdapterStatus::verified, "Plus"},
        {"stale", 301, Plan::plus, AccountSeatPoolSurfaceAdapterStatus::awaitingAuthoritativeRead, "套餐待复核"},
        {"future", -1, Plan::plus, AccountSeatPoolSurfaceAdapterStatus::awaitingAuthoritativeRead, "套餐待复核"},
        {"unknownplan", 0, Plan::unknown, AccountSeatPoolSurfaceAdapterStatus::verified, "套餐待确认"},
        {"none", std::nullopt, Plan::plus, AccountSeatPoolSurfaceAdapterStatus::awaitingAuthoritativeRead, "套餐待复核"},
    };
    for (const auto& entry : cases) addSeat(entry.seat, entry.seat);
    // Stored in the same registry under another integration, so the count of six below shows that
    // the adapter filters by integration.
    addSeat("other", "other", "codex");
    store();
    for (const auto& entry : cases) {
        // The row without an age writes nothing, and its plan value is not used.
        if (entry.ageSeconds)
            recordStatus(entry.seat, entry.plan,
                         now - std::chrono::milliseconds(static_cast<long>(*entry.ageSeconds * 1000)));
    }

    const auto projection = adapter.read();
    EXPECT_EQ(projection.sourceLabel, "Tessory Seat Registry · 本机只读");
    EXPECT_EQ(projection.registeredSeatCount, 6) << "a seat of another integration counts nowhere";
    for (const auto& entry : cases) {
        const auto* shown = item(projection, entry.seat);
        ASSERT_NE(shown, nullptr) << entry.seat;
        EXPECT_EQ(shown->status, entry.status) << entry.seat;
        EXPECT_EQ(shown->planLabel, entry.planLabel) << entry.seat;
        // No seat is preferred in this test, so being verified alone decides whether a seat can be
        // proposed.
        EXPECT_EQ(shown->preferenceSelectionTarget.has_value(), entry.status == AccountSeatPoolSurfaceAdapterStatus::verified) << entry.seat;
    }
}

TEST_F(AccountSeatPoolSurfaceAdapterTests, PreferenceBindingsAndASeatWhoseStorageFails) {
    addSeat("a", "Alpha");
    addSeat("b", "Beta");
    addSeat("c", "Gamma");
    preferred = seatID("a");
    // Binds one task to Beta, which gives its count of 1 and the label built from that count.
    bindings.push_back(
        {DomainID<foundation::TaskDomain>("t1"), DomainID<foundation::ProjectDomain>("p"), seatID("b"), seconds(1000)});
    store();
    recordStatus("a", storage::ChatGPTAccountSeatPlan::pro, now);
    recordStatus("b", storage::ChatGPTAccountSeatPlan::pro, now);
    // The third seat's storage is a link where its folder should be.
    const auto* gamma = &registry.snapshot().seats()[2];
    const storage::AccountSeatStorageLayout layout(container, TessoryIdentityChannel::final, *gamma);
    // The parent folder must exist before the link can be made, and the link's own name must still
    // be free. The link points at the container, a real directory, so the path does resolve; what
    // the adapter must refuse is the link itself.
    std::filesystem::create_directories(layout.runtimeRootURL().parent_path());
    std::filesystem::create_directory_symlink(container, layout.runtimeRootURL());

    const auto projection = adapter.read();
    ASSERT_EQ(projection.items.size(), 3u);
    const auto& alpha = projection.items[0];
    EXPECT_TRUE(alpha.isPreferred);
    EXPECT_EQ(alpha.activityLabel, "新任务首选");
    // Alpha has a fresh status like Beta, so the missing target comes from its being preferred
    // already.
    EXPECT_FALSE(alpha.preferenceSelectionTarget) << "the preferred seat is not proposed again";
    const auto& beta = projection.items[1];
    EXPECT_EQ(beta.boundTaskCount, 1);
    EXPECT_EQ(beta.activityLabel, "已绑定 1 个任务");
    ASSERT_TRUE(beta.preferenceSelectionTarget);
    EXPECT_EQ(beta.preferenceSelectionTarget->seatID, "b");
    const auto& failed = projection.items[2];
    EXPECT_EQ(failed.status, AccountSeatPoolSurfaceAdapterStatus::unavailable);
    EXPECT_EQ(failed.planLabel, "套餐不可用");
    EXPECT_EQ(failed.activityLabel, "未激活");
    // Gamma's failure stays with its own item: the other seats keep their status and selection
    // stays enabled for the pool.
    EXPECT_TRUE(projection.futureTaskPreferenceSelectionEnabled);
}

// The start-up's selector is the final channel's system service: without a
// resolvable container it fails as that service does.
TEST(AccountSeatPreferenceSelectionAdapterTests, TheDefaultSelectorIsTheSystemServiceOfTheFinalChannel) {
    // Removes an environment variable for the length of a scope and puts it back in the
    // destructor, also when the scope is left by an exception. It keeps the name as a bare
    // pointer, so the name must outlive it; the literals used below do.
    struct SavedVariable {
        const char* name;
        std::optional<std::string> value;
        explicit SavedVariable(const char* variable) : name(variable) {
            if (const char* current = std::getenv(variable)) value = current;
            ::unsetenv(variable);
        }
        ~SavedVariable() {
            // A variable that was not set before has no saved value and is left unset.
            if (value) ::setenv(name, value->c_str(), 1);
        }
    };
    // Both variables are cleared before the adapter is made, since either could lead to a data
    // directory. They are restored when the test ends, so later tests in the process see the
    // earlier environment.
    const SavedVariable home("HOME");
    const SavedVariable data("XDG_DATA_HOME");
    const AccountSeatPreferenceSelectionAdapter adapter;
    try {
        adapter.prepare("seat-a");
        // Reached when prepare() returns normally, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE() << "prepared without a container";
    } catch (const storage::ChatGPTPreferredSeatSelectionError& error) {
        EXPECT_EQ(error.errorCase(), storage::ChatGPTPreferredSeatSelectionError::Case::unavailable);
    } catch (const std::exception& error) {
        // Keeps the text of an unexpected error in the report, so a failure of another kind is
        // told apart from a wrong error case.
        ADD_FAILURE() << "another failure: " << error.what();
    }
}

} // namespace
} // namespace tessory::app
