#include "Surface/application/PreviewNotesRuntime.hpp"

#include "Notes/files/MissingNotesFolderProvider.hpp"
#include "Notes/files/NotesFolderProvider.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryAppStorageRuntime/protected/NotesDeletionStore.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <optional>

namespace tessory::app {

std::shared_ptr<notes::WorkspaceNotesController>
makePreviewNotesController(const platform::TaskRuntime& runtime, const platform::UserFolderEnvironment& folders,
                           bool isolated) {
    std::optional<std::filesystem::path> support;
    try {
        support =
            platform::applicationSupportRoot(folders) / boundary::TessoryIdentityDescriptor::stable().bundleIdentifier;
    } catch (const platform::ApplicationSupportError&) {
        // No store is an error the quick note shows, as a store that cannot be read.
        return notes::WorkspaceNotesController::create(
            {runtime, std::make_shared<notes::MissingNotesFolderProvider>(), std::nullopt, true});
    }
    // The quick-note store never makes its root's parent, the data folder,
    // which a new account may not have yet: make it, as the XDG rule asks. A
    // data folder that cannot be made leaves the store to fail, and the quick
    // note says it is not stored, with its retry.
    try {
        (void)platform::prepareApplicationSupportRoot(folders);
    } catch (const platform::ApplicationSupportError&) {
    }
    notes::NotesFolderProvider::Configuration configuration;
    configuration.folder = notes::NotesFolderProvider::defaultFolder(*support);
    configuration.clock = &platform::SystemClock::shared();
    if (!isolated) {
        configuration.deletionStore =
            std::make_shared<storage::NotesDeletionStore>(*support / storage::NotesDeletionStore::kFolderName);
        // The folder is the application's own: its notes are deleted into its
        // ".Recently Deleted" once its qualification is on record.
        configuration.deletionPlatform = notes::NotesFolderProvider::ownFolderPlatform();
        configuration.qualifiesOwnFolder = true;
    }
    return notes::WorkspaceNotesController::create(
        {runtime, std::make_shared<notes::NotesFolderProvider>(std::move(configuration)),
         storage::QuickNoteStore(*support), true});
}

} // namespace tessory::app
