// The permission guide's rows for the enabled modules and what this system
// offers them: which rows exist, what each shows after opening, allowing,
// declining and retrying, the gate that refuses requests, the playback
// reading answers, and that no text sends the user to a settings pane.

#include "Surface/guides/WorkspacePermissionGuide.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using WorkspacePermissionGuideGuide = WorkspacePermissionGuide;
using Notes = WorkspacePermissionGuideGuide::NotesAccess;
// Each key names its row in the guide. The notes key is also the preference under which declining
// is stored, as the retry test reads back.
constexpr const char* kMusic = WorkspacePermissionGuideGuide::kMusicDeclinedKey;
constexpr const char* kNotes = WorkspacePermissionGuideGuide::kNotesDeclinedKey;

// What the guides of one test share: a preferences store in a temporary folder and the answers the
// system would give. The folder is declared before the store because the store's path is built
// from it. The guides call back into this object, so it must outlive them.
struct World {
    tessory::testing::TemporaryDirectory folder{"tessory-permission-guide"};
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(folder / "config", "tessory.test");
    Notes notes = Notes::allowed;
    // False means the question was answered and no player runs; an empty value means there was no
    // answer, which the guide words differently.
    std::optional<bool> player = false;

    // Makes a new guide over the same preferences, so a second call stands for opening the page
    // again later. Both callbacks read the fields when they are called, so a test can change an
    // answer after the guide is made.
    WorkspacePermissionGuideGuide guide(std::set<WorkspaceModule> modules,
                WorkspaceNativeCapabilities capabilities = WorkspaceNativeCapabilities::platformDefault()) {
        return WorkspacePermissionGuideGuide({.modules = std::move(modules),
                      .capabilities = capabilities,
                      .preferences = defaults,
                      .playerRunning = [this] { return player; },
                      .notesAccess = [this] { return notes; }});
    }
};

// Finds a row by its key, or gives null when there is none. The pointer leads into the vector
// passed in: with a temporary from rows() it lasts only to the end of the statement, which is why
// tests that look at a row for longer keep the vector or copy the row.
const WorkspacePermissionGuideGuide::Row* rowOf(const std::vector<WorkspacePermissionGuideGuide::Row>& rows, const std::string& key) {
    for (const auto& row : rows) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

// Weather and files need no permission and add no row; music comes before notes. The playback
// block follows the music module alone.
TEST(WorkspacePermissionGuide, ShowsOneRowPerEnabledModuleThatNeedsOne) {
    World world;
    struct Row {
        std::set<WorkspaceModule> modules;
        std::vector<std::string> keys;
        bool playback;
    } rows[] = {
        {{}, {}, false},
        {{WorkspaceModule::weather, WorkspaceModule::files}, {}, false},
        {{WorkspaceModule::notes}, {kNotes}, false},
        {{WorkspaceModule::music}, {kMusic}, true},
        {{WorkspaceModule::music, WorkspaceModule::notes}, {kMusic, kNotes}, true},
    };
    for (const auto& row : rows) {
        auto guide = world.guide(row.modules);
        guide.open();
        std::vector<std::string> keys;
        // The flags of rows() are, in order, whether to write English, whether a request is in
        // flight and whether an installation locks the page.
        for (const auto& shown : guide.rows(true, false, false)) keys.push_back(shown.key);
        EXPECT_EQ(keys, row.keys);
        EXPECT_EQ(guide.showsPlaybackBlock(), row.playback);
    }
}

// The page reads: the music row, the playback reading's block under it,
// then the notes row.
TEST(WorkspacePermissionGuide, ThePlaybackBlockStandsBetweenTheMusicAndTheNotesRows) {
    // The playback block has a place of its own in the page order although rows() does not list
    // it, so this order holds one entry more than the rows whenever music is enabled.
    World world;
    struct Case {
        std::set<WorkspaceModule> modules;
        std::vector<std::string> order;
    } cases[] = {
        {{}, {}},
        {{WorkspaceModule::notes}, {kNotes}},
        {{WorkspaceModule::music}, {kMusic, ""}},
        {{WorkspaceModule::music, WorkspaceModule::notes}, {kMusic, "", kNotes}},
    };
    for (const auto& c : cases) {
        auto guide = world.guide(c.modules);
        guide.open();
        EXPECT_EQ(guide.pageOrder(), c.order);
    }
}

// Covers what open() alone settles, before any button is pressed: a row with nothing to ask for
// has a status and no buttons, and an undecided one has buttons and no status.
TEST(WorkspacePermissionGuide, RowsStartFromWhatTheSystemOffersNow) {
    World world;
    auto guide = world.guide({WorkspaceModule::music, WorkspaceModule::notes});
    guide.open();
    auto rows = guide.rows(true, false, false);
    ASSERT_TRUE(rowOf(rows, kMusic) && rowOf(rows, kNotes));
    EXPECT_EQ(rowOf(rows, kMusic)->status, "This system has no music library service to connect; nothing to allow.");
    EXPECT_FALSE(rowOf(rows, kMusic)->showsButtons) << "nothing to request where no library exists";
    EXPECT_EQ(rowOf(rows, kNotes)->status, "Allowed") << "notes are files of the user's";
    EXPECT_FALSE(rowOf(rows, kNotes)->showsButtons);

    // With a library to connect, the music row reads as allowed straight after opening. The first
    // flag is false, so the status comes in Chinese.
    auto withLibrary = world.guide({WorkspaceModule::music}, {.musicPlayback = true, .musicLibrary = true});
    withLibrary.open();
    EXPECT_EQ(rowOf(withLibrary.rows(false, false, false), kMusic)->status, "已允许");

    world.notes = Notes::undecided;
    auto pending = world.guide({WorkspaceModule::notes});
    pending.open();
    // The rows are kept in a variable because the pointer below is used over several statements.
    const auto pendingRows = pending.rows(true, false, false);
    const auto* notes = rowOf(pendingRows, kNotes);
    EXPECT_EQ(notes->status, std::nullopt) << "an undecided probe leaves the row at Allow";
    EXPECT_TRUE(notes->showsButtons);
    EXPECT_EQ(notes->allowLabel, "Allow");
    EXPECT_EQ(notes->declineLabel, "Decline");
}

TEST(WorkspacePermissionGuide, NotesRetryUntilAllowedAndDeclineSkips) {
    World world;
    world.notes = Notes::needsNotesRunning;
    auto guide = world.guide({WorkspaceModule::notes});
    guide.open();
    // allow() returns whether the request was let through, not whether access was granted: it is
    // true here although the notes are not ready.
    ASSERT_TRUE(guide.allow(kNotes, false, false));
    auto row = *rowOf(guide.rows(true, false, false), kNotes);
    EXPECT_EQ(row.status, "Not ready yet. Retry here once the notes folder is available.");
    EXPECT_TRUE(row.showsButtons);
    EXPECT_EQ(row.allowLabel, "Retry");

    guide.decline(kNotes);
    row = *rowOf(guide.rows(true, false, false), kNotes);
    EXPECT_EQ(row.status, "Skipped");
    EXPECT_FALSE(row.showsButtons) << "declining clears the retry";
    // Declining is written to the preferences, so it outlasts this guide and is found by the next
    // one.
    EXPECT_EQ(world.defaults->boolean(kNotes), true);

    auto reopened = world.guide({WorkspaceModule::notes});
    // The undecided answer leaves the row open after the page opens, so its buttons can be seen.
    // The stored refusal then turns "Decline" into "Keep declined".
    world.notes = Notes::undecided;
    reopened.open();
    EXPECT_EQ(rowOf(reopened.rows(true, false, false), kNotes)->declineLabel, "Keep declined");
    world.notes = Notes::allowed;
    // A granted request wins over the refusal stored earlier: the row ends without buttons.
    ASSERT_TRUE(reopened.allow(kNotes, false, false));
    EXPECT_FALSE(rowOf(reopened.rows(true, false, false), kNotes)->showsButtons) << "allowed: no buttons";
}

// A folder that refuses access is named as soon as the page opens, and
// keeps Retry: the user mends the folder, and Retry reads it again.
TEST(WorkspacePermissionGuide, ARefusingNotesFolderIsNamedWithRetryUntilItIsRead) {
    World world;
    world.notes = Notes::denied;
    auto guide = world.guide({WorkspaceModule::notes});
    guide.open();
    // Unlike an undecided folder, which shows "Allow" and no status, a refusing one shows its
    // reason and "Retry" from the start. The decline button keeps its plain label since nothing
    // was declined before.
    auto row = *rowOf(guide.rows(true, false, false), kNotes);
    EXPECT_EQ(row.status, "The notes folder refuses access. Check its permissions, then retry here.");
    EXPECT_TRUE(row.showsButtons);
    EXPECT_EQ(row.allowLabel, "Retry");
    EXPECT_EQ(row.declineLabel, "Decline");
    EXPECT_EQ(rowOf(guide.rows(false, false, false), kNotes)->status,
              "备忘录文件夹拒绝访问。请检查该文件夹的访问权限，再在此重试。");

    ASSERT_TRUE(guide.allow(kNotes, false, false));
    EXPECT_EQ(rowOf(guide.rows(true, false, false), kNotes)->allowLabel, "Retry") << "still refused";
    // The same guide sees the change without being opened again, because allow() asks for the
    // notes access anew each time.
    world.notes = Notes::allowed;
    ASSERT_TRUE(guide.allow(kNotes, false, false));
    row = *rowOf(guide.rows(true, false, false), kNotes);
    EXPECT_EQ(row.status, "Allowed");
    EXPECT_FALSE(row.showsButtons);
}

TEST(WorkspacePermissionGuide, TheGateRefusesAndDisablesWhileBusyOrInstalling) {
    World world;
    // Undecided notes have no status of their own, so a status that appeared below could come only
    // from a request that was wrongly let through.
    world.notes = Notes::undecided;
    auto guide = world.guide({WorkspaceModule::music, WorkspaceModule::notes});
    guide.open();
    // Either flag is enough to refuse, so each is tried without the other. Both kinds of request
    // return false, and rows() disables every row under the same flags.
    for (const auto& [inFlight, locked] : {std::pair{true, false}, std::pair{false, true}}) {
        EXPECT_FALSE(guide.allow(kNotes, inFlight, locked));
        EXPECT_FALSE(guide.allowPlaybackReading(inFlight, locked));
        EXPECT_EQ(guide.playbackStatus(true), std::nullopt) << "a refused request shows nothing";
        for (const auto& row : guide.rows(true, inFlight, locked)) EXPECT_FALSE(row.enabled);
    }
    // With the gate open again the notes row is as it was after opening: the refused requests left
    // no trace.
    EXPECT_EQ(rowOf(guide.rows(true, false, false), kNotes)->status, std::nullopt);
}

// The three answers about a player map to three texts. In the last row the system offers no
// playback, and that outweighs a player that is running.
TEST(WorkspacePermissionGuide, PlaybackReadingAnswersFromTheSessionBus) {
    World world;
    auto guide = world.guide({WorkspaceModule::music});
    struct Row {
        std::optional<bool> player;
        WorkspaceNativeCapabilities capabilities;
        const char* status;
    } rows[] = {
        {true, WorkspaceNativeCapabilities::platformDefault(), "Allowed"},
        {false, WorkspaceNativeCapabilities::platformDefault(), "Open a media player first."},
        {std::nullopt, WorkspaceNativeCapabilities::platformDefault(), "Music playback status is temporarily unavailable."},
        {true, {}, "Music playback status is temporarily unavailable."},
    };
    for (const auto& row : rows) {
        world.player = row.player;
        // A new guide for each row keeps a status from the row before out of the result. Playback
        // reading works here without open().
        auto each = world.guide({WorkspaceModule::music}, row.capabilities);
        ASSERT_TRUE(each.allowPlaybackReading(false, false));
        EXPECT_EQ(each.playbackStatus(true), row.status);
    }
    // The guide made before the loop has asked nothing yet, and reads this answer when the request
    // is made. One request then serves both languages below.
    world.player = true;
    ASSERT_TRUE(guide.allowPlaybackReading(false, false));
    EXPECT_EQ(guide.playbackStatus(false), "已允许");
    EXPECT_EQ(guide.playbackStatus(true), "Allowed") << "a status follows the panel's language";
}

// A status set in one language reads in the other after the panel's language
// changed: an English page never keeps a Chinese status, nor the reverse.
TEST(WorkspacePermissionGuide, StatusesFollowALanguageChange) {
    World world;
    world.notes = Notes::needsNotesRunning;
    auto guide = world.guide({WorkspaceModule::music, WorkspaceModule::notes});
    guide.open();
    // The request is made once, before the loop. Both passes read the same outcome, so the words
    // must be chosen when the rows are read and not when the status is set.
    ASSERT_TRUE(guide.allow(kNotes, false, false));
    for (const bool english : {true, false}) {
        const auto rows = guide.rows(english, false, false);
        EXPECT_EQ(rowOf(rows, kMusic)->status, english
                      ? "This system has no music library service to connect; nothing to allow."
                      : "这个系统没有可连接的音乐资料库服务，无需授权。");
        EXPECT_EQ(rowOf(rows, kNotes)->status, english ? "Not ready yet. Retry here once the notes folder is available."
                                                       : "暂未完成。备忘录文件夹可用后可在此重试。");
    }
    // Declining replaces the music row's status even though that row offers no buttons here, and
    // the new status follows the language as well.
    guide.decline(kMusic);
    EXPECT_EQ(rowOf(guide.rows(true, false, false), kMusic)->status, "Skipped");
    EXPECT_EQ(rowOf(guide.rows(false, false, false), kMusic)->status, "已跳过");
}

// Gathers the texts in both languages first and searches them afterwards, each for the phrases of
// both languages, so a phrase left in the wrong language is found too.
TEST(WorkspacePermissionGuide, NoTextSendsTheUserToASettingsPane) {
    using Playback = WorkspacePermissionGuideGuide::PlaybackAccess;
    std::vector<std::string> texts;
    for (const bool english : {true, false}) {
        // The access values are listed by hand here and for the notes below. A new value must be
        // added to its list, or its text goes unchecked.
        for (const auto access : {Playback::allowed, Playback::needsMusicRunning, Playback::unavailable})
            texts.push_back(WorkspacePermissionGuideGuide::playbackText(access, english));
        for (const auto access : {Notes::allowed, Notes::denied, Notes::undecided, Notes::needsNotesRunning, Notes::unavailable})
            texts.push_back(WorkspacePermissionGuideGuide::notesText(access, english));
        World world;
        // Without capabilities and with the platform's own, a row can word its status differently,
        // so the rows of both are gathered.
        for (const auto& capabilities : {WorkspaceNativeCapabilities{}, WorkspaceNativeCapabilities::platformDefault()}) {
            auto guide = world.guide({WorkspaceModule::music, WorkspaceModule::notes}, capabilities);
            guide.open();
            for (const auto& row : guide.rows(english, false, false)) {
                texts.push_back(row.purpose);
                // A row still waiting for an answer has no status, so only its purpose is
                // gathered.
                if (row.status) texts.push_back(*row.status);
            }
        }
    }
    for (const auto& text : texts) {
        EXPECT_EQ(text.find("System Settings"), std::string::npos) << text;
        EXPECT_EQ(text.find("系统设置"), std::string::npos) << text;
        EXPECT_EQ(text.find("Apple"), std::string::npos) << text;
    }
}

} // namespace
} // namespace tessory::app
