#include "Surface/decisions/WorkspaceArrangementProtection.hpp"

namespace tessory::app {

bool workspaceArrangementHasProtectedOperation(const WorkspaceNavigationFacts& facts,
                                               bool quitConfirmationActive) noexcept {
    // The notes' own busy and editing states hold it too: a save or an open
    // editor is work the arrangement would move away from.
    return facts.notesBlocksDeparture || facts.notesDraftPresent || facts.notesBusy || facts.notesEditing ||
           facts.accountControllerEngaged || facts.accountImportPresented || facts.accountAddPresented ||
           facts.accountRemovalPending || facts.updateInstallationLocked || quitConfirmationActive ||
           facts.loginItemOffersFirstChoice;
}

} // namespace tessory::app
