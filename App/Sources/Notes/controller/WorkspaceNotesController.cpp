/*
 * Runs the notes operations one at a time on a worker and folds their results into the
 * controller's state. An operation checks its gates, captures what it needs and hands the work to
 * run(); runOperation() awaits it, and finishOperation() applies the update or turns the error
 * into a notice. `busy_` admits one operation at a time, and `generation_` ties a result to the
 * run that started it. When the outcome of a write is uncertain, `needsReconciliation_` holds back
 * further loading and writing, and a completed refresh() clears it.
 */
#include "Notes/controller/WorkspaceNotesController.hpp"

#include "Notes/records/WorkspaceNotesError.hpp"

#include <limits>
#include <set>

namespace tessory::notes {

namespace {

using Code = WorkspaceNotesError::Case;

// Rethrows to recover the type. Null and foreign exceptions both give nothing, which
// finishOperation() treats as an unknown outcome for a quick save.
std::optional<Code> notesErrorCode(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const WorkspaceNotesError& notesError) {
        return notesError.errorCase();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// run() relies on weak_from_this(), which is empty unless a shared_ptr owns the controller, so the
// instance is put into one here.
std::shared_ptr<WorkspaceNotesController> WorkspaceNotesController::create(Dependencies dependencies) {
    return std::shared_ptr<WorkspaceNotesController>(new WorkspaceNotesController(std::move(dependencies)));
}

WorkspaceNotesController::WorkspaceNotesController(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

WorkspaceNotesController::~WorkspaceNotesController() {
    if (quickPersistTask_) quickPersistTask_->cancel();
}

bool WorkspaceNotesController::blocksWorkspaceDeparture() const noexcept {
    // A quick save or an overview read does not hold the user back although `busy_` is set; an
    // open editor, a recovered draft or a pending write does, whether or not an operation runs.
    return (busy_ && !quickSaveInFlight_ && !overviewReadInFlight_) || editor_.isEditing || editor_.recoveredDraft.has_value() ||
           editor_.writePending;
}

void WorkspaceNotesController::setEditor(WorkspaceNotesEditorState editor) {
    const bool heldWork = editor_.holdsWork();
    editor_ = std::move(editor);
    // Compared across the replacement, so the lifecycle callback fires only when held work appears
    // or disappears, while changed() fires every time.
    if (heldWork != editor_.holdsWork()) lifecycleChanged();
    changed();
}

void WorkspaceNotesController::setDeleteConfirmationCandidate(std::optional<WorkspaceNote> note) {
    deleteCandidate_ = std::move(note);
    changed();
}

void WorkspaceNotesController::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    lifecycleChanged();
}

void WorkspaceNotesController::changed() {
    if (onChange_) onChange_();
}

void WorkspaceNotesController::lifecycleChanged() {
    if (onLifecycleChange_) onLifecycleChange_();
}

// ---- the runner ----

bool WorkspaceNotesController::mutationGateRefuses() {
    // A missing first read is explained with a notice, and the pending write is taken back so that
    // the editor does not go on waiting. A due reconciliation refuses without a notice of its own.
    if (requiresInitialRead_) {
        auto editor = editor_;
        editor.writePending = false;
        setEditor(std::move(editor));
        notice_ = "修改前请先读取备忘录文件夹。";
        changed();
        return true;
    }
    return needsReconciliation_;
}

void WorkspaceNotesController::run(Work work, bool reconciles, std::optional<std::string> quickDigest) {
    if (busy_) return;
    overviewReadInFlight_ = false;
    // Both flags are set before setBusy(), because that calls the lifecycle callback, and
    // blocksWorkspaceDeparture() must already give the right answer there.
    quickSaveInFlight_ = quickDigest.has_value();
    setBusy(true);
    notice_.reset();
    generation_ = platform::Uuid::random();
    operation_ = platform::spawnDetached(
        dependencies_.runtime, runOperation(weak_from_this(), generation_, std::move(work), reconciles, quickDigest));
    changed();
}

platform::Task<> WorkspaceNotesController::runOperation(std::weak_ptr<WorkspaceNotesController> weakSelf,
                                                        platform::Uuid generation, Work work, bool reconciles,
                                                        std::optional<std::string> quickDigest) {
    std::optional<Update> update;
    std::exception_ptr error;
    try {
        update = co_await platform::onWorker(std::move(work));
    } catch (...) {
        error = std::current_exception();
    }
    const bool cancelled = co_await platform::isCancelled();
    // Locked only after the await, so a long operation does not keep the controller alive; if it
    // is gone, the result is dropped.
    auto self = weakSelf.lock();
    if (!self) co_return;
    self->finishOperation(generation, std::move(update), error, cancelled, reconciles, quickDigest);
}

void WorkspaceNotesController::finishOperation(const platform::Uuid& generation, std::optional<Update> update,
                                               std::exception_ptr error, bool cancelled, bool reconciles,
                                               const std::optional<std::string>& quickDigest) {
    if (generation != generation_) return;
    if (update) {
        // The result of a cancelled run is not applied and the reconciliation that cancel()
        // demanded stays due, so a write that did land shows up only after the next refresh().
        if (!cancelled) {
            apply(std::move(*update), quickDigest);
            if (reconciles) {
                needsReconciliation_ = false;
                requiresInitialRead_ = false;
            }
        }
    } else {
        const auto code = notesErrorCode(error);
        bool showNotice = true;
        if (quickDigest) {
            if (code == Code::unknownWriteResult || !code) {
                // The text counts as submitted: its pending receipt stays. A
                // failure that is not the provider's own says nothing about
                // whether the note was written, so it counts the same.
            } else {
                settleQuickReceipt(*quickDigest, std::nullopt);
            }
            // The provider's own cancelled code is taken to mean that nothing was written, so the
            // reconciliation demanded by cancel() is lifted and its notice replaced.
            if (code == Code::cancelled) {
                needsReconciliation_ = false;
                notice_ = "保存已取消，草稿已保留。";
                showNotice = false;
            }
        }
        if (showNotice) {
            notice_ = noticeFor(error);
            // In both cases the list held here may no longer match the stored notes, so further
            // work waits for a refresh().
            if (code == Code::changedElsewhere || code == Code::unknownWriteResult) needsReconciliation_ = true;
        }
    }
    auto editor = editor_;
    editor.writePending = false;
    // Comes after apply(), which reads `writePending` to decide whether to reset the editor. After
    // a failure only that flag is cleared and the rest of the editor state, with the user's text,
    // is kept.
    setEditor(std::move(editor));
    const bool quickSave = quickSaveInFlight_;
    overviewReadInFlight_ = false;
    quickSaveInFlight_ = false;
    operation_.reset();
    setBusy(false);
    if (quickSave) lifecycleChanged();
    changed();
}

void WorkspaceNotesController::apply(Update update, const std::optional<std::string>& quickDigest) {
    switch (update.kind) {
    case Update::Kind::page: merge(update.page, update.append); break;
    case Update::Kind::selected:
        selectedNote_ = std::move(update.selected);
        requiresInitialRead_ = false;
        break;
    case Update::Kind::mutation: {
        merge(update.page, false);
        // Set after merge(), which clears the selection when it replaces the list. A deletion
        // carries no note and so leaves the selection empty.
        selectedNote_ = update.selected;
        if (editor_.writePending) {
            WorkspaceNotesEditorState reset;
            if (update.selected) reset.selectedID = update.selected->id;
            setEditor(std::move(reset));
        }
        break;
    }
    case Update::Kind::quickCreation:
        if (quickDigest) settleQuickReceipt(*quickDigest, storage::QuickNoteStore::Receipt::confirmed);
        // A quick creation brings no page, so the list is out of date and later edits must wait
        // for a read.
        requiresInitialRead_ = true;
        break;
    }
}

// With rows a and b held, appending b, c, c adds only c, because the first row with an id wins. A
// replacing page is not compared with the old rows but still loses repeats within itself.
void WorkspaceNotesController::merge(const WorkspaceNotesPage& page, bool append) {
    std::set<std::string> seen;
    if (append) {
        for (const auto& row : notes_) seen.insert(row.id);
    }
    std::vector<WorkspaceNoteSummary> kept;
    for (const auto& row : page.rows) {
        if (seen.insert(row.id).second) kept.push_back(row);
    }
    if (append) {
        notes_.insert(notes_.end(), kept.begin(), kept.end());
        unreadableCount_ += page.unreadableCount;
    } else {
        notes_ = std::move(kept);
        unreadableCount_ = page.unreadableCount;
        selectedNote_.reset();
    }
    hasMore_ = page.hasMore;
    nextOffset_ = page.nextOffset;
}

WorkspaceNotesPage WorkspaceNotesController::readPage(WorkspaceNotesProviding& provider, std::int64_t offset,
                                                      std::stop_token stop) {
    // Keeps `offset` plus the page limit within the 64-bit range.
    if (offset < 0 || offset > std::numeric_limits<std::int64_t>::max() - kNotesPageLimit) {
        throw WorkspaceNotesError(Code::unavailable);
    }
    WorkspaceNotesPage page = provider.list(offset, kNotesPageLimit, std::move(stop));
    if (!pagePassesChecks(page, offset)) throw WorkspaceNotesError(Code::unavailable);
    return page;
}

// ---- operations ----

void WorkspaceNotesController::refresh() {
    if (busy_) return;
    // Allowed even while a reconciliation is due, since this read is what clears it. It replaces
    // the list, so merge() also drops the selected note.
    run(
        [provider = dependencies_.provider](std::stop_token stop) {
            return Update{Update::Kind::page, readPage(*provider, 0, std::move(stop)), false, std::nullopt};
        },
        true);
}

void WorkspaceNotesController::loadMore() {
    if (!hasMore_ || needsReconciliation_ || busy_) return;
    run(
        [provider = dependencies_.provider, offset = nextOffset_](std::stop_token stop) {
            return Update{Update::Kind::page, readPage(*provider, offset, std::move(stop)), true, std::nullopt};
        },
        false);
}

void WorkspaceNotesController::loadNote(const std::string& id) {
    if (needsReconciliation_ || busy_) return;
    bool listed = false;
    for (const auto& row : notes_) {
        if (row.id == id && row.state != WorkspaceNoteSummaryState::unavailable) listed = true;
    }
    if (!listed) return;
    run(
        [provider = dependencies_.provider, id](std::stop_token stop) {
            WorkspaceNote note = provider->read(id, std::move(stop));
            // A provider that answers with another note is refused, so the selection matches the
            // id that was asked for.
            if (note.id != id) throw WorkspaceNotesError(Code::unavailable);
            return Update{Update::Kind::selected, {}, false, std::move(note)};
        },
        false);
}

namespace {

// The list read again after a write; a failure there leaves the write's
// outcome unconfirmed.
WorkspaceNotesPage confirmingPage(const std::function<WorkspaceNotesPage()>& read) {
    // Any failure here, a cancelled read included, becomes unknownWriteResult, which makes
    // finishOperation() demand a reconciliation. The write itself stays outside this function, so
    // its own errors keep their code.
    try {
        return read();
    } catch (...) {
        throw WorkspaceNotesError(Code::unknownWriteResult);
    }
}

} // namespace

void WorkspaceNotesController::create(const std::string& text) {
    if (busy_ || mutationGateRefuses()) return;
    run(
        [provider = dependencies_.provider, text](std::stop_token stop) {
            WorkspaceNote created = provider->create(text, stop);
            auto page = confirmingPage([&] { return readPage(*provider, 0, stop); });
            return Update{Update::Kind::mutation, std::move(page), false, std::move(created)};
        },
        false);
}

void WorkspaceNotesController::save(const WorkspaceNote& note, const std::string& text) {
    if (busy_ || mutationGateRefuses()) return;
    if (!note.editable || note.contentState != WorkspaceNoteContentState::complete) return;
    run(
        [provider = dependencies_.provider, note, text](std::stop_token stop) {
            WorkspaceNote saved = provider->save(note, text, stop);
            auto page = confirmingPage([&] { return readPage(*provider, 0, stop); });
            return Update{Update::Kind::mutation, std::move(page), false, std::move(saved)};
        },
        false);
}

void WorkspaceNotesController::deleteConfirmed(const WorkspaceNote& note) {
    if (busy_ || mutationGateRefuses()) return;
    if (!note.editable || !note.deletable || note.contentState != WorkspaceNoteContentState::complete) return;
    run(
        [provider = dependencies_.provider, note, sink = dependencies_.deleteDiagnostics](std::stop_token stop) {
            using Phase = WorkspaceNotesDeleteDiagnostics::Phase;
            const auto record = [&sink](Phase phase, WorkspaceNotesDeleteDiagnostics::Category category =
                                                          WorkspaceNotesDeleteDiagnostics::Category::none) {
                if (sink) sink->record(phase, category);
            };
            // An error thrown here leaves with its own code and before the first record. From the
            // next line on the delete has returned, so a failed reload is reported as an unknown
            // result instead.
            provider->deleteNote(note, stop);
            record(Phase::controllerDeleteReturned);
            record(Phase::controllerReloadBegan);
            WorkspaceNotesPage page;
            try {
                page = readPage(*provider, 0, stop);
            } catch (...) {
                record(Phase::controllerReloadFailed, WorkspaceNotesDeleteDiagnostics::category(std::current_exception()));
                throw WorkspaceNotesError(Code::unknownWriteResult);
            }
            record(Phase::controllerReloadSucceeded);
            return Update{Update::Kind::mutation, std::move(page), false, std::nullopt};
        },
        false);
}

void WorkspaceNotesController::cancel() {
    if (!busy_) return;
    // Only asks the task to stop: `busy_` stays set until finishOperation() runs, so no second
    // operation can start beside this one.
    if (operation_) operation_->cancel();
    needsReconciliation_ = true;
    notice_ = "操作已取消；请等待当前操作结束，再重新读取确认结果。";
    changed();
}

void WorkspaceNotesController::reportBlockedDeparture() {
    notice_ = busy_ ? "备忘录操作仍在进行，请等待结果或在详情中取消。"
                    : "请先保存或取消备忘录编辑，并处理保留的草稿，再离开工作台。";
    changed();
}

} // namespace tessory::notes
