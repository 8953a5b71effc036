#pragma once
// The notes provider's Linux backend: the notes are the files of one folder of
// the user's choice (by default "Notes" in the channel's folder under the XDG
// data folder), one file per note, named by the note's identifier plus ".txt",
// holding the note's plain text as UTF-8. The first line with more than white
// space is the title. A note deleted here moves into the folder's
// ".Recently Deleted" subfolder, never out of the folder.
//
// Guarantees, per operation:
// - One session: the folder is opened once (created, owner-only, when missing),
//   and every step that touches it is one event of the session: the same
//   folder (device and inode) must still sit at its path, the 30-second
//   deadline must not have passed, deletion's budget of 80 must not be spent.
// - Nothing is written that cannot be verified by reading it back. A save
//   first re-reads the note and refuses (changedElsewhere) when its body or its
//   file stamp (device, inode, size, modification and status-change times)
//   differs from what was shown; the replacement then goes through the one
//   durable write, which refuses to rename over a file that changed after the
//   check. A create writes a new file that never replaces one.
// - After a write is under way, any failure or mismatch is unknownWriteResult:
//   the change may have happened and must not be submitted again.
// - CR LF in a text to write is one line break; the note file holds LF.
// - Deletion goes behind a durable pending record in the deletion store and
//   only where a soft-delete qualification for the folder is on record.
// - Files of other programs are read as they are: a note that is not the
//   user's cannot be read; one that others may write, that has other links or
//   whose owner may not write it is read-only; one whose owner may not read it
//   counts as locked; one over the size limit as oversized. Nothing in the
//   folder but the note file being written is ever changed.
// Not guaranteed: a program that rewrites a file in place within one clock
// tick at the same size between the check and the rename is not seen by the
// stamp (the body comparison still sees a different text read at the check).
//
// Thread-safe: one mutex serialises the operations. Errors: WorkspaceNotesError
// only; messages never hold a path, a title or a text.

#include "Notes/diagnostics/WorkspaceNotesDeleteDiagnostics.hpp"
#include "Notes/provider/WorkspaceNotesProviding.hpp"
#include "TessoryAppStorageRuntime/protected/NotesDeletionStore.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::notes {

class NotesFolderProvider final : public WorkspaceNotesProviding {
public:
    static constexpr std::string_view kFolderName = "Notes";
    static constexpr std::string_view kNoteExtension = ".txt";
    static constexpr std::string_view kRecentlyDeletedName = ".Recently Deleted";
    // A listing of more names than this is refused as unavailable.
    static constexpr std::size_t kMaximumFolderEntries = 100'000;
    // Files larger than this are not read at all (oversized).
    static constexpr std::size_t kMaximumNoteFileBytes = 1'048'576;

    struct Configuration {
        std::filesystem::path folder;
        const platform::Clock* clock = nullptr;
        // When absent no deletion record is consulted, and nothing is deleted.
        std::shared_ptr<storage::NotesDeletionBlocking> deletionStore;
        // The platform a soft-delete qualification is bound to; without one
        // no deletion qualifies.
        std::optional<storage::NotesDeletionPlatform> deletionPlatform;
        // Receives the phases of deletions; the application gives none.
        std::optional<WorkspaceNotesDeleteDiagnostics::Sink> deleteDiagnostics = std::nullopt;
        // The folder is the application's own: the first read, save, create
        // or delete records its soft-delete qualification for
        // `deletionPlatform` (when the store holds none), since a deletion
        // here is the rename into its ".Recently Deleted" that this provider
        // makes and verifies. A folder others may write is never qualified.
        bool qualifiesOwnFolder = false;
    };

    // The notes folder format's version, standing for the notes
    // application's in a qualification.
    static constexpr std::string_view kFormatVersion = "1";
    // The platform the application's own folder is qualified for: the
    // format's version, and a fixed system part (the lowest the deletion
    // store takes), since no Linux release changes what the rename into
    // ".Recently Deleted" does.
    static storage::NotesDeletionPlatform ownFolderPlatform();
    // The observed note a qualification names: an identifier no note file
    // can have (a note's never begins with "."), so the pending record the
    // store keeps for it holds no note.
    static constexpr std::string_view kQualificationTarget = ".qualification";

    // Touches nothing. Requires: an absolute folder path and a clock.
    explicit NotesFolderProvider(Configuration configuration);
    ~NotesFolderProvider() override;

    // "Notes" in the channel's support folder.
    static std::filesystem::path defaultFolder(const std::filesystem::path& channelSupportFolder);

    WorkspaceNotesPage list(std::int64_t offset, std::int64_t limit, std::stop_token stop) override;
    WorkspaceNote read(const std::string& id, std::stop_token stop) override;
    WorkspaceNote save(const WorkspaceNote& shown, const std::string& text, std::stop_token stop) override;
    WorkspaceNote create(const std::string& text, std::stop_token stop) override;
    void deleteNote(const WorkspaceNote& shown, std::stop_token stop) override;

    const std::filesystem::path& folder() const noexcept { return configuration_.folder; }

    struct Operation; // one operation's session and opened folder

private:
    struct Scope;

    // Records the own folder's qualification once per provider (see
    // Configuration::qualifiesOwnFolder); a failure leaves the notes
    // undeletable until a later operation records it.
    void qualifyOwnFolder(const Operation& operation);

    Configuration configuration_;
    std::mutex mutex_;
    bool ownFolderQualified_ = false;
};

} // namespace tessory::notes
