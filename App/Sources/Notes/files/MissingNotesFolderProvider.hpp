#pragma once
// The notes provider of a session that has no data folder to keep the notes
// folder in (no home folder, no XDG data folder): there are no notes to read
// and none can be written, so every operation fails as unavailable, and the
// notes views show that notice instead of an empty module.
//
// Thread-safe: it holds no state.

#include "Notes/provider/WorkspaceNotesProviding.hpp"

namespace tessory::notes {

class MissingNotesFolderProvider final : public WorkspaceNotesProviding {
public:
    WorkspaceNotesPage list(std::int64_t offset, std::int64_t limit, std::stop_token stop) override;
    WorkspaceNote read(const std::string& id, std::stop_token stop) override;
    WorkspaceNote save(const WorkspaceNote& shown, const std::string& text, std::stop_token stop) override;
    WorkspaceNote create(const std::string& text, std::stop_token stop) override;
    void deleteNote(const WorkspaceNote& shown, std::stop_token stop) override;
};

} // namespace tessory::notes
