// A profile change from the save to its end: the pending record written
// before the start, each confirmation, the new address's code, the commit and
// the cancel, each written before it is sent and answered back into the
// record; the receipt that replaces the record once the outcome is known; and
// the reconciliation of a record this editor cannot continue.

#include "UserAccounts/editor/UserProfileEditor.hpp"

#include "UserAccounts/editor/ProfileEditorSupport.hpp"

#include "TessoryUserAccounts/input/AccountInput.hpp"

namespace tessory::useraccounts {

using editorsupport::BusyScope;
using editorsupport::refuse;

namespace {

// Refusals of a first start that leave nothing to resume: the record goes.
bool withdrawsFirstStart(ProfileServiceErrorCase cause) {
    // The default keeps the record: after a rate limit or an unclear answer, for example, the
    // start may still have to be repeated from it.
    switch (cause) {
    case ProfileServiceErrorCase::invalidInput:
    case ProfileServiceErrorCase::invalidEmail:
    case ProfileServiceErrorCase::invalidAvatar:
    case ProfileServiceErrorCase::conflict:
    case ProfileServiceErrorCase::emailUnavailable: return true;
    default: return false;
    }
}

// Meant for the two confirmations only: every action except newConfirm maps to currentConfirm, so
// newSend or cancel must not be passed in.
ProfilePendingStage stageOf(ProfilePendingAction action) {
    return action == ProfilePendingAction::newConfirm ? ProfilePendingStage::newConfirm
                                                      : ProfilePendingStage::currentConfirm;
}

// Serves both as the gate of confirm() and as the mode to go back to after a refused code.
ProfileEditorMode modeOf(ProfilePendingAction action) {
    return action == ProfilePendingAction::newConfirm ? ProfileEditorMode::confirmNew
                                                      : ProfileEditorMode::confirmCurrent;
}

} // namespace

// The vault.

ProfilePendingSnapshot UserProfileEditor::write(const ProfilePendingRecord* record,
                                                const ProfilePendingReceipt* receipt,
                                                const ProfilePendingSnapshot& against) {
    // The revision comes from the snapshot the caller based its change on, so load first and pass
    // that snapshot. Null for both pointers is how callers ask for an empty vault.
    return vault_->replace(record, receipt, against.revision);
}

// Decides whether this editor may continue a record or can only reconcile it. The owner nonce must
// equal the one held in memory, so matching session, device and user are not enough on their own.
bool UserProfileEditor::isOriginal(const ProfilePendingRecord& record, const ProfileSessionBinding& binding) const {
    if (!liveOwner_ || *liveOwner_ != record.ownerNonce) return false;
    if (record.originalSessionID != binding.sessionInstanceID || record.deviceID != binding.deviceID) return false;
    if (record.actorUserID.lowercaseString() != binding.authority.actorUserID) return false;
    // Without a live controller nobody can vouch for the authority, and the record counts as
    // foreign.
    const auto controller = controller_.lock();
    return controller && controller->ownsProfileEdit(binding.authority);
}

// Loads the record again before a follow-up write, so that the write builds on the stored fields
// and revision and not on the caller's older copy. The stage is not compared, since it may have
// moved on; a missing record or another flow, owner, session or commit operation is refused.
ProfilePendingSnapshot UserProfileEditor::matchingSnapshot(const ProfilePendingRecord& record) {
    ProfilePendingSnapshot snapshot = vault_->load();
    const auto& stored = snapshot.record;
    if (!stored || stored->flowID != record.flowID || stored->ownerNonce != record.ownerNonce ||
        stored->originalSessionID != record.originalSessionID ||
        stored->commitOperationID != record.commitOperationID) {
        refuse(ProfileServiceErrorCase::invalidBinding);
    }
    return snapshot;
}

// With a deadline of 100, a clock reading of 99 is refused and a reading of 100 passes. A refusal
// also sets the error, so callers need only publish and return.
bool UserProfileEditor::cooldownAllowsWrite() {
    if (retryDeadline_ && clock_.continuous() < *retryDeadline_) {
        state_.error = ProfileServiceErrorCase::rateLimited;
        return false;
    }
    state_.retryAfterSeconds.reset();
    return true;
}

// Called after a failure, which may have come before or after a vault write, so the flag is taken
// from the vault itself.
void UserProfileEditor::refreshPendingFlag() {
    try {
        const ProfilePendingSnapshot snapshot = vault_->load();
        state_.hasPending = snapshot.record || snapshot.receipt;
    } catch (...) {
        // A vault that cannot be read counts as occupied, because a change might still be stored
        // in it.
        state_.hasPending = true;
        state_.error = ProfileServiceErrorCase::storageUnavailable;
    }
    // Editing would let save() start a second change beside the pending one. Other modes stay, so
    // a refused code still leaves the user at the code entry.
    if (state_.hasPending && state_.mode == ProfileEditorMode::editing) state_.mode = ProfileEditorMode::unconfirmed;
}

// Saving.

void UserProfileEditor::save() {
    Lock lock(mutex_);
    synchronizeIdentityLocked();
    // The cooldown check stands last because it changes the state: it runs only when the mode and
    // busy checks have already passed.
    if (state_.mode != ProfileEditorMode::editing || state_.busy || !cooldownAllowsWrite()) {
        publish();
        return;
    }
    // Remembered so that a draft replaced while the binding is being resolved can be told from the
    // one being saved.
    const platform::Uuid draft = draftNonce_;
    // Lives until the method returns, so it also spans the catch block. It is declared after the
    // lock and therefore destroyed before it.
    const auto busy = enterBusyLocked();
    try {
        const auto controller = controller_.lock();
        if (!controller || !binding_ || !editBaseline_ || !controller->isCurrent(binding_->authority)) {
            refuse(ProfileServiceErrorCase::invalidBinding);
        }
        // Copies are taken here because the members may be different by the time resolveBinding()
        // returns.
        const ProfileSessionBinding taken = *binding_;
        const UserProfile baseline = *editBaseline_;
        const std::string address = AccountInput::email(email_);
        // Newly chosen pixels win over a removal request; with neither, the avatar is kept.
        ProfileAvatarEdit avatar = ProfileAvatarKeep{};
        if (avatarPixels_) {
            avatar = *avatarPixels_;
        } else if (avatarRemovalRequested_) {
            avatar = ProfileAvatarRemove{};
        }
        // A name derived for display is never written back as a chosen one.
        std::string name = displayName_ == baseline.ownDisplayName() ? baseline.displayName : displayName_;
        // Stays empty when the address equals the baseline, so that an unchanged address is not
        // sent as a new one.
        std::optional<std::string> newEmail;
        if (address != baseline.email) newEmail = address;
        ProfileEditValues values(std::move(name), std::move(newEmail), std::move(avatar));

        const ProfileSessionBinding resolved = resolveBinding(lock, *controller);
        // The values above were read for one identity and one draft. If the binding, the draft or
        // the mode has changed since, they are dropped before anything is stored.
        if (resolved != taken || draftNonce_ != draft || state_.mode != ProfileEditorMode::editing) {
            refuse(ProfileServiceErrorCase::invalidBinding);
        }
        const ProfilePendingSnapshot snapshot = vault_->load();
        // An unfinished change or an unsettled receipt must be dealt with first, through
        // checkPending() or cancel(); writing now would lose it.
        if (snapshot.record || snapshot.receipt) refuse(ProfileServiceErrorCase::conflict);
        const auto actor = platform::Uuid::parse(taken.authority.actorUserID);
        if (!actor) refuse(ProfileServiceErrorCase::conflict);

        // All identifiers are drawn once and stored with the record, so a repeated start can be
        // built from it unchanged. The commit operation exists from the beginning because recovery
        // answers are matched against it, even when no commit was sent.
        const platform::Uuid owner = platform::Uuid::random();
        FlowVerifier verifier;
        const platform::Uuid flowID = platform::Uuid::random();
        const platform::Uuid startOperation = platform::Uuid::random();
        const platform::Uuid commitOperation = platform::Uuid::random();
        // The flow stays empty until acceptFlow() stores an answer. checkPending(), cancel() and
        // reconcile() all read an empty flow as a start without a recorded answer.
        const ProfilePendingRecord record{
            .actorUserID = *actor,
            .deviceID = taken.deviceID,
            .originalSessionID = taken.sessionInstanceID,
            .ownerNonce = owner,
            .flowID = flowID,
            .startOperationID = startOperation,
            .commitOperationID = commitOperation,
            .expectedRevision = baseline.revision,
            .values = std::move(values),
            .verifier = std::move(verifier),
            .stage = ProfilePendingStage::start,
            .flow = std::nullopt,
            .actionIDs = {},
            .refusedActions = {},
        };
        // Must come before the start is sent: if the answer is lost, the record is all that is
        // left to resume from. If the write itself throws, nothing has been sent and ownership is
        // not yet claimed.
        write(&record, nullptr, snapshot);
        liveOwner_ = owner;
        state_.hasPending = true;
        state_.error.reset();
        state_.notice.reset();
        // Set before sending, so a start that fails without being withdrawn leaves the editor
        // here, from where checkPending() can repeat it.
        state_.mode = ProfileEditorMode::unconfirmed;
        publish();
        startOriginal(lock, record, taken, true, true);
    } catch (...) {
        fail(std::current_exception());
        refreshPendingFlag();
    }
}

// Sends the start, or repeats it from the record. continueSave lets a flow that is ready go
// straight on to the commit, which cancel() must prevent. firstAttempt is true only from save():
// on a repeat, an earlier send may have arrived, so a refusal no longer proves that nothing was
// begun.
void UserProfileEditor::startOriginal(Lock& lock, const ProfilePendingRecord& record,
                                      const ProfileSessionBinding& binding, bool continueSave, bool firstAttempt) {
    const auto controller = controller_.lock();
    if (!isOriginal(record, binding) || !controller) refuse(ProfileServiceErrorCase::invalidBinding);
    std::optional<ProfileGatewayResponse> response;
    try {
        response = perform(lock, *controller, record.startCommand(), binding);
    } catch (const ProfileServiceFailure& failure) {
        if (firstAttempt && withdrawsFirstStart(failure.cause())) {
            // The refusal settles the matter, so the record is removed and the ownership with it.
            const ProfilePendingSnapshot snapshot = matchingSnapshot(record);
            write(nullptr, nullptr, snapshot);
            state_.hasPending = false;
            liveOwner_.reset();
            // Back to editing with the draft untouched, so that an unavailable address, for
            // example, can be corrected and saved again. This is skipped when the authority is no
            // longer current.
            if (controller->isCurrent(binding.authority)) state_.mode = ProfileEditorMode::editing;
        }
        // Thrown on in both cases, so that the caller's handler reports the cause.
        throw;
    }
    // Kept outside the try block: acceptFlow() can run as far as the commit, and a conflict raised
    // there must not be taken for a refused start and delete the record.
    acceptFlow(lock, *response, record, binding, continueSave);
}

// Confirming.

void UserProfileEditor::confirmCurrent(std::string_view code) { confirm(ProfilePendingAction::currentConfirm, code); }

void UserProfileEditor::confirmNew(std::string_view code) { confirm(ProfilePendingAction::newConfirm, code); }

// Loads what a follow-up step needs and refuses a record this editor does not own. The caller
// edits the copied record, while the snapshot keeps the revision that write() needs.
UserProfileEditor::Context UserProfileEditor::originalContext() {
    ProfilePendingSnapshot snapshot = vault_->load();
    if (!snapshot.record) refuse(ProfileServiceErrorCase::conflict);
    if (!binding_ || !isOriginal(*snapshot.record, *binding_)) refuse(ProfileServiceErrorCase::invalidBinding);
    ProfilePendingRecord record = *snapshot.record;
    return {std::move(snapshot), std::move(record), *binding_};
}

void UserProfileEditor::confirm(ProfilePendingAction action, std::string_view text) {
    Lock lock(mutex_);
    synchronizeIdentityLocked();
    if (state_.mode != modeOf(action) || state_.busy || !cooldownAllowsWrite()) {
        publish();
        return;
    }
    const auto busy = enterBusyLocked();
    try {
        // Built before the vault is read, so text that is rejected here leaves the record
        // unchanged.
        const VerificationCode code(text);
        Context context = originalContext();
        ProfilePendingRecord& record = context.record;
        // An identifier without a refusal mark means the confirmation went out and its result was
        // not settled. A marked one may be replaced by a new attempt.
        const auto known = record.actionIDs.find(action);
        if (known != record.actionIDs.end() && !record.refusedActions.contains(action)) {
            // Sent once, answer unknown: only the same code under the same identifier may follow.
            if (!heldConfirmation_ || heldConfirmation_->action != action ||
                heldConfirmation_->operation != known->second) {
                refuse(ProfileServiceErrorCase::unknownCommit);
            }
            // Sends the held code, not the one just passed in.
            sendHeldConfirmation(lock, record, context.binding);
            return;
        }
        // Each new attempt gets its own identifier. If code A was refused under operation 1, code
        // B is stored under operation 2 and the refusal mark is cleared, so B counts as unanswered
        // until its result is in.
        const platform::Uuid operation = platform::Uuid::random();
        record.actionIDs[action] = operation;
        record.refusedActions.erase(action);
        record.stage = stageOf(action);
        write(&record, nullptr, context.snapshot);
        // Held only in this object and only after the write succeeded, so it always names an
        // operation that was stored first.
        heldConfirmation_ = HeldConfirmation{action, operation, code};
        sendHeldConfirmation(lock, record, context.binding);
    } catch (...) {
        fail(std::current_exception());
        refreshPendingFlag();
    }
}

// Sends the held code under its stored identifier, for a first attempt from confirm() as well as
// for a repeat from checkPending().
void UserProfileEditor::sendHeldConfirmation(Lock& lock, const ProfilePendingRecord& record,
                                             const ProfileSessionBinding& binding) {
    if (!heldConfirmation_) refuse(ProfileServiceErrorCase::unknownCommit);
    // A copy is needed: the member is reset once an answer arrives, yet the handler below still
    // reads the action.
    const HeldConfirmation held = *heldConfirmation_;
    const auto entry = record.actionIDs.find(held.action);
    // The held code may go out only under the identifier the record has for that action.
    if (entry == record.actionIDs.end() || entry->second != held.operation || !isOriginal(record, binding)) {
        refuse(ProfileServiceErrorCase::unknownCommit);
    }
    const auto controller = controller_.lock();
    if (!controller) refuse(ProfileServiceErrorCase::invalidBinding);
    const ProfileCommand command = held.action == ProfilePendingAction::newConfirm
        ? ProfileCommand(profilecommand::ConfirmNew{record.flowID, held.operation, record.verifier, held.code})
        : ProfileCommand(profilecommand::ConfirmCurrent{record.flowID, held.operation, record.verifier, held.code});
    try {
        const ProfileGatewayResponse response = perform(lock, *controller, command, binding);
        heldConfirmation_.reset(); // answered: this code is never sent again
        acceptFlow(lock, response, record, binding, true);
    } catch (const ProfileServiceFailure& failure) {
        // Only a refused code is a definite answer. After any other failure the held code and the
        // stored identifier stay, so the same request can be repeated.
        if (failure.cause() != ProfileServiceErrorCase::proofRefused) throw;
        const ProfilePendingSnapshot snapshot = matchingSnapshot(record);
        ProfilePendingRecord refused = *snapshot.record;
        // The identifier stays in the record, but the mark lets the next confirm() replace it with
        // a fresh one.
        refused.refusedActions.insert(held.action);
        refused.stage = ProfilePendingStage::staged;
        write(&refused, nullptr, snapshot);
        heldConfirmation_.reset();
        // Back to the code entry, while the error still travels to the caller. A record that is no
        // longer owned leaves the mode alone.
        if (isOriginal(record, binding)) state_.mode = modeOf(held.action);
        throw;
    }
}

void UserProfileEditor::sendNewCode() {
    Lock lock(mutex_);
    synchronizeIdentityLocked();
    if (state_.mode != ProfileEditorMode::sendNew || state_.busy || !cooldownAllowsWrite()) {
        publish();
        return;
    }
    const auto busy = enterBusyLocked();
    try {
        Context context = originalContext();
        ProfilePendingRecord& record = context.record;
        const auto known = record.actionIDs.find(ProfilePendingAction::newSend);
        // A stored identifier is reused, so a repeat after a lost answer names the same send and
        // not a second one. Unlike a confirmation, the request carries no input that could differ.
        const platform::Uuid operation = known != record.actionIDs.end() ? known->second : platform::Uuid::random();
        record.actionIDs[ProfilePendingAction::newSend] = operation;
        record.stage = ProfilePendingStage::newSend;
        // Stored before sending, so a repeat can find the identifier.
        write(&record, nullptr, context.snapshot);
        const auto controller = controller_.lock();
        if (!controller) refuse(ProfileServiceErrorCase::invalidBinding);
        const ProfileGatewayResponse response = perform(
            lock, *controller, profilecommand::SendNew{record.flowID, operation, record.verifier}, context.binding);
        acceptFlow(lock, response, record, context.binding, true);
    } catch (...) {
        fail(std::current_exception());
        refreshPendingFlag();
    }
}

// The common end of every answered flow step: it checks that the answer belongs to the record,
// then ends the change, reconciles it, or stores the flow and picks the next mode.
void UserProfileEditor::acceptFlow(Lock& lock, const ProfileGatewayResponse& response,
                                   const ProfilePendingRecord& original, const ProfileSessionBinding& binding,
                                   bool continueSave) {
    const auto* flow = std::get_if<ProfileChangeFlow>(&response.value);
    // An answer for another flow or another base revision says nothing about this change, so the
    // record is left as it stands.
    if (flow == nullptr || flow->flowID != original.flowID || flow->expectedRevision != original.expectedRevision) {
        refuse(ProfileServiceErrorCase::unknownCommit);
    }
    // An expired flow ends like a cancelled one, and the user gets the same notice.
    if (flow->state == ProfileFlowState::cancelled || flow->state == ProfileFlowState::expired) {
        finish(lock, original, ProfileRecoveryOutcome::cancelled);
        return;
    }
    if (flow->state == ProfileFlowState::applied) {
        // The outcome (with or without a new sign-in) comes from the recovery command.
        reconcile(lock, original);
        return;
    }
    // Stored before any mode is chosen, so a later check starts from this flow even if the steps
    // below do not run.
    const ProfilePendingSnapshot snapshot = matchingSnapshot(original);
    ProfilePendingRecord updated = *snapshot.record;
    updated.flow = *flow;
    updated.stage = ProfilePendingStage::staged;
    write(&updated, nullptr, snapshot);
    // The answer is kept, but an editor that may not publish it or no longer owns the record must
    // neither show it nor commit.
    if (!response.canPublish || !isOriginal(updated, binding)) {
        state_.mode = ProfileEditorMode::recoveryRequired;
        return;
    }
    state_.error.reset();
    switch (flow->state) {
    // The code entry opens only if a code is on its way. Otherwise the mode is unconfirmed, from
    // where checkPending() can ask for the flow again.
    case ProfileFlowState::currentPending:
        state_.mode = flow->currentDelivery && isCodeOnItsWay(*flow->currentDelivery) ? ProfileEditorMode::confirmCurrent
                                                                                     : ProfileEditorMode::unconfirmed;
        break;
    case ProfileFlowState::currentVerified: state_.mode = ProfileEditorMode::sendNew; break;
    case ProfileFlowState::newPending:
        state_.mode = flow->newDelivery && isCodeOnItsWay(*flow->newDelivery) ? ProfileEditorMode::confirmNew
                                                                             : ProfileEditorMode::unconfirmed;
        break;
    case ProfileFlowState::ready:
        // With continueSave false, a ready flow is only stored; cancel() relies on this.
        if (continueSave) commit(lock, updated, binding);
        break;
    default: break;
    }
}

// Recovery.

void UserProfileEditor::commit(Lock& lock, const ProfilePendingRecord& record, const ProfileSessionBinding& binding) {
    if (!isOriginal(record, binding) || !cooldownAllowsWrite()) refuse(ProfileServiceErrorCase::invalidBinding);
    // The write replaces the staged record with one marked commit. From then on both
    // checkPending() and cancel() go to reconcile() and never send a second commit.
    const ProfilePendingSnapshot snapshot = matchingSnapshot(record);
    ProfilePendingRecord committing = *snapshot.record;
    committing.stage = ProfilePendingStage::commit;
    // From here a lost answer is only ever reconciled, for exactly this commit operation.
    write(&committing, nullptr, snapshot);
    const auto controller = controller_.lock();
    if (!controller) refuse(ProfileServiceErrorCase::invalidBinding);
    const ProfileGatewayResponse answer = perform(
        lock, *controller, profilecommand::Commit{record.flowID, record.commitOperationID, record.verifier}, binding);
    const auto* result = std::get_if<ProfileCommitResult>(&answer.value);
    // A result for another flow or operation proves nothing. The record keeps its commit stage, so
    // the next check reconciles it.
    if (result == nullptr || result->flowID != record.flowID || result->operationID != record.commitOperationID) {
        refuse(ProfileServiceErrorCase::unknownCommit);
    }
    const ProfileRecoveryOutcome outcome = result->outcome == ProfileCommitOutcome::reauthenticationRequired
        ? ProfileRecoveryOutcome::reauthenticationRequired
        : ProfileRecoveryOutcome::applied;
    finish(lock, record, outcome);
    // The change is already settled and the vault emptied here, so a failed avatar request cannot
    // bring the change back as pending.
    if (outcome != ProfileRecoveryOutcome::applied || !answer.canPublish) return;
    const auto account = controller->state();
    if (account.profileDetails && account.profileDetails->avatar) {
        perform(lock, *controller, profilecommand::Avatar{}, binding);
    }
}

// Replaces the record with a receipt in one write, then settles it. If settling is interrupted,
// the next checkPending() or cancel() finds the receipt and goes on from the known outcome.
void UserProfileEditor::finish(Lock& lock, const ProfilePendingRecord& record, ProfileRecoveryOutcome outcome) {
    const ProfilePendingSnapshot snapshot = matchingSnapshot(record);
    const ProfilePendingReceipt receipt{record.actorUserID, record.originalSessionID, record.flowID,
                                        record.commitOperationID, outcome};
    // Settling needs the snapshot returned by this write, because the one loaded above describes
    // the vault before the receipt.
    const ProfilePendingSnapshot stored = write(nullptr, &receipt, snapshot);
    settleReceipt(lock, receipt, stored);
}

void UserProfileEditor::reconcile(Lock& lock, const ProfilePendingRecord& record) {
    // A code must not be sent again once the outcome is being looked up.
    heldConfirmation_.reset();
    liveOwner_.reset(); // foreign from now on, whatever happens next
    const auto controller = controller_.lock();
    if (!controller) refuse(ProfileServiceErrorCase::invalidBinding);
    std::optional<ProfileRecoveryResult> result;
    try {
        // If this fails, the record stays and is no longer owned, so later checks come back to
        // reconcile(). matchingSnapshot() still accepts it, as it compares stored records and not
        // the live owner.
        result = recover(lock, *controller, record.recoveryCommand());
    } catch (const ProfileServiceFailure& failure) {
        // A start that was never answered and that the service does not know
        // never reached it: nothing happened, and the change ends cancelled
        // instead of blocking the profile for good.
        if (failure.cause() != ProfileServiceErrorCase::notFound || record.flow) throw;
        finish(lock, record, ProfileRecoveryOutcome::cancelled);
        return;
    }
    // Both identifiers must match before the outcome may end this record.
    if (result->flowID != record.flowID || result->commitOperationID != record.commitOperationID) {
        refuse(ProfileServiceErrorCase::unknownCommit);
    }
    finish(lock, record, result->outcome);
}

// Carries out a known outcome and then clears the vault. It needs a snapshot that already holds
// the receipt, either from finish() or freshly loaded.
void UserProfileEditor::settleReceipt(Lock&, const ProfilePendingReceipt& receipt,
                                      const ProfilePendingSnapshot& snapshot) {
    const auto controller = controller_.lock();
    // Worked out before the session is finished below, since that could change the answer.
    const bool owned = binding_ && binding_->sessionInstanceID == receipt.originalSessionID && controller &&
        controller->ownsProfileEdit(binding_->authority);
    if (receipt.outcome == ProfileRecoveryOutcome::reauthenticationRequired) {
        if (!controller) refuse(ProfileServiceErrorCase::invalidBinding);
        // Done while the receipt is still stored: if it throws, the receipt remains and the step
        // is tried again at the next check.
        controller->finishProfileSession(receipt.originalSessionID);
    }
    write(nullptr, nullptr, snapshot);
    state_.hasPending = false;
    liveOwner_.reset();
    heldConfirmation_.reset();
    // The draft is cleared and the notice shown when the receipt belongs to this session, or when
    // no controller or no edit authority is left. Otherwise somebody else may be editing, and the
    // result is not announced to them.
    if (owned || !controller || !controller->currentProfileEditAuthority()) {
        clearDraft();
        state_.mode = ProfileEditorMode::viewing;
        state_.error.reset();
        switch (receipt.outcome) {
        case ProfileRecoveryOutcome::reauthenticationRequired:
            // The old session cannot be used for another save, so its binding goes too.
            binding_.reset();
            state_.notice = ProfileEditorNotice::savedNeedsLogin;
            break;
        case ProfileRecoveryOutcome::applied: state_.notice = ProfileEditorNotice::saved; break;
        case ProfileRecoveryOutcome::cancelled: state_.notice = ProfileEditorNotice::cancelled; break;
        }
        return;
    }
    synchronizeIdentityLocked();
    state_.mode = ProfileEditorMode::viewing;
}

// Resumes whatever the vault holds, judged in a fixed order: a receipt is settled, an empty vault
// ends in viewing, a foreign or closing record is reconciled, an unanswered start is repeated, and
// only then is the service asked for the flow.
void UserProfileEditor::checkPending() {
    Lock lock(mutex_);
    synchronizeIdentityLocked();
    if (state_.busy || !cooldownAllowsWrite()) {
        publish();
        return;
    }
    const auto busy = enterBusyLocked();
    try {
        const ProfilePendingSnapshot snapshot = vault_->load();
        if (snapshot.receipt) {
            settleReceipt(lock, *snapshot.receipt, snapshot);
            return;
        }
        if (!snapshot.record) {
            state_.hasPending = false;
            state_.mode = ProfileEditorMode::viewing;
            return;
        }
        const ProfilePendingRecord record = *snapshot.record;
        // A stored commit or cancel may already have taken effect, so its outcome is looked up and
        // the normal flow is not continued.
        if (!binding_ || !isOriginal(record, *binding_) || record.stage == ProfilePendingStage::commit ||
            record.stage == ProfilePendingStage::cancel) {
            reconcile(lock, record);
            return;
        }
        const ProfileSessionBinding binding = *binding_;
        if (!record.flow) {
            // Not a first attempt: a refusal now leaves the record in place.
            startOriginal(lock, record, binding, true, false);
            return;
        }
        const auto controller = controller_.lock();
        if (!controller) refuse(ProfileServiceErrorCase::invalidBinding);
        const ProfileGatewayResponse response =
            perform(lock, *controller, profilecommand::Flow{record.flowID}, binding);
        const auto* flow = std::get_if<ProfileChangeFlow>(&response.value);
        if (flow == nullptr) refuse(ProfileServiceErrorCase::unknownCommit);
        // A confirmation whose answer was lost while the service still waits for it.
        const bool stillAwaited = heldConfirmation_ &&
            ((heldConfirmation_->action == ProfilePendingAction::currentConfirm &&
              flow->state == ProfileFlowState::currentPending) ||
             (heldConfirmation_->action == ProfilePendingAction::newConfirm &&
              flow->state == ProfileFlowState::newPending));
        // If a current confirmation is held and the flow is still currentPending, the code is sent
        // again. If the flow is already currentVerified, the code got through and acceptFlow()
        // moves on to sending the new one.
        if (stillAwaited) {
            sendHeldConfirmation(lock, record, binding);
        } else {
            acceptFlow(lock, response, record, binding, true);
        }
    } catch (...) {
        fail(std::current_exception());
        refreshPendingFlag();
    }
}

// Cancelling.

void UserProfileEditor::cancel() {
    Lock lock(mutex_);
    synchronizeIdentityLocked();
    if (state_.busy || !cooldownAllowsWrite()) {
        publish();
        return;
    }
    const auto busy = enterBusyLocked();
    try {
        ProfilePendingSnapshot snapshot = vault_->load();
        if (snapshot.receipt) {
            settleReceipt(lock, *snapshot.receipt, snapshot);
            return;
        }
        if (!snapshot.record) {
            // Nothing was ever stored, so dropping the draft is the whole cancellation.
            clearDraft();
            state_.mode = ProfileEditorMode::viewing;
            state_.error.reset();
            return;
        }
        ProfilePendingRecord record = *snapshot.record;
        // A commit may already have been applied and cannot be called back; only its outcome can
        // be fetched.
        if (!binding_ || !isOriginal(record, *binding_) || record.stage == ProfilePendingStage::commit) {
            reconcile(lock, record);
            return;
        }
        const ProfileSessionBinding binding = *binding_;
        if (!record.flow) {
            // The cancel command names a flow, so an unanswered start is repeated first to get
            // one. continueSave is false, or a ready flow would be committed here.
            startOriginal(lock, record, binding, false, false);
            // The repeated start has rewritten the vault, so both the flow and the revision for
            // the next write must be read again.
            snapshot = vault_->load();
            if (!snapshot.record || !snapshot.record->flow) refuse(ProfileServiceErrorCase::unknownCommit);
            record = *snapshot.record;
        }
        const auto known = record.actionIDs.find(ProfilePendingAction::cancel);
        // As with sending a code, a repeated cancel keeps its first identifier.
        const platform::Uuid operation = known != record.actionIDs.end() ? known->second : platform::Uuid::random();
        record.actionIDs[ProfilePendingAction::cancel] = operation;
        record.stage = ProfilePendingStage::cancel;
        write(&record, nullptr, snapshot);
        const auto controller = controller_.lock();
        if (!controller) refuse(ProfileServiceErrorCase::invalidBinding);
        const ProfileGatewayResponse response =
            perform(lock, *controller, profilecommand::Cancel{record.flowID, operation, record.verifier}, binding);
        // A cancelled flow ends in a receipt. If the change was applied after all, acceptFlow()
        // reconciles it and reports the real outcome; a flow that is still ready is not committed.
        acceptFlow(lock, response, record, binding, false);
    } catch (...) {
        fail(std::current_exception());
        refreshPendingFlag();
    }
}

} // namespace tessory::useraccounts
