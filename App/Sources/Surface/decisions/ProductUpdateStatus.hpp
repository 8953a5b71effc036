#pragma once
// What the settings show of software updates: of the snapshot the update
// coordinator publishes, the rows of the update status block, the about group's
// switch and check button, and the words for a review of a held account
// operation. Pure functions over values; any thread.
//
// Where no update engine runs (the isolated runtime) the snapshot is
// `unconfiguredUpdateSnapshot()`: the status line says so. A button the
// snapshot calls for is drawn all the same and does nothing when pressed;
// only the about group's switch and check button need an engine.

#include "AccountController/review/UpdateAccountRecoveryReview.hpp"
#include "Updates/state/ProductUpdateState.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

using updates::ProductUpdateCandidate;
using updates::ProductUpdatePhase;
using updates::ProductUpdateSnapshot;

// No update engine: disabled, nothing to check, the status line says so.
ProductUpdateSnapshot unconfiguredUpdateSnapshot();

// The update status block, each row present only under its condition.
struct ProductUpdateStatusRows {
    std::optional<std::string> offeredVersion; // "Tessory 1.2"
    bool installButton = false;
    std::optional<std::string> statusLine; // translated
    std::optional<double> downloadProgress; // 0...1
    // The same share as a screen reader hears it: "25%", whole percents
    // cut down as the home's status line gives them.
    std::string downloadShare;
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

// The review block of the accounts card: the review button (with its note)
// while a held operation is offered for review, and the last result's lines;
// an installing update hides both.
struct UpdateAccountRecoveryReviewFacts {
    bool showsUpdateAccountRecoveryReview = false;
    bool updateInstallationLocked = false;
    bool controllerBusy = false; // phase not idle, an app launch, or a review running
    std::optional<UpdateAccountRecoveryReview> review;
    bool diagnosticsEnabled = true;
    bool diagnosticsHaveGaps = false;
};

struct UpdateAccountRecoveryReviewControls {
    bool reviewShown = false;
    bool reviewEnabled = false;
    std::vector<std::string> result; // empty: no result group
    // Drawn under the result in the secondary style: the log off, or gaps.
    std::optional<std::string> diagnostics;
    friend bool operator==(const UpdateAccountRecoveryReviewControls&,
                           const UpdateAccountRecoveryReviewControls&) = default;
};

UpdateAccountRecoveryReviewControls updateAccountRecoveryReviewControls(const UpdateAccountRecoveryReviewFacts& facts,
                                                                        product::ProductLanguage language);

} // namespace tessory::app
