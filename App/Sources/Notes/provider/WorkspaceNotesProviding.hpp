#pragma once
// The controller's view of the notes provider. Every operation is blocking and
// may take up to the provider's session deadline; the controller calls it from
// a worker and passes its task's stop token, which the provider checks between
// its steps. Implementations serialise their operations (one at a time) and
// are safe to call from any thread.
//
// Every operation throws WorkspaceNotesError only (any other exception counts
// as unavailable for the controller).

#include "Notes/records/WorkspaceNotesRecords.hpp"

#include <cstdint>
#include <stop_token>
#include <string>

namespace tessory::notes {

class WorkspaceNotesProviding {
public:
    virtual ~WorkspaceNotesProviding() = default;

    // A page of rows from the zero-based `offset`; `limit` is clamped to 1..50.
    virtual WorkspaceNotesPage list(std::int64_t offset, std::int64_t limit, std::stop_token stop) = 0;
    // One note in full, its deletion protection already projected; its id is `id`.
    virtual WorkspaceNote read(const std::string& id, std::stop_token stop) = 0;
    // Replaces the body of the note as shown; nothing is written when the note
    // changed since (changedElsewhere); an outcome that cannot be established
    // is unknownWriteResult. Returns the note as read back.
    virtual WorkspaceNote save(const WorkspaceNote& shown, const std::string& text, std::stop_token stop) = 0;
    // A new note in the default folder, as read back.
    virtual WorkspaceNote create(const std::string& text, std::stop_token stop) = 0;
    // Returns only after the deletion was verified; in doubt, unknownWriteResult.
    virtual void deleteNote(const WorkspaceNote& shown, std::stop_token stop) = 0;
};

} // namespace tessory::notes
