#include "Surface/notes/NotesModel.hpp"
#include "Surface/base/QtText.hpp"

#include "Notes/presentation/NotesBrowserLayout.hpp"
#include "Notes/presentation/NotesPresentation.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

// These strings are what the view compares and what rebuild() tests again when the data folder is
// unusable, so renaming one means changing those places too.
const char* statusKindName(notes::QuickNoteStatus::StatusKind kind) {
    switch (kind) {
    case notes::QuickNoteStatus::StatusKind::none: return "none";
    case notes::QuickNoteStatus::StatusKind::storageError: return "storageError";
    case notes::QuickNoteStatus::StatusKind::unconfirmed: return "unconfirmed";
    case notes::QuickNoteStatus::StatusKind::notice: return "notice";
    }
    return "none";
}

} // namespace

// The first rebuild() runs with no controller, so labels and the initial detail are ready before a
// view reads them, and constructing the model doesn't start the notes.
NotesModel::NotesModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
    rebuild();
}

// Both callbacks capture `this`. They are taken back before the members go, so a controller that
// reports a change while it is torn down can't reach a half-destroyed model.
NotesModel::~NotesModel() {
    if (controller_) {
        controller_->setOnChange({});
        controller_->setOnLifecycleChange({});
    }
}

// Makes the controller on first use and returns null if there is no factory or the factory gave
// nothing; a later call then tries again. Callers must therefore test the result. Code that only
// wants to look, such as rebuild() or the departure checks, reads `controller_` directly so that
// looking doesn't create it.
notes::WorkspaceNotesController* NotesModel::controller() {
    if (!controller_ && dependencies_.makeController) {
        controller_ = dependencies_.makeController();
        if (controller_) {
            controller_->setOnChange([this] {
                // The maps are rebuilt before the owner is told, so a listener that reads this
                // model from stateChanged() finds the new state.
                rebuild();
                if (dependencies_.stateChanged) dependencies_.stateChanged(*controller_);
            });
            controller_->setOnLifecycleChange([this] {
                if (dependencies_.lifecycleChanged) dependencies_.lifecycleChanged();
            });
        }
    }
    return controller_.get();
}

// The Chinese source text is itself the lookup key, so editing a literal passed here also changes
// which translation is found. The language is asked for at each call, and a rebuild after a
// language change renews the texts.
QString NotesModel::shown(std::string_view source) const {
    const auto language = dependencies_.language ? dependencies_.language() : product::ProductLanguage::simplifiedChinese;
    return qtText(product::ProductStrings::text(source, language).view());
}

// Everything is computed into locals first and compared with the members at the end, so however
// many fields changed the views get a single `changed`. Text written by the user goes out as it
// is; only the product's own sentences pass through shown().
void NotesModel::rebuild() {
    const QVariantMap labels{
        {"reload", shown("重新读取")},
        {"loadMore", shown("加载更多")},
        {"edit", shown("编辑")},
        {"save", shown("保存")},
        {"cancelEdit", shown("取消编辑")},
        {"create", shown("新建")},
        {"delete", shown("删除")},
        {"cancel", shown("取消")},
        {"cancelOperation", shown("取消操作")},
        {"confirmDeleteTitle", shown("删除这条备忘录？")},
        {"confirmDeleteBody",
         shown("仅支持已核验账户的默认活动文件夹。内容应留在最近删除；完成后会核对原来源移出与保留状态。")},
        {"draftKept", shown("未提交的草稿已保留；先选择并核对当前备忘录，再决定是否载入。")},
        {"loadDraft", shown("将草稿载入当前备忘录")},
        {"discardDraft", shown("放弃保留的草稿")},
        {"prompt", shown("点击“重新读取”浏览备忘录文件夹。")},
        {"select", shown("选择一条备忘录查看内容。")},
        {"quickTitle", shown("随手记")},
        {"clear", shown("清空")},
        {"retry", shown("重试")},
    };
    QVariantList rows;
    // Before the notes are first used the detail is a new controller's: not
    // read yet, and the reload reads them.
    QVariantMap detail{{"listEmpty", true},
                       {"needsInitialRead", true},
                       {"canReload", true},
                       {"reloadLabel", shown("重新读取")},
                       {"initialReadHint", shown("修改前请先读取备忘录文件夹。")}};
    QVariantMap quick;
    QString notice;
    bool busy = false;
    // Without a controller this whole block is skipped: `quick` stays empty, the list has no rows
    // and `detail` keeps the values above.
    if (const auto* notes = controller_.get()) {
        const auto actions = notes::detailActions(*notes);
        const auto& editor = notes->editor();
        for (const auto& row : notes->notes()) {
            const auto badge = notes::rowStateText(row.state);
            rows.append(QVariantMap{
                {"id", QString::fromStdString(row.id)},
                // The note's own title is the user's text, never looked up; only the
                // stand-in for a missing one is.
                {"title", row.title.empty() ? shown(notes::rowTitle(row)) : qtText(row.title)},
                {"badge", badge ? shown(*badge) : QString()},
                // A deletion still to be checked is the one state in orange.
                {"badgeWarns", row.state == notes::WorkspaceNoteSummaryState::pendingDeletion},
                {"opens", actions.canOpenRows && row.state != notes::WorkspaceNoteSummaryState::unavailable},
                {"selected", editor.selectedID == row.id},
            });
        }
        // A note read for an earlier choice is never shown under a newer one.
        auto note = notes->selectedNote();
        // `note` is a local copy, so resetting it hides the note without touching the controller.
        // An empty selection also differs from an id, which is why nothing is shown after
        // beginCreate() or confirmDelete() clears `selectedID`.
        if (note && editor.selectedID != note->id) note.reset();
        const auto body = note ? notes::detailBodyText(*note) : std::nullopt;
        const auto protection = note ? notes::detailProtectionText(*note) : std::nullopt;
        const auto& candidate = notes->deleteConfirmationCandidate();
        detail = QVariantMap{
            {"hasNote", note.has_value()},
            {"title", note ? (note->title.empty() ? shown("无标题") : QString::fromStdString(note->title)) : QString()},
            {"text", note ? QString::fromStdString(note->plaintext) : QString()},
            {"bodyText", body ? shown(*body) : QString()},
            {"protectionText", protection ? shown(*protection) : QString()},
            {"listEmpty", notes->notes().empty()},
            {"candidateTitle", candidate ? (candidate->title.empty() ? shown("无标题")
                                                                      : QString::fromStdString(candidate->title))
                                         : QString()},
            {"hasMore", notes->hasMore()},
            {"canReload", actions.canReload},
            {"canLoadDraft", actions.canLoadDraft},
            {"canDiscardDraft", actions.canDiscardDraft},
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
            // Reloading while an edit holds an unconfirmed write keeps the draft.
            {"reloadLabel", shown(editor.isEditing && notes->needsReconciliation() ? "保留草稿并重新读取" : "重新读取")},
            {"initialReadHint", notes->requiresInitialRead() ? shown("修改前请先读取备忘录文件夹。") : QString()},
            {"reconcileHint", notes->needsReconciliation() ? shown("请先重新读取确认结果，再继续修改。") : QString()},
            // One unreadable note has a sentence of its own, so English reads "1 note is".
            {"unreadable", notes->unreadableCount() == 1 ? shown("有 1 条内容暂不可读取，其他内容仍可浏览。")
                           : notes->unreadableCount() > 0
                               ? shown("有 %d 条内容暂不可读取，其他内容仍可浏览。")
                                     .replace(QStringLiteral("%d"), QString::number(notes->unreadableCount()))
                               : QString()},
        };
        // saveQuickNote() asks with the same utilityActionsOff() value, so the button's state and
        // the action's own check agree.
        const auto status = notes::quickNoteStatus(*notes, utilityActionsOff());
        quick = QVariantMap{
            {"text", QString::fromStdString(notes->quickDraft())},
            {"saveTitle", shown(status.saveTitle)},
            {"status", status.status ? shown(*status.status) : QString()},
            {"canSave", status.canSave},
            {"canClear", status.canClear},
            {"canRetry", status.canRetryStorage},
            {"statusKind", QString::fromLatin1(statusKindName(status.statusKind))},
            {"saving", notes->quickSaveInFlight()},
            // The field is read-only while its save runs, while the
            // workspace's utility actions are off and until the surface
            // admits input.
            {"editable", !notes->quickSaveInFlight() &&
                             !utilityActionsOff() &&
                             (!dependencies_.interactionAdmitted || dependencies_.interactionAdmitted())},
            {"showsCancel", status.showsCancel},
            {"saved", status.showsSavedMark},
            {"savedLabel", shown("已保存到备忘录")},
            {"placeholder", shown("随手记…")},
            // The status line's own texts keep to two lines.
            {"statusLines", 2},
        };
        if (notes->notice()) notice = shown(*notes->notice());
        busy = notes->busy();
    }
    // A data folder that cannot be used is named before anything else the
    // notes say: it is why they cannot be read or kept. In the quick note it
    // says why the draft is not stored here (its retry stays) or stands for
    // the notice; a save whose outcome is unknown still comes first.
    if (const auto unusable = dependencies_.unusableDataFolder ? dependencies_.unusableDataFolder() : std::nullopt) {
        const auto line = QString::fromStdString(unusableDataFolderLine(
            *unusable, DataFolderUse::notes,
            dependencies_.language ? dependencies_.language() : product::ProductLanguage::simplifiedChinese));
        // The folder's line goes first and an existing notice follows on the next line, so neither
        // hides the other.
        notice = notice.isEmpty() ? line : line + QLatin1Char('\n') + notice;
        const auto kind = quick.value("statusKind").toString();
        // An empty `quick` means there is no controller yet; writing a status into it would make a
        // map with only a few of its keys. The folder's line is then told through `notice` alone.
        if (!quick.isEmpty() && kind != QLatin1String("unconfirmed")) {
            quick["status"] = line;
            // Said whole: the folder's path and why, which two lines of a
            // card cut off in English.
            quick["statusLines"] = 0;
            // The kind `storageError` is kept, while `none` becomes `notice` so that the replaced
            // status text has a kind to be drawn by.
            if (kind != QLatin1String("storageError")) quick["statusKind"] = QStringLiteral("notice");
        }
    }
    // Has to be worked out before the moves below, which leave the locals without their contents.
    const bool same = rows == rows_ && detail == detail_ && quick == quickNote_ && notice == notice_ && busy == busy_ &&
                      labels == labels_;
    labels_ = labels;
    rows_ = std::move(rows);
    detail_ = std::move(detail);
    quickNote_ = std::move(quick);
    notice_ = std::move(notice);
    busy_ = busy;
    // Emitted last, when the members all belong to the same rebuild; a slot that reads several
    // properties then can't mix old and new values.
    if (!same) emit changed();
}

// Plain geometry from the sizes passed in: it neither reads nor creates the controller, so a view
// may call it while laying out before the notes are first used.
QVariantMap NotesModel::browserLayout(double width, double height, double rowsHeight, double paneLeast) const {
    const auto layout = notes::notesBrowserLayout(width, height, rowsHeight, paneLeast);
    return QVariantMap{
        {"stacked", layout.stacked},           {"browserY", layout.browserY},
        {"browserHeight", layout.browserHeight}, {"listWidth", layout.listWidth},
        {"listHeight", layout.listHeight},     {"dividerX", layout.dividerX},
        {"dividerY", layout.dividerY},         {"dividerWidth", layout.dividerWidth},
        {"dividerHeight", layout.dividerHeight}, {"paneX", layout.paneX},
        {"paneY", layout.paneY},               {"paneWidth", layout.paneWidth},
        {"paneHeight", layout.paneHeight},     {"leastHeight", layout.leastHeight},
    };
}

QVariantMap NotesModel::quickButtonsLayout(double width, double leadingWidth, double clearWidth) const {
    const auto layout = notes::quickNoteButtonsLayout(width, leadingWidth, clearWidth);
    return QVariantMap{{"clearX", layout.clearX}, {"spacer", layout.spacer}, {"leastWidth", layout.leastWidth}};
}

double NotesModel::paneBodyHeight(double free, bool confirmingDelete) const {
    return notes::NotesPaneHeights::body(free, confirmingDelete);
}

double NotesModel::paneLeastHeight(double rowsHeight, int shownRows, bool bodyShown, bool confirmingDelete) const {
    return notes::NotesPaneHeights::least(rowsHeight, shownRows, bodyShown, confirmingDelete);
}

double NotesModel::editorLeastHeight(double width, double rowsHeight, double sight, double buttonsHeight) const {
    return notes::NotesEditorHeights::least(width, rowsHeight, sight, buttonsHeight);
}

// Reads the folder again without losing an edit in progress. An open edit, new note or existing,
// is first turned into the kept draft: with "milk" typed and no draft kept, `recoveredDraft`
// becomes "milk", editing ends, and only then does the controller refresh. The user later picks a
// note and calls loadRecoveredDraft() or discardRecoveredDraft().
void NotesModel::refresh() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canReload) return;
    auto editor = notes->editor();
    if (editor.isEditing) {
        // A draft already kept is never overwritten by this one, and reading
        // again would leave the edit on a note no longer read: the edit stays
        // as it is until the kept draft is handled.
        if (editor.recoveredDraft) return;
        editor.recoveredDraft = editor.text;
        // The baseline is the note as it was before this reload. It is dropped so that a later
        // save can't be based on it; loadRecoveredDraft() sets a new one.
        editor.baseline.reset();
        editor.isCreating = false;
        editor.isEditing = false;
        notes->setEditor(std::move(editor));
    }
    notes->refresh();
}

void NotesModel::loadMore() {
    auto* notes = controller();
    if (notes && notes::detailActions(*notes).canLoadMore) notes->loadMore();
}

// The id comes from the view and may be out of date, so it is looked up in the current list; an
// unknown id or an unavailable row is ignored.
void NotesModel::open(const QString& id) {
    auto* notes = controller();
    // Off under the delete question too: a row opened under it, by a screen
    // reader's press say, would read another note.
    if (!notes || !notes::detailActions(*notes).canOpenRows) return;
    const auto& rows = notes->notes();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == id.toStdString(); });
    if (row == rows.end() || row->state == notes::WorkspaceNoteSummaryState::unavailable) return;
    auto editor = notes->editor();
    // The selection moves before the note is loaded. A rebuild in between then sees that the
    // previously read note has another id and shows no note, not the old text under the new
    // choice.
    editor.selectedID = id.toStdString();
    notes->setEditor(std::move(editor));
    notes->loadNote(id.toStdString());
}

// Starts from a copy of the note shown. `baseline` keeps that note as it was read, and submit()
// passes it along with the edited text.
void NotesModel::beginEdit() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canEdit) return;
    const auto* note = notes::shownNote(*notes);
    if (!note) return;
    auto editor = notes->editor();
    editor.isEditing = true;
    editor.isCreating = false;
    editor.baseline = *note;
    editor.text = note->plaintext;
    notes->setEditor(std::move(editor));
}

void NotesModel::beginCreate() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canCreate) return;
    auto editor = notes->editor();
    // A new note is no note of the list: none is chosen while it is written,
    // nor after it is given up.
    editor.selectedID.reset();
    editor.isEditing = true;
    editor.isCreating = true;
    // With no baseline and `isCreating` set, submit() takes the path that creates a note and can't
    // save over the one edited before.
    editor.baseline.reset();
    editor.text.clear();
    notes->setEditor(std::move(editor));
}

// Refused while a write is pending, because the text has already been handed to that write and
// later typing would not be part of it.
void NotesModel::editText(const QString& text) {
    auto* notes = controller();
    // The editor stands in the browser, which the delete question holds.
    if (!notes || !notes->editor().isEditing || notes->editor().writePending || notes->deleteConfirmationCandidate())
        return;
    auto editor = notes->editor();
    editor.text = text.toStdString();
    notes->setEditor(std::move(editor));
}

void NotesModel::submit() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canSave) return;
    auto editor = notes->editor();
    // Marked pending before the write starts, so a rebuild or an action that runs from inside
    // create() or save() already sees it; editText() and cancelEdit() refuse from here on.
    editor.writePending = true;
    // Passed as a copy, not moved as elsewhere, since the text and baseline are still read below.
    notes->setEditor(editor);
    if (editor.isCreating) {
        notes->create(editor.text);
    } else if (editor.baseline) {
        notes->save(*editor.baseline, editor.text);
    }
}

// Ends the edit but leaves `selectedID` and `recoveredDraft` alone: giving up an edit returns to
// the same note, and a draft kept earlier survives. It can't take back a write already sent, hence
// the check of `writePending`.
void NotesModel::cancelEdit() {
    auto* notes = controller();
    if (!notes || notes->editor().writePending || notes->deleteConfirmationCandidate()) return;
    auto editor = notes->editor();
    editor.isEditing = false;
    editor.isCreating = false;
    editor.baseline.reset();
    editor.text.clear();
    notes->setEditor(std::move(editor));
}

// Puts the kept draft over the note now shown and opens it for editing; nothing is written until
// submit().
void NotesModel::loadRecoveredDraft() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canLoadDraft) return;
    const auto* note = notes::shownNote(*notes);
    if (!note) return;
    auto editor = notes->editor();
    // Relies on `canLoadDraft` being true only while a draft is kept, as the optional is read
    // without a check of its own.
    editor.text = *editor.recoveredDraft;
    editor.recoveredDraft.reset();
    editor.isEditing = true;
    editor.isCreating = false;
    // The note shown now becomes the baseline, not the one the draft was first typed against,
    // which refresh() let go.
    editor.baseline = *note;
    notes->setEditor(std::move(editor));
}

void NotesModel::discardRecoveredDraft() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canDiscardDraft) return;
    auto editor = notes->editor();
    editor.recoveredDraft.reset();
    notes->setEditor(std::move(editor));
}

// Only records a copy of the shown note and so raises the question; the deletion itself waits for
// confirmDelete(). While the candidate stands, editText() and cancelEdit() do nothing.
void NotesModel::requestDelete() {
    auto* notes = controller();
    if (!notes || !notes::detailActions(*notes).canDelete) return;
    if (const auto* note = notes::shownNote(*notes)) notes->setDeleteConfirmationCandidate(*note);
}

void NotesModel::confirmDelete() {
    auto* notes = controller();
    if (!notes || !notes->deleteConfirmationCandidate()) return;
    // Copied out, because clearing the candidate below would leave a reference to it dangling. The
    // deletion thus concerns the note the question was asked about, whatever is selected by now.
    // The editor is fetched only after both calls, so changes they make to it aren't overwritten
    // by an older copy.
    const auto candidate = *notes->deleteConfirmationCandidate();
    notes->deleteConfirmed(candidate);
    notes->setDeleteConfirmationCandidate(std::nullopt);
    // The deleted note is no longer the one shown.
    auto editor = notes->editor();
    editor.selectedID.reset();
    notes->setEditor(std::move(editor));
}

// Withdraws the question alone; the selection and the editor stay as they were, so the same note
// remains in view.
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

// Checked again here and not only through the button's `canSave`, since the state may have moved
// between the last rebuild and the press.
void NotesModel::saveQuickNote() {
    auto* notes = controller();
    if (!notes || !notes::quickNoteStatus(*notes, utilityActionsOff()).canSave) return;
    notes->saveQuickDraft();
}

// Without the callback the utility actions count as on.
bool NotesModel::utilityActionsOff() const {
    return dependencies_.utilityActionsDisabled && dependencies_.utilityActionsDisabled();
}

// Passed on without the check that saveQuickNote() makes; `canClear` in the quick map is what
// tells the view whether to offer it.
void NotesModel::clearQuickNote() {
    if (auto* notes = controller()) notes->clearQuickDraft();
}

void NotesModel::retryQuickStorage() {
    if (auto* notes = controller()) notes->retryQuickStorage();
}


void NotesModel::setQuickEditorFocused(bool focused) {
    if (auto* notes = controller()) notes->setQuickEditorFocused(focused);
}

// Notes that were never used don't hold the user back, and asking doesn't create their controller.
// A refusal has a side effect: the controller is told to report the blocked departure, so call
// this for a real attempt to leave and not to poll.
bool NotesModel::permitsWorkspaceDeparture() {
    if (!controller_ || !controller_->blocksWorkspaceDeparture()) return true;
    controller_->reportBlockedDeparture();
    return false;
}

// Only answers; unlike permitsWorkspaceDeparture(), it doesn't ask the controller to report a
// refusal.
bool NotesModel::permitsQuit() { return !controller_ || notes::permitsQuit(*controller_); }

} // namespace tessory::app
