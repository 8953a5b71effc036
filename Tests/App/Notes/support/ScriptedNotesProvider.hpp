/*
 * Stands in for a notes provider in tests of the code that calls one. Each call is counted first
 * and then passed to a replaceable function, whose default answers with success. A test swaps one
 * function to script a failure or a special answer and leaves the rest alone. The stop tokens are
 * ignored, so a cancellation has to be scripted as an exception.
 */
#pragma once
// A notes provider whose answers a test scripts, counting its calls.

#include "Notes/provider/WorkspaceNotesProviding.hpp"
#include "Notes/records/WorkspaceNotesError.hpp"

#include <functional>

namespace tessory::notes::testing {

inline WorkspaceNoteSummary row(std::string id, WorkspaceNoteSummaryState state = WorkspaceNoteSummaryState::available) {
    return WorkspaceNoteSummary{id, "title " + id, std::nullopt, state};
}

// The text serves as title and plain text and, inside a div, as the HTML, so the three always
// agree. The stamp is the same for every note, so a test about changed stamps must set its own.
inline WorkspaceNote editableNote(std::string id, std::string text = "text") {
    WorkspaceNote note;
    note.id = std::move(id);
    note.title = text;
    note.plaintext = text;
    note.html = "<div>" + text + "</div>";
    note.modifiedStamp = "stamp";
    note.editable = true;
    note.deletable = true;
    return note;
}

struct ScriptedNotesProvider final : WorkspaceNotesProviding {
    // The default is a page without rows whose next offset is the one asked for, so it never moves
    // the caller on.
    std::function<WorkspaceNotesPage(std::int64_t offset)> onList = [](std::int64_t offset) {
        WorkspaceNotesPage page;
        page.nextOffset = offset;
        return page;
    };
    std::function<WorkspaceNote(const std::string&)> onRead = [](const std::string& id) { return editableNote(id); };
    // By default a save keeps the id and returns the new text, as if it had been written. Nothing
    // is stored: a later read() answers with its own default text.
    std::function<WorkspaceNote(const WorkspaceNote&, const std::string&)> onSave =
        [](const WorkspaceNote& note, const std::string& text) { return editableNote(note.id, text); };
    std::function<WorkspaceNote(const std::string&)> onCreate = [](const std::string& text) {
        return editableNote("created", text);
    };
    std::function<void(const WorkspaceNote&)> onDelete = [](const WorkspaceNote&) {};

    int lists = 0, reads = 0, saves = 0, creates = 0, deletes = 0;
    std::vector<std::string> createdTexts;

    WorkspaceNotesPage list(std::int64_t offset, std::int64_t limit, std::stop_token) override {
        // Counted before the limit is checked and before the script runs, so calls that throw are
        // included.
        ++lists;
        // Callers must ask for pages of 25. Any other limit fails as unavailable, and the script
        // is not run.
        if (limit != 25) throw WorkspaceNotesError(WorkspaceNotesError::Case::unavailable);
        return onList(offset);
    }
    WorkspaceNote read(const std::string& id, std::stop_token) override {
        ++reads;
        return onRead(id);
    }
    WorkspaceNote save(const WorkspaceNote& shown, const std::string& text, std::stop_token) override {
        ++saves;
        return onSave(shown, text);
    }
    WorkspaceNote create(const std::string& text, std::stop_token) override {
        ++creates;
        // Kept before the script runs, so the text of a failed creation can be checked as well.
        createdTexts.push_back(text);
        return onCreate(text);
    }
    void deleteNote(const WorkspaceNote& shown, std::stop_token) override {
        ++deletes;
        onDelete(shown);
    }
};

} // namespace tessory::notes::testing
