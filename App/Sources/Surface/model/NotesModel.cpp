/*
 * Turns the state of a notes controller into lists and maps for the views, and turns the views'
 * commands into controller calls. The controller is made on the first command that needs it, and
 * its change callback rebuilds the whole view state. Editing works by copy: a command takes the
 * controller's editor state, alters the copy and sets it back as one piece. Most commands check
 * first whether the action is allowed and silently do nothing if it isn't. The quick note bypasses
 * the editor state and is forwarded directly.
 */
#include "Surface/model/NotesModel.hpp"

#include "Notes/presentation/NotesPresentation.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

namespace {

// The length is passed along because a string view need not end in a zero byte.
QString fromText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

NotesModel::NotesModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
    // No controller exists yet, so this yields empty rows and maps, and the notes stay unloaded
    // until a command arrives.
    rebuild();
}

// Both callbacks capture this object, so they are replaced with empty ones before its members go
// away.
NotesModel::~NotesModel() {
    if (controller_) {
        controller_->setOnChange({});
        controller_->setOnLifecycleChange({});
    }
}

// Can return null, when there is no factory or the factory yields nothing, so callers have to
// check. After a null result the next call tries the factory again.
notes::WorkspaceNotesController* NotesModel::controller() {
    if (!controller_ && dependencies_.makeController) {
        controller_ = dependencies_.makeController();
        if (controller_) {
            // Installed before the controller is handed to the caller, so changes from the very
            // first command already reach `rebuild`.
            controller_->setOnChange([this] { rebuild(); });
            controller_->setOnLifecycleChange([this] {
                if (dependencies_.lifecycleChanged) dependencies_.lifecycleChanged();
            });
        }
    }
    return controller_.get();
}

// Without a language callback the text is looked up in simplified Chinese. The language is asked
// for on each call, but strings already built keep their old language until the next rebuild.
QString NotesModel::shown(std::string_view source) const {
    const auto language = dependencies_.language ? dependencies_.language() : product::ProductLanguage::simplifiedChinese;
    return fromText(product::ProductStrings::text(source, language).view());
}

// Builds everything into locals first and then compares with the stored state, so one controller
// change gives at most one signal. It reads `controller_` directly rather than through
// `controller()`, so building the view state never creates a controller.
void NotesModel::rebuild() {
    QVariantList rows;
    QVariantMap detail;
    QVariantMap quick;
    QString notice;
    bool busy = false;
    if (const auto* notes = controller_.get()) {
        for (const auto& row : notes->notes()) {
            const auto badge = notes::rowStateText(row.state);
            rows.append(QVariantMap{
                {"id", QString::fromStdString(row.id)},
                {"title", shown(notes::rowTitle(row))},
                {"badge", badge ? shown(*badge) : QString()},
                {"opens", row.state != notes::WorkspaceNoteSummaryState::unavailable},
                {"selected", notes->selectedNote() && notes->selectedNote()->id == row.id},
            });
        }
        const auto actions = notes::detailActions(*notes);
        const auto& editor = notes->editor();
        const auto& note = notes->selectedNote();
        const auto explanation = note ? notes::detailNoticeText(*note) : std::nullopt;
        // Without a selected note the map keeps the same keys: `hasNote` is false and the title,
        // text and explanation are empty strings. The editor fields are filled either way, since a
        // new note is written with no baseline.
        detail = QVariantMap{
            {"hasNote", note.has_value()},
            {"title", note ? QString::fromStdString(note->title) : QString()},
            {"text", note ? QString::fromStdString(note->plaintext) : QString()},
            {"explanation", explanation ? shown(*explanation) : QString()},
            {"editing", editor.isEditing},
            {"creating", editor.isCreating},
            {"editorText", QString::fromStdString(editor.text)},
            {"recoveredDraft", editor.recoveredDraft ? QString::fromStdString(*editor.recoveredDraft) : QString()},
            {"holdsRecoveredDraft", actions.holdsRecoveredDraft},
            {"confirmingDelete", notes->deleteConfirmationCandidate().has_value()},
            {"canEdit", actions.canEdit},
            {"canSave", actions.canSave},
            {"canCreate", actions.canCreate},
            {"canDelete", actions.canDelete},
            {"canCancelOperation", actions.canCancelOperation},
            {"canLoadMore", actions.canLoadMore},
            {"needsInitialRead", notes->requiresInitialRead()},
        };
        const auto status = notes::quickNoteStatus(*notes);
        quick = QVariantMap{
            {"text", QString::fromStdString(notes->quickDraft())},
            {"saveTitle", shown(status.saveTitle)},
            {"status", status.status ? shown(*status.status) : QString()},
            {"canSave", status.canSave},
            {"canClear", status.canClear},
            {"canRetry", status.canRetryStorage},
            {"canRelease", status.canReleaseUnsettled},
            {"saving", notes->quickSaveInFlight()},
        };
        if (notes->notice()) notice = shown(*notes->notice());
        busy = notes->busy();
    }
    // Has to come before the moves below, which empty the locals. The signal comes after them, so
    // its receivers read the new state.
    const bool same = rows == rows_ && detail == detail_ && quick == quickNote_ && notice == notice_ && busy == busy_;
    rows_ = std::move(rows);
    detail_ = std::move(detail);
    quickNote_ = std::move(quick);
    notice_ = std::move(notice);
    busy_ = busy;
    if (!same) emit changed();
}

// Reading the notes again must not lose what is being typed. Open editor text such as "abc"
// becomes the recovered draft "abc" and the editor closes. If a recovered draft is already held,
// it is not overwritten and the editor stays open.
void NotesModel::refresh() {
    auto* notes = controller();
    if (!notes || notes->busy()) return;
    auto editor = notes->editor();
    if (editor.isEditing && !editor.recoveredDraft) {
        editor.recoveredDraft = editor.text;
        // The baseline is dropped with the edit, because the draft is no longer tied to the note
        // version it started from. `loadRecoveredDraft` gives it a new one.
        editor.baseline.reset();
        editor.isCreating = false;
        editor.isEditing = false;
        notes->setEditor(std::move(editor));
    }
    notes->refresh();
}

void NotesModel::loadMore() {
    if (auto* notes = controller()) notes->loadMore();
}

void NotesModel::open(const QString& id) {
    auto* notes = controller();
    // An open edit blocks switching notes, so its text can't end up beside another note.
    if (!notes || notes->busy() || notes->editor().isEditing) return;
    auto editor = notes->editor();
    editor.selectedID = id.toStdString();
    notes->setEditor(std::move(editor));
    notes->loadNote(id.toStdString());
}

// Relies on `canEdit` implying a selected note, which is dereferenced below. The baseline is a
// copy of that note as editing starts, and `submit` later passes it to `save` along with the new
// text.
void NotesModel::beginEdit() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canEdit) return;
    auto editor = notes->editor();
    editor.isEditing = true;
    editor.isCreating = false;
    editor.baseline = notes->selectedNote();
    editor.text = notes->selectedNote()->plaintext;
    notes->setEditor(std::move(editor));
}

void NotesModel::beginCreate() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canCreate) return;
    auto editor = notes->editor();
    editor.isEditing = true;
    editor.isCreating = true;
    // A new note has no earlier version, so there is no baseline; `isCreating` is what sends
    // `submit` to `create`.
    editor.baseline.reset();
    editor.text.clear();
    notes->setEditor(std::move(editor));
}

void NotesModel::editText(const QString& text) {
    auto* notes = controller();
    // Text is frozen while a write is pending, so the editor keeps showing what was submitted.
    if (!notes || !notes->editor().isEditing || notes->editor().writePending) return;
    auto editor = notes->editor();
    editor.text = text.toStdString();
    notes->setEditor(std::move(editor));
}

void NotesModel::submit() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canSave) return;
    auto editor = notes->editor();
    // Set before the write starts, so `editText` and `cancelEdit` already refuse during it. The
    // editor is passed by copy here because its text and baseline are still needed below.
    editor.writePending = true;
    notes->setEditor(editor);
    if (editor.isCreating) {
        notes->create(editor.text);
    } else if (editor.baseline) {
        notes->save(*editor.baseline, editor.text);
    }
}

// Refused while a write is pending. A recovered draft isn't touched, so it outlives the cancelled
// edit.
void NotesModel::cancelEdit() {
    auto* notes = controller();
    if (!notes || notes->editor().writePending) return;
    auto editor = notes->editor();
    editor.isEditing = false;
    editor.isCreating = false;
    editor.baseline.reset();
    editor.text.clear();
    notes->setEditor(std::move(editor));
}

// Puts the held draft into an edit of the note selected now, which need not be the one it was
// typed in. That note has to be editable and completely loaded, since it becomes the baseline for
// the save.
void NotesModel::loadRecoveredDraft() {
    auto* notes = controller();
    if (!notes || !notes->editor().recoveredDraft || !notes::detailActions(*notes).canCreate) return;
    const auto& note = notes->selectedNote();
    if (!note || !note->editable || note->contentState != notes::WorkspaceNoteContentState::complete) return;
    auto editor = notes->editor();
    // The text is copied out before the draft is reset; the other way round would read an empty
    // optional.
    editor.text = *editor.recoveredDraft;
    editor.recoveredDraft.reset();
    editor.isEditing = true;
    editor.isCreating = false;
    editor.baseline = note;
    notes->setEditor(std::move(editor));
}

void NotesModel::discardRecoveredDraft() {
    auto* notes = controller();
    if (!notes || !notes->editor().recoveredDraft) return;
    auto editor = notes->editor();
    editor.recoveredDraft.reset();
    notes->setEditor(std::move(editor));
}

void NotesModel::requestDelete() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canDelete) return;
    // Keeps the note itself as the candidate, so the confirmation applies to this note even if the
    // selection moves on.
    notes->setDeleteConfirmationCandidate(notes->selectedNote());
}

void NotesModel::confirmDelete() {
    auto* notes = controller();
    if (!notes || !notes->deleteConfirmationCandidate()) return;
    // A copy, so the note being deleted stays valid whatever the controller does to its candidate
    // during the call.
    const auto candidate = *notes->deleteConfirmationCandidate();
    notes->deleteConfirmed(candidate);
    notes->setDeleteConfirmationCandidate(std::nullopt);
}

void NotesModel::cancelDelete() {
    if (auto* notes = controller()) notes->setDeleteConfirmationCandidate(std::nullopt);
}

void NotesModel::cancelOperation() {
    if (auto* notes = controller()) notes->cancel();
}

void NotesModel::showQuickNote() {
    if (auto* notes = controller()) notes->loadQuickDraft();
}

void NotesModel::editQuickNote(const QString& text) {
    if (auto* notes = controller()) notes->editQuickDraft(text.toStdString());
}

void NotesModel::saveQuickNote() {
    if (auto* notes = controller()) notes->saveQuickDraft();
}

void NotesModel::clearQuickNote() {
    if (auto* notes = controller()) notes->clearQuickDraft();
}

void NotesModel::retryQuickStorage() {
    if (auto* notes = controller()) notes->retryQuickStorage();
}

void NotesModel::releaseQuickSubmission() {
    if (auto* notes = controller()) notes->releaseQuickSubmission();
}

void NotesModel::setQuickEditorFocused(bool focused) {
    if (auto* notes = controller()) notes->setQuickEditorFocused(focused);
}

// Looks at `controller_` directly, so asking never creates a controller; with none there is
// nothing to hold the user back. A refusal is also reported to the controller.
bool NotesModel::permitsWorkspaceDeparture() {
    if (!controller_ || !controller_->blocksWorkspaceDeparture()) return true;
    controller_->reportBlockedDeparture();
    return false;
}

bool NotesModel::permitsQuit() { return !controller_ || notes::permitsQuit(*controller_); }

} // namespace tessory::app
