// The two-step seat services (preferred seat selection, future task
// admission) over a real app-managed root and real seat storage in a
// temporary container.

#include "TessoryAppStorageRuntime/seats/SeatTestSupport.hpp"

#include "TessoryAppStorageRuntime/seats/ChatGPTFutureTaskSeatAdmissionService.hpp"
#include "TessoryAppStorageRuntime/seats/ChatGPTTaskSeatHostInvocationBoundary.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::storage {
namespace {

using namespace seattesting;
using SeatServiceError = ChatGPTPreferredSeatSelectionError;
using Result = ChatGPTPreferredSeatSelectionResult;
using namespace std::chrono_literals;

// Drives the services in two steps over real storage: a prepare call reads the registry and
// returns a candidate, and a second call checks that candidate again against the clock and the
// stored data before acting. Registry, status and services all meet in one temporary container,
// and one shared clock decides what is still valid. The fixture's registry is only an in-memory
// copy, so a change to it stays invisible to the services until store() saves it. The later
// fixtures inherit this setup and add their own service.
class PreferredSeatSelectionTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path container = directory.path();
    // Shared by pointer: the services' clock functions hold copies of the pointer, so assigning to
    // *clock in a test moves time for them too.
    std::shared_ptr<FoundationDate> clock = std::make_shared<FoundationDate>(seconds(5'000'000));
    // Captures the path by value. Clock and resolver must be declared before the service, whose
    // initializer uses both.
    ApplicationSupportContainerResolver resolver = [path = container] { return path; };
    ChatGPTPreferredSeatSelectionService service{TessoryIdentityChannel::final, resolver,
                                                 [clock = clock] { return *clock; }};
    foundation::AccountSeatRegistry registry = seeded();
    // The revision this fixture last saved, empty until the first store().
    std::optional<std::uint64_t> storedRevision;

    // One stored revision holding every kind of seat and a binding.
    static foundation::AccountSeatRegistry seeded() {
        // Uses the seat's identifier as its label too, and the same fixed time for all seats.
        const auto record = [](const char* seat, const char* root, const char* integration) {
            return foundation::AccountSeatRecord::registered(
                seatID(seat), DomainID<foundation::IntegrationDomain>(integration), rootID(root),
                foundation::AccountSeatLabel::validating(seat), seconds(1000));
        };
        // Turned into a retired seat by setting the state and the retirement time together, with
        // the time taken from its last update.
        auto retired = record("r", "root-r", "chatgpt");
        retired.registrationState = foundation::AccountSeatRegistrationState::retired;
        retired.retiredAt = retired.updatedAt;
        // Starts at revision 1 with no preferred seat. Task "t1" is bound to seat "b", so a later
        // preference for "a" can be shown to leave that binding alone.
        return foundation::AccountSeatRegistry(foundation::AccountSeatRegistrySnapshot(
            rootID("app-managed-final-storage-v1"), 1,
            {record("a", "root-a", "chatgpt"), record("b", "root-b", "chatgpt"), record("c", "root-c", "other"),
             retired},
            {foundation::AccountSeatTaskBinding{taskID("t1"), projectID("p"), seatID("b"), seconds(1000)}},
            std::nullopt, seconds(1000)));
    }

    // Saves the registry into the app-managed root as an outside writer would.
    void store(const foundation::AccountSeatRegistry& value) {
        // Opens its own runtime and session on the same container, separate from those of the
        // service under test.
        const AppManagedStorageRuntime runtime(TessoryIdentityChannel::final, std::nullopt, resolver);
        const auto session = runtime.activate(
            authorization(runtime.expectedRootReference(), StorageConsentPurpose::configureRoot, *clock), *clock);
        const auto [lease, write] =
            session.acquireWriter(DomainID<foundation::StoreLeaseDomain>("seed-lease"),
                                  DomainID<foundation::StoreOwnerDomain>("tessory-test"), *clock, 60s);
        const foundation::AccountSeatRegistryStoreBinding binding{
            runtime.expectedRootReference().id(), ChatGPTPreferredSeatSelectionService::registryRecordID()};
        // storedRevision tells the store which revision it should find there: none on the first
        // save, 1 when revision 2 is saved over the seed. Tests therefore have to save through
        // store(), or the number falls behind.
        session.store().saveAccountSeatRegistry(value, binding, storedRevision, seconds(1000), write,
                                                session.coordinator(), *clock);
        storedRevision = value.snapshot().revision();
        // Gives the lease back instead of letting it run for its 60 seconds, as the services write
        // to the same root at the same clock time.
        session.coordinator().release(lease.leaseID(), lease.ownerID(), lease.rootReferenceID());
    }

    // Writes a status into the seat's own storage with a freely chosen observation time. The
    // session is activated at the current clock, but lease and authorization are issued at
    // observedAt, so that they are valid for the write even when it lies 301 seconds back or one
    // second ahead.
    void recordStatus(const char* seat, FoundationDate observedAt) {
        // Resolves the seat through the in-memory registry, so the seat has to be registered
        // there.
        const AccountSeatStorageRuntime runtime(registry, seatID(seat), TessoryIdentityChannel::final, resolver);
        const auto session = runtime.activate(
            registry, authorization(runtime.expectedRootReference(), StorageConsentPurpose::configureRoot, *clock),
            *clock);
        const auto [lease, write] =
            session.acquireWriter(DomainID<foundation::StoreLeaseDomain>("status-lease"),
                                  DomainID<foundation::StoreOwnerDomain>("tessory-test"), observedAt, 60s);
        ChatGPTAccountSeatStatusStore(session).recordVerifiedDestinationAccountRead(
            ChatGPTAccountSeatPlan::plus, observedAt,
            authorization(runtime.expectedRootReference(), StorageConsentPurpose::writeRecords, observedAt), write);
        session.coordinator().release(lease.leaseID(), lease.ownerID(), lease.rootReferenceID());
    }

    // Reads the registry back from disk with a new session, so that assertions do not rest on the
    // fixture's own copy. A registry must have been stored before, as the loaded outcome is
    // dereferenced directly.
    foundation::AccountSeatRegistry loadStored() {
        const AppManagedStorageRuntime runtime(TessoryIdentityChannel::final, std::nullopt, resolver);
        const auto session = runtime.activate(
            authorization(runtime.expectedRootReference(), StorageConsentPurpose::configureRoot, *clock), *clock);
        const auto outcome = session.store().loadAccountSeatRegistry(
            {runtime.expectedRootReference().id(), ChatGPTPreferredSeatSelectionService::registryRecordID()});
        return outcome.loaded()->registry;
    }
};

TEST_F(PreferredSeatSelectionTests, PreparationRefusals) {
    EXPECT_EQ(errorOf<SeatServiceError>([&] { service.prepare(seatID("a")); }), SeatServiceError(SeatServiceError::Case::unavailable))
        << "no registry record yet";
    store(registry);
    // The retired seat "r" gets the same answer as "zz", which was never registered. Seat "a"
    // passes the registry checks and fails only because no status has been recorded for it.
    const struct {
        const char* seat;
        SeatServiceError expected;
    } cases[] = {
        {"r", SeatServiceError(SeatServiceError::Case::unknownSeat)},
        {"zz", SeatServiceError(SeatServiceError::Case::unknownSeat)},
        {"c", SeatServiceError(SeatServiceError::Case::wrongIntegration)},
        {"a", SeatServiceError(SeatServiceError::Case::statusNotVerified)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf<SeatServiceError>([&] { service.prepare(seatID(c.seat)); }), c.expected) << c.seat;

    // One second over the 300 allowed; the next two writes try the exact limit and a time one
    // second in the future.
    recordStatus("a", *clock - 301s);
    EXPECT_EQ(errorOf<SeatServiceError>([&] { service.prepare(seatID("a")); }), SeatServiceError(SeatServiceError::Case::statusNotVerified));
    recordStatus("a", *clock - 300s);
    EXPECT_NE(service.prepare(seatID("a")).candidate(), nullptr) << "exactly 300 seconds old is fresh";
    recordStatus("a", *clock + 1s);
    EXPECT_EQ(errorOf<SeatServiceError>([&] { service.prepare(seatID("a")); }), SeatServiceError(SeatServiceError::Case::statusNotVerified))
        << "observed in the future";

    *clock = seconds(std::numeric_limits<double>::quiet_NaN());
    // A clock without a usable value is reported as stale, which keeps it apart from a status that
    // is not verified.
    EXPECT_EQ(errorOf<SeatServiceError>([&] { service.prepare(seatID("a")); }), SeatServiceError(SeatServiceError::Case::stale));
}

TEST_F(PreferredSeatSelectionTests, ApplyCommitsOnceWithinTheWindow) {
    store(registry);
    recordStatus("a", *clock);
    const auto preparation = service.prepare(seatID("a"));
    ASSERT_NE(preparation.candidate(), nullptr);
    // Copied out so that the same candidate can be offered several times below.
    const auto candidate = *preparation.candidate();
    // Compares the whole text, so any change to the promises made to the user, such as
    // futureTasksOnly or the 300 seconds, shows up here.
    EXPECT_EQ(
        candidate.projection.toJson().dump(),
        R"({"automaticQuotaRotationEnabled":false,"changesCurrentChatGPTLogin":false,"existingTaskBindingsPreserved":true,"explicitConfirmationRequired":true,"futureTasksOnly":true,"maximumConfirmationAgeSeconds":300,"state":"confirmation_required","willExecute":false})");

    // Without confirmation nothing is written and the candidate stays usable: the apply further
    // down still succeeds with it.
    EXPECT_EQ(errorOf<SeatServiceError>([&] { service.apply(candidate, false); }), SeatServiceError(SeatServiceError::Case::confirmationRequired));
    *clock = candidate.validUntil + 1ms;
    // One millisecond past the end is too late; the next attempt, at exactly validUntil, goes
    // through.
    EXPECT_EQ(errorOf<SeatServiceError>([&] { service.apply(candidate, true); }), SeatServiceError(SeatServiceError::Case::stale));
    *clock = candidate.validUntil;
    // The seed had revision 1, so this commit makes it 2. Applying again finds the work done and
    // reports duplicate with the revision still at 2.
    EXPECT_EQ(service.apply(candidate, true), (Result{Result::Kind::applied, 2}));
    EXPECT_EQ(service.apply(candidate, true), (Result{Result::Kind::duplicate, 2}));

    const auto stored = loadStored();
    EXPECT_EQ(stored.snapshot().preferredSeatID(), seatID("a"));
    // The stored time is that of the proposal, not of the apply, which took place at validUntil.
    EXPECT_EQ(stored.snapshot().updatedAt(), candidate.proposedAt);
    EXPECT_EQ(stored.snapshot().taskBindings(), registry.snapshot().taskBindings());
    // With the preference in place, preparing the same seat again yields no new candidate to
    // confirm.
    EXPECT_TRUE(service.prepare(seatID("a")).alreadyPreferred());
}

TEST_F(PreferredSeatSelectionTests, ChangesBetweenTheStepsConflict) {
    store(registry);
    recordStatus("a", *clock);
    const auto candidate = *service.prepare(seatID("a")).candidate();
    // Same plan and same observation time as before; what differs is that the record has been
    // written once more and so has a new revision.
    recordStatus("a", *clock);
    EXPECT_EQ(errorOf<SeatServiceError>([&] { service.apply(candidate, true); }), SeatServiceError(SeatServiceError::Case::conflict))
        << "a status saved again, even with the same content";

    // The earlier candidate is spent by the conflict, so the registry case needs one based on the
    // status as it is now.
    const auto fresh = *service.prepare(seatID("a")).candidate();
    // The new task goes to seat "b" and does not concern the candidate for "a", yet it is enough
    // to refuse: any newer registry counts, not just a change to the chosen seat.
    registry.bindTask(taskID("t2"), projectID("p"), seatID("b"), *clock);
    store(registry);
    EXPECT_EQ(errorOf<SeatServiceError>([&] { service.apply(fresh, true); }), SeatServiceError(SeatServiceError::Case::conflict))
        << "a task admitted in between";
}

class FutureTaskSeatAdmissionTests : public PreferredSeatSelectionTests {
protected:
    using AError = ChatGPTFutureTaskSeatAdmissionError;
    using AResult = ChatGPTFutureTaskSeatAdmissionResult;
    // Shares clock and resolver with the inherited service and therefore sees the same container
    // and the same time.
    ChatGPTFutureTaskSeatAdmissionService admission{TessoryIdentityChannel::final, resolver,
                                                    [clock = clock] { return *clock; }};

    // Puts seat "a" into the state an admission needs: preferred in the stored registry and with a
    // fresh status. The seed is saved first, so that the selection follows it as the next
    // revision.
    void preferA() {
        store(registry);
        registry.selectPreferredSeat(seatID("a"), seconds(1000));
        store(registry);
        recordStatus("a", *clock);
    }
    ChatGPTFutureTaskSeatAdmissionInput input(const char* task, const char* project = "p") const {
        return {taskID(task), projectID(project)};
    }
};

TEST_F(FutureTaskSeatAdmissionTests, PreparationRefusals) {
    store(registry);
    EXPECT_EQ(errorOf<AError>([&] { admission.prepare(input("t9")); }), AError(AError::Case::noPreferredSeat));
    // Task "t1" is bound in project "p", so asking under another project is a conflict. This is
    // the answer although no seat is preferred, so an existing binding is looked at ahead of the
    // preference.
    EXPECT_EQ(errorOf<AError>([&] { admission.prepare(input("t1", "other")); }),
              AError(AError::Case::taskBindingConflict));
    // For the same reason an already bound task needs neither a preferred seat nor a status; its
    // binding simply comes back.
    const auto bound = admission.prepare(input("t1"));
    ASSERT_NE(bound.alreadyBound(), nullptr);
    EXPECT_EQ(bound.alreadyBound()->projection.state, "already_bound");

    // The registry lets a seat of another integration be preferred; it is the admission that turns
    // it down.
    registry.selectPreferredSeat(seatID("c"), seconds(1000));
    store(registry);
    EXPECT_EQ(errorOf<AError>([&] { admission.prepare(input("t9")); }), AError(AError::Case::wrongIntegration));
    registry.selectPreferredSeat(seatID("a"), seconds(1000));
    store(registry);
    // The preference is now acceptable, but no status was ever recorded for the seat.
    EXPECT_EQ(errorOf<AError>([&] { admission.prepare(input("t9")); }), AError(AError::Case::statusNotVerified));
    *clock = seconds(std::numeric_limits<double>::infinity());
    EXPECT_EQ(errorOf<AError>([&] { admission.prepare(input("t9")); }), AError(AError::Case::stale));
}

TEST_F(FutureTaskSeatAdmissionTests, CommitBindsOnce) {
    preferA();
    const auto preparation = admission.prepare(input("t9"));
    ASSERT_NE(preparation.ready(), nullptr);
    const auto candidate = *preparation.ready();
    // Unlike the choice of a preferred seat, an admission asks for no confirmation, and the
    // projection says so. It also states that the binding lasts for the task's lifetime.
    EXPECT_EQ(
        candidate.projection.toJson().dump(),
        R"({"automaticFallbackEnabled":false,"changesCurrentChatGPTLogin":false,"consumesPreferredSeatAtAdmission":true,"durableBinding":true,"existingTaskBindingsPreserved":true,"explicitConfirmationRequired":false,"futureTaskOnly":true,"hostInvocationEnabled":false,"immutableForTaskLifetime":true,"state":"prepared","willExecute":false})");
    *clock = candidate.preparedAt - 1ms;
    // The window has a lower end too: one millisecond before preparedAt is refused, while
    // validUntil itself is still accepted below.
    EXPECT_EQ(errorOf<AError>([&] { admission.commit(candidate); }), AError(AError::Case::stale));
    *clock = candidate.validUntil;
    const auto committed = admission.commit(candidate);
    EXPECT_EQ(committed.kind, AResult::Kind::applied);
    EXPECT_EQ(committed.projection.state, "bound");
    // The binding carries the preparation time although the commit runs at validUntil, so
    // repeating the commit leads to the same binding.
    EXPECT_EQ(committed.binding,
              (foundation::AccountSeatTaskBinding{taskID("t9"), projectID("p"), seatID("a"), candidate.preparedAt}));
    // A repeated commit finds its own binding and returns it as a duplicate, without advancing the
    // registry revision.
    const auto again = admission.commit(candidate);
    EXPECT_EQ(again.kind, AResult::Kind::duplicate);
    EXPECT_EQ(again.registryRevision, committed.registryRevision);
    const auto stored = loadStored();
    EXPECT_EQ(stored.snapshot().updatedAt(), candidate.preparedAt);
    EXPECT_EQ(stored.binding(taskID("t9")), committed.binding);
}

TEST_F(FutureTaskSeatAdmissionTests, ChangesBetweenTheStepsConflict) {
    preferA();
    const auto first = *admission.prepare(input("t8")).ready();
    // Both candidates rest on the same registry revision, so only one of them can be committed,
    // even though they are for different tasks.
    const auto second = *admission.prepare(input("t9")).ready();
    ASSERT_EQ(admission.commit(first).kind, AResult::Kind::applied);
    EXPECT_EQ(errorOf<AError>([&] { admission.commit(second); }), AError(AError::Case::conflict))
        << "the first admission advanced the registry";

    // Prepared after the first commit and thus up to date with the registry; only the status saved
    // next gets in its way.
    const auto third = *admission.prepare(input("t7")).ready();
    recordStatus("a", *clock);
    EXPECT_EQ(errorOf<AError>([&] { admission.commit(third); }), AError(AError::Case::conflict));
}

// Answers that the host is prepared and notes the seat it was asked for, so a test can tell
// whether the boundary got as far as the client and with which seat.
class PreparedHostClient final : public ChatGPTTaskSeatHostInvocationClient {
public:
    ChatGPTTaskSeatHostInvocationClientResult
    prepareHost(const ChatGPTTaskSeatHostInvocationAcceptance& acceptance) override {
        seats.push_back(acceptance.seatID.rawValue());
        return ChatGPTTaskSeatHostInvocationClientResult::prepared;
    }
    std::vector<std::string> seats;
};

// Sets up two boundaries that differ only in their client, so different results for one candidate
// come from the client alone.
class TaskSeatHostInvocationTests : public PreferredSeatSelectionTests {
protected:
    using HError = ChatGPTTaskSeatHostInvocationError;
    // Kept as a member because the tests read its record after the boundary has used it; it must
    // be declared before the boundary that receives it.
    std::shared_ptr<PreparedHostClient> client = std::make_shared<PreparedHostClient>();
    ChatGPTTaskSeatHostInvocationBoundary boundary{TessoryIdentityChannel::final, resolver,
                                                   [clock = clock] { return *clock; }, client};
    ChatGPTTaskSeatHostInvocationBoundary unavailableBoundary{
        TessoryIdentityChannel::final, resolver, [clock = clock] { return *clock; },
        std::make_shared<UnavailableChatGPTTaskSeatHostInvocationClient>()};

    // Adds a task on seat "c" of the other integration, which the seed lacks. Seed and addition
    // are saved one after the other, so that each save finds the revision it expects.
    void bindAll() {
        store(registry);
        registry.bindTask(taskID("tc"), projectID("p"), seatID("c"), seconds(1000));
        store(registry);
    }
};

TEST_F(TaskSeatHostInvocationTests, PreparationFollowsTheDurableBinding) {
    // No registry has been stored at this point, so there is no binding to look up.
    EXPECT_EQ(errorOf<HError>([&] {
                  boundary.prepare({taskID("t1"), projectID("p")});
              }),
              HError(HError::Case::unavailable));
    bindAll();
    // The first task is unbound, the second is bound under a different project, and the third is
    // bound correctly but to a seat of the wrong integration.
    const struct {
        const char* task;
        const char* project;
        HError expected;
    } cases[] = {
        {"none", "p", HError(HError::Case::missingTaskBinding)},
        {"t1", "q", HError(HError::Case::taskBindingMismatch)},
        {"tc", "p", HError(HError::Case::wrongIntegration)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf<HError>([&] {
                      boundary.prepare({taskID(c.task), projectID(c.project)});
                  }),
                  c.expected)
            << c.task;
    }
    // The seat comes from the task's binding. No seat is preferred and no status has been recorded
    // here, and neither is needed.
    const auto candidate = boundary.prepare({taskID("t1"), projectID("p")});
    EXPECT_EQ(candidate.seat.seatID, seatID("b"));
    EXPECT_EQ(candidate.projection.toJson().size(), 9u);
    *clock = candidate.validUntil;
    // Accepted at exactly validUntil, and the client is asked for the bound seat "b".
    EXPECT_EQ(boundary.prepareHost(candidate).projection.state, "host_preflight_prepared");
    EXPECT_EQ(client->seats, std::vector<std::string>{"b"});
    // The candidate is not used up by the first call. A client that cannot serve it leads to a
    // result with its own state, not to an exception.
    EXPECT_EQ(unavailableBoundary.prepareHost(candidate).projection.state, "host_unavailable");
    // No other step of this test opens storage for seat "b", so its directory must come from the
    // boundary's own work.
    EXPECT_TRUE(std::filesystem::exists(container / "Tessory" / "AccountSeats" / "v1" /
                                        accountSeatDirectoryLeaf(rootID("root-b"))));

    *clock = candidate.validUntil + 1ms;
    EXPECT_EQ(errorOf<HError>([&] { boundary.prepareHost(candidate); }), HError(HError::Case::stale));
    *clock = seconds(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(errorOf<HError>([&] { boundary.prepare({taskID("t1"), projectID("p")}); }), HError(HError::Case::stale));
}

TEST_F(TaskSeatHostInvocationTests, AnyRegistryChangeIsAConflict) {
    bindAll();
    const auto candidate = boundary.prepare({taskID("t1"), projectID("p")});
    // Only the label of seat "a" changes, while the candidate concerns seat "b". The boundary
    // still refuses, because it holds the candidate to the registry it was prepared from.
    registry.rename(seatID("a"), foundation::AccountSeatLabel::validating("Renamed"), seconds(1000));
    store(registry);
    EXPECT_EQ(errorOf<HError>([&] { boundary.prepareHost(candidate); }), HError(HError::Case::registryConflict));

    const auto fresh = boundary.prepare({taskID("t1"), projectID("p")});
    const auto seatRoot = container / "Tessory" / "AccountSeats" / "v1" / accountSeatDirectoryLeaf(rootID("root-b"));
    // No seat storage has been opened in this test, so the parent directories are made by hand
    // before the link can be placed.
    std::filesystem::create_directories(seatRoot.parent_path());
    std::filesystem::create_directory(directory / "elsewhere");
    // Puts a link to an existing directory where the storage of seat "b" belongs. Following it
    // would place the seat's data outside its own root.
    std::filesystem::create_directory_symlink(directory / "elsewhere", seatRoot);
    EXPECT_EQ(errorOf<HError>([&] { boundary.prepareHost(fresh); }), HError(HError::Case::rootBindingMismatch));
    // Both refusals came before the client was called, so a rejected candidate has no effect on
    // the host.
    EXPECT_TRUE(client->seats.empty());
}

} // namespace
} // namespace tessory::storage
