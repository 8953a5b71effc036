// The writer lease: one writer per root, renewal generations and nonces,
// expiry noticed at renew and validate, and the lock file's record.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <limits>
#include <type_traits>

namespace tessory::foundation {

// Any code may declare a class of this name in the module's namespace; were it
// a friend of the write authorization, it could read and forge the nonce.
struct StoreWriteAuthorizationAccess {
    // This has to be a template. With a dependent type, a private or missing member makes the
    // requires expression false, whereas with a concrete type it would stop the compilation.
    template <class Authorization>
    static constexpr bool readsNonce() {
        return requires(const Authorization& authorization) { authorization.nonce_; };
    }
    // Tries the construction with six values of the kinds an authorization is made from, under the
    // same access rules as the probe above. It yields false if the constructor is out of reach.
    template <class Authorization>
    static constexpr bool makesOne() {
        return requires(DomainID<StoreLeaseDomain> lease, DomainID<StoreOwnerDomain> owner,
                        DomainID<StorageRootReferenceDomain> root, FoundationDate at, std::string nonce) {
            Authorization(lease, owner, root, std::uint64_t{1}, at, nonce);
        };
    }
};

namespace {

using namespace testing;
using Case = StoreCoordinationError::Case;
using namespace std::chrono_literals;

const DomainID<StorageRootReferenceDomain> kRoot("root-ref");
const DomainID<StoreOwnerDomain> kOwner("owner-a");

// Returns the case of the coordination error, or an empty optional when nothing is thrown.
// Comparing with std::nullopt therefore states that the call succeeded.
const auto coordinationError = [](auto&& operation) { return errorCaseOf<StoreCoordinationError>(operation); };

// With the defaults the lease runs from 1 000 000 to 1 030 000 ms. The request's constructor
// checks the duration, so this can throw before any coordinator is involved.
StoreLeaseRequest writerRequest(const std::string& leaseID, FoundationDate at = millis(1'000'000),
                                FoundationSeconds duration = 30s, const DomainID<StoreOwnerDomain>& owner = kOwner,
                                const DomainID<StorageRootReferenceDomain>& root = kRoot) {
    return StoreLeaseRequest(DomainID<StoreLeaseDomain>(leaseID), owner, root, StoreAccessMode::writer, at, duration);
}

// std::get throws if the outcome is not a writer lease, so a wrong outcome fails the test at this
// point. A coordinator does not grant a lease identifier again once it has ended, so repeated
// calls on one instance need new identifiers.
StoreLeaseOutcome::Writer acquireWriterFileLockStoreCoordinator(FileLockStoreCoordinator& coordinator, const std::string& leaseID,
                                        FoundationDate at = millis(1'000'000)) {
    return std::get<StoreLeaseOutcome::Writer>(coordinator.acquire(writerRequest(leaseID, at)).value);
}

// The members are built in this order, so the directory exists before the coordinator is given its
// path and is removed only after the coordinator is gone.
class FileLockStoreCoordinatorTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path root = directory.path();
    FileLockStoreCoordinator coordinator{root, kRoot};
};

TEST(StoreLeaseModelTests, DurationsAndSchedulingAndDescriptions) {
    // Both ends of the range from 1 to 300 seconds are accepted. Infinity and NaN need rows of
    // their own, since NaN makes every ordered comparison false and could slip past a check
    // written as two rejections.
    const struct {
        double seconds;
        bool accepted;
    } durations[] = {{1, true},
                     {300, true},
                     {0.5, false},
                     {300.5, false},
                     {0, false},
                     {-1, false},
                     {std::numeric_limits<double>::infinity(), false},
                     {std::nan(""), false}};
    for (const auto& d : durations) {
        // Only the request is built here. An invalid duration is thus refused without touching a
        // root or a lock file.
        const auto error = coordinationError([&] { writerRequest("l1", millis(0), FoundationSeconds(d.seconds)); });
        EXPECT_EQ(error, d.accepted ? std::nullopt : std::optional(Case::invalidDuration)) << d.seconds;
    }

    const DomainID<StorageRootReferenceDomain> other("other-root");
    using Mode = StoreAccessMode;
    // Two health reads on one root may run in parallel. As soon as one side writes to the same
    // root the two must be serialized, while two writers on different roots stay independent.
    EXPECT_EQ(StoreSchedulingProjection::evaluate(kRoot, Mode::readOnlyHealth, kRoot, Mode::readOnlyHealth),
              (StoreSchedulingProjection{StoreSchedulingDisposition::parallelSafe, "different_root_or_read_only"}));
    EXPECT_EQ(StoreSchedulingProjection::evaluate(kRoot, Mode::readOnlyHealth, kRoot, Mode::writer),
              (StoreSchedulingProjection{StoreSchedulingDisposition::serializeSameStore, "same_root_writer_conflict"}));
    EXPECT_EQ(StoreSchedulingProjection::evaluate(kRoot, Mode::writer, other, Mode::writer).disposition,
              StoreSchedulingDisposition::parallelSafe);

    TemporaryDirectory directory;
    FileLockStoreCoordinator first(directory.path(), kRoot);
    auto writer = acquireWriterFileLockStoreCoordinator(first, "lease-7");
    // The lease and generation are readable, but the root is hidden and the nonce is not
    // mentioned.
    EXPECT_EQ(writer.authorization.description(),
              "StoreWriteAuthorization(lease: lease-7, root: opaque, generation: 1)");
    EXPECT_EQ(first.description(), "FileLockStoreCoordinator(root: opaque)");
    // Both coordinators use the same directory, so the second cannot acquire until this one gives
    // up the lock.
    first.release(writer.lease.leaseID(), kOwner, kRoot);
    FileLockStoreCoordinator second(directory.path(), kRoot);
    auto again = acquireWriterFileLockStoreCoordinator(second, "lease-7");
    // The lease name, owner, root, times and generation are the same in both grants, which leaves
    // the nonce as the difference.
    EXPECT_NE(again.authorization, writer.authorization) << "authorizations differ in their nonce";
}

TEST(StoreLeaseModelTests, OnlyTheCoordinatorIssuesLeasesAndPermits) {
    // None can be made, nor altered, outside the coordinator (and, for a lease
    // or permit, decoding); no other code reads an authorization's nonce.
    EXPECT_FALSE((std::is_constructible_v<StoreWriterLease, DomainID<StoreLeaseDomain>, DomainID<StoreOwnerDomain>,
                                          DomainID<StorageRootReferenceDomain>, FoundationDate, FoundationDate,
                                          std::uint64_t, StoreLeaseState>));
    EXPECT_FALSE((std::is_constructible_v<StoreReadPermit, DomainID<StoreReadPermitDomain>, DomainID<StoreOwnerDomain>,
                                          DomainID<StorageRootReferenceDomain>, FoundationDate, FoundationDate>));
    // An aggregate could be filled in with braces, field by field, without calling any
    // constructor. The constructor checks above would not catch that.
    EXPECT_FALSE(std::is_aggregate_v<StoreWriterLease>);
    EXPECT_FALSE(std::is_aggregate_v<StoreReadPermit>);
    EXPECT_FALSE(std::is_default_constructible_v<StoreWriterLease>);
    EXPECT_FALSE(std::is_default_constructible_v<StoreReadPermit>);
    EXPECT_FALSE(std::is_default_constructible_v<StoreWriteAuthorization>);
    // The probe has the name a friend declaration would most likely use, so both results turn true
    // if such a friend is ever added.
    EXPECT_FALSE(StoreWriteAuthorizationAccess::readsNonce<StoreWriteAuthorization>());
    EXPECT_FALSE(StoreWriteAuthorizationAccess::makesOne<StoreWriteAuthorization>());

    // Decoding is the other way to obtain a lease, and it restores the generation and state as
    // written. It yields no write authorization, which is what validate() asks for.
    const auto json = nlohmann::json::parse(
        R"({"leaseID":"l1","ownerID":"o","rootReferenceID":"r","acquiredAt":1000,"expiresAt":2000,)"
        R"("generation":2,"state":"renewed"})");
    const auto lease = decodeJson<StoreWriterLease>(JsonValueReader(json));
    EXPECT_EQ(lease.generation(), 2u);
    EXPECT_EQ(lease.state(), StoreLeaseState::renewed);
    EXPECT_EQ(encodeJson(lease)["leaseID"], "l1");
}

TEST_F(FileLockStoreCoordinatorTests, AFailedUnlockOrCloseIsReportedAndKeepsTheLease) {
    enum class Step { release, renewAtExpiry, validateAtExpiry };
    // A failed unlock leaves the lock held; a close failing after the unlock
    // leaves it free for others, though this instance still records the lease.
    const struct {
        // The call during which the unlock or the close is made to fail. Renewing and validating
        // reach the unlock because they find the lease expired.
        Step step;
        const char* point;
        Case afterwards; // what the same lease identifier meets next
        bool lockStillHeld;
    } cases[] = {
        {Step::release, "storeCoordinator.unlock", Case::released, true},
        {Step::release, "storeCoordinator.close", Case::released, false},
        {Step::renewAtExpiry, "storeCoordinator.unlock", Case::expired, true},
        {Step::renewAtExpiry, "storeCoordinator.close", Case::expired, false},
        {Step::validateAtExpiry, "storeCoordinator.unlock", Case::expired, true},
        {Step::validateAtExpiry, "storeCoordinator.close", Case::expired, false},
    };
    // Each case works in a directory of its own, because a lock left held by one case would
    // disturb the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " " + std::to_string(static_cast<int>(c.step)));
        TemporaryDirectory scratch;
        // Held in an optional so that the instance can be destroyed in the middle of the case,
        // which shows what becomes of a lock it could not release.
        std::optional<FileLockStoreCoordinator> holder(std::in_place, scratch.path(), kRoot);
        // Acquired at 0 for the default 30 s, so the 30 000 used below is exactly the moment of
        // expiry.
        auto writer = acquireWriterFileLockStoreCoordinator(*holder, "l1", millis(0));
        const auto& id = writer.lease.leaseID();
        std::optional<StoreCoordinationError> error;
        {
            // The fault handler is limited to this block. The calls after it need working unlocks
            // and closes, or they would meet the same injected failure.
            tessory::testing::FailAtFaultPoint failing(tessory::testing::CrashPoint::named(c.point));
            platform::ScopedFaultHandler installed(failing);
            // Caught by hand to keep the whole error and not only its case, since the check below
            // also compares the error number, EIO.
            try {
                switch (c.step) {
                case Step::release: holder->release(id, kOwner, kRoot); break;
                case Step::renewAtExpiry: holder->renew(id, kOwner, kRoot, millis(30'000), 30s); break;
                case Step::validateAtExpiry: holder->validate(writer.authorization, millis(30'000)); break;
                }
            } catch (const StoreCoordinationError& thrown) {
                error = thrown;
            }
            // Shows that the call really reached the named point, so the error below comes from
            // the injected failure.
            EXPECT_TRUE(failing.fired());
        }
        EXPECT_EQ(error, std::optional(StoreCoordinationError::ioFailure(EIO)));

        // Still recorded: this instance grants no other writer.
        EXPECT_EQ(coordinationError([&] { holder->acquire(writerRequest("l2", millis(40'000))); }),
                  Case::writerConflict);
        // The identifier already counts as ended although the unlock or close failed. A second
        // release is answered with released or expired and does not try the unlock again.
        EXPECT_EQ(coordinationError([&] { holder->release(id, kOwner, kRoot); }), c.afterwards);
        // A second instance on the same root has no record of the first lease, so its answer
        // depends on the lock itself.
        FileLockStoreCoordinator other(scratch.path(), kRoot);
        const auto otherAcquires = [&] { return coordinationError([&] { other.acquire(writerRequest("l3", millis(40'000))); }); };
        if (c.lockStillHeld) {
            EXPECT_EQ(otherAcquires(), Case::writerConflict);
            holder.reset();
            // The same identifier l3 was refused a moment ago. A refused request does not spend
            // its identifier, so it can be asked for again.
            EXPECT_EQ(otherAcquires(), std::nullopt) << "discarding the holder frees the root";
        } else {
            // The unlock had succeeded before the close failed, so others can take the root while
            // the first instance still refuses new writers.
            EXPECT_EQ(otherAcquires(), std::nullopt);
        }
    }
}

TEST_F(FileLockStoreCoordinatorTests, RootChecks) {
    // A URL is refused when the coordinator is constructed, unlike the missing directory below,
    // which is noticed only when a writer is requested.
    EXPECT_EQ(coordinationError([] { FileLockStoreCoordinator("https://example.com/x", kRoot); }), Case::invalidRoot);
    FileLockStoreCoordinator missing(root / "missing", kRoot);
    EXPECT_EQ(coordinationError([&] { missing.acquire(writerRequest("l1")); }), Case::invalidRoot);
    // The same missing root still yields a read permit, so health reads need neither the directory
    // nor the lock file. The permit ends at 5 + 10 000 = 10 005 ms.
    const auto permit = missing.acquire(StoreLeaseRequest(DomainID<StoreLeaseDomain>("p1"), kOwner, kRoot,
                                                          StoreAccessMode::readOnlyHealth, millis(5), 10s));
    const auto& read = std::get<StoreLeaseOutcome::ParallelRead>(permit.value).permit;
    EXPECT_EQ(read.permitID().rawValue(), "p1");
    EXPECT_EQ(read.expiresAt(), millis(10'005));

    // The directory is right and only the reference in the request differs, so the path alone does
    // not identify the root.
    EXPECT_EQ(coordinationError([&] {
                  coordinator.acquire(
                      writerRequest("l1", millis(0), 30s, kOwner, DomainID<StorageRootReferenceDomain>("x")));
              }),
              Case::wrongRoot);

    std::filesystem::create_directory(root / "real");
    std::filesystem::create_directory_symlink(root / "real", root / "link");
    // The link leads to a real directory, but the root itself may not be a symbolic link.
    FileLockStoreCoordinator linkRoot(root / "link", kRoot);
    EXPECT_EQ(coordinationError([&] { linkRoot.acquire(writerRequest("l1")); }), Case::symbolicLinkRejected);
    // With "/." appended, the last component of the path is the directory behind the link and no
    // longer the link. A check of the last component alone would miss this spelling.
    FileLockStoreCoordinator throughLink(root / "link" / ".", kRoot);
    EXPECT_EQ(coordinationError([&] { throughLink.acquire(writerRequest("l1")); }), Case::symbolicLinkRejected);
}

TEST_F(FileLockStoreCoordinatorTests, LockFileChecks) {
    // Created in advance so that the test can place its own entries where the lock file belongs.
    std::filesystem::create_directory(root / ".coordination");
    writeFixtureFile(root / "target", "x");
    // The lock path may not be a link even when it points to an ordinary file inside the root.
    std::filesystem::create_symlink(root / "target", root / ".coordination" / "writer.lock");
    EXPECT_EQ(coordinationError([&] { coordinator.acquire(writerRequest("l1")); }), Case::symbolicLinkRejected);

    std::filesystem::remove(root / ".coordination" / "writer.lock");
    writeFixtureFile(root / ".coordination" / "writer.lock", "stale");
    // The file now has two names, so a write to the lock would also show under the other one. Such
    // a file is refused.
    std::filesystem::create_hard_link(root / ".coordination" / "writer.lock", root / "second-link");
    EXPECT_EQ(coordinationError([&] { coordinator.acquire(writerRequest("l1")); }), Case::invalidLockFile);

    // With the second name gone the file is accepted again. Its content "stale" is not even JSON,
    // so a leftover text neither blocks a new writer nor contributes to the new lease.
    std::filesystem::remove(root / "second-link");
    // A crashed holder's file is reused and overwritten.
    auto writer = acquireWriterFileLockStoreCoordinator(coordinator, "l1");
    EXPECT_EQ(writer.lease.generation(), 1u);
    // The test created the directory and the file itself with ordinary permissions. Acquiring
    // narrows both to the owner, even though they already existed.
    EXPECT_EQ(modeOf(root / ".coordination"), 0700u);
    EXPECT_EQ(modeOf(root / ".coordination" / "writer.lock"), 0600u);
}

TEST_F(FileLockStoreCoordinatorTests, OneWriterPerRoot) {
    auto writer = acquireWriterFileLockStoreCoordinator(coordinator, "l1");
    // Refused within the instance that holds the lease, although the owner is the same and the
    // identifier is new.
    EXPECT_EQ(coordinationError([&] { coordinator.acquire(writerRequest("l2")); }), Case::writerConflict);
    FileLockStoreCoordinator second(root, kRoot);
    EXPECT_EQ(coordinationError([&] { second.acquire(writerRequest("l2")); }), Case::writerConflict)
        << "a second open of the lock file in the same process is refused";
    // A health read is granted while another instance holds the writer lock, because it does not
    // compete for it.
    EXPECT_NO_THROW(second.acquire(StoreLeaseRequest(DomainID<StoreLeaseDomain>("p"), kOwner, kRoot,
                                                     StoreAccessMode::readOnlyHealth, millis(0), 5s)));
    // The refused attempts and the read permit leave the first writer's authorization valid.
    EXPECT_NO_THROW(coordinator.validate(writer.authorization, millis(1'000'001)));

    coordinator.release(writer.lease.leaseID(), kOwner, kRoot);
    EXPECT_NO_THROW(acquireWriterFileLockStoreCoordinator(second, "l3"));
}

TEST_F(FileLockStoreCoordinatorTests, LockFileRecordsTheLatestLease) {
    auto writer = acquireWriterFileLockStoreCoordinator(coordinator, "l1", millis(1'000'000));
    // Reads the file anew on each call, so the checks after the renewals see what is on disk at
    // that moment.
    const auto read = [&] {
        return platform::parseStrictJson(readFixtureFile(root / ".coordination" / "writer.lock"));
    };
    // The exact text fixes the record's format: sorted keys, no spaces, and an expiry of 1 000 000
    // + 30 000. The nonce is not part of it, so reading the lock file is not enough to rebuild an
    // authorization.
    EXPECT_EQ(readFixtureFile(root / ".coordination" / "writer.lock"),
              R"({"acquiredAt":1000000,"expiresAt":1030000,"generation":1,"leaseID":"l1","ownerID":"owner-a",)"
              R"("rootReferenceID":"root-ref","schemaVersion":1})");
    coordinator.renew(writer.lease.leaseID(), kOwner, kRoot, millis(1'010'000), 60s);
    // The first renewal made generation 2 and this one makes 3. The acquisition time stays that of
    // the original grant.
    const auto [lease, authorization] = coordinator.renew(writer.lease.leaseID(), kOwner, kRoot, millis(1'020'000), 60s);
    EXPECT_EQ(lease.generation(), 3u);
    EXPECT_EQ(lease.state(), StoreLeaseState::renewed);
    EXPECT_EQ(lease.acquiredAt(), millis(1'000'000));
    // 1 020 000 + 60 000 = 1 080 000. Extending the previous expiry of 1 070 000 would have given
    // 1 130 000.
    EXPECT_EQ(lease.expiresAt(), millis(1'080'000)) << "counted from the renewal, not the old expiry";
    EXPECT_EQ(read()["generation"], 3);
    EXPECT_EQ(read()["expiresAt"], 1'080'000);
}

TEST_F(FileLockStoreCoordinatorTests, AuthorizationChecks) {
    auto writer = acquireWriterFileLockStoreCoordinator(coordinator, "l1");
    const auto& leaseID = writer.lease.leaseID();
    // A renewal returns a new authorization and makes the earlier one stale at once, although the
    // lease is still running. Callers must switch to the returned one.
    const auto [renewed, current] = coordinator.renew(leaseID, kOwner, kRoot, millis(1'001'000), 30s);
    EXPECT_EQ(coordinationError([&] { coordinator.validate(writer.authorization, millis(1'002'000)); }),
              Case::staleGeneration);
    EXPECT_NO_THROW(coordinator.validate(current, millis(1'002'000)));

    const DomainID<StoreOwnerDomain> stranger("owner-b");
    EXPECT_EQ(coordinationError([&] { coordinator.renew(leaseID, stranger, kRoot, millis(1'002'000), 30s); }),
              Case::wrongOwner);
    EXPECT_EQ(
        coordinationError([&] { coordinator.release(leaseID, kOwner, DomainID<StorageRootReferenceDomain>("x")); }),
        Case::wrongRoot);
    // A lease identifier this instance has not granted is refused and does not release the current
    // lease.
    EXPECT_EQ(coordinationError([&] { coordinator.release(DomainID<StoreLeaseDomain>("l9"), kOwner, kRoot); }),
              Case::wrongLease);
    EXPECT_NO_THROW(coordinator.validate(current, millis(1'002'000))) << "refused calls change nothing";

    // Another instance's authorization for the same lease names is a replay.
    coordinator.release(leaseID, kOwner, kRoot);
    // The time is still inside the lease, so it is the release that ends the authorization and not
    // its expiry.
    EXPECT_EQ(coordinationError([&] { coordinator.validate(current, millis(1'002'000)); }), Case::released);
    EXPECT_EQ(coordinationError([&] { coordinator.acquire(writerRequest("l1")); }), Case::released)
        << "a released identifier is never granted again";
    FileLockStoreCoordinator other(root, kRoot);
    auto otherWriter = acquireWriterFileLockStoreCoordinator(other, "l2");
    // The third instance points at the same directory through another spelling but has granted no
    // lease. Authorizations are checked against the instance's own record, so a valid one from
    // elsewhere is a wrong lease here.
    FileLockStoreCoordinator third(root / ".", kRoot);
    EXPECT_EQ(coordinationError([&] { third.validate(otherWriter.authorization, millis(1'002'000)); }),
              Case::wrongLease);
}

TEST_F(FileLockStoreCoordinatorTests, ReplayFromAnotherInstanceIsRejected) {
    auto first = acquireWriterFileLockStoreCoordinator(coordinator, "l1");
    coordinator.release(first.lease.leaseID(), kOwner, kRoot);
    FileLockStoreCoordinator second(root, kRoot);
    // The second instance can grant l1 again, because spent identifiers are remembered by each
    // instance and not in the lock file.
    auto fresh = acquireWriterFileLockStoreCoordinator(second, "l1");
    // Both authorizations name the same lease, owner, root and generation 1. Only the nonce
    // separates them, and this check would pass the old one without it.
    EXPECT_EQ(coordinationError([&] { second.validate(first.authorization, millis(1'000'001)); }),
              Case::replayRejected);
    EXPECT_NO_THROW(second.validate(fresh.authorization, millis(1'000'001)));
}

TEST_F(FileLockStoreCoordinatorTests, ExpiryIsNoticedAtRenewAndValidate) {
    auto writer = acquireWriterFileLockStoreCoordinator(coordinator, "l1", millis(0));
    const auto& leaseID = writer.lease.leaseID();
    // At 40 000 the lease has also expired, so this call has two reasons to fail and reports the
    // duration.
    EXPECT_EQ(coordinationError([&] { coordinator.renew(leaseID, kOwner, kRoot, millis(40'000), 0.5s); }),
              Case::invalidDuration)
        << "the duration is checked before anything else";
    // The expiry instant itself counts as expired. Noticing it here also gives up the lock, which
    // the next acquisition depends on.
    EXPECT_EQ(coordinationError([&] { coordinator.validate(writer.authorization, millis(30'000)); }), Case::expired);

    FileLockStoreCoordinator other(root, kRoot);
    EXPECT_NO_THROW(other.acquire(writerRequest("l2", millis(30'000), 30s, DomainID<StoreOwnerDomain>("owner-b"))))
        << "expiry frees the lock";
    EXPECT_EQ(coordinationError([&] { coordinator.release(leaseID, kOwner, kRoot); }), Case::expired);
    // The time 1 lies well inside the original lease. Once expiry has been noticed it is final,
    // and an earlier clock value does not revive the lease.
    EXPECT_EQ(coordinationError([&] { coordinator.renew(leaseID, kOwner, kRoot, millis(1), 30s); }), Case::expired);
    // This instance no longer records a lease of its own, so the conflict comes from the lock that
    // the other instance took.
    EXPECT_EQ(coordinationError([&] { coordinator.acquire(writerRequest("l3", millis(0))); }), Case::writerConflict)
        << "the other instance holds the lock now";
}

TEST_F(FileLockStoreCoordinatorTests, RenewExactlyAtExpiryExpires) {
    auto writer = acquireWriterFileLockStoreCoordinator(coordinator, "l1", millis(0));
    // 0 + 30 000 is the first moment at which renewal is too late, so a holder has to renew before
    // the expiry and not at it.
    EXPECT_EQ(coordinationError([&] { coordinator.renew(writer.lease.leaseID(), kOwner, kRoot, millis(30'000), 30s); }),
              Case::expired);
    EXPECT_EQ(coordinationError([&] { coordinator.acquire(writerRequest("l1", millis(40'000))); }), Case::expired)
        << "an expired identifier is never granted again";
    // Only the identifier is spent. The same instance grants a new one at the same time, so
    // noticing the expiry had cleared its record and its lock.
    EXPECT_NO_THROW(acquireWriterFileLockStoreCoordinator(coordinator, "l2", millis(40'000)));
}

} // namespace
} // namespace tessory::foundation
