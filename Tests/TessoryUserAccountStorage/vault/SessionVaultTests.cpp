// The session vault over memory stores: the fence around every session
// change, the cancelled sign-ins, the revocation queue, the session checks,
// what each failure leaves behind, and the way out of unreadable storage.

#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"
#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"

#include "TestSupport/ErrorOf.hpp"
#include "../UserAccountStorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::useraccounts {
namespace {
using tessory::testing::errorOf;
using testing::credentialOf;
using testing::loginOf;
using testing::sessionOf;

// A marker store whose writes of the given ordinals (1-based) fail.
class ScriptedQuarantine final : public DurableQuarantineStorage {
public:
    // Reads are not scripted and never fail here, so the failures this store brings about come
    // from marker writes alone.
    std::optional<platform::Bytes> load() override { return data; }
    void replace(platform::ByteView bytes) override {
        // The count goes up before the check, so a refused write uses up its ordinal too: with {2,
        // 3} failing, the fourth write is the next to succeed. A refused write throws before data
        // is touched and leaves the previous marker in place.
        if (failing.contains(++writes)) throw ProtectedVaultError(ProtectedVaultErrorCase::storageUnavailable);
        data = platform::Bytes(bytes.begin(), bytes.end());
    }
    std::optional<platform::Bytes> data;
    std::set<std::size_t> failing;
    std::size_t writes = 0;
};

// The tests act through the vault and then look at the raw bytes in the two stores. The fixture
// shares ownership of both stores with the vault, so a test can switch failures on and off, or
// swap the stored bytes, between two calls on the same vault.
class SessionVaultTests : public ::testing::Test {
protected:
    // Member initialisers have run by now, so both stores exist when the vault takes its shares of
    // them.
    void SetUp() override { vault = makeVault(fences); }

    std::shared_ptr<AtomicProtectedSessionVault> makeVault(std::shared_ptr<DurableQuarantineStorage> fenceStore) {
        return std::make_shared<AtomicProtectedSessionVault>(AccountEnvironment::dev2(), blobs, std::move(fenceStore));
    }
    // Decodes the stored bytes directly instead of calling load(), so it still answers while
    // failReads is set and shows what is stored rather than what the vault makes of it. A store
    // that was never written gives a default marker.
    records::Marker marker() const { return fences->data ? records::decodeMarker(*fences->data) : records::Marker{}; }
    records::Blob blob() const { return blobs->data ? records::decodeBlob(*blobs->data) : records::Blob{}; }
    // An operation without a ProtectedVaultError gives nullopt, which equals no error case, so a
    // comparison with an expected case also proves that something was thrown.
    std::optional<ProtectedVaultErrorCase> vaultError(const std::function<void()>& operation) {
        const auto error = errorOf<ProtectedVaultError>(operation);
        return error ? std::optional(error->errorCase()) : std::nullopt;
    }
    // Kept apart from vaultError because the session checks report AccountError: a session that
    // does not match is the caller's problem, not the storage's.
    std::optional<AccountErrorCase> accountError(const std::function<void()>& operation) {
        const auto error = errorOf<AccountError>(operation);
        return error ? std::optional(error->errorCase()) : std::nullopt;
    }

    // blob() follows this pointer, so a test that builds its own vault has to put that vault's
    // store here before it can inspect the result.
    std::shared_ptr<MemoryProtectedBlobStorage> blobs = std::make_shared<MemoryProtectedBlobStorage>();
    std::shared_ptr<MemoryQuarantineStorage> fences = std::make_shared<MemoryQuarantineStorage>();
    std::shared_ptr<AtomicProtectedSessionVault> vault;
};

TEST_F(SessionVaultTests, OnlyTheDevelopmentEnvironmentTakesArbitraryStores) {
    // The constructor itself refuses, before any read or save is asked of the vault.
    EXPECT_EQ(vaultError([&] { AtomicProtectedSessionVault(AccountEnvironment::production(), blobs, fences); }),
              ProtectedVaultErrorCase::invalidEnvironment);
    EXPECT_EQ(vaultError([&] {
                  // The name alone does not get through: "dev2" paired with the production
                  // audience is refused like production itself.
                  AtomicProtectedSessionVault({"dev2", "tessory-user-production-v1"}, blobs, fences);
              }),
              ProtectedVaultErrorCase::invalidEnvironment);
}

// Absent bytes mean an empty vault, not damaged storage. Reading must not create either record, so
// both stores still hold nothing afterwards.
TEST_F(SessionVaultTests, FreshStoresReadEmptyAndAreNotWritten) {
    const auto contents = vault->read();
    EXPECT_FALSE(contents.session);
    EXPECT_FALSE(contents.login);
    EXPECT_TRUE(contents.revocations.empty());
    EXPECT_FALSE(blobs->data);
    EXPECT_FALSE(fences->data);
}

// A saved session uses up the pending sign-in. Its start identifier goes on the cancelled list, so
// a late save from the same sign-in cannot bring it back.
TEST_F(SessionVaultTests, ASavedSessionEndsItsSignInForGood) {
    const auto start = Uuid::random();
    const auto login = loginOf(start);
    vault->saveLogin(login);
    vault->saveSession(sessionOf("token-a"));
    const auto contents = vault->read();
    ASSERT_TRUE(contents.session);
    EXPECT_EQ(credentialOf(*contents.session), "token-a");
    EXPECT_FALSE(contents.login);
    EXPECT_EQ(vaultError([&] { vault->saveLogin(login); }), ProtectedVaultErrorCase::cancelledLogin);
    EXPECT_FALSE(marker().quarantined);
    // The identifier is on both sides, in the marker and in the blob. The marker is back down by
    // now, so the refusal above does not depend on a raised fence.
    EXPECT_TRUE(marker().cancelled.contains(start));
    EXPECT_TRUE(blob().cancelled.contains(start));
}

// Two rules meet here: the instance identifier changes with each save, while the revocation queue
// grows only when the credential itself changes.
TEST_F(SessionVaultTests, EverySaveIsANewInstanceAndAReplacedCredentialIsQueuedForRevocation) {
    const auto first = sessionOf("token-a");
    vault->saveSession(first);
    const auto instance = vault->profileSessionInstanceID(first);
    // Saving the same credential again must not queue it, or the revocation would end the session
    // that was just stored.
    vault->saveSession(first);
    EXPECT_NE(vault->profileSessionInstanceID(first), instance);
    EXPECT_TRUE(vault->read().revocations.empty());

    vault->saveSession(sessionOf("token-b"));
    const auto contents = vault->read();
    EXPECT_EQ(credentialOf(*contents.session), "token-b");
    ASSERT_EQ(contents.revocations.size(), 1u);
    EXPECT_EQ(credentialOf(contents.revocations[0].session), "token-a");
}

TEST_F(SessionVaultTests, RefusedSessionsWriteNothing) {
    // The second identifier makes this a sign-in whose verification was sent. A logout keeps such
    // a sign-in as revoke-only instead of dropping it, and that state is what refuses the session
    // below.
    vault->saveLogin(loginOf(Uuid::random(), Uuid::random()));
    vault->fenceLogout(std::nullopt);
    ASSERT_TRUE(vault->read().login->revokeOnly);
    const auto blobBefore = blobs->data;
    const auto markerBefore = fences->data;
    EXPECT_EQ(vaultError([&] { vault->saveSession(sessionOf("token-a")); }), ProtectedVaultErrorCase::cancelledLogin);
    // With both stores unreadable, a vault that touched storage first would report
    // storageUnavailable. Getting invalidEnvironment shows that the session's environment is
    // checked before either store is read.
    blobs->failReads = fences->failReads = true;
    EXPECT_EQ(vaultError([&] { vault->saveSession(sessionOf("t", AccountEnvironment::production())); }),
              ProtectedVaultErrorCase::invalidEnvironment);
    EXPECT_EQ(blobs->data, blobBefore);
    EXPECT_EQ(fences->data, markerBefore);
}

// The order of writes is raise the fence, write the blob, lower the fence. When the middle step
// fails, the blob still names token-a as active and only the raised marker keeps it from being
// used.
TEST_F(SessionVaultTests, AFailedBlobWriteLeavesTheFenceUpAndTheOldSessionQueued) {
    vault->saveSession(sessionOf("token-a"));
    blobs->failWrites = true;
    EXPECT_EQ(vaultError([&] { vault->saveSession(sessionOf("token-b")); }),
              ProtectedVaultErrorCase::storageUnavailable);
    EXPECT_TRUE(marker().quarantined);
    blobs->failWrites = false;
    // Under a raised fence, read() reports the blob's active session as a revocation. Only token-a
    // appears: token-b never reached the blob.
    const auto contents = vault->read();
    EXPECT_FALSE(contents.session);
    ASSERT_EQ(contents.revocations.size(), 1u);
    EXPECT_EQ(credentialOf(contents.revocations.back().session), "token-a");
    // Reading does not lower the fence, so token-a stays unusable until a later change completes.
    EXPECT_TRUE(marker().quarantined);
    EXPECT_EQ(accountError([&] { (void)vault->profileSessionInstanceID(sessionOf("token-a")); }),
              AccountErrorCase::invalidSession);
}

TEST_F(SessionVaultTests, AFenceThatCannotBeLoweredQueuesTheNewSession) {
    // Each case lets the save go one step further wrong after the new session has reached the
    // blob: the lowering fails, then the second raise as well, then also the blob write that would
    // queue the session.
    struct Case {
        std::set<std::size_t> failingMarkerWrites;
        bool blobWritable;
        ProtectedVaultErrorCase expected;
        bool sessionQueued;
    };
    // The raise is the first marker write, the lowering the second, a raise again the third.
    for (const auto& c : {Case{{2}, true, ProtectedVaultErrorCase::storageUnavailable, false},
                          Case{{2, 3}, true, ProtectedVaultErrorCase::storageUnavailable, true},
                          Case{{2, 3}, false, ProtectedVaultErrorCase::durableFenceUnavailable, false}}) {
        // Each case gets fresh stores, so write ordinals start again at one and blob() reads this
        // case's record.
        blobs = std::make_shared<MemoryProtectedBlobStorage>();
        auto countdown = std::make_shared<ScriptedQuarantine>();
        countdown->failing = c.failingMarkerWrites;
        std::shared_ptr<AtomicProtectedSessionVault> fenced;
        // Lets the first blob write through, which stores the new session, and refuses the later
        // ones when the case asks for it. The bytes land in the shared inner store, where blob()
        // finds them.
        struct OneWriteBlob final : AtomicProtectedBlobStorage {
            std::shared_ptr<MemoryProtectedBlobStorage> inner;
            bool later = true;
            std::size_t writes = 0;
            std::optional<platform::Bytes> load() override { return inner->load(); }
            void replace(platform::ByteView bytes) override {
                // The first write sees 0 and passes, the second sees 1 and throws if later is
                // false. The throw comes before the inner store is touched, so the first record
                // survives.
                if (writes++ > 0 && !later) throw ProtectedVaultError(ProtectedVaultErrorCase::storageUnavailable);
                inner->replace(bytes);
            }
        };
        auto oneWrite = std::make_shared<OneWriteBlob>();
        oneWrite->inner = blobs;
        oneWrite->later = c.blobWritable;
        fenced = std::make_shared<AtomicProtectedSessionVault>(AccountEnvironment::dev2(), oneWrite, countdown);
        EXPECT_EQ(vaultError([&] { fenced->saveSession(sessionOf("token-new")); }), c.expected)
            << c.failingMarkerWrites.size() << c.blobWritable;
        const auto stored = blob();
        // The session is either active or queued in the raw blob. With {2} it stays active because
        // the third marker write raises the fence again. With {2, 3} that raise fails, so a second
        // blob write moves it to the queue. If that write fails too, it stays active and the error
        // becomes durableFenceUnavailable.
        EXPECT_EQ(stored.active.has_value(), !c.sessionQueued) << c.failingMarkerWrites.size() << c.blobWritable;
        EXPECT_EQ(stored.revocations.size(), c.sessionQueued ? 1u : 0u)
            << c.failingMarkerWrites.size() << c.blobWritable;
        // The first marker write succeeds in each case, so there are bytes to decode. The marker
        // is raised in all three: from the third write in the first case, from the first write in
        // the other two.
        const auto readMarker = records::decodeMarker(*countdown->data);
        EXPECT_TRUE(readMarker.quarantined) << c.failingMarkerWrites.size() << c.blobWritable;
    }
}

// Without the marker the vault cannot tell whether the stored session is fenced, so reads and
// changes stop. A logout is the exception, because it can raise a new marker without knowing the
// old one.
TEST_F(SessionVaultTests, AnUnreadableFenceFailsEverythingButALogout) {
    vault->saveSession(sessionOf("token-a"));
    fences->failReads = true;
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { (void)vault->read(); }, [&] { vault->saveSession(sessionOf("token-b")); },
             [&] { vault->clearLogin(); }, [&] { vault->removeRevocation(Uuid::random()); }}) {
        EXPECT_EQ(vaultError(operation), ProtectedVaultErrorCase::storageUnavailable);
    }
    // The error is the same as in the loop, but the effect is not: the caller hears of the trouble
    // and the fence is nevertheless up, so the session is gone once the marker can be read again.
    EXPECT_EQ(vaultError([&] { vault->fenceLogout(std::nullopt); }), ProtectedVaultErrorCase::storageUnavailable);
    fences->failReads = false;
    EXPECT_TRUE(marker().quarantined);
    EXPECT_FALSE(vault->read().session);
    // With writes failing as well, no fence can be raised. The different error tells the caller
    // that the logout has not taken hold durably.
    fences->failReads = fences->failWrites = true;
    EXPECT_EQ(vaultError([&] { vault->fenceLogout(std::nullopt); }), ProtectedVaultErrorCase::durableFenceUnavailable);
}

TEST_F(SessionVaultTests, ALogoutQueuesTheSessionAndCancelsAnUnsentSignIn) {
    const auto start = Uuid::random();
    vault->saveSession(sessionOf("token-a"));
    const auto instance = vault->profileSessionInstanceID(sessionOf("token-a"));
    vault->saveLogin(loginOf(start));
    vault->fenceLogout(std::nullopt);
    const auto contents = vault->read();
    EXPECT_FALSE(contents.session);
    EXPECT_FALSE(contents.login);
    ASSERT_EQ(contents.revocations.size(), 1u);
    // The revocation takes over the instance identifier of the session it came from, so the two
    // can be matched later.
    EXPECT_EQ(contents.revocations[0].id, instance);
    // This sign-in has no second identifier, so nothing was sent that could still yield a session.
    // It is dropped and cancelled on both sides, and the fence comes down again.
    EXPECT_TRUE(marker().cancelled.contains(start));
    EXPECT_TRUE(blob().cancelled.contains(start));
    EXPECT_FALSE(marker().quarantined);
    EXPECT_EQ(accountError([&] { (void)vault->profileSessionInstanceID(sessionOf("token-a")); }),
              AccountErrorCase::invalidSession);
}

// A verification already sent may still produce a session after the logout. The sign-in is kept so
// that such a session can be revoked, and until it is cleared it blocks any other sign-in.
TEST_F(SessionVaultTests, ASentVerificationSurvivesALogoutAsRevokeOnly) {
    const auto start = Uuid::random();
    auto login = loginOf(start, Uuid::random());
    vault->saveLogin(login);
    vault->fenceLogout(std::nullopt);
    ASSERT_TRUE(vault->read().login);
    EXPECT_TRUE(vault->read().login->revokeOnly);
    EXPECT_EQ(vaultError([&] { vault->saveLogin(loginOf(Uuid::random())); }), ProtectedVaultErrorCase::cancelledLogin);
    // The local copy was made before the logout and does not carry the revoke-only mark. Saving it
    // would turn the sign-in back into a normal one, so it is refused; the same sign-in with the
    // mark set is accepted.
    EXPECT_EQ(vaultError([&] { vault->saveLogin(login); }), ProtectedVaultErrorCase::cancelledLogin);
    login.revokeOnly = true;
    EXPECT_NO_THROW(vault->saveLogin(login));
}

TEST_F(SessionVaultTests, ALogoutQueuesEachCredentialOnceGivenRevocationFirst) {
    vault->saveSession(sessionOf("token-a"));
    const auto given = Uuid::random();
    // The given revocation and the active session hold the same credential. One entry results, and
    // it keeps the given identifier rather than the session's instance identifier.
    vault->fenceLogout(PendingRevocation{.id = given, .session = sessionOf("token-a")});
    auto contents = vault->read();
    ASSERT_EQ(contents.revocations.size(), 1u);
    EXPECT_EQ(contents.revocations[0].id, given);

    vault->saveSession(sessionOf("token-b"));
    vault->fenceLogout(PendingRevocation{.id = Uuid::random(), .session = sessionOf("token-c")});
    contents = vault->read();
    // The queue is now token-a, token-c, token-b: older entries stay in front, then the given
    // revocation, then the session that was active.
    ASSERT_EQ(contents.revocations.size(), 3u);
    EXPECT_EQ(credentialOf(contents.revocations[1].session), "token-c");
    EXPECT_EQ(credentialOf(contents.revocations[2].session), "token-b");
}

// Unlike a refused save, a refused logout does leave a trace. The fence goes up before the
// revocation's environment is checked, so a bad argument cannot keep the session alive.
TEST_F(SessionVaultTests, ALogoutWithAForeignRevocationKeepsTheFenceUp) {
    vault->saveSession(sessionOf("token-a"));
    const auto blobBefore = blobs->data;
    EXPECT_EQ(vaultError([&] {
                  vault->fenceLogout(PendingRevocation{.id = Uuid::random(),
                                                       .session = sessionOf("t", AccountEnvironment::production())});
              }),
              ProtectedVaultErrorCase::invalidEnvironment);
    EXPECT_TRUE(marker().quarantined);
    EXPECT_EQ(blobs->data, blobBefore);
    // The blob was not rewritten and still names token-a as active; the raised marker alone makes
    // read() report it as queued.
    const auto contents = vault->read();
    EXPECT_FALSE(contents.session);
    ASSERT_EQ(contents.revocations.size(), 1u);
    EXPECT_EQ(credentialOf(contents.revocations[0].session), "token-a");
}

TEST_F(SessionVaultTests, TheQueueChangesOnlyByIdAndKeepsItsOrder) {
    const auto a = Uuid::random();
    const auto b = Uuid::random();
    vault->enqueueRevocation({.id = a, .session = sessionOf("token-a")});
    // The identifier decides, not the credential: a second entry under a goes nowhere although it
    // carries token-x. The queue therefore counts two after three calls.
    vault->enqueueRevocation({.id = a, .session = sessionOf("token-x")});
    vault->enqueueRevocation({.id = b, .session = sessionOf("token-b")});
    EXPECT_EQ(vault->read().revocations.size(), 2u);
    const auto before = blobs->data;
    // An identifier that is not queued still rewrites the blob, unchanged.
    blobs->failWrites = true;
    // The failing store shows that a write was attempted, since a call that skipped it would not
    // throw.
    EXPECT_EQ(vaultError([&] { vault->removeRevocation(Uuid::random()); }),
              ProtectedVaultErrorCase::storageUnavailable);
    blobs->failWrites = false;
    vault->removeRevocation(Uuid::random());
    EXPECT_EQ(blobs->data, before);
    vault->removeRevocation(a);
    const auto contents = vault->read();
    ASSERT_EQ(contents.revocations.size(), 1u);
    EXPECT_EQ(contents.revocations[0].id, b);
    EXPECT_EQ(vaultError([&] {
                  vault->enqueueRevocation({.id = a, .session = sessionOf("t", AccountEnvironment::production())});
              }),
              ProtectedVaultErrorCase::invalidEnvironment);
}

TEST_F(SessionVaultTests, ActivityOnlyMovesTheIdleExpiryLater) {
    // 2001 + 800,000,000 s; the idle expiry is the last sighting plus seven days.
    const double absolute = 900'000'000.0;
    const double idle = 800'000'000.0;
    const auto stored = sessionOf("token-a", AccountEnvironment::dev2(), absolute, idle);
    vault->saveSession(stored);
    // Builds a consistent activity, whose idle expiry is exactly 604,800 s (7 × 86,400) after the
    // sighting.
    const auto activityAt = [&](double seen) {
        return SessionActivity{.absoluteExpiresAt = testing::at(absolute),
                               .idleExpiresAt = testing::at(seen + 604'800.0),
                               .lastSeenAt = testing::at(seen)};
    };
    const auto writes = blobs->data;
    // Seen ten seconds before the sighting behind the stored expiry, so the activity would give
    // idle − 10. The later stored value wins and the blob is not written, which lets activity
    // reports arrive out of order.
    auto returned = vault->updateSessionActivity(stored, activityAt(idle - 604'800.0 - 10));
    EXPECT_EQ(returned.idleExpiresAt.secondsSinceReferenceDate, idle);
    EXPECT_EQ(blobs->data, writes);
    returned = vault->updateSessionActivity(stored, activityAt(idle));
    EXPECT_EQ(returned.idleExpiresAt.secondsSinceReferenceDate, idle + 604'800.0);
    EXPECT_EQ(vault->read().session->absoluteExpiresAt.secondsSinceReferenceDate, absolute);
    EXPECT_EQ(accountError([&] {
                  auto inconsistent = activityAt(idle + 5);
                  // Two milliseconds off the seven-day rule is enough for a refusal, even though
                  // this expiry is later than the stored one.
                  inconsistent.idleExpiresAt = testing::at(idle + 5 + 604'800.0 + 0.002);
                  (void)vault->updateSessionActivity(stored, inconsistent);
              }),
              AccountErrorCase::invalidSession);
    // The activity is valid but token-b is not the active session, so it must not extend token-a.
    EXPECT_EQ(accountError([&] { (void)vault->updateSessionActivity(sessionOf("token-b"), activityAt(idle)); }),
              AccountErrorCase::invalidSession);
}

TEST_F(SessionVaultTests, ActivityComparesTheAbsoluteExpiryInMillisecondsTheProfileExactly) {
    const double absolute = 900'000'000.0;
    const auto stored = sessionOf("token-a", AccountEnvironment::dev2(), absolute, 800'000'000.0);
    vault->saveSession(stored);
    auto nearly = stored;
    // A tenth of a millisecond. Doubles of this size lie about 0.00000012 s apart, so the shift is
    // not rounded away: the two values differ, yet agree in milliseconds.
    nearly.absoluteExpiresAt = testing::at(absolute + 0.0001);
    const SessionActivity activity{.absoluteExpiresAt = testing::at(absolute),
                                   .idleExpiresAt = testing::at(800'000'000.0),
                                   .lastSeenAt = testing::at(800'000'000.0 - 604'800.0)};
    EXPECT_NO_THROW((void)vault->updateSessionActivity(nearly, activity));
    EXPECT_EQ(accountError([&] { (void)vault->profileSessionInstanceID(nearly); }), AccountErrorCase::invalidSession);
    EXPECT_NO_THROW((void)vault->profileSessionInstanceID(stored));
}

// The caller names an instance, not a credential. An identifier that is out of date changes
// nothing and returns false, so a late call cannot end a newer session.
TEST_F(SessionVaultTests, AProfileFenceDropsOnlyTheSessionItNames) {
    vault->enqueueRevocation({.id = Uuid::random(), .session = sessionOf("token-old")});
    vault->saveSession(sessionOf("token-a"));
    const auto before = blobs->data;
    EXPECT_FALSE(vault->fenceProfileSession(Uuid::random()));
    EXPECT_EQ(blobs->data, before);
    const auto instance = vault->profileSessionInstanceID(sessionOf("token-a"));
    EXPECT_TRUE(vault->fenceProfileSession(instance));
    const auto contents = vault->read();
    EXPECT_FALSE(contents.session);
    // The dropped session is not queued for revocation; only the entry that was there before
    // remains.
    ASSERT_EQ(contents.revocations.size(), 1u);
    EXPECT_EQ(credentialOf(contents.revocations[0].session), "token-old");
    EXPECT_FALSE(marker().quarantined);
}

TEST_F(SessionVaultTests, AProfileFenceAlsoDropsTheQuarantineEntryOfItsSession) {
    vault->saveSession(sessionOf("token-a"));
    const auto instance = vault->profileSessionInstanceID(sessionOf("token-a"));
    // The logout raises the fence but cannot write the blob, so token-a exists only as the entry
    // that read() derives from the raised marker.
    blobs->failWrites = true;
    (void)vaultError([&] { vault->fenceLogout(std::nullopt); });
    blobs->failWrites = false;
    ASSERT_EQ(vault->read().revocations.size(), 1u);
    // The result is false because no session was active, yet the derived entry is removed. A false
    // return therefore does not mean that nothing changed.
    EXPECT_FALSE(vault->fenceProfileSession(instance));
    EXPECT_TRUE(vault->read().revocations.empty());
}

TEST_F(SessionVaultTests, TheSameSignInIsUpdatedAnotherOneCancelsIt) {
    const auto start = Uuid::random();
    auto login = loginOf(start);
    vault->saveLogin(login);
    // The start identifier is unchanged, so this save updates the sign-in with its flow and
    // cancels nothing.
    login.flow = EmailFlow{.id = "flow-1", .expiresAt = testing::at(10), .resendAfter = testing::at(5)};
    vault->saveLogin(login);
    auto stored = vault->read().login;
    ASSERT_TRUE(stored && stored->flow);
    EXPECT_EQ(stored->flow->id, "flow-1");
    EXPECT_TRUE(marker().cancelled.empty());
    vault->saveLogin(loginOf(Uuid::random()));
    EXPECT_TRUE(marker().cancelled.contains(start));
    EXPECT_EQ(vaultError([&] { vault->saveLogin(login); }), ProtectedVaultErrorCase::cancelledLogin);
    vault->clearLogin();
    EXPECT_FALSE(vault->read().login);
    // One entry from being replaced by another sign-in, one from clearLogin(): both ways of ending
    // a sign-in are final.
    EXPECT_EQ(marker().cancelled.size(), 2u);
}

// The cancellation reaches the marker before the blob is written. The blob still holds the sign-in
// after the failed write, and the marker's list is what hides it and refuses it later.
TEST_F(SessionVaultTests, AClearedSignInStaysGoneWhenTheBlobWriteFails) {
    const auto start = Uuid::random();
    vault->saveLogin(loginOf(start));
    blobs->failWrites = true;
    EXPECT_EQ(vaultError([&] { vault->clearLogin(); }), ProtectedVaultErrorCase::storageUnavailable);
    blobs->failWrites = false;
    EXPECT_FALSE(vault->read().login);
    EXPECT_EQ(vaultError([&] { vault->saveLogin(loginOf(start)); }), ProtectedVaultErrorCase::cancelledLogin);
}

TEST_F(SessionVaultTests, UnreadableStorageCanBeResetAndSignInWorksAgain) {
    // Well-formed and of a known version, but its active session belongs to production. This vault
    // runs in dev2 and must treat the record as unreadable, not adopt the session.
    const std::string foreign =
        R"({"version":1,"revocations":[],"cancelled":[],"active":{"instanceID":"6F9619FF-8B86-4011-B42D-00C04FC964FF",)"
        R"("value":"t","name":"production","audience":"tessory-user-production-v1","absolute":1,"idle":1}})";
    for (const auto& damaged : {std::string("{\"version\":1,"), std::string("{\"version\":7}"), foreign}) {
        blobs->data = platform::Bytes(damaged.begin(), damaged.end());
        // Starts each round without a marker, so the damage is in the blob alone and no
        // cancellation from the round before carries over.
        fences->data.reset();
        EXPECT_THROW((void)vault->read(), ProtectedVaultError);
        EXPECT_THROW(vault->saveLogin(loginOf(Uuid::random())), ProtectedVaultError);
        EXPECT_TRUE(vault->resetUnreadableStorage());
        EXPECT_FALSE(vault->read().session);
        EXPECT_NO_THROW(vault->saveLogin(loginOf(Uuid::random())));
        EXPECT_NO_THROW(vault->saveSession(sessionOf("token-a")));
        // Readable storage is left alone: the call returns false and the session saved just before
        // is still there.
        EXPECT_FALSE(vault->resetUnreadableStorage());
        EXPECT_TRUE(vault->read().session);
    }
    // A damaged marker: replaced by a raised one, so the readable blob's session is revoked.
    fences->data = platform::Bytes{'{'};
    EXPECT_THROW((void)vault->read(), ProtectedVaultError);
    EXPECT_TRUE(vault->resetUnreadableStorage());
    const auto contents = vault->read();
    EXPECT_FALSE(contents.session);
    ASSERT_EQ(contents.revocations.size(), 1u);
    EXPECT_EQ(credentialOf(contents.revocations[0].session), "token-a");
    // A store that cannot be reached is not the same as one with damaged contents. The error is
    // passed on instead of being answered with a reset.
    blobs->failReads = true;
    EXPECT_EQ(vaultError([&] { (void)vault->resetUnreadableStorage(); }), ProtectedVaultErrorCase::storageUnavailable);
}

} // namespace
} // namespace tessory::useraccounts
