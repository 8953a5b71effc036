#pragma once
// The notes module a home in a test holds, as the application holds one: the
// notes controller over a scripted notes service and a quick-note store in a
// private folder of the test's own, made when the panel model first asks.
// Its reads and writes run on the task runtime the test gives and drives.

#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include "Notes/controller/WorkspaceNotesController.hpp"
#include "Surface/panel/PanelModel.hpp"

#include <memory>

namespace tessory::app::testing {

struct StandInNotes {
    std::shared_ptr<notes::testing::ScriptedNotesProvider> provider =
        std::make_shared<notes::testing::ScriptedNotesProvider>();
    tessory::testing::TemporaryDirectory folder{"tessory-stand-in-notes", tessory::testing::Backing::privateChain};

    // Requires: `runtime` and this outlive the panel model given `actions`.
    void furnish(PanelModel::Actions& actions, const platform::TaskRuntime& runtime) {
        actions.notes.makeController = [this, runtime] {
            return notes::WorkspaceNotesController::create(
                {runtime, provider, storage::QuickNoteStore(folder.path()), true});
        };
    }
};

} // namespace tessory::app::testing
