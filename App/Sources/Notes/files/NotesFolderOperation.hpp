#pragma once
// One operation of NotesFolderProvider: its session, the opened notes folder
// and the steps its public operations are made of. Private to the provider's
// files; one operation runs at a time, under the provider's mutex.

#include "Notes/files/NotesFolderProvider.hpp"
#include "Notes/provider/NotesSession.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::notes {

// Where a note lies, read anew for every check: the folder holding it, the
// folder identifiers, and whether the holding folder can be written by others.
struct NotesDeletionLocation {
    std::string folderID;
    std::string accountID;
    std::string defaultID;
    std::string applicationAccountID;
    bool upgraded = true;
    bool shared = false;
    bool inRecentlyDeleted = false;

    // The note's folder is the default folder of the default account, not
    // shared, and the account keeps deleted notes.
    bool defaultActive() const noexcept {
        return folderID == defaultID && accountID == applicationAccountID && !shared && upgraded;
    }
};

struct NotesFolderProvider::Scope {
    std::string accountDigest;
    std::string defaultDigest;
    bool activeDefault = false;
};

struct NotesFolderProvider::Operation {
    // Opens the session and the folder; a missing folder is created.
    Operation(const Configuration& configuration, std::stop_token stop, std::optional<std::int64_t> eventLimit);

    // Admits one event of the session and proves the folder is still the one
    // opened (WorkspaceNotesPIDFailure targetGone; notRunning when it is gone).
    void event();
    // The same proof without admitting an event.
    bool sameFolder() const;

    int fd() const noexcept { return directory->fd(); }

    struct NoteFile {
        WorkspaceNote note;
        platform::FileIdentity identity;
    };
    // Reads the note file of `id` in the folder (one event). A note that does
    // not exist throws NoteMissing; a malformed one WorkspaceNotesPIDFailure.
    NoteFile readNote(std::string_view id);
    struct NoteMissing {};

    // Re-reads the note as shown and throws changedElsewhere unless it still
    // reads the same; unsupportedContent unless the shown note may be written.
    NoteFile checked(const WorkspaceNote& shown);

    // Where the note lies now (one event).
    NotesDeletionLocation location(std::string_view id);

    // The deletion store when it has no record of the note; deletionBlocked
    // when it has one, deletionStorageUnavailable when it cannot answer.
    storage::NotesDeletionBlocking& requireUnblocked(std::string_view id);

    // The note with its deletion protection projected onto it.
    WorkspaceNote projectProtection(WorkspaceNote note, const std::optional<Scope>& scope, bool discoverScope);

    // Identifiers of this folder as the deletion digests take them.
    std::string folderID() const;
    std::string recentlyDeletedID() const;
    std::string accountID() const;
    static std::string fileName(std::string_view id);

    const Configuration& configuration;
    NotesSession session;
    std::unique_ptr<platform::PrivateDirectory> directory;
    platform::FileIdentity folderIdentity;
};

} // namespace tessory::notes
