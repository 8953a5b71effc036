#pragma once
// The diagnostics group of the System section: the export button's title and
// enabling by phase, which of cancel and "show the save window" appear, the
// repair button's enabling and the flag its review runs with, the repair
// status line, and the coverage summary the save dialog and the group show.
// Pure functions over values; any thread.

#include "AccountController/review/UpdateAccountRecoveryReview.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

enum class ProductDiagnosticExportPhase { idle, preparing, choosingDestination, writing, recovering };

struct ProductDiagnosticCoverage {
    std::int64_t eventCount = 0;
    std::optional<std::uint64_t> firstUTC; // milliseconds since 1970
    std::optional<std::uint64_t> lastUTC;
    bool hasGaps = false;

    // "已准备的诊断: <n> 条事件 · <range>" in the language (already resolved);
    // the range in short date and medium time, en_US for English, zh_CN else.
    std::string summary(product::ProductLanguage language) const;

    friend bool operator==(const ProductDiagnosticCoverage&, const ProductDiagnosticCoverage&) = default;
};

struct SettingsExportControls {
    std::string title; // translated
    bool enabled = false;
    bool cancelButton = false;
    bool showSaveWindowButton = false;
    friend bool operator==(const SettingsExportControls&, const SettingsExportControls&) = default;
};

SettingsExportControls settingsExportControls(ProductDiagnosticExportPhase phase, bool isolated,
                                              bool updateInstallationLocked, product::ProductLanguage language);

struct SettingsRepairFacts {
    bool isolated = false;
    bool showsUpdateAccountRecoveryReview = false;
    bool canReviewAccountDiagnostics = false;
    bool controllerIdle = true; // phase idle
    bool appLaunchInProgress = false;
    bool reviewingAccountRecovery = false;
    bool updateInstallationLocked = false;
    bool updateAccountRecoveryWaitingObserved = false;
    bool desktopRecoveryAvailable = false;
    bool updateWaitsForAccountRecovery = false;
    std::optional<UpdateAccountRecoveryReview> review;
    bool diagnosticsEnabled = true;
    bool diagnosticsHaveGaps = false;
};

struct SettingsRepairControls {
    bool enabled = false;
    bool fromDiagnostics = true;
    // Translated status lines: reviewing, "needs review", or the last result.
    std::vector<std::string> status;
    bool statusIsResult = false;
    friend bool operator==(const SettingsRepairControls&, const SettingsRepairControls&) = default;
};

SettingsRepairControls settingsRepairControls(const SettingsRepairFacts& facts, product::ProductLanguage language);

} // namespace tessory::app
