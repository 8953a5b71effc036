#pragma once
// A notes folder in a private temporary folder, the provider over it, and
// helpers that play another program writing note files.

#include "Notes/files/NotesFolderProvider.hpp"
#include "Notes/records/WorkspaceNotesError.hpp"
#include "TessoryAppStorageRuntime/protected/NotesDeletionStore.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tessory::notes::testing {

struct NotesFolderFixture {
    explicit NotesFolderFixture(bool withDeletionStore = false,
                                std::optional<storage::NotesDeletionPlatform> platform = std::nullopt);

    std::filesystem::path notePath(const std::string& id) const { return folder / (id + ".txt"); }
    // Writes a note file as another program would (mode 0600 unless given),
    // its modification time `secondsAgo` in the past.
    void writeNote(const std::string& id, const std::string& text, int secondsAgo = 0, unsigned mode = 0600) const;
    std::string fileText(const std::string& id) const;
    std::shared_ptr<NotesFolderProvider> makeProvider(std::shared_ptr<storage::NotesDeletionBlocking> store) const;

    tessory::testing::TemporaryDirectory temporary{"tessory-notes", tessory::testing::Backing::privateChain};
    std::filesystem::path folder;
    platform::ManualClock clock;
    std::shared_ptr<storage::NotesDeletionStore> deletionStore;
    std::optional<storage::NotesDeletionPlatform> platform;
    // Given to the providers made after it is set.
    bool qualifiesOwnFolder = false;
    std::shared_ptr<NotesFolderProvider> provider;
};

// The case of the WorkspaceNotesError an operation throws; nothing when it returns.
template <typename F>
std::optional<WorkspaceNotesError::Case> notesErrorOf(F&& operation) {
    try {
        operation();
    } catch (const WorkspaceNotesError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

} // namespace tessory::notes::testing
