// The review's decisions from values: when it refuses to start or stops
// after the host qualification, which hand-off it settles, how a stored
// replacement is completed, how it closes its diagnostics and what the user
// reads.

#include "AccountController/review/UpdateAccountRecoveryReview.hpp"

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::testing {
namespace {

using app::UpdateAccountRecoveryReview;
using Checkpoint = app::UpdateAccountRecoveryCheckpoint;
using Failure = storage::DiagnosticFailure;
using Outcome = storage::DiagnosticOutcome;
using Operation = storage::DiagnosticOperation;
using SwitchCode = storage::DesktopSwitchError::Case;
using AccessStage = storage::DesktopCurrentAccessSnapshot::Stage;
using ReplacementStage = storage::DesktopReplacementSnapshot::Stage;

TEST(UpdateAccountRecoveryReview, StillHeldReviewsAreEqualOnlyAtTheSameCheckpoint) {
    EXPECT_EQ(UpdateAccountRecoveryReview::stillHeld(Checkpoint::journal),
              UpdateAccountRecoveryReview::stillHeld(Checkpoint::journal));
    EXPECT_NE(UpdateAccountRecoveryReview::stillHeld(Checkpoint::journal),
              UpdateAccountRecoveryReview::stillHeld(Checkpoint::terminalProof));
    EXPECT_NE(UpdateAccountRecoveryReview::settled(), UpdateAccountRecoveryReview::originalRetained());
    EXPECT_EQ(UpdateAccountRecoveryReview::busy().checkpoint(), std::nullopt);
    EXPECT_TRUE(UpdateAccountRecoveryReview::noHold().endsRecoveryWait());
    EXPECT_FALSE(UpdateAccountRecoveryReview::deletionHeld().endsRecoveryWait());
}

TEST(ReviewGates, AnyWorkInProgressKeepsTheReviewOut) {
    const app::ReviewBusyFacts idle;
    EXPECT_FALSE(app::reviewIsBusy(idle));
    const std::pair<const char*, void (*)(app::ReviewBusyFacts&)> busy[] = {
        {"a review running", [](auto& f) { f.reviewingUpdateAccountRecovery = true; }},
        {"the update lease held", [](auto& f) { f.updateInstallationLocked = true; }},
        {"a refresh being prepared", [](auto& f) { f.preparingRefresh = true; }},
        {"the import form open", [](auto& f) { f.importFormPresented = true; }},
        {"a configuration being chosen", [](auto& f) { f.configurationSelectionPresented = true; }},
        {"a phase other than idle", [](auto& f) { f.phaseIsIdle = false; }},
        {"the desktop application opening", [](auto& f) { f.appLaunchInProgress = true; }},
        {"the published review flag", [](auto& f) { f.reviewingAccountRecovery = true; }},
        {"a deletion", [](auto& f) { f.deletionInProgress = true; }},
        {"a task", [](auto& f) { f.taskRunning = true; }},
        {"imports being worked on", [](auto& f) { f.activeImports = true; }},
        {"records held only in memory", [](auto& f) { f.nondurableImports = true; }},
        {"a cached failure being removed", [](auto& f) { f.cachedFailureRemoval = true; }},
        {"cached failure maintenance", [](auto& f) { f.cachedFailureMaintenanceRunning = true; }},
    };
    for (const auto& [name, arrange] : busy) {
        auto facts = idle;
        arrange(facts);
        EXPECT_TRUE(app::reviewIsBusy(facts)) << name;
    }

    const app::ReviewRecheckFacts holds{true, true, true, true};
    EXPECT_TRUE(app::reviewStateStillHolds(holds));
    const std::pair<const char*, void (*)(app::ReviewRecheckFacts&)> changed[] = {
        {"disabled meanwhile", [](auto& f) { f.enabled = false; }},
        {"no longer loaded", [](auto& f) { f.loaded = false; }},
        {"work started meanwhile", [](auto& f) { f.phaseIsIdle = false; }},
        {"the lease taken meanwhile", [](auto& f) { f.updateInstallationLocked = true; }},
        {"a task started meanwhile", [](auto& f) { f.taskRunning = true; }},
        {"imports started meanwhile", [](auto& f) { f.activeImports = true; }},
    };
    for (const auto& [name, arrange] : changed) {
        auto facts = holds;
        arrange(facts);
        EXPECT_FALSE(app::reviewStateStillHolds(facts)) << name;
    }
}

storage::DesktopCurrentAccessSnapshot accessSnapshot(AccessStage stage, int operation = 1) {
    return {{ledger::uuid(operation), ledger::uuid(2), "acct", "user"}, stage, "target", "descriptor"};
}

TEST(ReviewCandidate, TheSwitcherSnapshotComesFirstThenTheKeptAttemptWithoutARecovery) {
    const auto current = accessSnapshot(AccessStage::launched);
    const auto kept = accessSnapshot(AccessStage::writing, 3);
    EXPECT_EQ(app::retentionCandidate(current, true, kept), current);
    EXPECT_EQ(app::retentionCandidate(current, false, kept), current);
    EXPECT_EQ(app::retentionCandidate(std::nullopt, false, kept), kept);
    EXPECT_EQ(app::retentionCandidate(std::nullopt, true, kept), std::nullopt);
    EXPECT_EQ(app::retentionCandidate(std::nullopt, false, std::nullopt), std::nullopt);
}

TEST(ReviewStoredReplacement, ReadsOnlyADecodableOperationStoredAsData) {
    using Kind = app::StoredReplacementOperation::Kind;
    const storage::DesktopReplacementOperation operation{ledger::uuid(1), ledger::uuid(2), "acct", "user"};
    const auto dataOf = [](const std::string& text) {
        return platform::UserDefaultsValue::data(platform::Bytes(text.begin(), text.end()));
    };
    const std::string stored =
        R"({"id":"00000000-0000-4000-8000-000000000001","targetBindingID":"00000000-0000-4000-8000-000000000002",)"
        R"("accountID":"acct","userID":"user"})";

    const auto read = app::readStoredReplacementOperation(dataOf(stored));
    EXPECT_EQ(read.kind, Kind::operation);
    EXPECT_EQ(read.operation, operation);
    EXPECT_EQ(app::readStoredReplacementOperation(std::nullopt).kind, Kind::absent);
    EXPECT_EQ(app::readStoredReplacementOperation(platform::UserDefaultsValue::string(stored)).kind, Kind::unreadable);
    EXPECT_EQ(app::readStoredReplacementOperation(dataOf("{}")).kind, Kind::unreadable);
    EXPECT_EQ(app::readStoredReplacementOperation(dataOf("not json")).kind, Kind::unreadable);
    EXPECT_EQ(
        app::readStoredReplacementOperation(dataOf(R"({"id":"x","targetBindingID":"y","accountID":"a","userID":"u"})"))
            .kind,
        Kind::unreadable);
}

TEST(ReviewStoredReplacement, CompletesOnlyWithoutAReplacementOrWithItsLaunchedSnapshot) {
    using Choice = app::ReplacementCompletionChoice;
    const storage::DesktopReplacementOperation operation{ledger::uuid(1), ledger::uuid(2), "acct", "user"};
    auto other = operation;
    other.userID = "user-other";
    struct Case {
        const char* name;
        std::optional<storage::DesktopReplacementSnapshot> snapshot;
        bool recovery;
        Choice choice;
    };
    const Case cases[] = {
        {"no replacement, no recovery", std::nullopt, false, Choice::completeWithoutSnapshot},
        {"no replacement, a recovery", std::nullopt, true, Choice::stillHeld},
        {"the operation launched", storage::DesktopReplacementSnapshot{operation, ReplacementStage::launched, "d"},
         false, Choice::completeWithLaunchedSnapshot},
        {"the operation launched beside a recovery",
         storage::DesktopReplacementSnapshot{operation, ReplacementStage::launched, "d"}, true,
         Choice::completeWithLaunchedSnapshot},
        {"the operation still writing", storage::DesktopReplacementSnapshot{operation, ReplacementStage::writing, "d"},
         false, Choice::stillHeld},
        {"another operation launched", storage::DesktopReplacementSnapshot{other, ReplacementStage::launched, "d"},
         false, Choice::stillHeld},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::replacementCompletionChoice(operation, c.snapshot, c.recovery), c.choice) << c.name;
}

TEST(ReviewFailureClass, NamesWhyTheReviewStopped) {
    const std::pair<std::exception_ptr, Failure> cases[] = {
        {std::make_exception_ptr(storage::DesktopSwitchError(SwitchCode::busy)), Failure::busy},
        {std::make_exception_ptr(storage::DesktopSwitchError(SwitchCode::unsupportedConfiguration)),
         Failure::unsupported},
        {std::make_exception_ptr(storage::DesktopSwitchError(SwitchCode::hostMissing)), Failure::unsupported},
        {std::make_exception_ptr(storage::DesktopSwitchError(SwitchCode::unsafePath)), Failure::unsafeStorage},
        {std::make_exception_ptr(storage::DesktopSwitchError(SwitchCode::storage)), Failure::storage},
        {std::make_exception_ptr(storage::DesktopSwitchError(SwitchCode::conflict)), Failure::sourceChanged},
        {std::make_exception_ptr(storage::DesktopSwitchError(SwitchCode::recoveryRequired)), Failure::sourceChanged},
        {std::make_exception_ptr(storage::DesktopSwitchError(SwitchCode::foreignLoginWithoutOriginal)),
         Failure::sourceChanged},
        {std::make_exception_ptr(storage::DesktopSwitchError(SwitchCode::cancelled)), Failure::cancelled},
        {std::make_exception_ptr(
             app::DesktopApplicationDiscoveryError(app::DesktopApplicationDiscoveryError::Case::qualificationPending)),
         Failure::unsupported},
        {std::make_exception_ptr(platform::CancellationError()), Failure::cancelled},
    };
    for (const auto& [error, failure] : cases) EXPECT_EQ(app::reviewFailureClass(error), failure);
}

TEST(ReviewDiagnosticClose, ClosesEachReviewWithItsOutcome) {
    using Review = UpdateAccountRecoveryReview;
    struct Case {
        Review review;
        Failure failure;
        app::ReviewDiagnosticClose close;
    };
    const Case cases[] = {
        {Review::settled(), Failure::sourceChanged, {Outcome::succeeded, Failure::none, std::nullopt}},
        {Review::originalRetained(), Failure::none, {Outcome::succeeded, Failure::none, std::nullopt}},
        {Review::desktopMustQuit(), Failure::none, {Outcome::rejected, Failure::busy, std::nullopt}},
        {Review::deletionHeld(), Failure::none, {Outcome::rejected, Failure::busy, std::nullopt}},
        {Review::busy(), Failure::none, {Outcome::rejected, Failure::busy, std::nullopt}},
        {Review::storageUnavailable(), Failure::none, {Outcome::unavailable, Failure::storage, std::nullopt}},
        {Review::noHold(), Failure::none, {Outcome::skipped, Failure::none, std::nullopt}},
        {Review::stillHeld(Checkpoint::hostQualification),
         Failure::cancelled,
         {Outcome::cancelled, Failure::cancelled, Operation::targetVerification}},
        {Review::stillHeld(Checkpoint::stateRecheck),
         Failure::sourceChanged,
         {Outcome::rejected, Failure::sourceChanged, Operation::journalReadback}},
        {Review::stillHeld(Checkpoint::journal),
         Failure::busy,
         {Outcome::rejected, Failure::busy, Operation::journalReadback}},
        {Review::stillHeld(Checkpoint::protectedInventory),
         Failure::storage,
         {Outcome::rejected, Failure::storage, Operation::queueRead}},
        {Review::stillHeld(Checkpoint::originalEvidence),
         Failure::sourceChanged,
         {Outcome::rejected, Failure::sourceChanged, Operation::authorizationReadback}},
        {Review::stillHeld(Checkpoint::receiptOwnership),
         Failure::sourceChanged,
         {Outcome::rejected, Failure::sourceChanged, Operation::validation}},
        {Review::stillHeld(Checkpoint::receiptCommit),
         Failure::storage,
         {Outcome::rejected, Failure::storage, Operation::queueWrite}},
        {Review::stillHeld(Checkpoint::terminalProof),
         Failure::sourceChanged,
         {Outcome::rejected, Failure::sourceChanged, Operation::artifactReadback}},
        {Review::stillHeld(Checkpoint::existingCompletion),
         Failure::unsupported,
         {Outcome::rejected, Failure::unsupported, Operation::reconcileRecovery}},
        {Review::stillHeld(Checkpoint::otherProgramLogin),
         Failure::sourceChanged,
         {Outcome::rejected, Failure::sourceChanged, Operation::authorizationReadback}},
        {Review::originalRetained(storage::DesktopRetainedLogin::otherProgram),
         Failure::none,
         {Outcome::succeeded, Failure::none, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::reviewDiagnosticClose(c.review, c.failure), c.close);
}

TEST(ReviewResultText, StillHeldReadsTheCheckpointThenTheCommonSecondLine) {
    const auto held = app::reviewResultText(UpdateAccountRecoveryReview::stillHeld(Checkpoint::receiptCommit));
    EXPECT_EQ(held.line, "未能确认本机交接收据已经更新。");
    EXPECT_EQ(held.secondLine, "无法确认原操作已结束。保护记录已保留。可导出诊断。");
    const auto retained = app::reviewResultText(UpdateAccountRecoveryReview::originalRetained());
    EXPECT_EQ(retained.line, "已保留原登录并结案。可正常打开 ChatGPT，并重新检查更新。");
    EXPECT_EQ(retained.secondLine, std::nullopt);
}

// The settlement keeps what "auth.json" holds: the text says which login that
// was, and a hand-off with nothing to keep says how the user unblocks it.
TEST(ReviewResultText, SaysWhichLoginTheSettlementKeptAndTheWayOut) {
    using Kept = storage::DesktopRetainedLogin;
    using Review = UpdateAccountRecoveryReview;
    struct Case {
        const char* name;
        Review review;
        app::ReviewResultText text;
    };
    const Case cases[] = {
        {"the original login", Review::originalRetained(Kept::original),
         {"已保留原登录并结案。可正常打开 ChatGPT，并重新检查更新。", std::nullopt}},
        {"the command line's login", Review::originalRetained(Kept::otherProgram),
         {"已保留其他程序（如 Codex 命令行）写入的登录并结案。可正常打开 ChatGPT，并重新检查更新。", std::nullopt}},
        {"no login (signed out meanwhile)", Review::originalRetained(Kept::none),
         {"已结案，Codex 当前没有登录。可在账号页切换到已保存的账号，并重新检查更新。", std::nullopt}},
        {"another program's login where there was none",
         Review::stillHeld(Checkpoint::otherProgramLogin),
         {"交接开始时没有可保留的登录，之后其他程序（如 Codex 命令行）写入了登录。",
          "请先在 Codex 命令行中退出该登录（codex logout），再在账号页重新切换。保护记录已保留。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::reviewResultText(c.review), c.text);
        EXPECT_TRUE(c.review.endsRecoveryWait() == (c.review.kind() == Review::Kind::originalRetained));
    }
    EXPECT_EQ(Review::originalRetained(), Review::originalRetained(Kept::original));
    EXPECT_NE(Review::originalRetained(Kept::original), Review::originalRetained(Kept::otherProgram));
    EXPECT_EQ(Review::originalRetained(Kept::none).retainedLogin(), Kept::none);
    EXPECT_EQ(Review::settled().retainedLogin(), std::nullopt);
}

} // namespace
} // namespace tessory::testing
