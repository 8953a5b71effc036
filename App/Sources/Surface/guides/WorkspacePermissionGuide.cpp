/*
 * Keeps one optional status per question (music library, notes folder, playback reading) and
 * builds the page's rows from them on request. `open` clears the statuses and refills what can be
 * known without asking the user; the allow, answer and decline methods then replace them. An empty
 * status means no answer yet, which is what makes a row offer "Allow". Sources are consulted only
 * in those methods, except the declined flags, which `rows` reads afresh on each call.
 */
#include "Surface/guides/WorkspacePermissionGuide.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"

namespace tessory::app {

namespace {

std::string pickWorkspacePermissionGuide(bool english, const char* chinese, const char* inEnglish) { return english ? inEnglish : chinese; }

} // namespace

WorkspacePermissionGuide::WorkspacePermissionGuide(Sources sources) : sources_(std::move(sources)) {}

bool WorkspacePermissionGuide::declined(const std::string& key) const {
    // Without preferences, or with no value stored under the key, the row counts as not declined.
    return sources_.preferences && sources_.preferences->boolean(key).value_or(false);
}

WorkspacePermissionGuide::Status WorkspacePermissionGuide::musicStatus() const {
    // Neither outcome can be retried, so once this status is set the music row loses its buttons.
    return sources_.capabilities.musicLibrary
        ? Status{"已允许", "Allowed"}
        : Status{"这个系统没有可连接的音乐资料库服务，无需授权。",
                 "This system has no music library service to connect; nothing to allow."};
}

std::optional<std::string> WorkspacePermissionGuide::pick(const std::optional<Status>& status, bool english) {
    if (!status) return std::nullopt;
    return english ? status->english : status->chinese;
}

std::optional<std::string> WorkspacePermissionGuide::playbackStatus(bool english) const {
    return pick(musicObservationChoice_, english);
}

std::string WorkspacePermissionGuide::playbackText(PlaybackAccess access, bool english) {
    switch (access) {
    case PlaybackAccess::allowed: return pickWorkspacePermissionGuide(english, "已允许", "Allowed");
    case PlaybackAccess::needsMusicRunning: return pickWorkspacePermissionGuide(english, "请先打开一个媒体播放器。", "Open a media player first.");
    case PlaybackAccess::unavailable:
        return pickWorkspacePermissionGuide(english, "暂时无法读取音乐的播放状态。", "Music playback status is temporarily unavailable.");
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new access is left without a text.
    return {};
}

std::string WorkspacePermissionGuide::notesText(NotesAccess access, bool english) {
    if (access == NotesAccess::allowed) return pickWorkspacePermissionGuide(english, "已允许", "Allowed");
    if (access == NotesAccess::denied) {
        return pickWorkspacePermissionGuide(english, "备忘录文件夹拒绝访问。请检查该文件夹的访问权限，再在此重试。",
                                            "The notes folder refuses access. Check its permissions, then retry here.");
    }
    // Undecided, not running and unavailable share this text, since retrying is the way on from
    // each of them.
    return pickWorkspacePermissionGuide(english, "暂未完成。备忘录文件夹可用后可在此重试。",
                "Not ready yet. Retry here once the notes folder is available.");
}

void WorkspacePermissionGuide::open() {
    // Reopening the page also drops a "Skipped" status, so a declined notes row can offer its
    // buttons again; the stored declined flag survives and changes only the label.
    musicChoice_.reset();
    notesChoice_.reset();
    notesRetry_ = false;
    musicObservationChoice_.reset();
    // A library that does not exist here has nothing to ask for; one that
    // does needs no system permission on this platform.
    if (shows(WorkspaceModule::music)) musicChoice_ = musicStatus();
    // Only a folder read or refused has a status to show; one not known yet
    // leaves the row at "Allow".
    if (shows(WorkspaceModule::notes) && sources_.notesAccess) {
        const auto access = sources_.notesAccess();
        // An unavailable folder is left out here and the row stays at "Allow", whereas the same
        // answer to a pressed "Allow" goes through `answerNotes` and shows its text with "Retry".
        if (access == NotesAccess::allowed || access == NotesAccess::denied) answerNotes(access);
    }
}

void WorkspacePermissionGuide::answerNotes(NotesAccess access) {
    notesChoice_ = both(&notesText, access);
    // Status and retry flag are set together, because `rows` shows buttons beside a status only
    // while this flag is true.
    notesRetry_ = access != NotesAccess::allowed;
}

bool WorkspacePermissionGuide::allow(const std::string& key, bool requestInFlight, bool updateLocked) {
    // The gate comes before any source is asked or status touched, so a refused press leaves the
    // row as it was.
    if (requestInFlight || updateLocked) return false;
    if (key == kMusicDeclinedKey) {
        musicChoice_ = musicStatus();
        return true;
    }
    if (key != kNotesDeclinedKey) return false;
    // With no source the press still ends in a status, so the row never looks as if nothing had
    // happened.
    answerNotes(sources_.notesAccess ? sources_.notesAccess() : NotesAccess::unavailable);
    return true;
}

void WorkspacePermissionGuide::decline(const std::string& key) {
    // The key is used directly as the defaults key below, so an unknown one must stop here or it
    // would be written to the preferences.
    if (key != kMusicDeclinedKey && key != kNotesDeclinedKey) return;
    if (sources_.preferences) {
        sources_.preferences->set(key, platform::UserDefaultsValue::boolean(true));
        sources_.preferences->synchronize();
    }
    if (key == kMusicDeclinedKey) {
        musicChoice_ = Status{"已跳过", "Skipped"};
    } else {
        notesChoice_ = Status{"已跳过", "Skipped"};
        // After a denied read this flag is still true; left set, it would keep the buttons
        // standing beside "Skipped".
        notesRetry_ = false;
    }
}

bool WorkspacePermissionGuide::allowPlaybackReading(bool requestInFlight, bool updateLocked) {
    if (requestInFlight || updateLocked) return false;
    answerPlaybackReading(sources_.playerRunning ? sources_.playerRunning() : std::nullopt);
    return true;
}

void WorkspacePermissionGuide::answerPlaybackReading(std::optional<bool> running) {
    // The empty answer must be ruled out before `*running` is read. A missing playback capability
    // outranks the answer: even with a player running the result is unavailable.
    const auto access = !sources_.capabilities.musicPlayback || !running ? PlaybackAccess::unavailable
                        : *running                                       ? PlaybackAccess::allowed
                                                                         : PlaybackAccess::needsMusicRunning;
    musicObservationChoice_ = both(&playbackText, access);
}

bool WorkspacePermissionGuide::showsPlaybackBlock() const { return shows(WorkspaceModule::music); }

std::vector<std::string> WorkspacePermissionGuide::pageOrder() const {
    std::vector<std::string> order;
    if (shows(WorkspaceModule::music)) order.emplace_back(kMusicDeclinedKey);
    // Adds an empty string, the playback block's place in the order. With both modules enabled the
    // list is the music key, "", then the notes key.
    if (showsPlaybackBlock()) order.emplace_back();
    if (shows(WorkspaceModule::notes)) order.emplace_back(kNotesDeclinedKey);
    return order;
}

std::vector<WorkspacePermissionGuide::Row> WorkspacePermissionGuide::rows(bool english, bool requestInFlight,
                                                                          bool updateLocked) const {
    std::vector<Row> rows;
    const auto row = [&](const char* key, std::string title, std::string purpose,
                         const std::optional<Status>& choice, bool retry) {
        const auto selection = pick(choice, english);
        Row made;
        made.key = key;
        made.title = std::move(title);
        made.purpose = std::move(purpose);
        made.status = selection;
        // No status gives buttons with "Allow"; a denied folder gives its status plus "Retry"; an
        // allowed one gives the status alone, its "Retry" label filled in but not called for.
        made.showsButtons = !selection || retry;
        made.allowLabel = !selection && !retry ? pickWorkspacePermissionGuide(english, "允许", "Allow") : pickWorkspacePermissionGuide(english, "重试", "Retry");
        made.declineLabel = declined(key) ? pickWorkspacePermissionGuide(english, "保持拒绝", "Keep declined") : pickWorkspacePermissionGuide(english, "拒绝", "Decline");
        // The gate disables the buttons without hiding them, so the row keeps its shape while a
        // question is out.
        made.enabled = !requestInFlight && !updateLocked;
        rows.push_back(std::move(made));
    };
    if (shows(WorkspaceModule::music)) {
        row(kMusicDeclinedKey, pickWorkspacePermissionGuide(english, "音乐资料库", "Music library"),
            pickWorkspacePermissionGuide(english, "浏览推荐、资料库和播放音乐。", "Browse recommendations and your library, and control playback."),
            musicChoice_, false);
    }
    if (shows(WorkspaceModule::notes)) {
        row(kNotesDeclinedKey, pickWorkspacePermissionGuide(english, "备忘录", "Notes"),
            pickWorkspacePermissionGuide(english, "从面板浏览备忘录，或将随手记保存到备忘录文件夹。",
                 "Browse your notes from the panel or save a Quick Note to the notes folder."),
            notesChoice_, notesRetry_);
    }
    return rows;
}

} // namespace tessory::app
