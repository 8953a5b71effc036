/*
 * Answers each notes operation by throwing the same unavailable error, without looking at the
 * arguments or the stop token.
 */
#include "Notes/files/MissingNotesFolderProvider.hpp"

#include "Notes/records/WorkspaceNotesError.hpp"

namespace tessory::notes {

namespace {

// Being noreturn, it lets the methods below that promise a value end without a return statement.
[[noreturn]] void unavailable() { throw WorkspaceNotesError(WorkspaceNotesError::Case::unavailable); }

} // namespace

WorkspaceNotesPage MissingNotesFolderProvider::list(std::int64_t, std::int64_t, std::stop_token) { unavailable(); }

WorkspaceNote MissingNotesFolderProvider::read(const std::string&, std::stop_token) { unavailable(); }

WorkspaceNote MissingNotesFolderProvider::save(const WorkspaceNote&, const std::string&, std::stop_token) {
    unavailable();
}

WorkspaceNote MissingNotesFolderProvider::create(const std::string&, std::stop_token) { unavailable(); }

void MissingNotesFolderProvider::deleteNote(const WorkspaceNote&, std::stop_token) { unavailable(); }

} // namespace tessory::notes
