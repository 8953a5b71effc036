/*
 * Maps an update snapshot and an account recovery review to plain values for the settings to draw.
 * Texts arrive as source strings and pass through the translated helper on their way into the
 * rows. The status rows need the snapshot alone, plus whether an engine exists; the review
 * controls first test the installation lock and then reuse updateAccountRecoveryResult for their
 * lines. Nothing is stored between calls.
 */
#include "Surface/decisions/ProductUpdateStatus.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <cstdint>
#include <string>

namespace tessory::app {

namespace {

std::string translated(std::string_view key, product::ProductLanguage language) {
    return product::ProductStrings::text(key, language).str();
}

} // namespace

// The detail is kept in its source wording, since productUpdateStatusRows translates it when the
// rows are built.
ProductUpdateSnapshot unconfiguredUpdateSnapshot() {
    ProductUpdateSnapshot snapshot;
    snapshot.phase = ProductUpdatePhase::disabled;
    snapshot.detail = product::ProductStrings::source("更新配置未就绪。");
    return snapshot;
}

ProductUpdateStatusRows productUpdateStatusRows(const ProductUpdateSnapshot& snapshot, bool hasUpdateEngine,
                                                product::ProductLanguage language) {
    ProductUpdateStatusRows rows;
    if (snapshot.candidate) rows.offeredVersion = "Tessory " + snapshot.candidate->version;
    if (!snapshot.detail.empty()) rows.statusLine = translated(snapshot.detail, language);
    // The total must be above zero before it divides, and a count beyond the total leaves both
    // progress fields unset. At 1 of 4 bytes the progress is 0.25 and the share "25%"; equal
    // counts give "100%".
    if (snapshot.phase == ProductUpdatePhase::downloading && snapshot.expectedBytes > 0 &&
        snapshot.receivedBytes <= snapshot.expectedBytes) {
        rows.downloadProgress =
            static_cast<double>(snapshot.receivedBytes) / static_cast<double>(snapshot.expectedBytes);
        rows.downloadShare = std::to_string(static_cast<std::int64_t>(*rows.downloadProgress * 100.0)) + "%";
    }
    // The buttons the snapshot asks for are drawn also without an update
    // engine; pressing one then does nothing (the actions check for it).
    rows.installButton = snapshot.canInstall();
    rows.retryButton = snapshot.canRetryRelaunch;
    rows.cancelButton = snapshot.canCancel;
    // Returning here leaves the four fields of the about group at false, while the rows filled
    // above remain.
    if (!hasUpdateEngine) return rows;
    rows.automaticChecksSwitch = true;
    // In the disabled phase the switch is still shown, but not enabled.
    rows.automaticChecksEnabled = snapshot.phase != ProductUpdatePhase::disabled;
    rows.checkButton = true;
    rows.checkEnabled = snapshot.canCheck();
    return rows;
}

UpdateAccountRecoveryResultLines updateAccountRecoveryResult(const UpdateAccountRecoveryReview& review,
                                                             bool diagnosticsEnabled, bool diagnosticsHaveGaps,
                                                             product::ProductLanguage language) {
    UpdateAccountRecoveryResultLines lines;
    // The review's own text, in its source language; a stillHeld review's
    // first line is that of its checkpoint.
    const auto text = reviewResultText(review);
    // The checkpoint decides where the lines go: with one, the first line names it and the second
    // is the result; without one, the first line is the result.
    if (review.checkpoint()) {
        lines.checkpoint = translated(text.line, language);
        lines.result = translated(text.secondLine.value_or(""), language);
    } else {
        lines.result = translated(text.line, language);
    }
    // A disabled log takes precedence over gaps, so at most one diagnostics line appears.
    if (!diagnosticsEnabled) {
        lines.diagnostics = translated("本机诊断记录当前未启用，本次核对结果仍在此显示。", language);
    } else if (diagnosticsHaveGaps) {
        lines.diagnostics = translated("部分诊断未能保存，导出包会注明缺段。", language);
    }
    return lines;
}

UpdateAccountRecoveryReviewControls updateAccountRecoveryReviewControls(const UpdateAccountRecoveryReviewFacts& facts,
                                                                        product::ProductLanguage language) {
    UpdateAccountRecoveryReviewControls controls;
    // Returning the defaults hides the earlier result along with the button while an installation
    // holds the lock.
    if (facts.updateInstallationLocked) return controls;
    controls.reviewShown = facts.showsUpdateAccountRecoveryReview;
    controls.reviewEnabled = controls.reviewShown && !facts.controllerBusy;
    // The result doesn't depend on reviewShown: a finished review keeps its lines after the button
    // has gone. The checkpoint goes in first, so the list holds one or two entries, in reading
    // order.
    if (facts.review) {
        const auto lines =
            updateAccountRecoveryResult(*facts.review, facts.diagnosticsEnabled, facts.diagnosticsHaveGaps, language);
        if (lines.checkpoint) controls.result.push_back(*lines.checkpoint);
        controls.result.push_back(lines.result);
        controls.diagnostics = lines.diagnostics;
    }
    return controls;
}

} // namespace tessory::app
