// Deleting a note of the folder: only a soft delete (the file moves into the
// folder's ".Recently Deleted"), only where the deletion store holds a
// qualification for this folder and platform, behind a durable pending record
// written before the move, and verified by reading the folder again before the
// record is finished as retained. Any doubt after the record leaves it
// pending, which keeps the note read-only for good.

#include "Notes/files/NotesFolderOperation.hpp"
#include "Notes/provider/NotesProtectionDigest.hpp"
#include "Notes/records/WorkspaceNotesError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixRename.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::notes {

namespace {

using Code = WorkspaceNotesError::Case;
using Phase = WorkspaceNotesDeleteDiagnostics::Phase;
using Category = WorkspaceNotesDeleteDiagnostics::Category;

[[noreturn]] void fail(Code code) { throw WorkspaceNotesError(code); }

// Compares identifiers only; flags such as shared or upgraded are checked separately by the
// caller.
bool sameIdentifiers(const NotesDeletionLocation& left, const NotesDeletionLocation& right) {
    return left.folderID == right.folderID && left.accountID == right.accountID && left.defaultID == right.defaultID &&
           left.applicationAccountID == right.applicationAccountID;
}

} // namespace

// The lock is held from the first check to the end of verification. The steps run as check,
// reserve, check again, move, verify, finish. Whether a reservation exists decides what a failure
// means: before it the real cause is reported, after it the caller gets unknownWriteResult.
void NotesFolderProvider::deleteNote(const WorkspaceNote& shown, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    const auto record = [sink = configuration_.deleteDiagnostics](Phase phase, Category category = Category::none) {
        if (sink) sink->record(phase, category);
    };
    // Declared outside the try block because the handler needs both to settle the record.
    std::optional<storage::NotesDeletionReservation> reservation;
    storage::NotesDeletionBlocking* store = nullptr;
    try {
        Operation operation(configuration_, std::move(stop), kDeletionEventLimit);
        qualifyOwnFolder(operation);
        store = &operation.requireUnblocked(shown.id);
        record(Phase::deleteStarted);
        operation.checked(shown);
        record(Phase::contentVerified);
        // This first location is the reference that the later ones are compared with, before and
        // after the move.
        const NotesDeletionLocation first = operation.location(shown.id);
        if (!first.defaultActive() || first.inRecentlyDeleted) fail(Code::deletionLocationUnverified);
        if (!configuration_.deletionPlatform) fail(Code::deletionLocationUnverified);
        // The qualification is looked up by the default folder's identifier, while the reservation
        // below names the note's own folder. Both receive digests, made under a separate domain
        // for each kind of identifier.
        if (!store->qualified(deletionDigest(kAccountDomain, first.accountID), deletionDigest(kFolderDomain, first.defaultID),
                              *configuration_.deletionPlatform)) {
            fail(Code::deletionLocationUnverified);
        }
        reservation = store->reserve(deletionDigest(kTargetDomain, shown.id), deletionDigest(kFolderDomain, first.folderID),
                                     deletionDigest(kAccountDomain, first.accountID));
        platform::faultPoint("notesFolder.delete.reserved");
        // A cancellation seen here still leaves a pending record, although nothing has moved yet.
        operation.session.checkCancellation();

        // The note may have changed or moved while the record was being written, so location and
        // content are both checked again. A mismatch is counted as a conflict, but the caller sees
        // unknownWriteResult because the reservation exists.
        const NotesDeletionLocation second = operation.location(shown.id);
        if (!sameIdentifiers(first, second) || !second.defaultActive()) fail(Code::changedElsewhere);
        operation.checked(shown);

        // The one changing event: the file moves into Recently Deleted, never
        // over a file of the same name there.
        const std::string name = Operation::fileName(shown.id);
        operation.event();
        record(Phase::deleteSending);
        try {
            const auto deleted = platform::openOrMakeDirectoryAt(operation.fd(), kRecentlyDeletedName);
            platform::renameNoReplace(operation.fd(), name, deleted.descriptor.get(), name);
            // The rename changes two directories, so both are synced. A sync that fails comes
            // after the move, which is why errors in this block are reported as an unknown result
            // and not as a failed delete.
            platform::syncDescriptor(deleted.descriptor.get(), "notes.recentlyDeleted.sync");
            platform::syncDescriptor(operation.fd(), "notes.folder.sync");
        } catch (...) {
            // The category comes from the original error, which the next line replaces.
            record(Phase::deleteSendFailed, WorkspaceNotesDeleteDiagnostics::category(std::current_exception()));
            fail(Code::unknownWriteResult);
        }
        platform::faultPoint("notesFolder.delete.moved");
        record(Phase::deleteReplied);
        record(Phase::verificationBegan);

        // A missing Recently Deleted folder counts as the note being absent there. A query that
        // fails is not taken as absence: it is recorded and rethrown.
        const auto exists = [&](bool inRecentlyDeleted) {
            try {
                operation.event();
                if (!inRecentlyDeleted) return platform::identityOfEntry(operation.fd(), name).has_value();
                const auto deleted = platform::openDirectoryAt(operation.fd(), kRecentlyDeletedName);
                return deleted && platform::identityOfEntry(deleted->get(), name).has_value();
            } catch (...) {
                record(Phase::existenceQueryFailed, WorkspaceNotesDeleteDiagnostics::category(std::current_exception()));
                throw;
            }
        };
        const bool inFolder = exists(false);
        record(inFolder ? Phase::noteStillInFolder : Phase::noteLeftFolder);
        // The second query runs only when the note has left the folder.
        const bool anywhere = inFolder || exists(true);
        record(anywhere ? Phase::notePresentAfterDelete : Phase::noteAbsentAfterDelete);
        // Only one outcome goes on: gone from the folder and present in Recently Deleted. Absent
        // from both would mean the note is lost to a soft delete, and still in the folder means
        // the move did not hold.
        if (!anywhere || inFolder) fail(Code::unknownWriteResult);

        // The location is read twice, and the readings must agree. The folder must differ from the
        // first one while the account and default folder stay the same. Both existence queries are
        // then repeated, so a note that moves again during verification is not finished as
        // retained.
        const NotesDeletionLocation third = operation.location(shown.id);
        const NotesDeletionLocation fourth = operation.location(shown.id);
        const bool verified = third.accountID == first.accountID && fourth.accountID == first.accountID &&
                              third.folderID != first.folderID && sameIdentifiers(third, fourth) &&
                              third.defaultID == first.defaultID &&
                              third.applicationAccountID == first.applicationAccountID && third.upgraded &&
                              fourth.upgraded && !third.shared && !fourth.shared && !exists(false) && exists(true) &&
                              operation.session.beforeDeadline() && operation.sameFolder();
        if (!verified) fail(Code::unknownWriteResult);
        operation.session.checkCancellation();
        store->finish(*reservation, storage::NotesDeletionState::retained);
        // Cleared only once finish has returned, so a finish that throws still reaches the pending
        // branch of the handler.
        reservation.reset();
        record(Phase::deletionRetained);
    } catch (...) {
        const auto error = std::current_exception();
        const auto category = WorkspaceNotesDeleteDiagnostics::category(error);
        // Conflicts are counted with or without a reservation. Other failures are counted here
        // only if none was made; for example, a timeout before reserve adds one to
        // failedBeforeReservation under timeout.
        if (category == Category::revisionConflict) {
            record(Phase::conflictDetected, Category::revisionConflict);
        } else if (!reservation) {
            record(Phase::failedBeforeReservation, category);
        }
        if (reservation) {
            // An error from this finish is swallowed so that the caller still receives
            // unknownWriteResult.
            try {
                store->finish(*reservation, storage::NotesDeletionState::pending);
            } catch (...) {
            }
            throw WorkspaceNotesError(Code::unknownWriteResult);
        }
        // No reservation means the move was never tried, so the cause itself can be passed on.
        throw mapped(error);
    }
}

} // namespace tessory::notes
