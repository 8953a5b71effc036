#include "Notes/presentation/NotesPresentation.hpp"

#include "TessoryPlatform/text/Text.hpp"

namespace tessory::notes {

std::optional<std::string_view> rowStateText(WorkspaceNoteSummaryState state) noexcept {
    switch (state) {
    case WorkspaceNoteSummaryState::locked: return "已锁定";
    case WorkspaceNoteSummaryState::pendingDeletion: return "删除待核对 · 只读";
    case WorkspaceNoteSummaryState::retainedDeletion: return "已移出原来源并保留 · 只读";
    case WorkspaceNoteSummaryState::protectionUnavailable: return "删除保护未能核验 · 只读";
    case WorkspaceNoteSummaryState::available:
    case WorkspaceNoteSummaryState::unavailable: return std::nullopt;
    }
    return std::nullopt;
}

std::string rowTitle(const WorkspaceNoteSummary& row) {
    if (!row.title.empty()) return row.title;
    return row.state == WorkspaceNoteSummaryState::unavailable ? "暂不可读取" : "无标题";
}

std::optional<std::string_view> detailBodyText(const WorkspaceNote& note) noexcept {
    if (note.contentState == WorkspaceNoteContentState::locked) return "此备忘录已锁定，未读取正文。";
    if (note.contentState == WorkspaceNoteContentState::oversized) return "内容较大，暂不读取完整正文；原内容保留。";
    return std::nullopt;
}

std::optional<std::string_view> detailProtectionText(const WorkspaceNote& note) noexcept {
    switch (note.mutationProtection) {
    case WorkspaceNoteMutationProtection::none:
        if (!note.editable) return "此内容暂时只读，保留原有格式与附件。";
        return std::nullopt;
    case WorkspaceNoteMutationProtection::pendingDeletion:
        return "此条目的删除结果待核对，已持久保留只读；重新读取不会再次删除。";
    case WorkspaceNoteMutationProtection::retainedDeletion:
        return "已从原活动来源移出并确认仍保留；按平台语义可在最近删除中恢复。此条目保持只读。";
    case WorkspaceNoteMutationProtection::unverifiedLocation:
        return "此位置尚未确认是默认活动文件夹；为避免永久删除或改写回收内容，当前只读。";
    case WorkspaceNoteMutationProtection::unavailableStorage:
        return "删除保护记录暂不可核验，当前只读；已有内容保持。";
    case WorkspaceNoteMutationProtection::deletionUnqualified:
        return "此账户、默认文件夹或系统版本尚未完成本机软删除资格核验；仍可编辑，暂不支持删除。";
    }
    return std::nullopt;
}

NotesDetailActions detailActions(const WorkspaceNotesController& controller) {
    NotesDetailActions actions;
    const bool idle = !controller.busy();
    const bool writable = idle && !controller.requiresInitialRead() && !controller.needsReconciliation();
    const auto& editor = controller.editor();
    // Edit and delete act on the note the pane shows, never on one read for
    // an earlier choice that the controller still holds.
    const auto* note = shownNote(controller);
    const bool complete = note && note->contentState == WorkspaceNoteContentState::complete;
    // The delete question holds the toolbar and the browser until it is
    // answered, for every press: a click, a key, a screen reader's.
    const bool questioned = controller.deleteConfirmationCandidate().has_value();
    actions.holdsRecoveredDraft = editor.recoveredDraft.has_value();
    actions.canEdit =
        writable && !questioned && complete && note->editable && !editor.isEditing && !actions.holdsRecoveredDraft;
    bool blank = true;
    try {
        blank = platform::trimWhitespaceAndNewlines(editor.text).empty();
    } catch (const std::exception&) {
        blank = false; // not text the trimming reads: the provider judges it
    }
    // A write in flight keeps the controller busy, which already refuses a second one.
    actions.canSave = writable && !questioned && editor.isEditing && !blank &&
                      (editor.isCreating || (editor.baseline && editor.baseline->editable));
    actions.canCreate = writable && !questioned && !editor.isEditing && !actions.holdsRecoveredDraft;
    actions.canDelete =
        writable && !questioned && complete && note->editable && note->deletable && !editor.isEditing;
    actions.canCancelOperation = controller.busy();
    const bool browsable = idle && !questioned && !editor.isEditing && !controller.needsReconciliation();
    actions.canLoadMore = browsable && controller.hasMore();
    actions.canOpenRows = browsable;
    actions.canReload = idle && !questioned && (!editor.isEditing || controller.needsReconciliation());
    // The draft goes into the note the pane shows and becomes an edit of it.
    // Before the first read it waits: a draft loaded then would find Save and
    // Reload both off (the read a quick note asks for comes first), and
    // "取消编辑" would empty it, so the kept draft would be lost.
    actions.canLoadDraft = actions.holdsRecoveredDraft && writable && !editor.isEditing && note && note->editable &&
                           complete;
    actions.canDiscardDraft = actions.holdsRecoveredDraft && idle;
    return actions;
}

const WorkspaceNote* shownNote(const WorkspaceNotesController& controller) noexcept {
    const auto& note = controller.selectedNote();
    const auto& selected = controller.editor().selectedID;
    return note && selected && *selected == note->id ? &*note : nullptr;
}

QuickNoteStatus quickNoteStatus(const WorkspaceNotesController& controller, bool utilityActionsDisabled) {
    QuickNoteStatus status;
    status.saveTitle = "保存到备忘录";
    status.showsCancel = controller.quickSaveInFlight();
    status.showsSavedMark = controller.quickSaved();
    using Kind = QuickNoteStatus::StatusKind;
    if (controller.quickStorageError()) {
        status.statusKind = Kind::storageError;
        status.status = "随手记暂未存到本机。";
    } else if (controller.quickDraftWasSubmitted()) {
        status.statusKind = Kind::unconfirmed;
        status.status = "这份草稿的写入结果未确认，请在备忘录历史中核对。";
    } else if (controller.notice()) {
        status.statusKind = Kind::notice;
        status.status = *controller.notice();
    }
    status.canSave = controller.canSaveQuickDraft() && !utilityActionsDisabled;
    status.canClear = !controller.quickSaveInFlight() && !controller.quickDraft().empty();
    status.canRetryStorage = controller.quickStorageError();
    return status;
}

bool permitsQuit(WorkspaceNotesController& controller) {
    if (controller.quickSaveInFlight()) {
        controller.reportBlockedDeparture();
        return false;
    }
    if (!controller.flushQuickDraft() && controller.hasUnstoredQuickDraft()) return false;
    return true;
}

} // namespace tessory::notes
