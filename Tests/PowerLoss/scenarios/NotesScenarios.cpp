// The notes module's durable files: note files created and replaced in the
// notes folder, and the quick-note draft with its receipts through a save.

#include "PowerLossScenario.hpp"

#include "Notes/controller/WorkspaceNotesController.hpp"
#include "Notes/files/NotesFolderProvider.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <map>
#include <stdexcept>

namespace tessory::testing {

namespace {

namespace fs = std::filesystem;
using notes::NotesFolderProvider;
using notes::WorkspaceNotesController;

// Notes are told apart by their text alone, so this must differ from "original", "edited" and
// "created".
constexpr std::string_view kDraft = "quick draft";

// The runtime is declared first and so destroyed last: the provider keeps a pointer to its clock.
struct NotesApplication {
    platform::ManualTaskRuntime rt;
    std::shared_ptr<NotesFolderProvider> provider;
    std::shared_ptr<WorkspaceNotesController> controller;

    explicit NotesApplication(const fs::path& root) {
        provider = std::make_shared<NotesFolderProvider>(
            NotesFolderProvider::Configuration{NotesFolderProvider::defaultFolder(root), &rt.clock, nullptr, {}});
        controller = WorkspaceNotesController::create({rt.runtime, provider, storage::QuickNoteStore(root), true});
    }
    // The controller is released first, then the tasks still queued run out while the provider and
    // the runtime are alive.
    ~NotesApplication() {
        controller.reset();
        rt.runUntilIdle();
    }
};

// Every note's text, by text, with how often it occurs.
std::map<std::string, int> noteTexts(NotesFolderProvider& provider, std::string& failure) {
    std::map<std::string, int> texts;
    // One page of 50 is enough, as the scenario makes three notes at most.
    const auto page = provider.list(0, 50, {});
    // The scan goes on after this, so a caller must look at the failure before it relies on the
    // counts.
    if (page.unreadableCount != 0) failure = "a note file is unreadable";
    for (const auto& row : page.rows) ++texts[provider.read(row.id, {}).plaintext];
    return texts;
}

void setupNotes(const fs::path& root) {
    NotesApplication application(root);
    application.provider->create("original", {});
}

// Step 1 a note created, step 2 the first note replaced, step 3 the quick
// draft stored, step 4 the quick draft saved as a note.
void actNotes(const fs::path& root) {
    NotesApplication application(root);
    auto& provider = *application.provider;
    const auto page = provider.list(0, 25, {});
    // With exactly one note in the folder, the first row is surely the one setup made.
    if (page.rows.size() != 1) throw std::runtime_error("the baseline note is missing");
    const auto original = provider.read(page.rows[0].id, {});
    provider.create("created", {});
    markPowerLossStep();
    provider.save(original, "edited", {});
    markPowerLossStep();

    auto& controller = *application.controller;
    controller.loadQuickDraft();
    controller.editQuickDraft(std::string(kDraft));
    if (!controller.flushQuickDraft()) throw std::runtime_error("the draft was not stored");
    markPowerLossStep();
    controller.saveQuickDraft();
    // The save is carried on by tasks of the manual runtime, which move only when it is run, so
    // its result is asked for afterwards.
    application.rt.runUntilIdle();
    if (!controller.quickSaved()) throw std::runtime_error("the quick note was not saved");
    markPowerLossStep();
}

std::string checkNotes(const fs::path& root, const PowerLossMoment& moment) {
    NotesApplication application(root);
    std::string failure;
    const auto texts = noteTexts(*application.provider, failure);
    if (!failure.empty()) return failure;
    const auto count = [&](const std::string& text) { return texts.count(text) ? texts.at(text) : 0; };
    // The baseline note exists before the recording starts, so at every moment exactly one of its
    // two texts must be found: a sum of 0 means lost, 2 means the old and the new stand side by
    // side.
    if (count("original") + count("edited") != 1) return "the replaced note is lost or doubled";
    if (moment.stepsReturned >= 1 && count("created") != 1) return "a created note is lost";
    if (moment.stepsReturned >= 2 && count("edited") != 1) return "a saved note went back";
    if (count(std::string(kDraft)) > 1) return "the quick note was written twice";

    // Read straight from the store before the controller touches the draft, so this is the state
    // the power loss left.
    const auto state = storage::QuickNoteStore(root).load();
    // This holds after step 4 too: saving the draft as a note must leave its text in the store.
    if (moment.stepsReturned >= 3 && state.text != kDraft) return "the stored draft is lost";
    const auto receipt = state.receipts.find(WorkspaceNotesController::quickDigest(std::string(kDraft)));
    // A receipt without its note passes, a note without its receipt does not, so the receipt has
    // to be durable before the note is written.
    if (count(std::string(kDraft)) == 1 && receipt == state.receipts.end()) {
        return "a quick note reached the notes without its receipt: it would be submitted again";
    }
    // Before step 4 has returned, a receipt in another state is accepted; from then on it must be
    // confirmed.
    if (moment.stepsReturned >= 4 &&
        (receipt == state.receipts.end() || receipt->second != storage::QuickNoteStore::Receipt::confirmed)) {
        return "a confirmed quick note lost its receipt";
    }

    // After the restart the draft is never submitted a second time.
    auto& controller = *application.controller;
    controller.loadQuickDraft();
    if (controller.quickStorageError()) return "the draft store cannot be read";
    // Submitted again whatever was found above. If the note and its receipt are there, the count
    // must stay at 1.
    controller.saveQuickDraft();
    application.rt.runUntilIdle();
    std::string again;
    if (noteTexts(*application.provider, again)[std::string(kDraft)] > 1) return "the quick note was submitted twice";
    // Empty when the second scan could read every note, otherwise its failure becomes the result
    // of the check.
    return again;
}

} // namespace

std::vector<PowerLossScenario> notesScenarios() {
    return {
        {
            .name = "notesFolderAndQuickDraft",
            .setup = setupNotes,
            .act = actNotes,
            .check = checkNotes,
        },
    };
}

} // namespace tessory::testing
