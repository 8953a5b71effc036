#pragma once
// What the settings show of software updates: the update snapshot the update
// engine publishes, the rows of the update status block, the about group's
// switch and check button, and the words for a review of a held account
// operation. Pure functions over values; any thread.
//
// Where no update engine is configured (every build today) the snapshot is
// `unconfigured()`: the status line says so, and no row draws a button, since
// a button with no engine behind it would do nothing.

#include "AccountController/review/UpdateAccountRecoveryReview.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

enum class ProductUpdatePhase {
    disabled,
    idle,
    checking,
    available,
    downloading,
    validating,
    waiting,
    installing,
    relaunching,
    failed,
};

struct ProductUpdateCandidate {
    std::string version;
    std::string build;
    std::string downloadURL;
    friend bool operator==(const ProductUpdateCandidate&, const ProductUpdateCandidate&) = default;
};

struct ProductUpdateSnapshot {
    ProductUpdatePhase phase = ProductUpdatePhase::disabled;
    std::optional<ProductUpdateCandidate> candidate;
    std::uint64_t expectedBytes = 0;
    std::uint64_t receivedBytes = 0;
    bool canRetryRelaunch = false;
    bool canCancel = false;
    bool waitsForAccountRecovery = false;
    bool automaticChecks = false;
    bool canCheck = false;
    std::string detail; // a Chinese source text; empty: no status line

    bool canInstall() const noexcept { return phase == ProductUpdatePhase::available && candidate.has_value(); }

    // No update engine: disabled, nothing to check, the status line says so.
    static ProductUpdateSnapshot unconfigured();

    friend bool operator==(const ProductUpdateSnapshot&, const ProductUpdateSnapshot&) = default;
};

// The update status block, each row present only under its condition.
struct ProductUpdateStatusRows {
    std::optional<std::string> offeredVersion; // "Tessory 1.2"
    bool installButton = false;
    std::optional<std::string> statusLine; // translated
    std::optional<double> downloadProgress; // 0...1
    bool retryButton = false;
    bool cancelButton = false;
    // The about group's controls: shown only with an engine behind them.
    bool automaticChecksSwitch = false;
    bool automaticChecksEnabled = false;
    bool checkButton = false;
    bool checkEnabled = false;

    friend bool operator==(const ProductUpdateStatusRows&, const ProductUpdateStatusRows&) = default;
};

ProductUpdateStatusRows productUpdateStatusRows(const ProductUpdateSnapshot& snapshot, bool hasUpdateEngine,
                                                product::ProductLanguage language);

// The rows that describe one review result: the failed step's line (stillHeld
// only), the result line, and the diagnostics line (the log off, or gaps).
struct UpdateAccountRecoveryResultLines {
    std::optional<std::string> checkpoint;
    std::string result;
    std::optional<std::string> diagnostics;
    friend bool operator==(const UpdateAccountRecoveryResultLines&, const UpdateAccountRecoveryResultLines&) = default;
};

UpdateAccountRecoveryResultLines updateAccountRecoveryResult(const UpdateAccountRecoveryReview& review,
                                                             bool diagnosticsEnabled, bool diagnosticsHaveGaps,
                                                             product::ProductLanguage language);

} // namespace tessory::app
