// A consent-then-business write interrupted between its two steps is repaired
// exactly once through the outbox and the claims, whatever is interrupted on
// the way: the process is killed at every step of the repair (each file write
// of the record store, between the effect and its receipt), restarted with a
// later clock, and repaired again until done. Checked afterwards: the
// business record was written once; an effect whose outcome was lost ran
// again only after reconciliation found no trace of it; retries stopped at
// their bound; a lapsed lease was taken over.

#include "TessoryFoundation/compensation/CompensationTestSupport.hpp"
#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/compensation/CompensationClaimStore.hpp"
#include "TessoryFoundation/compensation/CompensationEffectRunner.hpp"
#include "TessoryFoundation/compensation/CompensationOutboxPersistence.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"

#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tessory::foundation {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using tessory::testing::CrashPoint;
using Status = CompensationOutboxStatus;
using State = CompensationClaimState;

const DomainID<CrossRecordOperationDomain> kOperation("op-1");
const DomainID<RecordDomain> kConsentRecord("consent");
const DomainID<RecordDomain> kBusinessRecord("business");
const DomainID<RecordDomain> kOutboxRecord("compensation-outbox");
const CompensationClaimStoreBinding kRepairCrashBinding{kCompensationRoot, DomainID<RecordDomain>("compensation-claims")};
// A claim acquired at second 10 runs out at second 130. repairUntilDone moves its clock by one
// second more than this, so a claim left by a killed pass has lapsed by the next restart.
constexpr double kClaimLeaseSeconds = 120;
constexpr auto kBetweenWrites = "CompensationScenario.betweenWrites";
constexpr auto kAfterEffect = "CompensationScenario.afterEffect";

// Both expected revisions are 1, the revision recordEnvelope gives its records. observe compares
// the stored business record with this plan, so changing one of the numbers alone makes a finished
// write look absent.
ConsentBusinessCompensationPlan plan() {
    return ConsentBusinessCompensationPlan(kOperation, kCompensationRoot, kConsentRecord, 1, kBusinessRecord, 1,
                                           CrossRecordCompensationStrategy::retryBusinessWrite);
}

// The first write, the retried write, observe and the final check share this value. Reconciliation
// recognises the effect by equality with it, whichever code wrote the record.
const NotePayload kBusinessPayload{"business write", 1, std::nullopt};

PersistenceEnvelope<NotePayload> recordEnvelope(const DomainID<RecordDomain>& id, const NotePayload& payload) {
    return PersistenceEnvelope<NotePayload>(id, 1, atSeconds(1), atSeconds(1),
                                            RecordProvenance(FoundationComponent::foundation, "scenario-r1"),
                                            FoundationIntegrity::payloadDigest(payload), payload);
}

// Lines appended (O_APPEND, one write each) so a killed process leaves whole lines.
void appendLine(const std::filesystem::path& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open the effect log");
    const auto text = line + "\n";
    const auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
    // The descriptor is closed before this check, so the throw does not leak it. A torn line must
    // stop the test, because the log is what counts the runs.
    if (written != static_cast<ssize_t>(text.size())) throw std::runtime_error("short write to the effect log");
}

// A missing file gives an empty list, since the stream fails to open and the first getline is
// false.
std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream stream(path);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// One process's view of the storage root, holding the writer lease.
struct World {
    World(const std::filesystem::path& root, FoundationDate now)
        : store(root, kCompensationRoot), coordinator(root, kCompensationRoot),
          authorization(testing::acquireWriter(coordinator, kCompensationRoot, now, 300s,
                                               "lease-" + std::to_string(::getpid()), "repairer")
                            .authorization) {}

    // Members are initialised in this order, and the authorization is acquired through the
    // coordinator, so it must stay below it. Outbox and journal saves need both.
    LocalFilePersistenceStore store;
    FileLockStoreCoordinator coordinator;
    StoreWriteAuthorization authorization;
};

// Retries the business write; logs each run before it starts.
class BusinessWriteExecutor final : public CompensationEffectExecutor {
public:
    // With failRetryably set, a run is logged but no record is written, so a test can count
    // attempts that all fail.
    BusinessWriteExecutor(World& world, std::filesystem::path log, bool failRetryably = false)
        : world_(world), log_(std::move(log)), failRetryably_(failRetryably) {}

    CompensationEffectResult execute(const CompensationEffectRequest& request) override {
        // The line goes out before the write. Logged afterwards, a run killed before its record
        // landed would leave no sign, and its rerun would look like the first.
        appendLine(log_, "run " + request.attemptID.rawValue);
        if (failRetryably_) {
            return {CompensationEffectResult::RetryableFailure{CompensationFailureCode::businessWriteFailed,
                                                               testing::digestOf('0')}};
        }
        const auto envelope = recordEnvelope(kBusinessRecord, kBusinessPayload);
        try {
            // Passing no expected revision asks for a new record, so a second write is refused
            // instead of replacing the first.
            world_.store.save(envelope, std::nullopt);
        } catch (const DurableStoreError&) {
            // Written before: running an effect twice is what must never happen.
            return {CompensationEffectResult::PermanentFailure{CompensationFailureCode::businessWriteFailed,
                                                               testing::digestOf('0')}};
        }
        // A kill here leaves the business record on disk while the journal still says
        // executionPrepared: the effect happened, but its receipt is lost.
        platform::faultPoint(kAfterEffect);
        return {CompensationEffectResult::Succeeded{envelope.integrity()}};
    }

private:
    World& world_;
    std::filesystem::path log_;
    bool failRetryably_;
};

// busy means that a claim which this pass may not touch is in the way; retryLater means a failed
// attempt was scheduled again; exhausted means the attempts are used up, and later passes report
// it again.
enum class PassResult { done, busy, retryLater, exhausted };

// One repair pass of one process at one time: settles what earlier passes
// left and carries the repair as far as it can, saving after every step.
class RepairPass {
public:
    // The pass lives at one fixed instant: manual_ is set from now and not moved, so a lease
    // cannot lapse halfway through. The world and the executor are held by reference and must
    // outlive the pass.
    RepairPass(World& world, FoundationDate now, ClaimIdentity who, CompensationEffectExecutor& executor,
               std::filesystem::path log)
        : world_(world), now_(now), who_(std::move(who)), executor_(executor), log_(std::move(log)),
          manual_(platform::WallTime(std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()))),
          clock_(manual_) {}

    PassResult run() {
        // Each turn reloads, makes one transition and saves it. An undisturbed repair takes six
        // turns: acquire the claim, start the outbox entry, run the effect, mark compensated,
        // complete, and then see that it is done. The bound turns a loop without progress into a
        // failure.
        for (int step = 0; step < 20; ++step) {
            if (auto result = advance()) return *result;
        }
        throw std::runtime_error("the repair did not settle");
    }

private:
    // Reading both files before each step means that decisions rest on what is durable, so a
    // restarted process follows the same path as one that kept running.
    void load() {
        const auto outbox = world_.store.loadCompensationOutbox(kOutboxRecord);
        if (!outbox.loaded()) throw std::runtime_error("the outbox did not load");
        outbox_ = outbox.loaded()->outbox;
        outboxRevision_ = outbox.loaded()->revision;
        const auto claims = world_.store.loadCompensationClaimJournal(kRepairCrashBinding);
        if (claims.loaded()) {
            journal_ = claims.loaded()->journal;
            journalRevision_ = claims.loaded()->revision;
        } else if (claims.diagnostic()->code == CompensationClaimStoreDiagnosticCode::unavailable) {
            // An unavailable journal is the normal state before the first claim, so the pass
            // starts an empty one and saves it with no expected revision. Other diagnostics throw,
            // because treating an unreadable journal as empty would forget claims already made.
            journal_ = CompensationClaimJournal(kCompensationRoot);
            journalRevision_.reset();
        } else {
            throw std::runtime_error("the claim journal did not load");
        }
    }
    void saveOutbox() {
        // outboxRevision_ is not advanced here, so one load allows one save. A second save without
        // a load would name a revision that is already replaced.
        world_.store.saveCompensationOutbox(*outbox_, kOutboxRecord, outboxRevision_ + 1, outboxRevision_, atSeconds(0),
                                            now_, world_.authorization, world_.coordinator, now_);
    }
    void saveJournal(const CompensationClaimJournal& journal) {
        const auto next = journalRevision_.value_or(0) + 1;
        world_.store.saveCompensationClaimJournal(journal, kRepairCrashBinding, next, journalRevision_, atSeconds(0), now_,
                                                  world_.authorization, world_.coordinator, now_);
        // The revision moves on because running an effect saves the journal twice without a load
        // between. From a fresh journal, acquiring writes revision 1, the preparation 2 and the
        // result 3.
        journalRevision_ = next;
    }
    // The attempt name carries the pass number and the process ID, so serials that restart at 1 in
    // each pass still give distinct event IDs.
    DomainID<EventDomain> nextEvent() {
        return DomainID<EventDomain>("ev-" + who_.attempt.rawValue + "-" + std::to_string(++eventSerial_));
    }
    // Decides from the business record alone whether the lost effect took place. A missing record
    // makes load throw DurableStoreError, which is caught here and counts as no trace.
    CompensationReconciliationEvidence observe() {
        const auto read = [&]() -> std::optional<PersistenceEnvelope<NotePayload>> {
            try {
                const auto outcome = world_.store.load<NotePayload>(kBusinessRecord);
                if (outcome.loaded()) return *outcome.loaded();
            } catch (const DurableStoreError&) {}
            return std::nullopt;
        }();
        if (read && read->revision() == plan().expectedBusinessRevision() && read->payload() == kBusinessPayload) {
            return {CompensationReconciliationEvidence::EffectCompleted{read->integrity()}};
        }
        // expectRepairedOnce looks for this line: without it, a second run in the log is a
        // failure.
        appendLine(log_, "none");
        return {CompensationReconciliationEvidence::NoEffectObserved{}};
    }

    // Picks the next transition from the outbox entry and the claim together. The order of the
    // checks matters: a finished entry first, then a completed claim, then an open claim, and last
    // the states without an open claim. An empty result means that a step was saved and the loop
    // should go on.
    std::optional<PassResult> advance() {
        load();
        const auto& entry = *outbox_->entry(kOperation);
        if (entry.status == Status::completed) return PassResult::done;
        const auto* claim = journal_->claim(kOperation);

        // The effect is settled but the outbox lags behind. It catches up in two saved steps, so a
        // kill between them resumes at the second. This comes before the lease check, so whoever
        // owned the claim, no waiting is needed.
        if (claim && claim->state == State::completed) {
            if (entry.status == Status::inFlight)
                outbox_->markCompensated(kOperation, nextEvent(), now_);
            else
                outbox_->complete(kOperation, nextEvent(), now_);
            saveOutbox();
            return std::nullopt;
        }
        if (claim && isOpenClaimState(claim->state)) {
            // Each pass has a fresh identity, so a claim left by an earlier process does not
            // match, even if the same test started both.
            const bool ours =
                claim->ownerID == who_.owner && claim->attemptID == who_.attempt && claim->leaseID == who_.lease;
            if (!ours) {
                // The lease end itself counts as lapsed. With a claim acquired at second 10, a
                // pass at 20 is busy and a pass at 130 takes over.
                if (now_ < claim->expiresAt) return PassResult::busy;
                journal_->takeover(kOperation, who_.owner, who_.claim, who_.attempt, who_.lease, claim->revision, now_,
                                   kClaimLeaseSeconds);
                saveJournal(*journal_);
                return std::nullopt;
            }
            if (claim->state == State::awaitingReconciliation) {
                // The earlier owner may have run the effect, so the record is consulted before
                // anything runs. The outbox entry stays inFlight, so a rerun after
                // NoEffectObserved belongs to the same attempt and does not use up another.
                journal_->reconcile(kOperation, who_.owner, who_.attempt, who_.lease, claim->revision, observe(), now_);
                saveJournal(*journal_);
                return std::nullopt;
            }
            // A prepared claim may already have had its effect, so running it from here could run
            // it twice.
            if (claim->state == State::executionPrepared) return PassResult::busy;
            if (entry.status == Status::pending) {
                // The attempt is recorded as started before its effect can run. A pass that took
                // over a claim from a process killed before this save also arrives here.
                outbox_->start(kOperation, nextEvent(), now_, std::nullopt);
                saveOutbox();
                return std::nullopt;
            }
            // The callback makes the prepared claim durable before the executor is called. Without
            // that save, a kill after the effect would leave a claim that looks unstarted, and the
            // next owner would run the effect again without reconciling.
            CompensationEffectRunner runner(*journal_, clock_, executor_);
            try {
                (void)runner.executePrepared(kOperation, who_.owner, who_.attempt, who_.lease, claim->revision,
                                             std::nullopt,
                                             [&](const CompensationClaimJournal& prepared) { saveJournal(prepared); });
            } catch (const CompensationRunnerError& error) {
                if (error.errorCase() != CompensationRunnerError::Case::retryExhausted) throw;
                return PassResult::exhausted;
            }
            // Stores the outcome, success or failure. The next turn reads it back and moves the
            // outbox to match.
            saveJournal(runner.journal());
            return std::nullopt;
        }
        // No open claim.
        if (entry.status == Status::inFlight) {
            // The attempt's claim settled without success.
            outbox_->fail(kOperation, nextEvent(), now_, CompensationFailureCode::businessWriteFailed, now_ + 10s);
            saveOutbox();
            return std::nullopt;
        }
        if (entry.status == Status::failed) {
            try {
                outbox_->scheduleRetry(kOperation, nextEvent(), now_);
            } catch (const CompensationOutboxError& error) {
                // Reaching the bound is an expected result and leaves the entry failed, so later
                // passes end here too. Any other outbox error is rethrown and fails the test.
                if (error.errorCase() != CompensationOutboxError::Case::retryExhausted) throw;
                return PassResult::exhausted;
            }
            saveOutbox();
            // The pass ends here because its clock stands still and the retry is due later. The
            // entry was saved as pending, so the next pass acquires a new claim for it.
            return PassResult::retryLater;
        }
        if (entry.status == Status::pending) {
            // The claim is saved before the entry is started, so an entry does not go inFlight
            // without a claim that names its owner. The journal revision guards against acquiring
            // from a stale view.
            journal_->acquire(entry, who_.owner, who_.claim, who_.attempt, who_.lease, now_, kClaimLeaseSeconds,
                              journal_->revision());
            saveJournal(*journal_);
            return std::nullopt;
        }
        throw std::runtime_error("an outbox state no pass expects");
    }

    World& world_;
    FoundationDate now_;
    ClaimIdentity who_;
    CompensationEffectExecutor& executor_;
    std::filesystem::path log_;
    // Must stay above clock_, which is built from it.
    platform::ManualClock manual_;
    SystemCompensationClock clock_;
    std::optional<DurableCompensationOutbox> outbox_;
    std::uint64_t outboxRevision_ = 0;
    std::optional<CompensationClaimJournal> journal_;
    std::optional<std::uint64_t> journalRevision_;
    int eventSerial_ = 0;
};

class CompensationRepairCrashTests : public ::testing::Test {
protected:
    // The crash here is a killed process, never a power loss: the kernel keeps
    // all that was written, so memory will do.
    TemporaryDirectory directory{"tessory-test", tessory::testing::Backing::memoryForKilledProcesses};
    // Both paths derive from directory, which must be declared first. The log lies outside root,
    // so it is not among the store's files and fresh removes it separately.
    std::filesystem::path root = directory / "root";
    std::filesystem::path log = directory / "effects.log";
    int passes = 0;

    void SetUp() override { fresh(); }

    void fresh() {
        std::filesystem::remove_all(root);
        std::filesystem::remove(log);
        std::filesystem::create_directory(root);
        std::filesystem::permissions(root, std::filesystem::perms::owner_all);
        passes = 0;
    }

    // The operation: the repair is recorded before the first write, then the
    // consent record and the business record are written.
    void operation(bool stopBetweenWrites = false) {
        World world(root, atSeconds(1));
        DurableCompensationOutbox outbox(kCompensationRoot);
        // Three attempts is the bound that RetriesStopAtTheirBoundAcrossRestarts also sets.
        outbox.enqueue(plan(), DomainID<EventDomain>("ev-enqueue"), atSeconds(1), 3);
        world.store.saveCompensationOutbox(outbox, kOutboxRecord, 1, std::nullopt, atSeconds(1), atSeconds(1),
                                           world.authorization, world.coordinator, atSeconds(1));
        world.store.save(recordEnvelope(kConsentRecord, {"consent", 1, std::nullopt}), std::nullopt);
        platform::faultPoint(kBetweenWrites);
        // Leaves the same files as a kill at the fault point above, without a child process.
        if (stopBetweenWrites) return;
        world.store.save(recordEnvelope(kBusinessRecord, kBusinessPayload), std::nullopt);
    }

    PassResult repairAt(double seconds, bool failRetryably = false) {
        // Each call plays a newly started process: it opens the storage again, takes the writer
        // lease and carries over no state in memory but the pass counter.
        World world(root, atSeconds(seconds));
        BusinessWriteExecutor executor(world, log, failRetryably);
        // A forked child counts on its own copy, so child and parent may both reach p1. The
        // process ID in the name keeps their claims apart.
        ++passes;
        return RepairPass(world, atSeconds(seconds),
                          ClaimIdentity::named("p" + std::to_string(passes) + "-" + std::to_string(::getpid())),
                          executor, log)
            .run();
    }

    // Restarts with a later clock until the repair is done.
    void repairUntilDone(double fromSeconds) {
        for (int restart = 0; restart < 6; ++restart) {
            // Starting from 11 the passes run at 11, 132, 253 and so on. A claim taken at second
            // 10 blocks the first and has lapsed by the second.
            const auto result = repairAt(fromSeconds + restart * (kClaimLeaseSeconds + 1));
            if (result == PassResult::done) return;
            // A fatal assertion returns from this helper only; the calling test goes on to its own
            // checks.
            ASSERT_EQ(result, PassResult::busy) << "restart " << restart;
        }
        FAIL() << "the repair never finished";
    }

    void expectRepairedOnce() {
        LocalFilePersistenceStore store(root);
        const auto business = store.load<NotePayload>(kBusinessRecord);
        ASSERT_NE(business.loaded(), nullptr);
        // Both writers create the record at revision 1.
        EXPECT_EQ(business.loaded()->revision(), 1u);
        EXPECT_EQ(business.loaded()->payload(), kBusinessPayload);
        LocalFilePersistenceStore claims(root, kCompensationRoot);
        const auto outbox = claims.loadCompensationOutbox(kOutboxRecord);
        ASSERT_NE(outbox.loaded(), nullptr);
        const auto& entry = *outbox.loaded()->outbox.entry(kOperation);
        EXPECT_EQ(entry.status, Status::completed);
        EXPECT_TRUE(entry.completionReceipt);
        // Holds even when the effect ran twice, because a takeover and a reconciliation change the
        // journal and leave the entry's attempt count alone.
        EXPECT_EQ(entry.retry.attempt(), 1) << "one attempt was started";
        const auto journal = claims.loadCompensationClaimJournal(kRepairCrashBinding);
        ASSERT_NE(journal.loaded(), nullptr);
        EXPECT_EQ(journal.loaded()->journal.claim(kOperation)->state, State::completed);
        // An effect runs again only after reconciliation saw no trace of it.
        const auto lines = readLines(log);
        // The first run needs no permission. The lines run, none, run pass; run, run fails at the
        // second.
        bool mayRun = true;
        for (const auto& line : lines) {
            if (line == "none") mayRun = true;
            if (line.starts_with("run ")) {
                EXPECT_TRUE(mayRun) << "an effect with an unknown outcome ran again";
                mayRun = false;
            }
        }
    }
};

TEST_F(CompensationRepairCrashTests, AnInterruptionBetweenTheTwoWritesIsRepairedOnce) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    // The scenario is killed in a child process, so the parent learns of it through the outcome
    // and the files left under root.
    const auto outcome = tessory::testing::runCrashScenario([&] { operation(); }, CrashPoint::named(kBetweenWrites));
    ASSERT_TRUE(outcome.crashedAtPoint()) << outcome.exceptionMessage;
    {
        LocalFilePersistenceStore store(root);
        EXPECT_THROW(store.load<NotePayload>(kBusinessRecord), DurableStoreError) << "only the first write happened";
    }
    EXPECT_EQ(repairAt(10), PassResult::done);
    expectRepairedOnce();
    EXPECT_EQ(readLines(log).size(), 1u);
    // The outbox entry is already completed, so the pass returns on its first turn and the log
    // keeps its single line.
    EXPECT_EQ(repairAt(20), PassResult::done) << "a second repair finds nothing to do";
    EXPECT_EQ(readLines(log).size(), 1u);
}

TEST_F(CompensationRepairCrashTests, AnEffectWhoseReceiptWasLostIsReconciledNotRunAgain) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    ASSERT_TRUE(
        tessory::testing::runCrashScenario([&] { operation(); }, CrashPoint::named(kBetweenWrites)).crashedAtPoint());
    const auto outcome = tessory::testing::runCrashScenario([&] { repairAt(10); }, CrashPoint::named(kAfterEffect));
    ASSERT_TRUE(outcome.crashedAtPoint()) << outcome.exceptionMessage;
    {
        LocalFilePersistenceStore store(root, kCompensationRoot);
        const auto journal = store.loadCompensationClaimJournal(kRepairCrashBinding);
        ASSERT_NE(journal.loaded(), nullptr);
        EXPECT_EQ(journal.loaded()->journal.claim(kOperation)->state, State::executionPrepared)
            << "the preparation was durable before the effect ran";
    }
    // While the lease lasts nobody may touch the claim.
    EXPECT_EQ(repairAt(20), PassResult::busy);
    // After it lapsed, a new owner takes over and reconciles from the record.
    EXPECT_EQ(repairAt(10 + kClaimLeaseSeconds), PassResult::done);
    expectRepairedOnce();
    // A single line also shows that reconciliation found the record, since observe would otherwise
    // have added its own line.
    EXPECT_EQ(readLines(log).size(), 1u) << "the effect ran once";
}

TEST_F(CompensationRepairCrashTests, ARepairKilledAtAnyStepFinishesExactlyOnce) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    // The repair's step boundaries: before each record write lands (the
    // previous write whole, this one not yet) and between the effect and its
    // receipt. Crashes inside one file write are the record store's own tests.
    const auto prepare = [&] {
        fresh();
        operation(true);
    };
    const auto scenario = [&] { repairAt(10); };
    prepare();
    // Lists the fault points that one uninterrupted repair passes, in order. That repair uses up
    // the prepared state, so the loop prepares it again for each crash.
    const auto points = tessory::testing::enumerateFaultPoints(scenario);
    std::size_t crashes = 0;
    std::size_t reruns = 0;
    for (std::size_t ordinal = 1; ordinal <= points.size(); ++ordinal) {
        const auto& name = points[ordinal - 1];
        // Points of other names are skipped but still counted, because CrashPoint::at takes the
        // position in the full list, starting from 1.
        if (name != DurableStoreFaultPointNames::beforePrimaryCommit && name != kAfterEffect) continue;
        SCOPED_TRACE(name + " #" + std::to_string(ordinal));
        prepare();
        const auto outcome = tessory::testing::runCrashScenario(scenario, CrashPoint::at(ordinal));
        ASSERT_TRUE(outcome.crashedAtPoint()) << outcome.exceptionMessage;
        ++crashes;
        repairUntilDone(11);
        expectRepairedOnce();
        if (readLines(log).size() > 1) ++reruns;
    }
    // The journal is written three times (acquired, prepared, settled), the outbox three times
    // (started, compensated, completed) and the business record once. The point after the effect
    // makes eight.
    EXPECT_EQ(crashes, 8u) << "seven record writes and the effect";
    // In that crash the run was logged but no record landed, so the log ends as run, none, run. In
    // the other crashes the effect had not begun, or its record was there to be found.
    EXPECT_EQ(reruns, 1u) << "only the crash before the business write landed leaves an effect to run again";
}

TEST_F(CompensationRepairCrashTests, RetriesStopAtTheirBoundAcrossRestarts) {
    {
        // Only the outbox is seeded, since these passes never reach a business write. The block
        // closes this World before repairAt opens another on the same root.
        World world(root, atSeconds(1));
        DurableCompensationOutbox outbox(kCompensationRoot);
        outbox.enqueue(plan(), DomainID<EventDomain>("ev-enqueue"), atSeconds(1), 3);
        world.store.saveCompensationOutbox(outbox, kOutboxRecord, 1, std::nullopt, atSeconds(1), atSeconds(1),
                                           world.authorization, world.coordinator, atSeconds(1));
    }
    std::vector<PassResult> results;
    // The passes are 200 seconds apart, well past the ten-second retry delay. The first two fail
    // and reschedule, the third fails with no attempts left, and the last three find the entry
    // failed and run nothing.
    for (int restart = 0; restart < 6; ++restart) results.push_back(repairAt(100 + restart * 200, true));
    EXPECT_EQ(results,
              (std::vector<PassResult>{PassResult::retryLater, PassResult::retryLater, PassResult::exhausted,
                                       PassResult::exhausted, PassResult::exhausted, PassResult::exhausted}));
    EXPECT_EQ(readLines(log).size(), 3u) << "three attempts, no more";
    LocalFilePersistenceStore store(root, kCompensationRoot);
    const auto loaded = store.loadCompensationOutbox(kOutboxRecord);
    ASSERT_NE(loaded.loaded(), nullptr);
    const auto& entry = *loaded.loaded()->outbox.entry(kOperation);
    EXPECT_EQ(entry.status, Status::failed);
    EXPECT_EQ(entry.retry.attempt(), 3);
    EXPECT_EQ(CompensationOutboxProjection(loaded.loaded()->outbox).failed, 1);
}

} // namespace
} // namespace tessory::foundation
