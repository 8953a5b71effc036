// The durable confirmation store over a real seat record store: its binding
// to the seat, each operation's duplicates and refusals, and damaged records.

#include "BindingTestSupport.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"

#include <fstream>

namespace tessory::binding::testing {
namespace {

using SaveResult = ChatGPTAccountOperationConfirmationStoreSaveResult;
using LoadKind = ChatGPTAccountOperationConfirmationStoreLoadOutcome::Kind;
using Authority = ChatGPTAccountOperationConfirmationAuthority;

// Gives the case of the ConfirmationError that the attempt raised, or nullopt when errorOf found
// none, so an expectation that names a case also fails when the attempt simply went through.
std::optional<ConfirmationError::Case> storeErrorOf(const std::function<void()>& attempt) {
    const auto error = errorOf<ConfirmationError>(attempt);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

// Members are built in the order they are declared, so world has to stay first: the input, the
// store and the authority are all derived from it. The fixture writes no record itself; each test
// starts from an empty store and makes its own first proposal.
class DurableStoreTests : public ::testing::Test {
protected:
    BindingWorld world;
    ChatGPTAccountOperationConfirmationTrustedInput trusted = world.manualInput();
    DurableStore store{world.session(), world.profile(), world.storeBinding().recordID};
    // The authority comes from running the reducer directly on the same input and instant that the
    // tests later propose with. It therefore fits the stored record without going through the
    // store, and exists before anything is stored.
    Authority authority = world.authorityFor(Reducer::propose(trusted, world.times().prepared));

    // The input, authorization and write lease stay fixed and the caller varies just the instant,
    // so a different outcome between two calls comes from the time or from what is already stored.
    SaveResult propose(FoundationDate when) const {
        return store.propose(trusted, world.operationAuthorization(), world.write(), when);
    }
    SaveResult confirm(const Authority& statement, FoundationDate when) const {
        return store.confirm(trusted, statement, world.operationAuthorization(), world.write(), when);
    }
    // Reads at the consumption instant, which lies inside the writer lease, so the kind reflects
    // the state of the record and not a refused lease.
    LoadKind loadKind() const {
        return store.loadAuthorized(world.operationAuthorization(), world.write(), world.times().consumed).kind;
    }
    // Reaches the record on disk behind the store's back, so that a test can copy or damage its
    // bytes.
    fs::path recordFile() const { return world.seatRoot() / "records" / "account-confirmation-record.json"; }
};

// The comparison works on normalised path components and not on leading characters. "/seats/ab/x"
// begins with the text "/seats/a" but is no child of it, and "/seats/a/../a-other/x" becomes
// "/seats/a-other/x", which lies outside. The root itself is refused in each spelling, with a
// trailing slash or a dot, and a relative pair is refused even though one path extends the other.
TEST(PathBelowSeatRootTests, OnlyPathsStrictlyBelowTheRootAfterNormalisation) {
    const struct {
        const char* child;
        const char* root;
        bool below;
    } cases[] = {
        {"/seats/a/ChatGPTHost/v1", "/seats/a", true},
        {"/seats/a/ChatGPTHost/v1", "/seats/a/", true},
        {"/seats/a/x/../ChatGPTHost", "/seats/a", true},
        {"/seats/a/../elsewhere", "/seats/a", false},
        {"/seats/a/../a-other/x", "/seats/a", false},
        {"/seats/a", "/seats/a", false},
        {"/seats/a/", "/seats/a", false},
        {"/seats/a/.", "/seats/a", false},
        {"/seats/ab/x", "/seats/a", false},
        {"seats/a/x", "seats/a", false},
    };
    // The rows have no name, so both paths are printed to identify the one that failed.
    for (const auto& c : cases) EXPECT_EQ(pathLiesStrictlyBelow(c.child, c.root), c.below) << c.child << " " << c.root;
}

TEST_F(DurableStoreTests, TheStoreIsBoundToItsSeatAndOnlyPathsBelowItsRoot) {
    const auto& root = world.seatRoot();
    // Starts from the accepted profile and changes a copy, so each refused row differs in exactly
    // one field and a refusal can be put down to that field.
    const auto profileWith = [&](std::function<void(ChatGPTAccountSeatHostProfile&)> change) {
        auto profile = world.profile();
        change(profile);
        return profile;
    };
    // The two climbs begin with the seat root's own text, so a plain prefix check would accept
    // them. The Codex home needs two steps up, since the first merely undoes "ChatGPTHost" and the
    // second leaves the seat root.
    const struct {
        const char* name;
        ChatGPTAccountSeatHostProfile profile;
    } refused[] = {
        {"another seat", profileWith([](auto& p) { p.seatID = seatID("seat-b"); })},
        {"another root", profileWith([](auto& p) { p.rootReference = appManaged("root-b"); })},
        {"host root outside by a climb", profileWith([&](auto& p) { p.hostRootURL = root / ".." / "elsewhere"; })},
        {"Codex home outside by a climb",
         profileWith([&](auto& p) { p.codexHomeURL = root / "ChatGPTHost" / ".." / ".." / "elsewhere"; })},
        {"host root is the seat root", profileWith([&](auto& p) { p.hostRootURL = root; })},
        {"Codex home elsewhere", profileWith([](auto& p) { p.codexHomeURL = "/tmp/codex-home"; })},
    };
    for (const auto& c : refused) {
        // Construction itself throws, so no store object ever exists for a profile that doesn't
        // match its session.
        EXPECT_EQ(storeErrorOf([&] { DurableStore(world.session(), c.profile, world.storeBinding().recordID); }),
                  ConfirmationError::Case::bindingMismatch)
            << c.name;
    }
    // The constructor was handed just the record ID from this binding; the other parts have to
    // come out of the session and profile and still add up to the same value.
    EXPECT_EQ(store.binding(), world.storeBinding());
}

// Another writer stores a record between propose's read and its write: the
// compare-and-write refuses, the other writer's record stays, and the same
// proposal repeated then finds it.
TEST_F(DurableStoreTests, AnotherWriterBetweenProposalsReadAndWriteIsARevisionConflict) {
    // Runs a callback when the store reaches the fault point between its read and its write. The
    // exchange empties the callback before calling it, because the callback itself proposes
    // through a second store: if that proposal reaches the same point, it finds nothing to run and
    // doesn't recurse.
    struct OtherWriter final : platform::FaultHandler {
        std::function<void()> write;
        void reached(std::string_view name) override {
            if (name == DurableStore::beforeProposalSaveFaultPoint && write) std::exchange(write, nullptr)();
        }
    };
    const auto& times = world.times();
    // Each row sets exactly one of repeated and repeatedError, and the last step of the loop picks
    // its expectation by which one is present.
    struct Case {
        const char* what;
        bool confirms; // the other writer goes on to confirm what it proposed
        std::optional<SaveResult> repeated;
        std::optional<ConfirmationError::Case> repeatedError;
    };
    for (const auto& c : {Case{"the same proposal", false, SaveResult::duplicate(1), std::nullopt},
                          Case{"a record past the proposal", true, std::nullopt,
                               ConfirmationError::Case::conflictingDuplicate}}) {
        SCOPED_TRACE(c.what);
        // A new world for each row gives an empty record store, without which the other writer's
        // first proposal could not be applied as revision 1.
        BindingWorld fresh;
        const auto input = fresh.manualInput();
        // Both stores share session, profile and record ID, so they address one record and differ
        // only in who writes first.
        const DurableStore mine(fresh.session(), fresh.profile(), fresh.storeBinding().recordID);
        const DurableStore other(fresh.session(), fresh.profile(), fresh.storeBinding().recordID);
        // Built from the same input and instant as the other writer's proposal, so that its
        // confirmation is accepted in the second row.
        const auto statement = fresh.authorityFor(Reducer::propose(input, times.prepared));
        OtherWriter writer;
        writer.write = [&] {
            EXPECT_EQ(other.propose(input, fresh.operationAuthorization(), fresh.write(), times.prepared),
                      SaveResult::applied(1));
            if (c.confirms) {
                EXPECT_EQ(other.confirm(input, statement, fresh.operationAuthorization(), fresh.write(), times.confirmed),
                          SaveResult::applied(2));
            }
        };
        {
            // The handler must be gone before the proposal is repeated below, hence the inner
            // scope. Inside it, propose reads an empty store, the other writer then stores its
            // record, and the write is refused because the revision has moved on.
            platform::ScopedFaultHandler scoped(writer);
            EXPECT_EQ(storeErrorOf([&] {
                          (void)mine.propose(input, fresh.operationAuthorization(), fresh.write(), times.prepared);
                      }),
                      ConfirmationError::Case::revisionConflict);
        }
        // The other writer's proposal is revision 1 and its confirmation revision 2. Anything else
        // would mean that the refused write had replaced or added to the record.
        const auto stored = mine.loadAuthorized(fresh.operationAuthorization(), fresh.write(), times.consumed);
        EXPECT_EQ(stored.revision, c.confirms ? 2u : 1u) << "the other writer's record is kept";
        if (c.repeated) {
            // With no writer in between, the repeated call now reads the stored record. A plain
            // proposal of the same content counts as a duplicate at revision 1; one that has been
            // confirmed is past that point and gives the error below.
            EXPECT_EQ(mine.propose(input, fresh.operationAuthorization(), fresh.write(), times.prepared), *c.repeated);
        } else {
            EXPECT_EQ(storeErrorOf([&] {
                          (void)mine.propose(input, fresh.operationAuthorization(), fresh.write(), times.prepared);
                      }),
                      c.repeatedError);
        }
    }
}

// Walks one record through proposal, confirmation and consumption, revisions 1 to 3. The order of
// the statements matters: each refusal is tried against the state left by the last applied step,
// and the next revision number shows that the refusals in between wrote nothing.
TEST_F(DurableStoreTests, EachOperationAppliesOnceAndRepeatsAsDuplicate) {
    const auto& times = world.times();
    // An absent record loads as unavailable, yet confirming it asks for recovery, since there is
    // no proposal to confirm.
    EXPECT_EQ(loadKind(), LoadKind::unavailable);
    EXPECT_EQ(storeErrorOf([&] { confirm(authority, times.confirmed); }), ConfirmationError::Case::recoveryRequired);
    EXPECT_EQ(propose(times.prepared), SaveResult::applied(1));
    EXPECT_EQ(propose(times.confirmed), SaveResult::duplicate(1)) << "with a later instant of the window";
    // One millisecond away from the instant at which this very statement is applied next is
    // already too much: the time of the call has to agree with the statement.
    EXPECT_EQ(storeErrorOf([&] { confirm(authority, times.confirmed + FoundationMilliseconds(1)); }),
              ConfirmationError::Case::invalidTransition);
    EXPECT_EQ(confirm(authority, times.confirmed), SaveResult::applied(2));
    EXPECT_EQ(confirm(authority, times.confirmed), SaveResult::duplicate(2));
    // Names the same artifact but another confirmation instant. It is passed with its own instant,
    // so the refusal comes from its difference from the stored confirmation and not from the time
    // of the call.
    const Authority other{authority.artifactID, times.confirmed + FoundationMilliseconds(5), times.confirmationEnds};
    EXPECT_EQ(storeErrorOf([&] { confirm(other, other.confirmedAt); }), ConfirmationError::Case::bindingMismatch);
    EXPECT_EQ(storeErrorOf([&] { propose(times.prepared); }), ConfirmationError::Case::conflictingDuplicate);
    // Revoking without a statement works on a bare proposal, but this record already holds a
    // confirmation, so leaving the statement out is a mismatch.
    EXPECT_EQ(storeErrorOf([&] {
                  store.revoke(trusted, std::nullopt, world.operationAuthorization(), world.write(), times.consumed);
              }),
              ConfirmationError::Case::bindingMismatch);
    // The statement is the right one; what is refused is expiring it before its window has ended.
    EXPECT_EQ(storeErrorOf([&] {
                  store.expire(trusted, authority, world.operationAuthorization(), world.write(), times.consumed);
              }),
              ConfirmationError::Case::invalidTransition);

    const auto consume = [&](FoundationDate when) {
        return store.consume(trusted, authority, world.operationAuthorization(), world.write(), when);
    };
    EXPECT_EQ(consume(times.consumed), SaveResult::applied(3));
    EXPECT_EQ(consume(times.consumed), SaveResult::duplicate(3));
    // Consumption repeats as a duplicate only at the same instant, unlike a proposal, which
    // tolerates a later one. One millisecond more is taken for a different consumption.
    EXPECT_EQ(storeErrorOf([&] { consume(times.consumed + FoundationMilliseconds(1)); }),
              ConfirmationError::Case::bindingMismatch);
    // The instant would now be late enough to expire, but the record is consumed and can't leave
    // that state.
    EXPECT_EQ(storeErrorOf([&] {
                  store.expire(trusted, authority, world.operationAuthorization(), world.write(), times.confirmationEnds);
              }),
              ConfirmationError::Case::bindingMismatch);
    const auto loaded = store.loadAuthorized(world.operationAuthorization(), world.write(), times.consumed);
    EXPECT_EQ(loaded.kind, LoadKind::loaded);
    EXPECT_EQ(loaded.revision, 3u);
}

TEST_F(DurableStoreTests, RevocationsAndExpiryFromEachState) {
    const auto& times = world.times();
    propose(times.prepared);
    EXPECT_EQ(store.revoke(trusted, std::nullopt, world.operationAuthorization(), world.write(), times.consumed),
              SaveResult::applied(2));
    EXPECT_EQ(store.revoke(trusted, std::nullopt, world.operationAuthorization(), world.write(), times.consumed),
              SaveResult::duplicate(2));

    // The first record ended as revoked, so expiry needs a world of its own with a fresh proposal.
    BindingWorld second;
    const auto secondInput = second.manualInput();
    const DurableStore secondStore(second.session(), second.profile(), second.storeBinding().recordID);
    secondStore.propose(secondInput, second.operationAuthorization(), second.write(), times.prepared);
    // Reuses the fixture's statement, which fits because both worlds are built alike and propose
    // at the same instant. The result isn't checked here, but the expiry below can reach revision
    // 3 only if this step stored revision 2.
    secondStore.confirm(secondInput, authority, second.operationAuthorization(), second.write(), times.confirmed);
    // The end instant itself already counts as over: expiry is applied at exactly
    // confirmationEnds.
    EXPECT_EQ(secondStore.expire(secondInput, authority, second.operationAuthorization(), second.write(),
                                 times.confirmationEnds),
              SaveResult::applied(3));
    EXPECT_EQ(secondStore.loadAuthorized(second.operationAuthorization(), second.write(), times.confirmationEnds)
                  .artifact->state,
              ChatGPTAccountOperationConfirmationState::expired);
}

TEST_F(DurableStoreTests, DamagedForeignAndUnauthorisedRecordsAreNeverUsedOrOverwritten) {
    const auto& times = world.times();
    propose(times.prepared);
    // The same record name in another seat's store binding.
    BindingWorld other("seat-b", "root-a");
    // Nothing has been stored for this seat, and copy_file doesn't create missing parent
    // directories.
    fs::create_directories(other.seatRoot() / "records");
    fs::copy_file(recordFile(), other.seatRoot() / "records" / "account-confirmation-record.json");
    const DurableStore foreign(other.session(), other.profile(), other.storeBinding().recordID);
    // The copied bytes are an intact record, but one bound to the first seat. It must show up as
    // needing recovery, not as absent, or a later proposal could write over it.
    EXPECT_EQ(foreign.loadAuthorized(other.operationAuthorization(), other.write(), times.consumed).kind,
              LoadKind::recoveryRequired);

    {
        // The inner scope closes the stream, which flushes the text to disk before the store reads
        // it. The text is valid JSON on purpose, so it is the shape of the record that is refused
        // and not the syntax.
        std::ofstream damage(recordFile(), std::ios::trunc);
        damage << "{\"not\":\"a record\"}";
    }
    EXPECT_EQ(loadKind(), LoadKind::recoveryRequired);
    EXPECT_EQ(storeErrorOf([&] { propose(times.prepared); }), ConfirmationError::Case::recoveryRequired);
    EXPECT_EQ(storeErrorOf([&] { confirm(authority, times.confirmed); }), ConfirmationError::Case::recoveryRequired);
    // The stream buffer iterator reads every byte, whitespace included, so this shows that the
    // refused proposal and confirmation left the damaged file as it was.
    std::ifstream kept(recordFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{\"not\":\"a record\"}");

    // The record is still damaged at this point. Getting a thrown mismatch and not a
    // recoveryRequired outcome shows that the lease is judged before the record.
    EXPECT_EQ(storeErrorOf([&] {
                  store.loadAuthorized(world.operationAuthorization(), world.write(), atSeconds(400));
              }),
              ConfirmationError::Case::bindingMismatch)
        << "an expired writer lease";
    // Consent given for reading health doesn't cover the confirmation record, not even for loading
    // it.
    const auto readOnly = authorization(appManaged("root-a"), StorageConsentPurpose::readHealth, times.prepared);
    EXPECT_EQ(storeErrorOf([&] { store.loadAuthorized(readOnly, world.write(), times.prepared); }),
              ConfirmationError::Case::bindingMismatch);
    // The input carries its own store binding, and one different field in it, here the record ID,
    // is enough for the store to refuse the proposal.
    auto elsewhere = trusted;
    elsewhere.storeBinding.recordID = DomainID<foundation::RecordDomain>("other-record");
    EXPECT_EQ(storeErrorOf([&] {
                  store.propose(elsewhere, world.operationAuthorization(), world.write(), times.prepared);
              }),
              ConfirmationError::Case::bindingMismatch);
}

} // namespace
} // namespace tessory::binding::testing
