/*
 * Turns update state and the result of an account review into the texts and flags that the
 * settings rows draw. Chinese source texts serve as keys throughout: a snapshot or one of the
 * switch helpers supplies a key, and it is translated only when a row is filled. Nothing is kept
 * between calls.
 */
#include "Surface/settings/ProductUpdateStatus.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

namespace {

std::string translated(std::string_view key, product::ProductLanguage language) {
    return product::ProductStrings::text(key, language).str();
}

// Gives the key of the failed step's line, still untranslated; the caller translates it. The
// switch has no default, so a compiler that warns about unhandled enumerators can point at a new
// checkpoint without a line. The empty return is reached only by a value outside the listed cases.
std::string_view checkpointLine(UpdateAccountRecoveryCheckpoint checkpoint) {
    using Checkpoint = UpdateAccountRecoveryCheckpoint;
    switch (checkpoint) {
    case Checkpoint::journal: return product::ProductStrings::source("未能读取当前账号交接记录。");
    case Checkpoint::hostQualification:
        return product::ProductStrings::source("未能核验 ChatGPT 桌面应用及相关写入进程的状态。");
    case Checkpoint::stateRecheck: return product::ProductStrings::source("复核时账号操作或交接记录发生变化。");
    case Checkpoint::protectedInventory: return product::ProductStrings::source("未能核验本机账号保护记录。");
    case Checkpoint::originalEvidence:
        return product::ProductStrings::source("未能确认原登录、桌面来源及保护工件一致。");
    case Checkpoint::receiptOwnership: return product::ProductStrings::source("未能确认交接记录与已保存账号的绑定。");
    case Checkpoint::receiptCommit: return product::ProductStrings::source("未能确认本机交接收据已经更新。");
    case Checkpoint::terminalProof: return product::ProductStrings::source("未能确认原登录的结案记录已经保存。");
    case Checkpoint::existingCompletion: return product::ProductStrings::source("未能验证已有的账号操作完成记录。");
    }
    return "";
}

// Like checkpointLine, returns a key and not display text, with the empty return left for a value
// outside the listed kinds.
std::string_view resultLine(UpdateAccountRecoveryReview::Kind kind) {
    using Kind = UpdateAccountRecoveryReview::Kind;
    switch (kind) {
    case Kind::stillHeld: return product::ProductStrings::source("无法确认原操作已结束。保护记录已保留。可导出诊断。");
    case Kind::settled: return product::ProductStrings::source("已核对并结案。若已取消更新，请重新检查更新。");
    case Kind::originalRetained:
        return product::ProductStrings::source("已保留原登录并结案。可正常打开 ChatGPT，并重新检查更新。");
    case Kind::desktopMustQuit:
        return product::ProductStrings::source(
            "请正常退出 ChatGPT 和相关 Codex 后台，再核对此项。原登录与保护记录均已保留。");
    case Kind::deletionHeld:
        return product::ProductStrings::source(
            "账号移除尚未完成。可取消更新并在账号页核对；无法继续时，请导出诊断。");
    case Kind::storageUnavailable:
        return product::ProductStrings::source("暂时无法核对账号安全存储。请保留保护记录，可取消更新并导出诊断。");
    case Kind::busy: return product::ProductStrings::source("正在处理其他操作，请稍后再核对。");
    case Kind::noHold: return product::ProductStrings::source("当前没有等待核对的账号操作。");
    }
    return "";
}

} // namespace

ProductUpdateSnapshot ProductUpdateSnapshot::unconfigured() {
    ProductUpdateSnapshot snapshot;
    snapshot.phase = ProductUpdatePhase::disabled;
    // Stays a source text, because productUpdateStatusRows looks it up as a key; a translated text
    // stored here would be looked up a second time.
    snapshot.detail = product::ProductStrings::source("更新配置未就绪。");
    return snapshot;
}

ProductUpdateStatusRows productUpdateStatusRows(const ProductUpdateSnapshot& snapshot, bool hasUpdateEngine,
                                                product::ProductLanguage language) {
    ProductUpdateStatusRows rows;
    // Depends on the candidate alone, so the version stays on show in later phases, while
    // canInstall also needs the phase to be available.
    if (snapshot.candidate) rows.offeredVersion = "Tessory " + snapshot.candidate->version;
    if (!snapshot.detail.empty()) rows.statusLine = translated(snapshot.detail, language);
    // The row is left out when the total is zero, which would divide by zero, or when more arrived
    // than expected, which would pass 1. So 50 of 200 bytes gives 0.25, while 210 of 200 gives no
    // progress.
    if (snapshot.phase == ProductUpdatePhase::downloading && snapshot.expectedBytes > 0 &&
        snapshot.receivedBytes <= snapshot.expectedBytes) {
        rows.downloadProgress =
            static_cast<double>(snapshot.receivedBytes) / static_cast<double>(snapshot.expectedBytes);
    }
    // Leaves before any control is set, so each button and switch keeps its default of false. The
    // rows filled above are still returned.
    if (!hasUpdateEngine) {
        // Nothing would answer these buttons; the status line says why.
        if (!rows.statusLine) rows.statusLine = translated("更新配置未就绪。", language);
        return rows;
    }
    rows.installButton = snapshot.canInstall();
    rows.retryButton = snapshot.canRetryRelaunch;
    rows.cancelButton = snapshot.canCancel;
    rows.automaticChecksSwitch = true;
    // True in each phase but disabled, so a failed update still leaves the switch enabled.
    rows.automaticChecksEnabled = snapshot.phase != ProductUpdatePhase::disabled;
    rows.checkButton = true;
    rows.checkEnabled = snapshot.canCheck;
    return rows;
}

UpdateAccountRecoveryResultLines updateAccountRecoveryResult(const UpdateAccountRecoveryReview& review,
                                                             bool diagnosticsEnabled, bool diagnosticsHaveGaps,
                                                             product::ProductLanguage language) {
    UpdateAccountRecoveryResultLines lines;
    // Without a checkpoint the row stays unset and is not an empty text.
    if (const auto checkpoint = review.checkpoint()) lines.checkpoint = translated(checkpointLine(*checkpoint), language);
    lines.result = translated(resultLine(review.kind()), language);
    // A log that is off wins over gaps: with both reported, only the line about the log appears.
    // With the log on and no gaps the row stays unset.
    if (!diagnosticsEnabled) {
        lines.diagnostics = translated("本机诊断记录当前未启用，本次核对结果仍在此显示。", language);
    } else if (diagnosticsHaveGaps) {
        lines.diagnostics = translated("部分诊断未能保存，导出包会注明缺段。", language);
    }
    return lines;
}

} // namespace tessory::app
