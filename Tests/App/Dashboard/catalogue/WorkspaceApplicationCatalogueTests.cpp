// The catalogue of installed applications: what a folder of desktop entries
// may hold that the scan must refuse or bound (links, FIFOs, oversized or
// empty files, wrong types, hidden names, depth, limits), which entries offer
// suggestions, the order, the search filter, and the re-check of a choice.

#include "Dashboard/catalogue/WorkspaceApplicationCatalogue.hpp"

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;

// Checks the application catalogue against real files in a temporary folder. Helpers write desktop
// entries into a user folder and a system folder, and a scan of both gives the candidates together
// with icons, programs and a flag for having hit a limit. Other tests cover what follows a scan:
// filtering by a query, matching wanted names, and reading a chosen entry again before it is
// accepted. Several tests rewrite or delete a file after reading it, to show that the later check
// uses the disk and not the earlier result.
void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next step reads it. Writing an existing path replaces its content, which the
    // tests that alter an entry rely on.
    std::ofstream(path, std::ios::binary) << text;
}

// Builds a minimal valid entry. The extra text lands in the same group after Exec, so each added
// key has to bring its own line break.
std::string entry(std::string_view name, std::string_view exec, std::string_view extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nExec=" + std::string(exec) + "\n" +
           std::string(extra);
}

// Gives each test an empty user folder, an empty system folder and one executable named tool,
// together with an environment that points only at them. The machine's own applications therefore
// cannot affect a result.
class CatalogueFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Folders reached through a link are not walked, so a temporary path that contains one has
        // to be resolved first or every scan would come back empty.
        root = fs::canonical(directory.path());
        home = root / "home/applications";
        system = root / "system/applications";
        fs::create_directories(home);
        fs::create_directories(system);
        program = root / "bin/tool";
        write(program, "#!/bin/sh\n");
        // A newly written file has no execute permission, which a program needs to be runnable.
        fs::permissions(program, fs::perms::owner_all);
        // The order is the precedence: for equal ids the user's folder wins over the system's.
        environment.applicationFolders = {home, system};
        // A bare program name such as tool is looked up here.
        environment.executableSearchPath = {root / "bin"};
    }

    // Keeps the scan's order, so comparing the result checks the sorting too.
    std::vector<std::string> ids(const WorkspaceApplicationScan& scan) const {
        std::vector<std::string> found;
        for (const auto& candidate : scan.entries) found.push_back(candidate.identifier);
        return found;
    }
    // Returns a pointer into the scan's own list, or null if the id is absent. The scan must
    // outlive it.
    const WorkspaceAppCandidate* find(const WorkspaceApplicationScan& scan, std::string_view id) const {
        for (const auto& candidate : scan.entries) {
            if (candidate.identifier == id) return &candidate;
        }
        return nullptr;
    }

    testing::TemporaryDirectory directory{"tessory-catalogue"};
    fs::path root, home, system, program;
    WorkspaceDesktopEnvironment environment;
};

TEST_F(CatalogueFixture, ListsOnlyRegularApplicationEntriesWithinTheirBounds) {
    write(home / "good.desktop", entry("Good", program.string(), "Icon=good-icon\n"));
    write(home / "bare.desktop", entry("Bare", "tool %U"));
    write(home / "empty.desktop", "");
    // The padding is one long comment, so the entry is valid and only its size can refuse it.
    write(home / "huge.desktop", entry("Huge", "tool", std::string(200'000, '#')));
    write(home / "link-type.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.com\n");
    write(home / "broken.desktop", "not a desktop entry\n");
    write(home / "notes.txt", entry("Text", "tool"));
    write(home / ".hidden.desktop", entry("Hidden name", "tool"));
    // This entry is well formed, so only its file name can keep it out of the list.
    write(home / "tessory.mac.panel.desktop", entry("Own", "tool"));
    write(home / "sub/nested.desktop", entry("Nested", "tool"));
    // One folder level below the root is read, a second is not.
    write(home / "sub/deeper/too-deep.desktop", entry("Too deep", "tool"));
    // Both links lead to good entries, one directly and one through a folder, so only being links
    // can keep them out.
    fs::create_symlink(home / "good.desktop", home / "linked.desktop");
    fs::create_directories(root / "elsewhere");
    write(root / "elsewhere/inside.desktop", entry("Inside", "tool"));
    fs::create_directory_symlink(root / "elsewhere", home / "linked-folder");
    // Opening a FIFO for reading waits for a writer, so the type has to be known before the file
    // is opened.
    ASSERT_EQ(::mkfifo((home / "fifo.desktop").c_str(), 0600), 0); // must not block the scan

    const auto scan = scanWorkspaceApplications(environment);
    // Refusing single files does not make a scan limited.
    EXPECT_FALSE(scan.limited);
    // The path below the folder becomes the id with a dash for the slash, so sub/nested.desktop is
    // sub-nested.desktop. The order follows the names Bare, Good and Nested.
    EXPECT_EQ(ids(scan), (std::vector<std::string>{"bare.desktop", "good.desktop", "sub-nested.desktop"}));
    EXPECT_EQ(scan.iconByPath.at((home / "good.desktop").string()), "good-icon");
    // The program each runs, as the process table will name it.
    EXPECT_EQ(scan.programByPath.at((home / "good.desktop").string()), program.string());
    // The entry says "tool %U": the field code is dropped and the name is resolved through the
    // search path to the full program path.
    EXPECT_EQ(scan.programByPath.at((home / "bare.desktop").string()), program.string());
    EXPECT_TRUE(scan.lastUsed.empty());
}

TEST_F(CatalogueFixture, DecidesWhichEntriesOfferSuggestions) {
    struct Case {
        const char* file;
        std::string text;
        bool suggests;
    };
    // A program needs an absolute path or a bare name found on the search path; bin/tool is
    // neither. Where TryExec is given it must be found too, even if Exec would run.
    const std::vector<Case> cases{
        {"runs.desktop", entry("Runs", program.string()), true},
        {"on-path.desktop", entry("On path", "tool --flag"), true},
        {"try-missing.desktop", entry("Try missing", "tool", "TryExec=/nonexistent/tool\n"), false},
        {"try-present.desktop", entry("Try present", "tool", "TryExec=tool\n"), true},
        {"missing-program.desktop", entry("Missing", "no-such-program"), false},
        {"relative-program.desktop", entry("Relative", "bin/tool"), false},
        {"bad-exec.desktop", entry("Bad exec", "\"unterminated"), false},
        {"no-exec.desktop", "[Desktop Entry]\nType=Application\nName=No exec\n", false},
    };
    for (const auto& item : cases) write(home / item.file, item.text);
    const auto scan = scanWorkspaceApplications(environment);
    for (const auto& item : cases) {
        const auto* candidate = find(scan, item.file);
        // An entry that cannot run is still listed, only without suggestions. Stopping here also
        // keeps a missing one from being read through a null pointer.
        ASSERT_NE(candidate, nullptr) << item.file;
        EXPECT_EQ(candidate->offersSuggestions, item.suggests) << item.file;
    }
}

TEST_F(CatalogueFixture, NamesAreCutCleanedAndSortedByLowerCaseThenPath) {
    write(home / "b.desktop", entry("beta", "tool"));
    write(home / "a2.desktop", entry("alpha", "tool"));
    write(home / "a1.desktop", entry("Alpha", "tool"));
    // Both characters are invisible format characters. Cleaning leaves nothing of the name, and
    // the entry falls back to "App".
    write(home / "format.desktop", entry("\u202E\u200B", "tool"));
    write(home / "long.desktop", entry(std::string(130, 'z'), "tool"));
    // Without a Name key the file name minus its extension is used.
    write(home / "Stem Name.desktop", "[Desktop Entry]\nType=Application\nExec=tool\n");
    const auto scan = scanWorkspaceApplications(environment);
    std::vector<std::string> names;
    for (const auto& candidate : scan.entries) names.push_back(candidate.name);
    // Alpha and alpha are equal in lower case, so the path decides and a1 comes before a2,
    // although a2 was written first. The 130 letters are cut to 120.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "App", "beta", "Stem Name", std::string(120, 'z')}));
    EXPECT_EQ(scan.entries[0].identifier, "a1.desktop");
}

TEST_F(CatalogueFixture, TheEarlierFolderOverridesAnEntryOfTheSameID) {
    // The user's copy cannot run, while the system's could. It must still win whole, with no
    // falling back to the other entry.
    write(home / "same.desktop", entry("Mine", "tool", "TryExec=/nonexistent/tool\n"));
    write(system / "same.desktop", entry("System", "tool"));
    write(system / "other.desktop", entry("Other", "tool"));
    const auto scan = scanWorkspaceApplications(environment);
    ASSERT_EQ(ids(scan), (std::vector<std::string>{"same.desktop", "other.desktop"}));
    EXPECT_EQ(find(scan, "same.desktop")->name, "Mine");
    EXPECT_FALSE(find(scan, "same.desktop")->offersSuggestions);
}

// What the menus leave out the picker does not list: a file handler or a
// helper (NoDisplay), an entry the user deleted (Hidden), and, through the
// user's copy of that name, the system entry the user hid. Such an entry
// cannot be chosen either, should it have become hidden since the scan.
TEST_F(CatalogueFixture, EntriesTheMenusLeaveOutAreNotListed) {
    write(home / "viewer.desktop", entry("View file", "tool", "NoDisplay=true\n"));
    write(home / "gone.desktop", entry("Gone", "tool", "Hidden=true\n"));
    // This copy is itself unlisted, yet it must still claim the id, or the system entry written
    // next would show up.
    write(home / "hid.desktop", entry("Hid", "tool", "NoDisplay=true\n"));
    write(system / "hid.desktop", entry("Hid", "tool"));
    write(system / "shown.desktop", entry("Shown", "tool", "NoDisplay=false\n"));
    const auto scan = scanWorkspaceApplications(environment);
    EXPECT_EQ(ids(scan), (std::vector<std::string>{"shown.desktop"}));

    // A copy of the candidate as the scan saw it, still visible; the file is then changed behind
    // it.
    const auto shown = *find(scan, "shown.desktop");
    write(system / "shown.desktop", entry("Shown", "tool", "NoDisplay=true\n"));
    EXPECT_THROW(confirmWorkspaceApplicationSelection(shown, environment), WorkspaceNativeError);
}

TEST_F(CatalogueFixture, FoldersWithALinkInTheirPathAreNotWalked) {
    write(system / "system.desktop", entry("System", "tool"));
    // The link is in the middle of the path and the last folder is a real one, so checking only
    // the final component would miss it. The second folder does not exist, which gives no entries
    // and no error.
    fs::create_directory_symlink(root / "system", root / "alias");
    environment.applicationFolders = {root / "alias/applications", root / "missing/applications"};
    EXPECT_TRUE(scanWorkspaceApplications(environment).entries.empty());
}

TEST_F(CatalogueFixture, LimitsEndTheScanAsLimitedWithWhatWasKept) {
    for (int index = 0; index < 6; ++index) {
        write(home / ("app" + std::to_string(index) + ".desktop"), entry("App " + std::to_string(index), "tool"));
    }
    struct Case {
        WorkspaceApplicationScanLimits limits;
        std::size_t kept;
        bool limited;
    };
    // With six files, a limit of exactly six is enough and does not count as limited. Allowing
    // five examined items or three kept applications ends the scan early, and what was found until
    // then is returned.
    for (const auto& item : std::vector<Case>{{{6, 256, 2}, 6, false},
                                              {{5, 256, 2}, 5, true},
                                              {{2048, 3, 2}, 3, true},
                                              {{2048, 6, 2}, 6, false}}) {
        const auto scan = scanWorkspaceApplications(environment, {}, item.limits);
        EXPECT_EQ(scan.entries.size(), item.kept) << item.limits.examinedItems << " " << item.limits.keptApplications;
        EXPECT_EQ(scan.limited, item.limited) << item.limits.examinedItems << " " << item.limits.keptApplications;
    }
    std::stop_source stop;
    // The stop is requested before the scan starts, so nothing is read. Being stopped is not
    // reported as limited, which is only for reaching a bound.
    stop.request_stop();
    const auto stopped = scanWorkspaceApplications(environment, stop.get_token());
    EXPECT_TRUE(stopped.entries.empty());
    EXPECT_FALSE(stopped.limited);
}

TEST(WorkspaceApplicationFilterTests, MatchesNamesIgnoringCaseButNotDiacritics) {
    const std::vector<WorkspaceAppCandidate> entries{{"/a/cafe.desktop", "Café", "cafe.desktop", true},
                                                     {"/a/term.desktop", "terminal", "term.desktop", false},
                                                     {"/a/edit.desktop", "Text Editor", "edit.desktop", true}};
    struct Case {
        std::string query;
        std::vector<std::string> ids;
    };
    // White space around the query is ignored, and a blank query keeps the whole list in its given
    // order. In the last case the query is cut to 100 characters before it is trimmed: that leaves
    // only spaces, so everything matches. Trimming first would search for zzz and find nothing.
    const std::vector<Case> cases{
        {"", {"cafe.desktop", "term.desktop", "edit.desktop"}},
        {"  \n", {"cafe.desktop", "term.desktop", "edit.desktop"}},
        {"TERM", {"term.desktop"}},
        {" editor ", {"edit.desktop"}},
        {"café", {"cafe.desktop"}},
        {"cafe", {}},
        // Only the first 100 characters count: the rest cannot refuse a match.
        {std::string(100, ' ') + "zzz", {"cafe.desktop", "term.desktop", "edit.desktop"}},
    };
    for (const auto& item : cases) {
        std::vector<std::string> found;
        for (const auto& candidate : filteredWorkspaceApplications(entries, item.query, "en_US")) {
            found.push_back(candidate.identifier);
        }
        EXPECT_EQ(found, item.ids) << "query \"" << item.query << "\"";
    }
}

TEST_F(CatalogueFixture, AChoiceIsReadAgainBeforeItIsPinned) {
    const auto path = home / "chosen.desktop";
    write(path, entry("Chosen", "tool"));
    auto chosen = readWorkspaceApplicationCandidate(path, environment);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(confirmWorkspaceApplicationSelection(chosen->candidate, environment), path);

    // Turns the outcome into text, so that a refusal can be compared by its message and an
    // acceptance cannot pass for one.
    const auto textOf = [&](const WorkspaceAppCandidate& candidate) {
        try {
            confirmWorkspaceApplicationSelection(candidate, environment);
        } catch (const WorkspaceNativeError& error) {
            return error.text();
        }
        return std::string("accepted");
    };
    auto renamed = chosen->candidate;
    // The file on disk is unchanged and still runs, so the differing letter alone causes the
    // refusal.
    renamed.identifier = "Chosen.desktop"; // compared exactly
    EXPECT_EQ(textOf(renamed), kWorkspaceAppIdentityChangedText);
    // The candidate still says the entry could run; only the new content on disk can refuse it.
    write(path, entry("Chosen", "no-such-program"));
    EXPECT_EQ(textOf(chosen->candidate), kWorkspaceNoRunnableAppText);
    // A file that has vanished gives the same message as one with nothing to run.
    fs::remove(path);
    EXPECT_EQ(textOf(chosen->candidate), kWorkspaceNoRunnableAppText);
}

TEST(WorkspaceApplicationNameMatchTests, MatchesFileNamesInTheOrderAsked) {
    const std::vector<WorkspaceAppCandidate> entries{{"/a/Cursor.desktop", "Cursor", "Cursor.desktop", true},
                                                     {"/a/notion.desktop", "Notion", "notion.desktop", true},
                                                     {"/b/cursor.desktop", "cursor 2", "b-cursor.desktop", true}};
    // Names are compared with the file name without its extension, ignoring case, and results
    // follow the order of the request. The name chatgpt has no file and is skipped. Two files
    // match cursor, and the earlier entry is taken although the later one has the exact case.
    const auto found = matchingWorkspaceAppNames(entries, {"notion", "chatgpt", "cursor"});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].identifier, "notion.desktop");
    EXPECT_EQ(found[1].identifier, "Cursor.desktop");
}

// The real entries this machine ships, copied into a private data folder:
// every one is read without an exception, and each listed id is a copied file.
TEST(WorkspaceApplicationSystemEntriesTests, ReadsTheInstalledEntriesCopiedIntoAPrivateFolder) {
    testing::TemporaryDirectory directory{"tessory-system-entries"};
    const auto folder = fs::canonical(directory.path()) / "share/applications";
    fs::create_directories(folder);
    std::size_t copied = 0;
    std::error_code error;
    // With the error code a machine lacking this folder gives an empty loop instead of an
    // exception.
    for (const auto& item : fs::directory_iterator("/usr/share/applications", error)) {
        // The regular file test follows links, so links have to be excluded separately.
        if (item.is_regular_file() && !item.is_symlink() && item.path().extension() == ".desktop") {
            // Only the top level is copied, so each id equals its file name, which the check at
            // the end relies on.
            fs::copy_file(item.path(), folder / item.path().filename());
            ++copied;
        }
    }
    // A machine without any still runs the scan over one entry of its own.
    if (copied == 0) write(folder / "fallback.desktop", entry("Fallback", "/bin/sh"));
    // The data home does not exist, which keeps the user's own entries out. The scan looks in the
    // applications folder below each data folder, so share leads to the copies.
    const auto environment = WorkspaceDesktopEnvironment::fromVariables(
        {{"XDG_DATA_HOME", (fs::canonical(directory.path()) / "none").string()},
         {"XDG_DATA_DIRS", (fs::canonical(directory.path()) / "share").string()},
         {"PATH", "/usr/bin:/bin"}});
    const auto scan = scanWorkspaceApplications(environment);
    EXPECT_FALSE(scan.entries.empty());
    for (const auto& candidate : scan.entries) {
        EXPECT_TRUE(fs::is_regular_file(folder / candidate.identifier)) << candidate.identifier;
        EXPECT_FALSE(candidate.name.empty());
    }
}

} // namespace
} // namespace tessory::app
