/*
 * Turns the state of a diagnostics export and of the account repair into what the settings show: a
 * button title, enabling flags and status lines. The export side maps a phase to a Chinese source
 * key and translates it in a second step. The repair side reduces a set of facts to whether a
 * review can start, which flag it runs with and what is said about it. Nothing is kept between
 * calls, so the caller passes current facts each time.
 */
#include "Surface/settings/SettingsDiagnosticsSection.hpp"

#include "Surface/decisions/ProductUpdateStatus.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExport.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

namespace {

std::string translatedSettingsDiagnosticsSection(std::string_view key, product::ProductLanguage language) {
    return product::ProductStrings::text(key, language).str();
}

// Returns the untranslated source key; settingsExportControls looks it up in the language.
std::string_view exportTitle(ProductDiagnosticExportPhase phase) {
    using Phase = ProductDiagnosticExportPhase;
    switch (phase) {
    case Phase::idle: return product::ProductStrings::source("导出诊断");
    case Phase::preparing: return product::ProductStrings::source("正在准备导出…");
    case Phase::choosingDestination: return product::ProductStrings::source("请选择保存位置…");
    case Phase::writing: return product::ProductStrings::source("正在保存诊断…");
    case Phase::recovering: return product::ProductStrings::source("正在结束上次导出…");
    }
    return "";
}

} // namespace

std::string ProductDiagnosticCoverage::summary(product::ProductLanguage language) const {
    // The language is compared as it is, so one left unresolved would get the zh_CN formats.
    const bool english = language == product::ProductLanguage::english;
    std::string text = translatedSettingsDiagnosticsSection("已准备的诊断", language);
    text += ": " + std::to_string(eventCount) + " ";
    text += translatedSettingsDiagnosticsSection("条事件", language);
    text += " · ";
    text += storage::DiagnosticExport::coverageRangeSummary(firstUTC, lastUTC, hasGaps, english ? "en_US" : "zh_CN",
                                                            translatedSettingsDiagnosticsSection("尚无已保存事件", language),
                                                            translatedSettingsDiagnosticsSection("含缺段或未结束操作", language));
    return text;
}

SettingsExportControls settingsExportControls(ProductDiagnosticExportPhase phase, bool isolated,
                                              bool updateInstallationLocked, product::ProductLanguage language) {
    using Phase = ProductDiagnosticExportPhase;
    SettingsExportControls controls;
    controls.title = translatedSettingsDiagnosticsSection(exportTitle(phase), language);
    // A new export starts only from idle. While a destination is being chosen, for example,
    // enabled is false and both the cancel and the save window buttons show; once writing begins,
    // neither does.
    controls.enabled = phase == Phase::idle && !isolated && !updateInstallationLocked;
    controls.cancelButton = phase == Phase::preparing || phase == Phase::choosingDestination;
    controls.showSaveWindowButton = phase == Phase::choosingDestination;
    return controls;
}

SettingsRepairControls settingsRepairControls(const SettingsRepairFacts& facts, product::ProductLanguage language) {
    SettingsRepairControls controls;
    const bool busy = !facts.controllerIdle || facts.appLaunchInProgress || facts.reviewingAccountRecovery;
    if (!facts.showsUpdateAccountRecoveryReview && !facts.canReviewAccountDiagnostics) {
        controls.enabled = false;
    } else if (busy) {
        controls.enabled = false;
    } else {
        controls.enabled = !facts.updateInstallationLocked;
    }
    // The order decides: isolation gives true whatever else holds, then an observed wait gives
    // false, and only without both does the absence of desktop recovery give true.
    if (facts.isolated) {
        controls.fromDiagnostics = true;
    } else if (facts.updateAccountRecoveryWaitingObserved) {
        controls.fromDiagnostics = false;
    } else {
        controls.fromDiagnostics = !facts.desktopRecoveryAvailable;
    }
    // A running review hides the previous result, even when one is still held in the facts.
    if (facts.reviewingAccountRecovery) {
        controls.status.push_back(translatedSettingsDiagnosticsSection("正在核对账号保护记录…", language));
    } else if (!facts.review) {
        if (facts.showsUpdateAccountRecoveryReview || facts.updateWaitsForAccountRecovery) {
            controls.status.push_back(translatedSettingsDiagnosticsSection("有账号操作需要核对。", language));
        }
    } else {
        const auto lines =
            updateAccountRecoveryResult(*facts.review, facts.diagnosticsEnabled, facts.diagnosticsHaveGaps, language);
        if (lines.checkpoint) controls.status.push_back(*lines.checkpoint);
        controls.status.push_back(lines.result);
        if (lines.diagnostics) controls.status.push_back(*lines.diagnostics);
        // Set only here, so the reviewing and needs-review lines are not taken for a result.
        controls.statusIsResult = true;
    }
    return controls;
}

} // namespace tessory::app
