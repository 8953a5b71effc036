/*
 * Turns plain facts about an account-recovery review into decisions and user-facing text, keeping
 * no state between calls. Before the review, one gate says whether something else is running; a
 * second one repeats a narrower test after the wait for the host qualification. In between, the
 * stored bytes and the switcher's snapshots are reduced to the hand-off to settle and the way to
 * complete it. At the end the review's kind, plus a checkpoint if it stopped, selects both the
 * diagnostics values and the wording, so a new kind or checkpoint needs an entry in several
 * switches here.
 */
#include "AccountController/review/UpdateAccountRecoveryReview.hpp"

#include "AccountController/core/StoredReplacementOperation.hpp"
#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "CodexAccounts/transport/ZudoRerazTransportCore.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <nlohmann/json.hpp>

namespace tessory::app {

namespace {

using storage::DiagnosticFailure;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using Checkpoint = UpdateAccountRecoveryCheckpoint;
using Kind = UpdateAccountRecoveryReview::Kind;

// The mapping is not reversible: journal and stateRecheck both give journalReadback, and
// originalEvidence and otherProgramLogin both give authorizationReadback. The event's operation
// alone therefore does not tell which checkpoint stopped the review.
DiagnosticOperation checkpointOperation(Checkpoint checkpoint) noexcept {
    switch (checkpoint) {
    case Checkpoint::journal: return DiagnosticOperation::journalReadback;
    case Checkpoint::hostQualification: return DiagnosticOperation::targetVerification;
    case Checkpoint::stateRecheck: return DiagnosticOperation::journalReadback;
    case Checkpoint::protectedInventory: return DiagnosticOperation::queueRead;
    case Checkpoint::originalEvidence: return DiagnosticOperation::authorizationReadback;
    case Checkpoint::receiptOwnership: return DiagnosticOperation::validation;
    case Checkpoint::receiptCommit: return DiagnosticOperation::queueWrite;
    case Checkpoint::terminalProof: return DiagnosticOperation::artifactReadback;
    case Checkpoint::existingCompletion: return DiagnosticOperation::reconcileRecovery;
    case Checkpoint::otherProgramLogin: return DiagnosticOperation::authorizationReadback;
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new checkpoint has no case.
    return DiagnosticOperation::reconcileRecovery;
}

std::string checkpointText(Checkpoint checkpoint) {
    switch (checkpoint) {
    case Checkpoint::journal: return std::string(product::ProductStrings::source("未能读取当前账号交接记录。"));
    case Checkpoint::hostQualification:
        return std::string(product::ProductStrings::source("未能核验 ChatGPT 桌面应用及相关写入进程的状态。"));
    case Checkpoint::stateRecheck:
        return std::string(product::ProductStrings::source("复核时账号操作或交接记录发生变化。"));
    case Checkpoint::protectedInventory:
        return std::string(product::ProductStrings::source("未能核验本机账号保护记录。"));
    case Checkpoint::originalEvidence:
        return std::string(product::ProductStrings::source("未能确认原登录、桌面来源及保护工件一致。"));
    case Checkpoint::receiptOwnership:
        return std::string(product::ProductStrings::source("未能确认交接记录与已保存账号的绑定。"));
    case Checkpoint::receiptCommit:
        return std::string(product::ProductStrings::source("未能确认本机交接收据已经更新。"));
    case Checkpoint::terminalProof:
        return std::string(product::ProductStrings::source("未能确认原登录的结案记录已经保存。"));
    case Checkpoint::existingCompletion:
        return std::string(product::ProductStrings::source("未能验证已有的账号操作完成记录。"));
    case Checkpoint::otherProgramLogin:
        return std::string(
            product::ProductStrings::source("交接开始时没有可保留的登录，之后其他程序（如 Codex 命令行）写入了登录。"));
    }
    return std::string(product::ProductStrings::source("未能验证已有的账号操作完成记录。"));
}

// otherProgramLogin is the one checkpoint the user can clear alone, by signing out in the command
// line and switching again. The others share one text: the end of the operation could not be
// confirmed, the protection records are kept and diagnostics can be exported.
std::string stillHeldWayOut(Checkpoint checkpoint) {
    if (checkpoint == Checkpoint::otherProgramLogin)
        return std::string(product::ProductStrings::source(
            "请先在 Codex 命令行中退出该登录（codex logout），再在账号页重新切换。保护记录已保留。"));
    return std::string(product::ProductStrings::source("无法确认原操作已结束。保护记录已保留。可导出诊断。"));
}

std::string retainedText(storage::DesktopRetainedLogin kept) {
    using Kept = storage::DesktopRetainedLogin;
    switch (kept) {
    case Kept::original:
        return std::string(product::ProductStrings::source("已保留原登录并结案。可正常打开 ChatGPT，并重新检查更新。"));
    case Kept::otherProgram:
        return std::string(product::ProductStrings::source(
            "已保留其他程序（如 Codex 命令行）写入的登录并结案。可正常打开 ChatGPT，并重新检查更新。"));
    // With no login left the text sends the user to the account page to switch, where the other
    // two say ChatGPT can be opened.
    case Kept::none:
        return std::string(product::ProductStrings::source(
            "已结案，Codex 当前没有登录。可在账号页切换到已保存的账号，并重新检查更新。"));
    }
    return std::string(product::ProductStrings::source("已保留原登录并结案。可正常打开 ChatGPT，并重新检查更新。"));
}

// unknown doubles as "no class of its own": reviewFailureClass reads it as a request to ask the
// transport's classifier. Because of the default label, a newly added switch error compiles
// without an entry here and takes that route.
DiagnosticFailure switchFailureClass(storage::DesktopSwitchError::Case code) noexcept {
    using Code = storage::DesktopSwitchError::Case;
    switch (code) {
    case Code::busy:
    case Code::commandLineRunning: return DiagnosticFailure::busy;
    case Code::unsupportedConfiguration:
    case Code::apiKeyLogin:
    case Code::hostMissing: return DiagnosticFailure::unsupported;
    case Code::unsafePath: return DiagnosticFailure::unsafeStorage;
    case Code::storage: return DiagnosticFailure::storage;
    case Code::conflict:
    case Code::foreignLoginWithoutOriginal:
    case Code::recoveryRequired: return DiagnosticFailure::sourceChanged;
    case Code::cancelled: return DiagnosticFailure::cancelled;
    default: return DiagnosticFailure::unknown;
    }
}

} // namespace

// One blocking fact is enough. phaseIsIdle is the only one that counts when false, and it starts
// out true, so default-constructed facts are not busy, while the same facts with taskRunning set
// are.
bool reviewIsBusy(const ReviewBusyFacts& facts) noexcept {
    return facts.reviewingUpdateAccountRecovery || facts.updateInstallationLocked || facts.preparingRefresh ||
        facts.importFormPresented || facts.configurationSelectionPresented || !facts.phaseIsIdle ||
        facts.appLaunchInProgress || facts.reviewingAccountRecovery || facts.deletionInProgress || facts.taskRunning ||
        facts.activeImports || facts.nondurableImports || facts.cachedFailureRemoval ||
        facts.cachedFailureMaintenanceRunning;
}

// The defaults lean the other way from ReviewBusyFacts: enabled, restored, loaded and phaseIsIdle
// start false, so facts left unfilled do not hold. The running review itself is not among the
// facts, since it would otherwise stop its own recheck.
bool reviewStateStillHolds(const ReviewRecheckFacts& facts) noexcept {
    return facts.enabled && facts.restored && facts.loaded && facts.phaseIsIdle && !facts.appLaunchInProgress &&
        !facts.updateInstallationLocked && !facts.importFormPresented && !facts.configurationSelectionPresented &&
        !facts.deletionInProgress && !facts.preparingRefresh && !facts.taskRunning && !facts.activeImports;
}

std::optional<storage::DesktopCurrentAccessSnapshot>
retentionCandidate(const std::optional<storage::DesktopCurrentAccessSnapshot>& snapshot, bool switcherHasRecovery,
                   const std::optional<storage::DesktopCurrentAccessSnapshot>& originalRetentionAttempt) {
    if (snapshot) return snapshot;
    // A recovery held without a snapshot gives no candidate, even if an earlier attempt was kept,
    // because nothing here ties that attempt to the recovery now held. The result is also empty
    // when there was no earlier attempt.
    if (!switcherHasRecovery) return originalRetentionAttempt;
    return std::nullopt;
}

// Keeps "nothing stored" apart from "something stored that cannot be read", so the caller need not
// take damaged data for a finished operation. Only the two JSON error types become unreadable;
// another exception from decoding reaches the caller.
StoredReplacementOperation readStoredReplacementOperation(const std::optional<platform::UserDefaultsValue>& stored) {
    using StoredKind = StoredReplacementOperation::Kind;
    if (!stored) return {StoredKind::absent, std::nullopt};
    const platform::Bytes* data = stored->asData();
    // A value that yields no data is unreadable, not absent.
    if (!data) return {StoredKind::unreadable, std::nullopt};
    try {
        return {StoredKind::operation, decodeStoredReplacementOperation(*data)};
    } catch (const platform::JsonReadError&) {
        return {StoredKind::unreadable, std::nullopt};
    } catch (const nlohmann::json::exception&) {
        return {StoredKind::unreadable, std::nullopt};
    }
}

ReplacementCompletionChoice
replacementCompletionChoice(const storage::DesktopReplacementOperation& operation,
                            const std::optional<storage::DesktopReplacementSnapshot>& snapshot,
                            bool switcherHasRecovery) {
    // Without a snapshot the switcher's recovery flag decides: set means the operation may still
    // be open, clear means it can be completed from the stored operation alone.
    if (!snapshot)
        return switcherHasRecovery ? ReplacementCompletionChoice::stillHeld
                                   : ReplacementCompletionChoice::completeWithoutSnapshot;
    // Both the whole operation and the stage must match. A snapshot of the same operation at
    // another stage, or a launched one of a different operation, stays held; with a snapshot
    // present the recovery flag is not consulted.
    if (snapshot->operation == operation && snapshot->stage == storage::DesktopReplacementSnapshot::Stage::launched)
        return ReplacementCompletionChoice::completeWithLaunchedSnapshot;
    return ReplacementCompletionChoice::stillHeld;
}

// Rethrows the error to sort it by type. The pointer must not be null, as std::rethrow_exception
// requires an exception.
DiagnosticFailure reviewFailureClass(const std::exception_ptr& error) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const storage::DesktopSwitchError& failure) {
        const auto mapped = switchFailureClass(failure.errorCase());
        // An unknown result leaves the handler without returning and so reaches the transport's
        // classifier below, as do errors of other types.
        if (mapped != DiagnosticFailure::unknown) return mapped;
    } catch (const DesktopApplicationDiscoveryError&) {
        return DiagnosticFailure::unsupported;
    } catch (...) {}
    return ZudoRerazTransportCore::diagnosticFailure(error);
}

// For example, stillHeld at receiptCommit with failure storage closes as rejected, storage,
// queueWrite; with failure cancelled the outcome becomes cancelled and the operation is still
// queueWrite.
ReviewDiagnosticClose reviewDiagnosticClose(const UpdateAccountRecoveryReview& review,
                                            DiagnosticFailure failure) noexcept {
    switch (review.kind()) {
    case Kind::settled:
    case Kind::originalRetained: return {DiagnosticOutcome::succeeded, DiagnosticFailure::none, std::nullopt};
    case Kind::desktopMustQuit:
    case Kind::deletionHeld:
    case Kind::busy: return {DiagnosticOutcome::rejected, DiagnosticFailure::busy, std::nullopt};
    case Kind::storageUnavailable: return {DiagnosticOutcome::unavailable, DiagnosticFailure::storage, std::nullopt};
    case Kind::noHold: return {DiagnosticOutcome::skipped, DiagnosticFailure::none, std::nullopt};
    case Kind::stillHeld: break;
    }
    const auto outcome =
        failure == DiagnosticFailure::cancelled ? DiagnosticOutcome::cancelled : DiagnosticOutcome::rejected;
    // The stillHeld factory sets a checkpoint, so journal is just a fallback for the optional.
    return {outcome, failure, checkpointOperation(review.checkpoint().value_or(Checkpoint::journal))};
}

ReviewResultText reviewResultText(const UpdateAccountRecoveryReview& review) {
    switch (review.kind()) {
    case Kind::stillHeld: {
        // Taken once for both lines, so the reason and the advice describe the same checkpoint.
        const auto checkpoint = review.checkpoint().value_or(Checkpoint::journal);
        return {checkpointText(checkpoint), stillHeldWayOut(checkpoint)};
    }
    case Kind::settled:
        return {std::string(product::ProductStrings::source("已核对并结案。若已取消更新，请重新检查更新。")),
                std::nullopt};
    case Kind::originalRetained:
        return {retainedText(review.retainedLogin().value_or(storage::DesktopRetainedLogin::original)), std::nullopt};
    case Kind::desktopMustQuit:
        return {std::string(product::ProductStrings::source(
                    "请正常退出 ChatGPT 和相关 Codex 后台，再核对此项。原登录与保护记录均已保留。")),
                std::nullopt};
    case Kind::deletionHeld:
        return {std::string(product::ProductStrings::source(
                    "账号移除尚未完成。可取消更新并在账号页核对；无法继续时，请导出诊断。")),
                std::nullopt};
    case Kind::storageUnavailable:
        return {std::string(product::ProductStrings::source(
                    "暂时无法核对账号安全存储。请保留保护记录，可取消更新并导出诊断。")),
                std::nullopt};
    case Kind::busy:
        return {std::string(product::ProductStrings::source("正在处理其他操作，请稍后再核对。")), std::nullopt};
    case Kind::noHold:
        return {std::string(product::ProductStrings::source("当前没有等待核对的账号操作。")), std::nullopt};
    }
    return {std::string(product::ProductStrings::source("当前没有等待核对的账号操作。")), std::nullopt};
}

} // namespace tessory::app
