#pragma once
// The account-recovery review a user starts while a software update waits for
// account recovery: where it stopped (the checkpoint), what it found (the
// review), and the decisions it makes from values alone — whether it may
// start, which hand-off it settles, whether its state still holds after the
// host qualification, how it closes its diagnostics and what the user reads.
//
// Pure values and functions; any thread.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"

#include <exception>
#include <optional>
#include <string>

namespace tessory::app {

// The step a review had reached when it stopped, in review order.
enum class UpdateAccountRecoveryCheckpoint {
    journal,
    hostQualification,
    stateRecheck,
    protectedInventory,
    originalEvidence,
    receiptOwnership,
    receiptCommit,
    terminalProof,
    existingCompletion,
    // The hand-off began with no login and another program (the command
    // line) wrote one since: nothing to keep, the user signs out of it.
    otherProgramLogin,
};

// What a review found. Two stillHeld reviews are equal when their checkpoints
// are, two originalRetained reviews when they kept the same login; every
// other kind equals only itself.
class UpdateAccountRecoveryReview {
public:
    enum class Kind {
        stillHeld,
        settled,
        originalRetained,
        desktopMustQuit,
        deletionHeld,
        storageUnavailable,
        busy,
        noHold,
    };

    static UpdateAccountRecoveryReview stillHeld(UpdateAccountRecoveryCheckpoint checkpoint) {
        return {Kind::stillHeld, checkpoint};
    }
    static UpdateAccountRecoveryReview settled() { return {Kind::settled}; }
    // `kept`: what the settlement left in "auth.json".
    static UpdateAccountRecoveryReview
    originalRetained(storage::DesktopRetainedLogin kept = storage::DesktopRetainedLogin::original) {
        return {Kind::originalRetained, std::nullopt, kept};
    }
    static UpdateAccountRecoveryReview desktopMustQuit() { return {Kind::desktopMustQuit}; }
    static UpdateAccountRecoveryReview deletionHeld() { return {Kind::deletionHeld}; }
    static UpdateAccountRecoveryReview storageUnavailable() { return {Kind::storageUnavailable}; }
    static UpdateAccountRecoveryReview busy() { return {Kind::busy}; }
    static UpdateAccountRecoveryReview noHold() { return {Kind::noHold}; }

    Kind kind() const noexcept { return kind_; }
    // Present exactly for stillHeld.
    std::optional<UpdateAccountRecoveryCheckpoint> checkpoint() const noexcept { return checkpoint_; }
    // Present exactly for originalRetained.
    std::optional<storage::DesktopRetainedLogin> retainedLogin() const noexcept { return retained_; }
    // settled, originalRetained and noHold end the wait for account recovery.
    bool endsRecoveryWait() const noexcept {
        return kind_ == Kind::settled || kind_ == Kind::originalRetained || kind_ == Kind::noHold;
    }

    friend bool operator==(const UpdateAccountRecoveryReview&, const UpdateAccountRecoveryReview&) = default;

private:
    UpdateAccountRecoveryReview(Kind kind, std::optional<UpdateAccountRecoveryCheckpoint> checkpoint = std::nullopt,
                                std::optional<storage::DesktopRetainedLogin> retained = std::nullopt)
        : kind_(kind), checkpoint_(checkpoint), retained_(retained) {}

    Kind kind_;
    std::optional<UpdateAccountRecoveryCheckpoint> checkpoint_;
    std::optional<storage::DesktopRetainedLogin> retained_;
};

// ---- gates ----

// Everything that makes a review refuse to start (busy).
struct ReviewBusyFacts {
    bool reviewingUpdateAccountRecovery = false;
    bool updateInstallationLocked = false;
    bool preparingRefresh = false;
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    bool phaseIsIdle = true;
    bool appLaunchInProgress = false;
    bool reviewingAccountRecovery = false;
    bool deletionInProgress = false;
    bool taskRunning = false;
    bool activeImports = false;
    bool nondurableImports = false;
    bool cachedFailureRemoval = false;
    bool cachedFailureMaintenanceRunning = false;

    friend bool operator==(const ReviewBusyFacts&, const ReviewBusyFacts&) = default;
};
bool reviewIsBusy(const ReviewBusyFacts& facts) noexcept;

// What must still hold after the host qualification was awaited.
struct ReviewRecheckFacts {
    bool enabled = false;
    bool restored = false;
    bool loaded = false;
    bool phaseIsIdle = false;
    bool appLaunchInProgress = false;
    bool updateInstallationLocked = false;
    bool importFormPresented = false;
    bool configurationSelectionPresented = false;
    bool deletionInProgress = false;
    bool preparingRefresh = false;
    bool taskRunning = false;
    bool activeImports = false;

    friend bool operator==(const ReviewRecheckFacts&, const ReviewRecheckFacts&) = default;
};
bool reviewStateStillHolds(const ReviewRecheckFacts& facts) noexcept;

// ---- which hand-off ----

// The hand-off to settle: the switcher's current-access snapshot when there is
// one; else, when the switcher holds no recovery, the attempt kept from an
// earlier review; else none.
std::optional<storage::DesktopCurrentAccessSnapshot>
retentionCandidate(const std::optional<storage::DesktopCurrentAccessSnapshot>& snapshot, bool switcherHasRecovery,
                   const std::optional<storage::DesktopCurrentAccessSnapshot>& originalRetentionAttempt);

// What is stored under "codexDesktopReplacementOperation".
struct StoredReplacementOperation {
    enum class Kind { absent, unreadable, operation };
    Kind kind = Kind::absent;
    std::optional<storage::DesktopReplacementOperation> operation;
};
StoredReplacementOperation readStoredReplacementOperation(const std::optional<platform::UserDefaultsValue>& stored);

// How a stored replacement is completed, given the switcher's replacement.
enum class ReplacementCompletionChoice { stillHeld, completeWithoutSnapshot, completeWithLaunchedSnapshot };
ReplacementCompletionChoice
replacementCompletionChoice(const storage::DesktopReplacementOperation& operation,
                            const std::optional<storage::DesktopReplacementSnapshot>& snapshot,
                            bool switcherHasRecovery);

// ---- closing ----

// The diagnostics class of an error that stopped the review.
storage::DiagnosticFailure reviewFailureClass(const std::exception_ptr& error) noexcept;

// How the review's diagnostics scope is finished, and, for stillHeld, the
// operation of the checking event recorded first.
struct ReviewDiagnosticClose {
    storage::DiagnosticOutcome outcome;
    storage::DiagnosticFailure failure;
    std::optional<storage::DiagnosticOperation> eventOperation;

    friend bool operator==(const ReviewDiagnosticClose&, const ReviewDiagnosticClose&) = default;
};
// `failure` is the class of a stillHeld review (ignored for the others).
ReviewDiagnosticClose reviewDiagnosticClose(const UpdateAccountRecoveryReview& review,
                                            storage::DiagnosticFailure failure) noexcept;

// The result text the panel shows, stored in Chinese (the source strings the
// panel translates): for stillHeld the checkpoint's line and a second line
// saying what the user can do, else one line saying what is true of the
// login kept.
struct ReviewResultText {
    std::string line;
    std::optional<std::string> secondLine;

    friend bool operator==(const ReviewResultText&, const ReviewResultText&) = default;
};
ReviewResultText reviewResultText(const UpdateAccountRecoveryReview& review);

} // namespace tessory::app
