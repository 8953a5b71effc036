#pragma once
// The notes module's model for the views: the list of notes, the selected
// note, the editor, a busy flag and a notice, and the quick-note draft.
//
// Rules it keeps:
// - One operation at a time: a start while busy is dropped. Each start takes a
//   new generation; a result is applied only while its generation is still
//   the current one (a success also only when its task was not cancelled).
// - No write before the notes were read once, and none after an outcome that
//   could not be confirmed until a refresh completes (reconciliation).
// - The departure guard: leaving the workspace would lose work while an
//   operation other than the quick save runs, while the editor edits or keeps
//   a recovered draft, or while a write is pending.
// - The quick note is stored locally 0.22 s after the last edit and at once on
//   flush; a text submitted to the notes is receipted by its SHA-256 digest
//   before the provider is called, so a text whose outcome is unknown is never
//   submitted again, across restarts, until the user says it was checked.
//
// Threads: the main thread only (the runtime's main executor). The provider
// runs on a worker. Notices are Simplified Chinese texts; the views translate.
// Create through create(): the tasks hold the controller weakly.

#include "Notes/diagnostics/WorkspaceNotesDeleteDiagnostics.hpp"
#include "Notes/provider/WorkspaceNotesProviding.hpp"
#include "Notes/records/WorkspaceNotesRecords.hpp"
#include "TessoryAppStorageRuntime/protected/QuickNoteStore.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::notes {

inline constexpr std::chrono::milliseconds kQuickDraftWriteDelay{220};

class WorkspaceNotesController : public std::enable_shared_from_this<WorkspaceNotesController> {
public:
    struct Dependencies {
        platform::TaskRuntime runtime;
        std::shared_ptr<WorkspaceNotesProviding> provider;
        std::optional<storage::QuickNoteStore> quickStore;
        bool requiresQuickStore = true;
        // Receives the controller's phases of deletions; the application gives none.
        std::optional<WorkspaceNotesDeleteDiagnostics::Sink> deleteDiagnostics = std::nullopt;
    };

    static std::shared_ptr<WorkspaceNotesController> create(Dependencies dependencies);
    ~WorkspaceNotesController();

    // ---- published state ----
    const std::vector<WorkspaceNoteSummary>& notes() const noexcept { return notes_; }
    const std::optional<WorkspaceNote>& selectedNote() const noexcept { return selectedNote_; }
    bool busy() const noexcept { return busy_; }
    bool requiresInitialRead() const noexcept { return requiresInitialRead_; }
    bool overviewReadInFlight() const noexcept { return overviewReadInFlight_; }
    const std::optional<WorkspaceNote>& deleteConfirmationCandidate() const noexcept { return deleteCandidate_; }
    const WorkspaceNotesEditorState& editor() const noexcept { return editor_; }
    const std::optional<std::string>& notice() const noexcept { return notice_; }
    bool needsReconciliation() const noexcept { return needsReconciliation_; }
    bool hasMore() const noexcept { return hasMore_; }
    std::int64_t unreadableCount() const noexcept { return unreadableCount_; }
    bool blocksWorkspaceDeparture() const noexcept;

    // ---- written by the views ----
    void setEditor(WorkspaceNotesEditorState editor);
    void setDeleteConfirmationCandidate(std::optional<WorkspaceNote> note);

    // ---- operations (each returns at once) ----
    void refresh();
    void loadMore();
    void loadNote(const std::string& id);
    void create(const std::string& text);
    void save(const WorkspaceNote& note, const std::string& text);
    void deleteConfirmed(const WorkspaceNote& note);
    void cancel();
    void reportBlockedDeparture();

    // ---- the quick note ----
    const std::string& quickDraft() const noexcept { return quickDraft_; }
    bool quickSaveInFlight() const noexcept { return quickSaveInFlight_; }
    bool quickStorageError() const noexcept { return quickStorageError_; }
    bool quickEditorFocused() const noexcept { return quickEditorFocused_; }
    bool quickDraftWasSubmitted() const;
    bool quickSaved() const;
    bool hasUnstoredQuickDraft() const noexcept;
    bool canSaveQuickDraft() const;

    void setQuickEditorFocused(bool focused);
    void loadQuickDraft();
    void editQuickDraft(const std::string& text);
    bool flushQuickDraft();
    void saveQuickDraft();
    void clearQuickDraft();
    void retryQuickStorage();

    // The digest receipts are kept under: SHA-256 of the UTF-8 text, lower-case hex.
    static std::string quickDigest(const std::string& text);

    // Called when busy changes, the editor starts or stops holding work, the
    // quick editor's focus changes, and at the end of a quick save.
    void setOnLifecycleChange(std::function<void()> callback) { onLifecycleChange_ = std::move(callback); }
    // Called after any change of the published state.
    void setOnChange(std::function<void()> callback) { onChange_ = std::move(callback); }

private:
    struct Update {
        enum class Kind { page, selected, mutation, quickCreation };
        Kind kind = Kind::page;
        WorkspaceNotesPage page;
        bool append = false;
        std::optional<WorkspaceNote> selected;
    };
    using Work = std::function<Update(std::stop_token)>;

    explicit WorkspaceNotesController(Dependencies dependencies);

    bool mutationGateRefuses();
    void run(Work work, bool reconciles, std::optional<std::string> quickDigest = std::nullopt);
    static platform::Task<> runOperation(std::weak_ptr<WorkspaceNotesController> weakSelf, platform::Uuid generation,
                                         Work work, bool reconciles, std::optional<std::string> quickDigest);
    void finishOperation(const platform::Uuid& generation, std::optional<Update> update, std::exception_ptr error,
                         bool cancelled, bool reconciles, const std::optional<std::string>& quickDigest);
    void apply(Update update, const std::optional<std::string>& quickDigest);
    void merge(const WorkspaceNotesPage& page, bool append);
    static WorkspaceNotesPage readPage(WorkspaceNotesProviding& provider, std::int64_t offset, std::stop_token stop);

    void setBusy(bool busy);
    void changed();
    void lifecycleChanged();

    // quick note
    void settleQuickReceipt(const std::string& digest, std::optional<storage::QuickNoteStore::Receipt> receipt);
    void scheduleQuickWrite();
    static platform::Task<> quickWriteLater(std::weak_ptr<WorkspaceNotesController> weakSelf);
    void cancelQuickWrite();
    std::optional<storage::QuickNoteStore::State> loadStored();

    Dependencies dependencies_;

    std::vector<WorkspaceNoteSummary> notes_;
    std::optional<WorkspaceNote> selectedNote_;
    bool busy_ = false;
    bool requiresInitialRead_ = true;
    bool overviewReadInFlight_ = false;
    std::optional<WorkspaceNote> deleteCandidate_;
    WorkspaceNotesEditorState editor_;
    std::optional<std::string> notice_;
    bool needsReconciliation_ = false;
    bool hasMore_ = false;
    std::int64_t unreadableCount_ = 0;
    std::int64_t nextOffset_ = 0;

    platform::Uuid generation_ = platform::Uuid::random();
    std::optional<platform::DetachedTask> operation_;

    std::string quickDraft_;
    bool quickSaveInFlight_ = false;
    bool quickStorageError_ = false;
    bool quickEditorFocused_ = false;
    storage::QuickNoteStore::State quickState_;
    storage::QuickNoteStore::State quickBaseline_;
    bool quickStorageLoaded_ = false;
    std::optional<platform::DetachedTask> quickPersistTask_;

    std::function<void()> onLifecycleChange_;
    std::function<void()> onChange_;
};

} // namespace tessory::notes
