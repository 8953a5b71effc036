#pragma once
// The permission guide's rows and their states, for the modules the user
// enabled and what this system offers them. On Linux no module asks the
// system for a permission: the music library exists only where the native
// capabilities say so, playback reading needs only a running media player
// on the session bus, and notes are files in the user's folder. So a row
// shows what its module's capability reports, offers "Allow"/"Decline" only
// where a request can be made, and no text sends the user to a settings
// pane that does not exist here. A notes folder that refuses access is the
// user's to mend in the folder itself, not a system's answer, so like one
// not ready yet it keeps "Retry", which reads the folder again.
//
// A status is kept in both languages and read in the panel's language of the
// moment, so a language change never leaves a row in the other one. The two
// declined flags live in the user's defaults and only change the second
// button's label.
// Main thread only.

#include "NativeModules/common/WorkspaceNativeCapabilities.hpp"
#include "Surface/decisions/WorkspaceNavigationGates.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class WorkspacePermissionGuide {
public:
    static constexpr const char* kMusicDeclinedKey = "dev2.workspace.permissions.music.declined";
    static constexpr const char* kNotesDeclinedKey = "dev2.workspace.permissions.notes.declined";

    enum class PlaybackAccess { allowed, needsMusicRunning, unavailable };
    // What the notes module finds of its folder: read (allowed), refused
    // (denied), not read yet (undecided), or not reachable now.
    enum class NotesAccess { allowed, denied, undecided, needsNotesRunning, unavailable };

    struct Row {
        std::string key; // the row's defaults key; "" for the playback block
        std::string title;
        std::string purpose;
        std::optional<std::string> status;
        bool showsButtons = false;
        std::string allowLabel;
        std::string declineLabel;
        bool enabled = true;
        friend bool operator==(const Row&, const Row&) = default;
    };

    struct Sources {
        std::set<WorkspaceModule> modules;
        WorkspaceNativeCapabilities capabilities;
        // May be null: nothing is remembered as declined.
        std::shared_ptr<platform::UserDefaults> preferences;
        // Whether a media player is on the session bus; none: the bus is unreachable.
        std::function<std::optional<bool>()> playerRunning;
        // What the notes module found of its folder, asked without reading
        // it again; empty: nothing known (the row offers "Allow", which then
        // finds the folder unavailable).
        std::function<NotesAccess()> notesAccess;
    };

    explicit WorkspacePermissionGuide(Sources sources);

    // The page is shown: rows start from what the system answers now.
    void open();

    // "Allow"/"Retry" of a row; refused (false, nothing changes) while a
    // request is in flight or an update installation holds the lock.
    bool allow(const std::string& key, bool requestInFlight, bool updateLocked);
    // The answer of a notes request that passed the gate: the row's status,
    // with "Retry" unless the folder was read.
    void answerNotes(NotesAccess access);
    // "Decline"/"Keep declined" of a row.
    void decline(const std::string& key);
    // "Allow reading playback", under the same gate, answered at once from
    // `playerRunning`.
    bool allowPlaybackReading(bool requestInFlight, bool updateLocked);
    // Whether a player is on the session bus, once asked; none: the bus is
    // unreachable. Sets the playback block's status line.
    void answerPlaybackReading(std::optional<bool> running);

    // The rows in page order, in English or else Simplified Chinese;
    // `enabled` follows the gate.
    std::vector<Row> rows(bool english, bool requestInFlight, bool updateLocked) const;
    bool showsPlaybackBlock() const;
    // The page's blocks in order, by row key: the music row, the playback
    // reading's block (""), then the notes row; each only while shown.
    std::vector<std::string> pageOrder() const;
    std::optional<std::string> playbackStatus(bool english) const;

    static std::string playbackText(PlaybackAccess access, bool english);
    static std::string notesText(NotesAccess access, bool english);

private:
    // One status line in both languages.
    struct Status {
        std::string chinese;
        std::string english;
        friend bool operator==(const Status&, const Status&) = default;
    };
    template <typename Access>
    static Status both(std::string (*text)(Access, bool), Access access) {
        return {text(access, false), text(access, true)};
    }
    static std::optional<std::string> pick(const std::optional<Status>& status, bool english);

    bool declined(const std::string& key) const;
    bool shows(WorkspaceModule module) const { return sources_.modules.contains(module); }
    Status musicStatus() const;

    Sources sources_;
    std::optional<Status> musicChoice_;
    std::optional<Status> notesChoice_;
    bool notesRetry_ = false;
    std::optional<Status> musicObservationChoice_;
};

} // namespace tessory::app
