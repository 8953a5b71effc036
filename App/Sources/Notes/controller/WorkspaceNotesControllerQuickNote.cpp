// The quick note of WorkspaceNotesController: the draft, its local storage
// and its receipts.

#include "Notes/controller/WorkspaceNotesController.hpp"

#include "Notes/records/WorkspaceNotesError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/text/Text.hpp"

namespace tessory::notes {

using Receipt = storage::QuickNoteStore::Receipt;
using State = storage::QuickNoteStore::State;

std::string WorkspaceNotesController::quickDigest(const std::string& text) {
    return platform::sha256Hex(std::string_view(text));
}

// The lookup hashes the draft as it stands now, so changing the text normally lifts the block and
// typing the old text back restores it. It is also true while the save itself is running, since
// the receipt is set to pending before the provider is called.
bool WorkspaceNotesController::quickDraftWasSubmitted() const {
    const auto found = quickState_.receipts.find(quickDigest(quickDraft_));
    return found != quickState_.receipts.end() && found->second == Receipt::pending;
}

bool WorkspaceNotesController::quickSaved() const {
    const auto found = quickState_.receipts.find(quickDigest(quickDraft_));
    return found != quickState_.receipts.end() && found->second == Receipt::confirmed;
}

// Before the first successful load there is no baseline to compare with, so the answer is false.
bool WorkspaceNotesController::hasUnstoredQuickDraft() const noexcept {
    return quickStorageLoaded_ && quickDraft_ != quickBaseline_.text;
}

// A pending receipt blocks the save because the note may already exist, a confirmed one because it
// does exist. A draft of only spaces and line breaks counts as empty.
bool WorkspaceNotesController::canSaveQuickDraft() const {
    return !busy_ && !editor_.isEditing && !editor_.recoveredDraft && !editor_.writePending && !needsReconciliation_ &&
           !quickDraftWasSubmitted() && !quickSaved() && !quickStorageError_ &&
           !platform::trimWhitespaceAndNewlines(quickDraft_).empty();
}

void WorkspaceNotesController::setQuickEditorFocused(bool focused) {
    if (quickEditorFocused_ == focused) return;
    quickEditorFocused_ = focused;
    lifecycleChanged();
    changed();
}

std::optional<State> WorkspaceNotesController::loadStored() {
    if (!dependencies_.quickStore) return std::nullopt;
    try {
        return dependencies_.quickStore->load();
    } catch (...) {
        return std::nullopt;
    }
}

// Loads once. A failed load leaves quickStorageLoaded_ false, so a later call tries again and
// edits are refused until one succeeds. With no store and requiresQuickStore false, the draft
// starts empty and lives in memory only.
void WorkspaceNotesController::loadQuickDraft() {
    if (quickStorageLoaded_) return;
    if (!dependencies_.quickStore) {
        if (dependencies_.requiresQuickStore) {
            quickStorageError_ = true;
            changed();
            return;
        }
    } else {
        auto stored = loadStored();
        if (!stored) {
            quickStorageError_ = true;
            changed();
            return;
        }
        quickState_ = std::move(*stored);
    }
    // The baseline is the last state known to be in the store. A difference from quickState_ means
    // there is something to write.
    quickBaseline_ = quickState_;
    quickDraft_ = quickState_.text;
    quickStorageLoaded_ = true;
    quickStorageError_ = false;
    changed();
}

// Edits are dropped while a quick save runs, so the draft stays the text whose digest was
// receipted.
void WorkspaceNotesController::editQuickDraft(const std::string& text) {
    if (quickSaveInFlight_ || text == quickDraft_) return;
    loadQuickDraft();
    if (!quickStorageLoaded_) return;
    // The size test covers the new text together with the receipts already held, and runs before
    // anything is assigned, so a refused edit leaves draft and state as they were.
    State candidate{text, quickState_.receipts};
    if (!candidate.fitsStorage()) {
        notice_ = "随手记太长，未加入新增文字。";
        changed();
        return;
    }
    quickDraft_ = text;
    quickState_.text = text;
    scheduleQuickWrite();
    changed();
}

void WorkspaceNotesController::cancelQuickWrite() {
    if (quickPersistTask_) quickPersistTask_->cancel();
    quickPersistTask_.reset();
}

// Each edit replaces the waiting task, which restarts the delay: edits at 0 ms and 100 ms give one
// write at about 320 ms.
void WorkspaceNotesController::scheduleQuickWrite() {
    cancelQuickWrite();
    quickPersistTask_ = platform::spawnDetached(dependencies_.runtime, quickWriteLater(weak_from_this()));
}

platform::Task<> WorkspaceNotesController::quickWriteLater(std::weak_ptr<WorkspaceNotesController> weakSelf) {
    co_await platform::sleepFor(kQuickDraftWriteDelay);
    auto self = weakSelf.lock();
    if (!self) co_return;
    // Forget the handle first: flushQuickDraft cancels whatever task it finds there, which would
    // be this one.
    self->quickPersistTask_.reset();
    self->flushQuickDraft();
}

// With nothing to write, the result tells whether an earlier storage error still stands. When the
// store throws, state and baseline both stay as they are, so the next flush tries the same write
// again. Without a store only the baseline moves.
bool WorkspaceNotesController::flushQuickDraft() {
    cancelQuickWrite();
    if (quickStorageLoaded_ && !(quickState_ == quickBaseline_)) {
        if (dependencies_.quickStore) {
            try {
                dependencies_.quickStore->save(quickState_, quickBaseline_);
            } catch (...) {
                quickStorageError_ = true;
                changed();
                return false;
            }
        }
        quickBaseline_ = quickState_;
        quickStorageError_ = false;
        changed();
        return true;
    }
    return !quickStorageError_;
}

void WorkspaceNotesController::saveQuickDraft() {
    if (!canSaveQuickDraft()) return;
    const std::string text = quickDraft_;
    const std::string digest = quickDigest(text);
    quickState_.receipts[digest] = Receipt::pending;
    if (!flushQuickDraft()) {
        // A save that threw may still have reached the store. The receipt is taken back only if
        // reading again shows the old baseline; otherwise it stays and keeps this text from being
        // submitted.
        if (dependencies_.quickStore) {
            const auto stored = loadStored();
            if (stored && *stored == quickBaseline_) quickState_.receipts.erase(digest);
        }
        changed();
        return;
    }
    platform::faultPoint("quickNote.pendingReceiptStored");
    // The work holds its own copies of the provider and the text, so it touches no controller
    // state from the worker.
    run(
        [provider = dependencies_.provider, text](std::stop_token stop) {
            try {
                provider->create(text, std::move(stop));
                platform::faultPoint("quickNote.created");
            } catch (const WorkspaceNotesError&) {
                throw;
            } catch (...) {
                // Not the provider's own verdict: the note may exist.
                throw WorkspaceNotesError(WorkspaceNotesError::Case::unknownWriteResult);
            }
            return Update{Update::Kind::quickCreation, {}, false, std::nullopt};
        },
        false, digest);
}

// A confirmed outcome first drops the older confirmed receipts, so one remains at most, while
// pending receipts of other texts stay. Passing no receipt erases the entry, which makes the text
// submittable again.
void WorkspaceNotesController::settleQuickReceipt(const std::string& digest, std::optional<Receipt> receipt) {
    if (receipt == Receipt::confirmed) {
        std::erase_if(quickState_.receipts, [](const auto& entry) { return entry.second == Receipt::confirmed; });
    }
    if (receipt) {
        quickState_.receipts[digest] = *receipt;
    } else {
        quickState_.receipts.erase(digest);
    }
    // If the write reported failure but the store now holds exactly this state, it did land, and
    // the error is withdrawn.
    if (!flushQuickDraft() && dependencies_.quickStore) {
        const auto stored = loadStored();
        if (stored && *stored == quickState_) {
            quickBaseline_ = *stored;
            quickStorageError_ = false;
        }
    }
    changed();
}

void WorkspaceNotesController::clearQuickDraft() {
    if (quickSaveInFlight_ || quickDraft_.empty()) return;
    const State remembered = quickState_;
    quickState_.text.clear();
    // Pending receipts outlive the cleared text, so typing the same words again is still
    // recognised as submitted.
    std::erase_if(quickState_.receipts, [](const auto& entry) { return entry.second != Receipt::pending; });
    if (flushQuickDraft()) {
        quickDraft_.clear();
        changed();
        return;
    }
    if (dependencies_.quickStore) {
        const auto stored = loadStored();
        if (stored && *stored == quickState_) {
            quickBaseline_ = *stored;
            quickStorageError_ = false;
            quickDraft_.clear();
            changed();
            return;
        }
    }
    // The store could not be shown to hold the cleared state, so the text and receipts come back;
    // quickDraft_ was not touched yet.
    quickState_ = remembered;
    changed();
}

void WorkspaceNotesController::retryQuickStorage() {
    if (!dependencies_.quickStore || !quickStorageLoaded_) {
        loadQuickDraft();
        return;
    }
    const auto stored = loadStored();
    if (!stored) return;
    // The earlier write had landed after all; only the baseline and the error flag need to catch
    // up.
    if (*stored == quickState_) {
        quickBaseline_ = *stored;
        quickStorageError_ = false;
    } else if (*stored == quickBaseline_) {
        flushQuickDraft();
    } else if (stored->text == quickState_.text || stored->text == quickBaseline_.text) {
        // Only the text is familiar, so the receipts differ from what was expected. The stored
        // receipts replace those in memory, and the text in memory is written over that new
        // baseline. A stored text matching neither side is left alone and the error stays.
        quickBaseline_ = *stored;
        quickState_.receipts = stored->receipts;
        flushQuickDraft();
        // When adopting the receipts made both states equal, the flush had nothing to write and
        // did not clear the flag.
        if (quickState_ == quickBaseline_) quickStorageError_ = false;
    }
    changed();
}

} // namespace tessory::notes
