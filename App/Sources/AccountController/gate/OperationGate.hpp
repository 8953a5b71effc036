#pragma once
// The one gate over the account operations that conflict: which operation is
// held back by which state, and whether any of the account tasks runs. Every
// start check of the controller asks it; no other file spells out which
// tasks or flags exclude an operation.
//
// Main thread only, like the fields it reads.

#include <cstdint>
#include <functional>
#include <span>

namespace tessory::app {

struct PublicationFields;
struct SavedAccountFields;
struct ImportLedgerFields;
struct OperationFields;
struct UpdateGateFields;

// The four tasks the controller runs one of each at a time.
enum class AccountTask : std::uint8_t { signIn, refresh, desktop, discovery };

// The operations whose start the gate decides.
enum class GatedOperation : std::uint8_t {
    // A browser sign-in of a new account.
    signIn,
    // The authorization-update form of a saved account.
    authorizationUpdate,
    rebind,
    // Settling an interrupted rebind from what is stored.
    rebindReconcile,
    // Opening the desktop application without a switch.
    desktopOpen,
    // Settling an ordinary desktop outcome left by a switch.
    ordinarySettlement,
    // Taking up interrupted imports again.
    importRecovery,
    // A local rebind's recovery record: checked again at each of its steps.
    localRebindRecovery,
    // Settling a current-access write left at `writing`, inside the review.
    writingSettlement,
};

// What holds an operation back.
enum class GateHold : std::uint8_t {
    disabled,
    notRestored,
    importsNotLoaded,
    updateInstalling,
    configurationSelection,
    importForm,
    notIdle,
    appLaunching,
    reviewing,
    notReviewingUpdate,
    deleting,
    unresolvedRebind,
    desktopRecovery,
    anyTask,
};

// The holds of `operation`, in the order they are tested. The two questions
// that read beyond the flags (an unresolved rebind, the switcher's recovery)
// come after every flag, so a refusal by a flag asks nothing; a rebind alone
// asks the switcher first, as it always has, so that every attempt leaves the
// switcher's presence diagnostic.
std::span<const GateHold> holdsOf(GatedOperation operation) noexcept;

// The state the gate reads, as values; the facade's gate gathers it from the
// field groups.
struct GateFacts {
    bool enabled = false;
    bool restored = false;
    bool pendingImportsLoaded = false;
    bool updateInstallationLocked = false;
    bool configurationSelectionPresented = false;
    bool importFormPresented = false;
    bool phaseIsIdle = false;
    bool appLaunchInProgress = false;
    // The review flag of the published state.
    bool reviewingAccountRecovery = false;
    // The review flag of the update gate's own fields.
    bool reviewingUpdateAccountRecovery = false;
    bool deletionInProgress = false;
    bool taskRunning = false;
    // Asked only once every flag admits the operation.
    std::function<bool()> unresolvedRebind = {};
    std::function<bool()> desktopHasRecovery = {};
};

bool holds(GateHold hold, const GateFacts& facts);
bool operationAdmitted(GatedOperation operation, const GateFacts& facts);

// The four tasks as one field group holds them.
class RunningTasks {
public:
    explicit RunningTasks(const OperationFields& operations) noexcept : operations_(operations) {}

    bool running(AccountTask task) const noexcept;
    // Whether any of the four tasks runs.
    bool any() const noexcept;
    // Whether a task other than `own`, the caller's own, runs.
    bool anyBeside(AccountTask own) const noexcept;

private:
    const OperationFields& operations_;
};

// The gate the facade owns: built once over the field groups it reads and the
// two store questions it may ask.
class OperationGate {
public:
    struct Sources {
        const PublicationFields& publication;
        const SavedAccountFields& saved;
        const ImportLedgerFields& ledger;
        const OperationFields& operations;
        const UpdateGateFields& updateGate;
        std::function<bool()> desktopHasRecovery = {};
        std::function<bool()> unresolvedRebind = {};
    };

    explicit OperationGate(Sources sources);

    RunningTasks tasks() const noexcept { return RunningTasks(sources_.operations); }
    bool anyTaskRunning() const noexcept { return tasks().any(); }

    // The facts as they are now.
    GateFacts facts() const;
    bool admits(GatedOperation operation) const;

private:
    Sources sources_;
};

} // namespace tessory::app
