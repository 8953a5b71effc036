// The seat registry's changes, its save against an expected revision and the
// projection of load outcomes.

#include "TestSupport/ErrorOf.hpp"
#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/seats/AccountSeatRegistryStoreBinding.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::foundation {
namespace {

using namespace testing;
using AccountSeatRegistryOperationError = AccountSeatRegistryError;
using namespace std::chrono_literals;

// The registry, the binding, the store and the coordinator must all name this root; a save that
// mixes roots is refused.
const DomainID<StorageRootReferenceDomain> kRoot("app-root");
const DomainID<IntegrationDomain> kChatGPT("chatgpt");

// Short builders for the typed ids. Each returns its own id type, so swapping a task and a seat
// argument does not compile.
DomainID<ExecutionSeatDomain> seatID(const std::string& text) { return DomainID<ExecutionSeatDomain>(text); }
DomainID<TaskDomain> taskID(const std::string& text) { return DomainID<TaskDomain>(text); }
DomainID<ProjectDomain> projectID(const std::string& text) { return DomainID<ProjectDomain>(text); }
DomainID<StorageRootReferenceDomain> rootID(const std::string& text) {
    return DomainID<StorageRootReferenceDomain>(text);
}
AccountSeatLabel label(const std::string& text) { return AccountSeatLabel::validating(text); }

// Starts at revision 0 and makes two changes, so callers receive revision 2, last updated at 20.
// Later calls must use a time of 20 or more.
AccountSeatRegistry registryWithTwoSeats() {
    AccountSeatRegistry registry(kRoot, millis(0));
    EXPECT_TRUE(registry.registerSeat(seatID("a"), kChatGPT, rootID("root-a"), label("A"), millis(10)));
    EXPECT_TRUE(registry.registerSeat(seatID("b"), kChatGPT, rootID("root-b"), label("B"), millis(20)));
    return registry;
}

TEST(AccountSeatRegistryOperationTests, RegistrationRules) {
    auto registry = registryWithTwoSeats();
    EXPECT_EQ(registry.snapshot().revision(), 2u);
    // Repeating a registration exactly returns false and changes nothing: the revision stays 2 and
    // the update time stays 20, although 30 was passed.
    EXPECT_FALSE(registry.registerSeat(seatID("a"), kChatGPT, rootID("root-a"), label("A"), millis(30)));
    EXPECT_EQ(registry.snapshot().revision(), 2u);
    EXPECT_EQ(registry.snapshot().updatedAt(), millis(20));

    // The first row reuses an id with different details, and the second uses a new id with a state
    // root that is already taken. Each gets its own error, so a caller can tell which value
    // clashes.
    const struct {
        const char* name;
        std::string seat;
        std::string root;
        std::string label;
        AccountSeatRegistryOperationError expected;
    } refusals[] = {
        {"same seat, other label", "a", "root-a", "Other", AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::duplicateSeatConflict)},
        {"state root of another seat", "c", "root-b", "C", AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::duplicateRootReference)},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] {
                      registry.registerSeat(seatID(c.seat), kChatGPT, rootID(c.root), label(c.label), millis(30));
                  }),
                  c.expected)
            << c.name;
    }
    ASSERT_TRUE(registry.retireSeat(seatID("b"), millis(40)));
    // These are the details seat "b" was first registered with, but its record is now retired, so
    // the call is a conflict and not a harmless repetition. A retired seat cannot be revived this
    // way.
    EXPECT_EQ(
        errorOf<AccountSeatRegistryOperationError>([&] { registry.registerSeat(seatID("b"), kChatGPT, rootID("root-b"), label("B"), millis(40)); }),
        AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::duplicateSeatConflict));
    EXPECT_EQ(
        errorOf<AccountSeatRegistryOperationError>([&] { registry.registerSeat(seatID("c"), kChatGPT, rootID("root-b"), label("C"), millis(40)); }),
        AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::duplicateRootReference))
        << "a retired seat keeps its state root";
    // With a time of 40 or later this exact repetition would return false; 39 is before the last
    // change at 40, so it throws.
    EXPECT_EQ(
        errorOf<AccountSeatRegistryOperationError>([&] { registry.registerSeat(seatID("a"), kChatGPT, rootID("root-a"), label("A"), millis(39)); }),
        AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::invalidTimestamp))
        << "the time check comes before the repetition check";
    // Two registrations and one retirement make 3. None of the refused calls in between used up a
    // revision.
    EXPECT_EQ(registry.snapshot().revision(), 3u);
}

// Retired seats keep their place in the registry, so retiring cannot free room for a new one. All
// 64 seats are retired here and the next registration still fails.
TEST(AccountSeatRegistryOperationTests, CapacityCountsRetiredSeats) {
    AccountSeatRegistry registry(kRoot, millis(0));
    for (int i = 0; i < 64; ++i) {
        const auto id = "s" + std::to_string(i);
        ASSERT_TRUE(registry.registerSeat(seatID(id), kChatGPT, rootID("r" + id), label(id), millis(1)));
        // Both changes use time 1 in every round, which shows that a time equal to the last update
        // is accepted.
        ASSERT_TRUE(registry.retireSeat(seatID(id), millis(1)));
    }
    EXPECT_EQ(
        errorOf<AccountSeatRegistryOperationError>([&] { registry.registerSeat(seatID("new"), kChatGPT, rootID("new"), label("n"), millis(2)); }),
        AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::capacityExceeded));
}

TEST(AccountSeatRegistryOperationTests, RenameAndPreferredSeat) {
    auto registry = registryWithTwoSeats();
    // The label is already "A", so nothing changes and the result is false; the next call at the
    // same time does change it.
    EXPECT_FALSE(registry.rename(seatID("a"), label("A"), millis(20)));
    EXPECT_TRUE(registry.rename(seatID("a"), label("Work"), millis(20)));
    EXPECT_EQ(registry.seat(seatID("a"))->label, label("Work"));
    // A rename moves the seat's own update time as well as the registry's.
    EXPECT_EQ(registry.seat(seatID("a"))->updatedAt, millis(20));
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { registry.rename(seatID("zz"), label("x"), millis(20)); }),
              AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::unknownSeat));

    // No seat is preferred yet, so clearing the choice is a repetition and returns false.
    EXPECT_FALSE(registry.selectPreferredSeat(std::nullopt, millis(20)));
    EXPECT_TRUE(registry.selectPreferredSeat(seatID("b"), millis(21)));
    EXPECT_FALSE(registry.selectPreferredSeat(seatID("b"), millis(21)));
    // Kept to show that retiring the preferred seat and clearing the preference count as one
    // change, not two.
    const auto revision = registry.snapshot().revision();
    EXPECT_TRUE(registry.retireSeat(seatID("b"), millis(22)));
    EXPECT_EQ(registry.snapshot().preferredSeatID(), std::nullopt) << "retiring the preferred seat clears it";
    EXPECT_EQ(registry.snapshot().revision(), revision + 1);
    // Retiring a seat twice is a repetition, so it returns false where renaming or preferring that
    // seat throws.
    EXPECT_FALSE(registry.retireSeat(seatID("b"), millis(23)));
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { registry.selectPreferredSeat(seatID("b"), millis(23)); }),
              AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::retiredSeat));
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { registry.rename(seatID("b"), label("x"), millis(23)); }),
              AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::retiredSeat));
    // The preference is already empty, so this would be a repetition, but 21 is before the
    // retirement at 22 and the time is checked first.
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { registry.selectPreferredSeat(std::nullopt, millis(21)); }),
              AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::invalidTimestamp));
}

// A task is tied to one project and one seat for good. No call in this test moves it, and retiring
// the seat leaves the binding in place.
TEST(AccountSeatRegistryOperationTests, TaskBindingsArePermanent) {
    auto registry = registryWithTwoSeats();
    // "t2" is bound before "t1" so that the order check below cannot pass by insertion order
    // alone.
    EXPECT_TRUE(registry.bindTask(taskID("t2"), projectID("p"), seatID("b"), millis(30)));
    EXPECT_TRUE(registry.bindTask(taskID("t1"), projectID("p"), seatID("b"), millis(30)));
    EXPECT_EQ(registry.snapshot().taskBindings().front().taskID, taskID("t1")) << "bindings stay sorted";
    // This call changes only the seat and the next one only the project; either difference from
    // the stored binding is refused.
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { registry.bindTask(taskID("t1"), projectID("p"), seatID("a"), millis(30)); }),
              AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::taskAlreadyBound));
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { registry.bindTask(taskID("t1"), projectID("q"), seatID("b"), millis(30)); }),
              AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::taskAlreadyBound));
    ASSERT_TRUE(registry.retireSeat(seatID("b"), millis(31)));
    // The binding still holds its original time 30 after the seat was retired at 31.
    EXPECT_EQ(registry.binding(taskID("t1")),
              (AccountSeatTaskBinding{taskID("t1"), projectID("p"), seatID("b"), millis(30)}));
    // An exact repetition returns false even though the seat is retired, so existing bindings are
    // looked up before the seat's state. The new task "t3" below gets no such match and is
    // refused.
    EXPECT_FALSE(registry.bindTask(taskID("t1"), projectID("p"), seatID("b"), millis(31)));
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { registry.bindTask(taskID("t3"), projectID("p"), seatID("b"), millis(31)); }),
              AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::retiredSeat));
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { registry.bindTask(taskID("t3"), projectID("p"), seatID("zz"), millis(31)); }),
              AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::unknownSeat));
    EXPECT_EQ(registry.binding(taskID("none")), std::nullopt);
}

// A change needs the next revision, and the largest 64-bit value has none: adding one would wrap
// to 0. The registry must refuse and stay as it was.
TEST(AccountSeatRegistryOperationTests, LargestRevisionRefusesChanges) {
    const AccountSeatRegistrySnapshot snapshot(
        kRoot, std::numeric_limits<std::uint64_t>::max(),
        {AccountSeatRecord::registered(seatID("a"), kChatGPT, rootID("r"), label("A"), millis(1))}, {}, std::nullopt,
        millis(1));
    AccountSeatRegistry registry(snapshot);
    EXPECT_EQ(registry.snapshot(), snapshot);
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { registry.selectPreferredSeat(seatID("a"), millis(2)); }),
              AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::invalidRevision));
    // The refused call must leave no partial change, such as a preferred seat set before the
    // revision check failed.
    EXPECT_EQ(registry.snapshot(), snapshot);
    // A call that changes nothing needs no new revision, so it still works at the limit.
    EXPECT_FALSE(registry.selectPreferredSeat(std::nullopt, millis(2)));
}

// Sets up a real store and lock coordinator in a temporary directory. Members are initialised in
// the order they are declared, and that order matters: root needs the directory, store and
// coordinator need root, and authorization calls acquire, which uses the coordinator. Destruction
// runs in reverse, so the directory goes last.
class AccountSeatRegistrySaveTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path root = directory.path();
    const AccountSeatRegistryStoreBinding binding{kRoot, DomainID<RecordDomain>("account-seat-registry")};
    LocalFilePersistenceStore store{root, kRoot};
    FileLockStoreCoordinator coordinator{root, kRoot};
    StoreWriteAuthorization authorization = acquire();

    // The writer is acquired at 0 for 60 seconds, and the saves below pass 100 milliseconds as
    // their time, well within that span.
    StoreWriteAuthorization acquire() { return acquireWriter(coordinator, kRoot, millis(0), 60s).authorization; }

    // An expected revision of nullopt means that no record is stored yet. The default creation
    // time 10 matches the first registration in the test below, since creation may not be later
    // than the registry's last update.
    AccountSeatRegistryStoreSaveResult save(const AccountSeatRegistry& registry, std::optional<std::uint64_t> expected,
                                            FoundationDate createdAt = millis(10)) {
        return store.saveAccountSeatRegistry(registry, binding, expected, createdAt, authorization, coordinator,
                                             millis(100));
    }
};

TEST_F(AccountSeatRegistrySaveTests, AppliedDuplicateAndConflicts) {
    AccountSeatRegistry registry(kRoot, millis(0));
    // A registry without any change is still at revision 0, which cannot be saved.
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { save(registry, std::nullopt); }), AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::invalidRevision));
    ASSERT_TRUE(registry.registerSeat(seatID("a"), kChatGPT, rootID("root-a"), label("A"), millis(10)));
    // Creation at 11 would come after the registry's last update at 10.
    EXPECT_EQ(errorOf<FoundationValidationError>([&] { save(registry, std::nullopt, millis(11)); }),
              FoundationValidationError::invalidTimestampOrder());
    EXPECT_EQ(save(registry, std::nullopt), AccountSeatRegistryStoreSaveResult::applied(1));
    // Saving the same content again reports a duplicate, not a conflict, although nullopt no
    // longer matches the stored revision. A caller can therefore repeat a save whose outcome it
    // did not learn.
    EXPECT_EQ(save(registry, std::nullopt), AccountSeatRegistryStoreSaveResult::duplicate(1));

    // This registry is also at revision 1 but holds another seat. The same revision with different
    // content is not a duplicate, so it is refused.
    AccountSeatRegistry other(kRoot, millis(0));
    ASSERT_TRUE(other.registerSeat(seatID("b"), kChatGPT, rootID("root-b"), label("B"), millis(10)));
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { save(other, std::nullopt); }), AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::corruptSnapshot));

    // Two changes take this copy from revision 1 to 3. The store accepts only the direct successor
    // of what it holds, so a save is due after each change.
    auto next = registry;
    ASSERT_TRUE(next.selectPreferredSeat(seatID("a"), millis(12)));
    ASSERT_TRUE(next.rename(seatID("a"), label("A2"), millis(13)));
    EXPECT_EQ(errorOf<DurableStoreError>([&] { save(next, 1); }),
              DurableStoreError(DurableStoreError::Case::invalidRevisionTransition));
    auto second = registry;
    ASSERT_TRUE(second.selectPreferredSeat(seatID("a"), millis(12)));
    // The registry itself is a valid revision 2; only the expectation that nothing is stored is
    // wrong. The same registry is accepted below once 1 is expected.
    EXPECT_EQ(errorOf<DurableStoreError>([&] { save(second, std::nullopt); }).has_value(), true)
        << "a stale expected revision is refused";
    EXPECT_EQ(save(second, 1), AccountSeatRegistryStoreSaveResult::applied(2));

    const auto loaded = store.loadAccountSeatRegistry(binding);
    ASSERT_NE(loaded.loaded(), nullptr);
    EXPECT_EQ(loaded.loaded()->registry.snapshot(), second.snapshot());
    // The projection gives counts and flags only, without ids, labels or roots. After a successful
    // load it has no status key.
    const AccountSeatRegistryProjection projection(loaded);
    EXPECT_EQ(
        projection.toJson().dump(),
        R"({"backupAvailable":false,"boundTaskCount":0,"hasPreferredSeat":true,"registeredSeatCount":1,"retiredSeatCount":0,"willExecute":false})");
}

TEST_F(AccountSeatRegistrySaveTests, ForeignRootsAreRefusedFirst) {
    // This registry is also at revision 0, which alone would be refused as an invalid revision;
    // getting wrongRoot shows that the root is checked first.
    AccountSeatRegistry registry(rootID("elsewhere"), millis(0));
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] { save(registry, std::nullopt); }), AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::wrongRoot));
    AccountSeatRegistry own(kRoot, millis(0));
    // Here binding and registry agree with each other, so the mismatch is with the store and the
    // authorization, which both belong to kRoot.
    const AccountSeatRegistryStoreBinding foreign{rootID("elsewhere"), binding.recordID};
    EXPECT_EQ(errorOf<AccountSeatRegistryOperationError>([&] {
                  store.saveAccountSeatRegistry(registry, foreign, std::nullopt, millis(0), authorization, coordinator,
                                                millis(100));
              }),
              AccountSeatRegistryOperationError(AccountSeatRegistryOperationError::Case::wrongRoot))
        << "the authorization's root is checked before the snapshot is validated";
    (void)own;
}

TEST(AccountSeatRegistryProjectionTests, UnavailableProvider) {
    // The provider reports its state through the returned outcome and does not throw, so callers
    // handle it like any other failed load.
    const auto outcome = UnavailableAccountSeatRegistryProvider().load();
    ASSERT_NE(outcome.diagnostic(), nullptr);
    EXPECT_EQ(*outcome.diagnostic(),
              (AccountSeatRegistryStoreDiagnostic{AccountSeatRegistryStoreDiagnosticCode::unavailable, false, false}));
    // Without a registry the counts are zero and the flags false, and a status key is added so
    // that this cannot be mistaken for an empty registry.
    const AccountSeatRegistryProjection projection(outcome);
    EXPECT_EQ(
        projection.toJson().dump(),
        R"({"backupAvailable":false,"boundTaskCount":0,"hasPreferredSeat":false,"registeredSeatCount":0,"retiredSeatCount":0,"status":"unavailable","willExecute":false})");
}

} // namespace
} // namespace tessory::foundation
