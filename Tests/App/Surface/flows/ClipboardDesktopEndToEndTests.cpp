// The clipboard history as a new user meets it, against the real application
// (its test build, `tessory-e2e`) on a private X server, with xclip as the
// other program that copies and pastes, and the history's key in a real
// Secret Service on a private D-Bus session: the page opens on a fresh
// start, automatic saving is switched on with its control, copies made while
// the panel is closed are saved with their times, the home tile puts one back
// on the clipboard, a concealed copy is not saved, and all of it is there
// again after the application restarts; a second start hands over to the
// running copy and the copy is saved once; a history of 200,000 saved items
// shows its newest rows on the page and the home tile, and its page scrolls
// and turns to older rows. A screenshot of each step lands in
// "clipboard-desktop-artifacts/<test>/" of the working folder.

#include "App/CodexAccounts/signin/LoopbackTestSupport.hpp"
#include "App/Surface/flows/AccountFlowsFixture.hpp"
#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"
#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"
#include "TessoryPlatform/keychain/KeychainSelection.hpp"
#include "TessoryPlatform/pasteboard/VirtualDisplay.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <thread>
#include <tuple>

namespace tessory::testing::flows {
namespace {

using namespace application;
using namespace std::chrono_literals;

// One line of a list as the probe logged it: its text and where it is.
struct Line {
    std::string text;
    int y = 0;
};

// The machine's own SQLite files with their flushes left out: a history of
// 200,000 items written one transaction each, as the store writes them,
// would wait for the disk 200,000 times. What lands in the file is the same;
// only a power loss while it is written could tell. Used to fill a history
// while the application is not running, never by the application itself.
class UnflushedSqliteFiles {
public:
    static constexpr const char* kName = "tessory-test-unflushed";

    static void install() {
        static const bool installed = [] {
            base_ = sqlite3_vfs_find(nullptr);
            vfs_ = *base_;
            vfs_.pNext = nullptr;
            vfs_.zName = kName;
            vfs_.xOpen = &open;
            vfs_.xDelete = &remove;
            return sqlite3_vfs_register(&vfs_, 0) == SQLITE_OK;
        }();
        ASSERT_TRUE(installed);
    }

    static int openDatabase(const char* path, sqlite3** connection, int flags) {
        return sqlite3_open_v2(path, connection, flags, kName);
    }

private:
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        const int result = base_->xOpen(base_, name, file, flags, outFlags);
        if (result != SQLITE_OK || !file->pMethods) return result;
        // The file stays the machine's; only its table of methods is one
        // whose flush does nothing.
        std::lock_guard lock(mutex_);
        auto [methods, made] = methods_.try_emplace(file->pMethods, *file->pMethods);
        if (made) methods->second.xSync = [](sqlite3_file*, int) { return SQLITE_OK; };
        file->pMethods = &methods->second;
        return result;
    }
    // A journal is removed without flushing its folder.
    static int remove(sqlite3_vfs*, const char* name, int) { return base_->xDelete(base_, name, 0); }

    static inline sqlite3_vfs* base_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline std::mutex mutex_;
    static inline std::map<const sqlite3_io_methods*, sqlite3_io_methods> methods_;
};

// The text of saved item `index`: its number first, then words up to a
// length of 200 to 4,096 bytes, as copies of mails, code and links run.
std::string savedItemText(std::int64_t index, std::mt19937& random) {
    static const char* const kWords[] = {"the",     "meeting", "notes",   "deploy", "function", "return",
                                         "invoice", "address", "budget",  "draft",  "review",   "https://example.com/docs/",
                                         "café",    "Straße",  "résumé",  "{",      "}",        "token"};
    char number[32];
    std::snprintf(number, sizeof number, "Saved item %06lld:", static_cast<long long>(index));
    std::string text = number;
    const std::size_t target = std::uniform_int_distribution<std::size_t>(200, 4'096)(random);
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    while (text.size() < target) text += std::string(" ") + kWords[word(random)];
    return text;
}

class ClipboardDesktopEndToEndTests : public ApplicationOnVirtualScreenTest {
protected:
    explicit ClipboardDesktopEndToEndTests(int width = 1280, int height = 800)
        : ApplicationOnVirtualScreenTest("clipboard-desktop-artifacts",
                                         std::to_string(width) + "x" + std::to_string(height) + "x24"),
          width_(width), height_(height) {}

    void SetUp() override {
        ApplicationOnVirtualScreenTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(onPath("xclip")) << "xclip is part of the test machine";
        ASSERT_TRUE(emptiedSessionKeyring(secrets_));
        std::filesystem::remove_all(artifacts / ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    void TearDown() override {
        if (application.pid > 0) {
            EXPECT_NO_FATAL_FAILURE(stop());
        }
        ApplicationOnVirtualScreenTest::TearDown();
    }

    std::filesystem::path dataFolder() const { return home_.path() / ".local" / "share"; }

    std::filesystem::path historyFile() const {
        return dataFolder() / "tessory.mac.stable" / "Clipboard" / "v1" / "history.sqlite";
    }

    // A first start, as a new user's: the clipboard page opens and the
    // application makes its history; then it ends.
    void makeTheHistory(const std::string& language = "en") {
        ASSERT_NO_FATAL_FAILURE(start(language));
        ASSERT_NO_FATAL_FAILURE(openPanel());
        ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.open-settings"); })) << log->seen();
        ASSERT_TRUE(log->waitUntil([&] { return std::filesystem::exists(historyFile()); }, 60s)) << log->seen();
        ASSERT_NO_FATAL_FAILURE(stop());
    }

    // Saves `items` items into the history the application made on its first
    // start, through the store it opens, with its key from the session's
    // keyring; item i is saved i seconds after the first, the newest a minute
    // ago. The application is not running meanwhile.
    void fillHistory(std::int64_t items) {
        ASSERT_NO_FATAL_FAILURE(UnflushedSqliteFiles::install());
        platform::KeychainEnvironment environment;
        environment.folders = {home_.path().string(), dataFolder().string(), (home_.path() / ".config").string()};
        environment.sessionBusAddress = secrets_->busAddress();
        const auto keychain = platform::selectUserKeychain(environment);
        ASSERT_TRUE(keychain.available()) << keychain.fallbackReason;
        ASSERT_EQ(keychain.kind, platform::KeychainBackendKind::secretService);
        const std::string identifier = "tessory.mac.stable";
        storage::ClipboardHistoryStore store(
            dataFolder() / identifier / "Clipboard" / "v1",
            std::make_shared<clipboard::ClipboardOwnKeyCustody>(
                keychain.keychain, identifier + std::string(clipboard::ClipboardOwnKeyCustody::kServiceSuffix)),
            INT64_MAX, &UnflushedSqliteFiles::openDatabase);
        const auto yes = [] { return true; };
        store.open(false, yes, yes);
        std::mt19937 random(106);
        const auto first = std::chrono::system_clock::now() - std::chrono::minutes(1) - std::chrono::seconds(items);
        for (std::int64_t index = 0; index < items; ++index) {
            store.append(savedItemText(index, random), first + std::chrono::seconds(index), yes, yes);
        }
        EXPECT_EQ(store.itemCount(yes), items);
        store.close();
    }

    // `language`: the session's, "en" or "zh_CN".
    void start(const std::string& language = "en") {
        application = startAnother(language);
        log = std::make_unique<ApplicationLog>(application.output);
        ASSERT_TRUE(waitForStage("presence")) << log->seen();
    }

    // A start of the application on this test's session and home.
    Child startAnother(const std::string& language = "en") {
        // Nothing here signs in: the account services only need somewhere to point.
        return spawn({TESSORY_E2E_EXECUTABLE},
                     desktopEnvironment({display, home_.path(), language, secrets_->busAddress(), &issuer_,
                                         freePorts(), "/bin/false"}),
                     true);
    }

    // Ended as the desktop session ends it: a clean exit.
    void stop() {
        const int status = endAsTheSessionEnds(application, log.get());
        ::close(application.output);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (log ? log->seen() : "");
    }

    // Waits until the stage settles once more than it had so far.
    bool waitForStage(const std::string& stage) {
        const auto line = "stage " + stage + " settled";
        const auto count = [&] {
            std::size_t found = 0;
            for (auto at = log->seen().find(line); at != std::string::npos; at = log->seen().find(line, at + 1)) {
                ++found;
            }
            return found;
        };
        const auto before = count();
        // The first is the start's, which takes longest on busy cores.
        return log->waitUntil([&] { return count() > before; }, kStartBudget);
    }

    void openPanel() {
        clickAt(width_ / 2, 12);
        ASSERT_TRUE(waitForStage("controlCenter")) << log->seen();
    }

    // Back to the home, then the pointer leaves the panel, which closes it.
    void closePanel() {
        ASSERT_NO_FATAL_FAILURE(click("tessory.page.back"));
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.home.preview"); })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(leavePanel());
    }

    // The pointer leaves the panel, which closes it.
    void leavePanel() {
        run({"xdotool", "mousemove", std::to_string(width_ / 2), std::to_string(height_ - 100)},
            {"DISPLAY=" + display});
        ASSERT_TRUE(waitForStage("presence")) << log->seen();
    }

    bool shown(const std::string& name) const {
        const auto* item = log->view(name);
        return item && item->visible;
    }

    // Waits until `name` is shown, enabled and in place for two passes of the
    // probe, no card gliding, and sets `item` to it.
    void waitEnabledInPlace(const std::string& name, const ViewItem*& item) {
        ASSERT_TRUE(log->waitUntil([&] {
            item = log->view(name);
            return item && log->clickable(*item);
        })) << name << " never showed enabled\n"
            << log->seen();
    }

    void click(const std::string& name) {
        const ViewItem* item = nullptr;
        ASSERT_NO_FATAL_FAILURE(waitEnabledInPlace(name, item));
        clickAt(item->x, item->y);
    }

    // Clicks `name` until `shows` is shown. The panel changes its size as
    // it goes from a page to the home; on a loaded machine the X server may
    // place the window a moment after the application reported where its
    // button is, and a click that lands meanwhile does nothing: it is made
    // again while the button is still there and the step's result is not.
    void clickUntil(const std::string& name, const std::string& shows) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(click(name));
            if (log->waitUntil([&] { return shown(shows) || !shown(name); }, 10s)) break;
        }
        ASSERT_TRUE(log->waitUntil([&] { return shown(shows); })) << shows << " never showed\n" << log->seen();
    }

    // Starts the application in English and turns automatic saving on from
    // the clipboard page's settings; the clipboard page stays shown.
    void startWithAutomaticSaving() {
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(openPanel());
        ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.open-settings"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.automatic"));
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* automatic = log->view("tessory.clipboard.automatic");
            return automatic && automatic->text == "on";
        })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.back"));
    }

    // In each language: the tile's way to the history expands the clipboard
    // card in place on the home, the history in it; the card's own button
    // closes it again.
    void opensTheCardInPlaceInEachLanguage() {
        for (const std::string language : {"en", "zh_CN"}) {
            SCOPED_TRACE(language);
            ASSERT_NO_FATAL_FAILURE(start(language));
            ASSERT_NO_FATAL_FAILURE(openPanel());
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.home.open"));
            ASSERT_TRUE(log->waitUntil([&] {
                return shown("tessory.clipboard.history") && shown("tessory.clipboard.open-settings");
            })) << log->seen();
            EXPECT_FALSE(shown("tessory.page.back")) << "the home, not the clipboard page";
            ASSERT_NO_FATAL_FAILURE(expectNoLimitationStays());
            ASSERT_NO_FATAL_FAILURE(screenshot("card-in-place-" + language + "-" + std::to_string(width_)));
            ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.collapse.clipboard"));
            ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.home.preview"); })) << log->seen();
            ASSERT_NO_FATAL_FAILURE(stop());
        }
    }

    // With automatic saving off, in each language: the page's settings save
    // what another program copied; the saved row's menu marks it a
    // favourite and takes the mark off again; clearing the history asks
    // first, and cancelling keeps it.
    void savesAndClearsFromTheSettingsInEachLanguage() {
        for (const std::string language : {"en", "zh_CN"}) {
            SCOPED_TRACE(language);
            const bool english = language == "en";
            const auto say = [english](const char* chinese, const char* inEnglish) {
                return std::string(english ? inEnglish : chinese);
            };
            const std::string shot = language + "-" + std::to_string(width_);
            ASSERT_NO_FATAL_FAILURE(start(language));
            ASSERT_NO_FATAL_FAILURE(openPanel());
            ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
            ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.open-settings"); })) << log->seen();
            ASSERT_NO_FATAL_FAILURE(copyElsewhere("saved by hand"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.open-settings"));
            ASSERT_NO_FATAL_FAILURE(scrollTo("tessory.clipboard.settings", "tessory.clipboard.save-current"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.save-current"));
            ASSERT_TRUE(log->waitUntil([&] {
                const auto* notice = log->view("tessory.clipboard.notice");
                return notice && notice->visible && notice->text == say("已保存", "Saved");
            })) << log->seen();
            ASSERT_NO_FATAL_FAILURE(screenshot("settings-saved-" + shot));
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.back"));
            ASSERT_TRUE(log->waitUntil([&] { return pageRows().size() == 1; })) << log->seen();
            EXPECT_TRUE(pageRows().front().starts_with("saved by hand | ")) << pageRows().front();

            // The row's menu, opened with the right button, names the mark it sets.
            std::string row;
            for (const auto& [name, item] : log->views("tessory.clipboard.row."))
                if (item.visible && name.find('.', std::string("tessory.clipboard.row.").size()) == std::string::npos)
                    row = name;
            ASSERT_FALSE(row.empty()) << log->seen();
            const auto menuEntry = [&](const char* action, const std::string& label) {
                // The rows take no clicks while a menu shows, nor while the
                // last one is on its way out: the row is clicked once it is
                // enabled again and in place, as `click` does.
                const ViewItem* at = nullptr;
                ASSERT_NO_FATAL_FAILURE(waitEnabledInPlace(row, at));
                run({"xdotool", "mousemove", std::to_string(at->x), std::to_string(at->y), "click", "3"},
                    {"DISPLAY=" + display});
                ASSERT_TRUE(log->waitUntil([&] {
                    const auto* entry = log->view(row + "." + action);
                    return entry && entry->visible && entry->text == label;
                })) << row
                    << "." << action << " never read \"" << label << "\"\n"
                    << log->seen();
            };
            ASSERT_NO_FATAL_FAILURE(menuEntry("favorite", say("收藏", "Add to favourites")));
            ASSERT_NO_FATAL_FAILURE(screenshot("row-menu-" + shot));
            ASSERT_NO_FATAL_FAILURE(click(row + ".favorite"));
            ASSERT_TRUE(log->waitUntil([&] { return !shown(row + ".favorite"); })) << log->seen();
            ASSERT_NO_FATAL_FAILURE(menuEntry("favorite", say("取消收藏", "Remove from favourites")));
            ASSERT_NO_FATAL_FAILURE(click(row + ".favorite"));
            ASSERT_TRUE(log->waitUntil([&] { return !shown(row + ".favorite"); })) << log->seen();

            // Clearing asks first; "Cancel" keeps the history, the confirmation clears it.
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.open-settings"));
            ASSERT_NO_FATAL_FAILURE(scrollTo("tessory.clipboard.settings", "tessory.clipboard.clear"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.clear"));
            ASSERT_NO_FATAL_FAILURE(scrollTo("tessory.clipboard.settings", "tessory.clipboard.cancel-clear"));
            ASSERT_NO_FATAL_FAILURE(screenshot("settings-clear-asked-" + shot));
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.cancel-clear"));
            ASSERT_TRUE(log->waitUntil([&] { return !shown("tessory.clipboard.confirm-clear"); })) << log->seen();
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.back"));
            ASSERT_TRUE(log->waitUntil([&] { return pageRows().size() == 1; })) << "cancelled, nothing is cleared\n"
                                                                                << log->seen();
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.open-settings"));
            ASSERT_NO_FATAL_FAILURE(scrollTo("tessory.clipboard.settings", "tessory.clipboard.clear"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.clear"));
            ASSERT_NO_FATAL_FAILURE(scrollTo("tessory.clipboard.settings", "tessory.clipboard.confirm-clear"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.confirm-clear"));
            ASSERT_TRUE(log->waitUntil([&] { return !shown("tessory.clipboard.confirm-clear"); })) << log->seen();
            ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.back"));
            ASSERT_TRUE(log->waitUntil([&] {
                return shown("tessory.clipboard.manage") && pageRows().empty() && !shown(row);
            })) << log->seen();
            ASSERT_NO_FATAL_FAILURE(screenshot("list-cleared-" + shot));
            ASSERT_NO_FATAL_FAILURE(stop());
        }
    }

    // The page may say for a moment that a reading of the clipboard's state
    // missed its deadline (a loaded machine); what it must not do is keep
    // saying it, or say anything else, once reading works.
    void expectNoLimitationStays() {
        EXPECT_TRUE(log->waitUntil([&] { return !shown("tessory.clipboard.capture-limitation"); }, 10s))
            << log->seen();
    }

    void press(const std::string& key) { run({"xdotool", "key", key}, {"DISPLAY=" + display}); }

    // Turns the wheel over the scroll area `area` until `name` is in view
    // there (the settings run past a short page's bottom).
    void scrollTo(const std::string& area, const std::string& name) {
        ASSERT_TRUE(log->waitUntil([&] { return shown(area) && shown(name); })) << log->seen();
        const auto at = *log->view(area);
        for (int turn = 0; turn < 20 && !log->inView(name); ++turn) {
            wheel(at.x, at.y, 2);
            const auto passes = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= passes + 3; }));
        }
        ASSERT_TRUE(log->inView(name)) << area << " never scrolled " << name << " into view";
        // The wheel's scroll glides on and may spring back from the area's
        // end; on busy cores its frames lie further apart than the probe's
        // passes, so a button two passes still can be on its way. It is
        // clicked once it has stayed where it is for six.
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* item = log->view(name);
            return item && log->inView(name) && log->passes() >= item->since + 6;
        })) << name << " never came to rest in " << area;
    }

    // Turns the mouse wheel `notches` times over (x, y): 5 scrolls down, 4 up.
    void wheel(int x, int y, int notches, const char* button = "5") {
        run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
             std::to_string(notches), "--delay", "30", button},
            {"DISPLAY=" + display});
    }

    // The names of the shown rows under `prefix` whose centres the user sees
    // (inside the list's clip), and of those cut off, from the top down.
    std::pair<std::vector<std::string>, std::vector<std::string>> rowsSeenAndCut(const std::string& prefix) const {
        std::vector<std::pair<int, std::string>> rows;
        for (const auto& [name, item] : log->views(prefix)) {
            if (!item.visible || name.find('.', prefix.size()) != std::string::npos) continue;
            rows.emplace_back(item.y, name);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> seen;
        std::vector<std::string> cut;
        for (const auto& [y, name] : rows) (log->inView(name) ? seen : cut).push_back(log->view(name)->text);
        return {seen, cut};
    }

    // The end of the application's log, where a late step's facts are.
    std::string recentLog() const {
        const auto& all = log->seen();
        return all.substr(all.size() > 30'000 ? all.size() - 30'000 : 0);
    }

    void clickAt(int x, int y) {
        run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, {"DISPLAY=" + display});
    }

    void screenshot(const std::string& name) {
        // Whatever the application drew for the last step is on screen after its next frame.
        std::this_thread::sleep_for(300ms);
        char number[8];
        std::snprintf(number, sizeof number, "%02d-", ++step_);
        const auto folder = artifacts / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(captureScreen(display, folder / (number + name + ".png"))) << name;
    }

    // Another program copies `text` as `type`.
    void copyElsewhere(const std::string& text, const std::string& type = "UTF8_STRING") {
        ASSERT_EQ(platform::testing::runWithDisplay(display, {"xclip", "-selection", "clipboard", "-t", type, "-i"},
                                                    &text),
                  0);
    }

    std::string pasteElsewhere() {
        std::string output;
        platform::testing::runWithDisplay(display, {"xclip", "-selection", "clipboard", "-o"}, nullptr, &output);
        return output;
    }

    // The shown views under `prefix`, from the top down, once none of them
    // has moved for two passes of the probe (a list laid out anew places its
    // rows a pass after it made them); empty until then.
    std::vector<Line> lines(const std::string& prefix) const {
        std::vector<Line> found;
        for (const auto& [name, item] : log->views(prefix)) {
            // A row's own buttons carry the row's name with a suffix.
            if (!item.visible || name.find('.', prefix.size()) != std::string::npos) continue;
            if (!log->settled(item)) return {};
            found.push_back({item.text, item.y});
        }
        std::sort(found.begin(), found.end(), [](const Line& a, const Line& b) { return a.y < b.y; });
        return found;
    }

    // The page's rows read "<text> | <saved time>".
    std::vector<std::string> pageRows() const {
        std::vector<std::string> texts;
        for (const auto& line : lines("tessory.clipboard.row.")) texts.push_back(line.text);
        return texts;
    }

    std::vector<std::string> homeRows() const {
        std::vector<std::string> texts;
        for (const auto& line : lines("tessory.clipboard.home.content.")) texts.push_back(line.text);
        return texts;
    }

    // Three rows, newest first, each with the time it was saved; the times
    // never run backwards down the list.
    void expectThreeSavedRows(const std::vector<std::string>& rows) {
        ASSERT_EQ(rows.size(), 3u) << log->seen();
        const std::regex row(R"((.+) \| (\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}))");
        const char* texts[] = {"third copy", "second copy", "first copy"};
        std::string previous = "9999";
        for (std::size_t index = 0; index < rows.size(); ++index) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(rows[index], match, row)) << rows[index];
            EXPECT_EQ(match[1].str(), texts[index]);
            EXPECT_LE(match[2].str(), previous) << "newest first";
            previous = match[2].str();
        }
    }

    std::unique_ptr<ApplicationLog> log;

private:
    TemporaryDirectory home_{"tessory-clipboard", Backing::privateChain};
    TestHttpsServer issuer_;
    platform::testing::PrivateSecretServiceSession* secrets_ = nullptr;
    int step_ = 0;
    int width_;
    int height_;
};

TEST_F(ClipboardDesktopEndToEndTests, CopiesMadeWithThePanelClosedAreSavedAndKeptAcrossARestart) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(screenshot("home-fresh"));

    // A fresh start: the tile's way to the history opens the clipboard card
    // in place on the home, where the history lists nothing yet; the card
    // closes again with its own button.
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.home.open"));
    // The tile's rows go once the card has grown (on a busy machine a
    // moment after the history shows).
    ASSERT_TRUE(log->waitUntil([&] {
        return shown("tessory.workspace.collapse.clipboard") && shown("tessory.clipboard.history") &&
               !shown("tessory.clipboard.home.preview");
    })) << "the history stands in the card's place: " << log->seen();
    EXPECT_FALSE(shown("tessory.page.back")) << "still the home, not the clipboard page";
    ASSERT_NO_FATAL_FAILURE(screenshot("card-expanded-empty"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.collapse.clipboard"));
    ASSERT_TRUE(log->waitUntil([&] {
        return shown("tessory.clipboard.home.preview") && !shown("tessory.clipboard.history");
    })) << log->seen();

    // The page shows its empty list and its controls, not a clipboard state
    // it cannot read. The cards glide back from the collapse; on a loaded
    // machine a click can land while the tile is still on its way.
    ASSERT_NO_FATAL_FAILURE(clickUntil("tessory.workspace.clipboard.show-all", "tessory.clipboard.open-settings"));
    EXPECT_TRUE(shown("tessory.clipboard.manage"));
    ASSERT_NO_FATAL_FAILURE(expectNoLimitationStays());
    EXPECT_FALSE(shown("tessory.clipboard.retry-storage"));
    EXPECT_TRUE(pageRows().empty());
    ASSERT_NO_FATAL_FAILURE(screenshot("page-empty"));
    EXPECT_TRUE(std::filesystem::exists(dataFolder() / "tessory.mac.stable" / "Clipboard" / "v1"));

    // Automatic saving starts off; its switch turns it on.
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.open-settings"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.automatic"); })) << log->seen();
    EXPECT_EQ(log->view("tessory.clipboard.automatic")->text, "off");
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.automatic"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* automatic = log->view("tessory.clipboard.automatic");
        return automatic && automatic->text == "on";
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("automatic-on"));

    // Three copies in another program, seconds apart, while the panel is closed.
    ASSERT_NO_FATAL_FAILURE(closePanel());
    ASSERT_NO_FATAL_FAILURE(screenshot("panel-closed"));
    for (const char* text : {"first copy", "second copy", "third copy"}) {
        ASSERT_NO_FATAL_FAILURE(copyElsewhere(text));
        std::this_thread::sleep_for(2s);
    }
    // A password manager's copy carries its hint and is never saved.
    ASSERT_NO_FATAL_FAILURE(copyElsewhere("hunter2", "x-kde-passwordManagerHint"));
    std::this_thread::sleep_for(2s);

    // Reopened: the home tile lists the three, newest first.
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(log->waitUntil([&] { return homeRows().size() == 3; })) << log->seen();
    EXPECT_EQ(homeRows(), (std::vector<std::string>{"third copy", "second copy", "first copy"}));
    ASSERT_NO_FATAL_FAILURE(screenshot("home-three-copies"));

    // The tile's copy puts the newest back on the clipboard, for the other
    // program to paste; the copy back is not saved again.
    const auto copies = log->views("tessory.clipboard.home.copy.");
    const auto newest = lines("tessory.clipboard.home.content.").front();
    const auto button = std::find_if(copies.begin(), copies.end(), [&](const auto& entry) {
        return entry.second.visible && entry.second.y == newest.y;
    });
    ASSERT_NE(button, copies.end()) << log->seen();
    ASSERT_NO_FATAL_FAILURE(click(button->first));
    ASSERT_TRUE(log->waitUntil([&] { return pasteElsewhere() == "third copy"; })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("home-copied-back"));

    // The page lists the same three with their times.
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] { return pageRows().size() == 3; })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(expectThreeSavedRows(pageRows()));
    ASSERT_NO_FATAL_FAILURE(screenshot("page-three-copies"));
    // Escape leaves the page for the home, as its back button does.
    ASSERT_NO_FATAL_FAILURE(press("Escape"));
    ASSERT_TRUE(log->waitUntil([&] {
        return !shown("tessory.clipboard.history") && shown("tessory.clipboard.home.preview");
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("home-after-escape"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] { return pageRows().size() == 3; })) << log->seen();

    // After a restart the history opens again with the same rows, and goes
    // on saving while the panel is closed.
    ASSERT_NO_FATAL_FAILURE(stop());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(log->waitUntil([&] { return homeRows().size() == 3; })) << log->seen();
    EXPECT_EQ(homeRows(), (std::vector<std::string>{"third copy", "second copy", "first copy"}));
    ASSERT_NO_FATAL_FAILURE(screenshot("home-after-restart"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] { return pageRows().size() == 3; })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(expectThreeSavedRows(pageRows()));
    ASSERT_NO_FATAL_FAILURE(closePanel());
    ASSERT_NO_FATAL_FAILURE(copyElsewhere("after the restart"));
    std::this_thread::sleep_for(2s);
    ASSERT_NO_FATAL_FAILURE(copyElsewhere("hunter3", "x-kde-passwordManagerHint"));
    std::this_thread::sleep_for(2s);
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(log->waitUntil([&] { return homeRows().size() == 4; })) << log->seen();
    EXPECT_EQ(homeRows().front(), "after the restart") << ::testing::PrintToString(homeRows());
    ASSERT_NO_FATAL_FAILURE(screenshot("home-after-restart-copy"));

    // Typing in the quick note pauses automatic saving: what is copied
    // meanwhile is not saved, not even once the note is left; the next copy is.
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.notes.quick-input"));
    run({"xdotool", "type", "--delay", "20", "a note"}, {"DISPLAY=" + display});
    ASSERT_NO_FATAL_FAILURE(copyElsewhere("copied while noting"));
    std::this_thread::sleep_for(2s);
    ASSERT_NO_FATAL_FAILURE(screenshot("home-typing-a-note"));
    // Escape in the quick note closes the panel.
    ASSERT_NO_FATAL_FAILURE(press("Escape"));
    ASSERT_TRUE(waitForStage("presence")) << log->seen();
    std::this_thread::sleep_for(1s);
    ASSERT_NO_FATAL_FAILURE(copyElsewhere("after the note"));
    std::this_thread::sleep_for(2s);
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(log->waitUntil([&] {
        const auto rows = homeRows();
        return !rows.empty() && rows.front() == "after the note";
    })) << ::testing::PrintToString(homeRows()) << log->seen();
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] { return pageRows().size() == 5; })) << log->seen();
    for (const auto& row : pageRows()) EXPECT_FALSE(row.starts_with("copied while noting")) << row;
    ASSERT_NO_FATAL_FAILURE(screenshot("page-after-the-note"));
}

// The settings save what another program copied and clear the history only
// once the clearing is confirmed; the row's menu sets and takes off the
// favourite mark.
TEST_F(ClipboardDesktopEndToEndTests, TheSettingsSaveTheClipboardAndClearTheHistoryOnlyOnceConfirmed) {
    savesAndClearsFromTheSettingsInEachLanguage();
}

// Copies made at a quick user's pace, four and then ten a second, closer
// together than the sampling of the clipboard: each sample saves the copy it
// finds, so the last of each run is saved, every saved row is one of the
// copies, once, and the rows keep the order they were copied in.
TEST_F(ClipboardDesktopEndToEndTests, CopiesMadeInQuickSuccessionSaveTheLastOfEachRunInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(startWithAutomaticSaving());
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.manage"); })) << log->seen();
    std::vector<std::string> copied;
    for (const auto pace : {250ms, 100ms}) {
        SCOPED_TRACE(std::to_string(pace.count()) + " ms apart");
        for (int index = 1; index <= 10; ++index) {
            copied.push_back("copy " + std::to_string(pace.count()) + " ms apart " + std::to_string(index));
            ASSERT_NO_FATAL_FAILURE(copyElsewhere(copied.back()));
            // The user's pace, not a wait for the application.
            std::this_thread::sleep_for(pace);
        }
        ASSERT_TRUE(log->waitUntil([&] {
            const auto rows = pageRows();
            return !rows.empty() && rows.front().starts_with(copied.back() + " | ");
        })) << ::testing::PrintToString(pageRows()) << log->seen();
        const auto rows = pageRows();
        EXPECT_LE(rows.size(), copied.size());
        // Newest first: each row is a copy made before the one above it.
        auto above = copied.size();
        for (const auto& row : rows) {
            const auto found = std::ranges::find_if(
                copied, [&](const std::string& text) { return row.starts_with(text + " | "); });
            ASSERT_NE(found, copied.end()) << row;
            const auto index = static_cast<std::size_t>(found - copied.begin());
            EXPECT_LT(index, above) << row;
            above = index;
        }
    }
    ASSERT_NO_FATAL_FAILURE(screenshot("quick-copies-last-saved"));
    ASSERT_NO_FATAL_FAILURE(stop());
}

// A history file overwritten with other bytes: the page names the file and
// what to do, and the switch says nothing is saved; clearing the history,
// once confirmed, sets the file aside unchanged and starts a new history that
// saves again. Removed, the file is made anew at the next start.
TEST_F(ClipboardDesktopEndToEndTests, ADamagedHistoryIsNamedAndSetAsideAndARemovedOneIsMadeAnew) {
    ASSERT_NO_FATAL_FAILURE(startWithAutomaticSaving());
    ASSERT_NO_FATAL_FAILURE(stop());
    const auto file = historyFile();
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string garbage(8192, 'x');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << garbage;

    const auto noticeNames = [&](const std::string& text) {
        const auto* notice = log->view("tessory.clipboard.notice");
        return notice && notice->visible && notice->text.find(text) != std::string::npos;
    };
    const auto saveCurrent = [&](const std::string& text) {
        ASSERT_NO_FATAL_FAILURE(copyElsewhere(text));
        ASSERT_NO_FATAL_FAILURE(scrollTo("tessory.clipboard.settings", "tessory.clipboard.save-current"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.save-current"));
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* notice = log->view("tessory.clipboard.notice");
            return notice && notice->visible && notice->text == "Saved";
        })) << log->seen();
    };
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] {
        return noticeNames("History file: " + file.string()) && noticeNames("Clear history in the settings");
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("damaged-named"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.open-settings"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* automatic = log->view("tessory.clipboard.automatic");
        return automatic && automatic->visible && automatic->text == "off";
    })) << "nothing is saved, so the switch is off\n"
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("damaged-switch-off"));

    ASSERT_NO_FATAL_FAILURE(scrollTo("tessory.clipboard.settings", "tessory.clipboard.clear"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.clear"));
    ASSERT_NO_FATAL_FAILURE(scrollTo("tessory.clipboard.settings", "tessory.clipboard.confirm-clear"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.confirm-clear"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* automatic = log->view("tessory.clipboard.automatic");
        return !noticeNames(file.string()) && automatic && automatic->text == "on";
    })) << log->seen();
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with("history.damaged-")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream kept(aside.front(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage) << "set aside as it was";
    ASSERT_NO_FATAL_FAILURE(saveCurrent("saved after the damage"));
    ASSERT_NO_FATAL_FAILURE(screenshot("cleared-saves-again"));
    ASSERT_NO_FATAL_FAILURE(stop());

    std::filesystem::remove(file);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.open-settings"));
    ASSERT_NO_FATAL_FAILURE(saveCurrent("saved after the removal"));
    EXPECT_TRUE(std::filesystem::exists(file));
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.back"));
    // Saved by hand, and by automatic saving too when it sampled the copy first.
    ASSERT_TRUE(log->waitUntil([&] {
        const auto rows = pageRows();
        return !rows.empty() && std::ranges::all_of(rows, [](const std::string& row) {
            return row.starts_with("saved after the removal | ");
        });
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("removed-made-anew"));
    ASSERT_NO_FATAL_FAILURE(stop());
}

// While the credential import form is open, what another program copies is
// not saved, not even once the form is closed; the next copy is.
TEST_F(ClipboardDesktopEndToEndTests, ACopyMadeWhileTheCredentialImportFormIsOpenIsNotSaved) {
    ASSERT_NO_FATAL_FAILURE(startWithAutomaticSaving());
    ASSERT_NO_FATAL_FAILURE(click("tessory.page.back"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.home.preview"); })) << log->seen();

    // The accounts card is switched on in the module settings; Escape goes
    // back to the home a page at a time.
    ASSERT_NO_FATAL_FAILURE(clickUntil("tessory.settings.open", "tessory.settings.key.modules"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.key.modules"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.modules.open"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.module.accounts"));
    ASSERT_TRUE(log->waitForLine("saved accounts restored")) << log->seen();
    ASSERT_NO_FATAL_FAILURE(press("Escape"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.settings.key.modules"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(press("Escape"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.workspace.card.accounts"); })) << log->seen();

    // The form to paste a credential into is open: a copy meanwhile is not saved.
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-header"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-json"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.account.json-input"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(copyElsewhere("copied beside the import"));
    std::this_thread::sleep_for(2s);
    ASSERT_NO_FATAL_FAILURE(screenshot("import-form-open"));
    // Escape closes the form; the panel stays open on the home.
    ASSERT_NO_FATAL_FAILURE(press("Escape"));
    ASSERT_TRUE(log->waitUntil([&] {
        return !shown("tessory.account.json-panel") && shown("tessory.clipboard.home.preview");
    })) << log->seen();
    std::this_thread::sleep_for(1s);
    ASSERT_NO_FATAL_FAILURE(screenshot("import-form-closed"));
    ASSERT_NO_FATAL_FAILURE(copyElsewhere("after the import"));
    std::this_thread::sleep_for(2s);

    ASSERT_TRUE(log->waitUntil([&] { return !homeRows().empty(); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] { return !pageRows().empty(); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("page-after-the-import"));
    const auto rows = pageRows();
    ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(rows);
    EXPECT_TRUE(rows.front().starts_with("after the import | ")) << rows.front();
}

// A second start on the same session and home hands over to the running copy,
// which stays at its strip (a shown surface is restored as it is); the one
// copy left saves a copy once.
TEST_F(ClipboardDesktopEndToEndTests, ASecondStartHandsOverAndACopyIsSavedOnce) {
    ASSERT_NO_FATAL_FAILURE(startWithAutomaticSaving());
    ASSERT_NO_FATAL_FAILURE(closePanel());

    auto second = startAnother();
    LogReader secondLog(second.output);
    EXPECT_TRUE(secondLog.waitForLine("Tessory is already running: it was asked to show itself again.")) << secondLog.seen();
    secondLog.waitForLine("\x01never printed");
    const int status = waitFor(second.pid);
    ::close(second.output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << secondLog.seen();
    ASSERT_TRUE(log->waitForLine("reopened by another start")) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("handed-over"));
    ASSERT_NO_FATAL_FAILURE(openPanel());

    ASSERT_NO_FATAL_FAILURE(copyElsewhere("copied once"));
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(log->waitUntil([&] { return !homeRows().empty(); })) << log->seen();
    EXPECT_EQ(homeRows(), std::vector<std::string>{"copied once"});
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] { return !pageRows().empty(); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("page-copied-once"));
    const auto rows = pageRows();
    ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(rows);
    EXPECT_TRUE(rows.front().starts_with("copied once | ")) << rows.front();
}

// A history of 200,000 saved items, 430 MB of texts, as a long use leaves
// it: started again, the application shows the newest rows on the home tile
// and the page, in order, while it still indexes the rest in the background;
// the page scrolls down its rows to its next-page button, turns to the 80
// rows before them, and back to the newest. A suite of its own: filling the
// history takes minutes, and the time a suite has grows with its count of tests.
class ClipboardLargeHistoryEndToEndTests : public ClipboardDesktopEndToEndTests {};

// With the panel closed a while, the history's search index rests on disk,
// sealed (none of the rows' text in the clear), not in the application's
// memory; the next opening shows the newest rows again from it.
TEST_F(ClipboardLargeHistoryEndToEndTests, TheSearchIndexRestsSealedOnDiskWhileThePanelIsClosed) {
    constexpr std::int64_t kItems = 2'000;
    ASSERT_NO_FATAL_FAILURE(makeTheHistory());
    ASSERT_NO_FATAL_FAILURE(fillHistory(kItems));
    // As a history saved before the index was kept on disk: no copy beside it
    // (the empty history's own went stale with the fill).
    const auto copy = dataFolder() / "tessory.mac.stable" / "Clipboard" / "v1" / "history.search-index";
    std::filesystem::remove(copy);

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(log->waitUntil([&] { return !homeRows().empty(); })) << log->seen().substr(0, 20'000);
    const auto newest = homeRows().front();
    ASSERT_TRUE(newest.starts_with("Saved item 001999")) << newest.substr(0, 40);

    // Closed (the pointer leaves the panel): the index goes to rest, written
    // sealed beside the history.
    ASSERT_NO_FATAL_FAILURE(leavePanel());
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!std::filesystem::exists(copy) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(std::filesystem::exists(copy)) << "the index did not rest on disk";
    const auto sealed = readFixtureFile(copy);
    for (const char* clear : {"saved item", "Saved item", "meeting", "deploy", "invoice"}) {
        EXPECT_EQ(sealed.find(clear), std::string::npos) << clear;
    }

    // Opened again: the same newest rows.
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(log->waitUntil([&] { return !homeRows().empty() && homeRows().front() == newest; }))
        << ::testing::PrintToString(homeRows());
    ASSERT_NO_FATAL_FAILURE(screenshot("home-after-rest"));
}

TEST_F(ClipboardLargeHistoryEndToEndTests, AHistoryOfTwoHundredThousandItemsShowsItsNewestRowsAndPagesOn) {
    constexpr std::int64_t kItems = 200'000;
    constexpr std::size_t kPageRows = 80;
    const auto numbered = [](std::int64_t index) {
        char text[32];
        std::snprintf(text, sizeof text, "Saved item %06lld:", static_cast<long long>(index));
        return std::string(text);
    };
    // Rows from the newest down, item `newest` first.
    const auto expectNumbered = [&](const std::vector<std::string>& rows, std::int64_t newest) {
        for (std::size_t index = 0; index < rows.size(); ++index) {
            EXPECT_TRUE(rows[index].starts_with(numbered(newest - static_cast<std::int64_t>(index))))
                << index << ": " << rows[index].substr(0, 40);
        }
    };

    ASSERT_NO_FATAL_FAILURE(makeTheHistory());
    ASSERT_NO_FATAL_FAILURE(fillHistory(kItems));

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    // The home tile lists the newest, the first rows whole in its card.
    ASSERT_TRUE(log->waitUntil([&] { return !homeRows().empty(); })) << log->seen().substr(0, 20'000);
    ASSERT_NO_FATAL_FAILURE(expectNumbered(homeRows(), kItems - 1));
    const auto [homeSeen, homeCut] = rowsSeenAndCut("tessory.clipboard.home.content.");
    ASSERT_FALSE(homeSeen.empty());
    EXPECT_TRUE(homeSeen.front().starts_with(numbered(kItems - 1))) << homeSeen.front().substr(0, 40);
    // The rows below the card's bottom are a list that scrolls, and the tile says so.
    EXPECT_FALSE(homeCut.empty());
    EXPECT_TRUE(shown("tessory.clipboard.home.scroll-cue"));
    ASSERT_NO_FATAL_FAILURE(screenshot("home-large-history"));

    // The page: its first 80 rows, newest first, the top ones in view and
    // the rest below the list's bottom, to scroll to; the list makes the rows
    // as they come into view, not all 80 at once.
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto rows = pageRows();
        return !rows.empty() && rows.front().starts_with(numbered(kItems - 1));
    })) << pageRows().size();
    ASSERT_NO_FATAL_FAILURE(expectNumbered(pageRows(), kItems - 1));
    EXPECT_LT(pageRows().size(), kPageRows) << "every row of the page was made before it came into view";
    // The rows take clicks once the page's own reads are done.
    ASSERT_TRUE(log->waitUntil([&] {
        const auto rows = log->views("tessory.clipboard.row.");
        return !rows.empty() && std::all_of(rows.begin(), rows.end(), [](const auto& row) { return row.second.enabled; });
    }, 120s)) << "the rows stay disabled";
    // The rows below the list's bottom are made as the list's cache reaches
    // them, a few frames after the rows in view on a busy machine.
    EXPECT_TRUE(log->waitUntil([&] { return !rowsSeenAndCut("tessory.clipboard.row.").second.empty(); }))
        << "80 rows run past the list's bottom";
    auto [seen, cut] = rowsSeenAndCut("tessory.clipboard.row.");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front().starts_with(numbered(kItems - 1))) << seen.front().substr(0, 40);
    EXPECT_FALSE(cut.empty()) << "80 rows run past the list's bottom";
    EXPECT_TRUE(shown("tessory.clipboard.scroll-cue"));
    EXPECT_FALSE(log->inView("tessory.clipboard.next-page"));
    ASSERT_NO_FATAL_FAILURE(screenshot("page-newest-rows"));

    // The wheel over the list brings its last row and the next-page button into view.
    ASSERT_NE(log->view("tessory.clipboard.list"), nullptr);
    const auto list = *log->view("tessory.clipboard.list");
    for (int turn = 0; turn < 40 && !log->inView("tessory.clipboard.next-page"); ++turn) {
        wheel(list.x, list.y, 5);
        const auto passes = log->passes();
        ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= passes + 3; }));
    }
    ASSERT_TRUE(log->inView("tessory.clipboard.next-page")) << "the list never scrolled to its end";
    // Once it has come to rest.
    ASSERT_TRUE(log->waitUntil([&] { return !lines("tessory.clipboard.row.").empty(); }, 60s));
    std::tie(seen, cut) = rowsSeenAndCut("tessory.clipboard.row.");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().starts_with(numbered(kItems - static_cast<std::int64_t>(kPageRows)))) << seen.back().substr(0, 40);
    ASSERT_NO_FATAL_FAILURE(screenshot("page-scrolled-to-its-end"));

    // The next page: the 80 rows before them, then back to the newest. The
    // button takes clicks once the page on display can be followed: while the
    // history is still indexed the newest rows are read again, whole, and no
    // next page follows them until they show. A page taken says so at once
    // ("Back to latest"); one the list dropped on its way (the list hidden
    // and read again from its top) is offered again. These reads are as
    // long as the first opening's.
    const auto olderRowsShown = [&] {
        const auto rows = pageRows();
        return !rows.empty() && rows.front().starts_with(numbered(kItems - 1 - kPageRows));
    };
    for (int attempt = 0; attempt < 3 && !olderRowsShown(); ++attempt) {
        ASSERT_TRUE(log->waitUntil(
            [&] {
                const auto* next = log->view("tessory.clipboard.next-page");
                return next && next->visible && next->enabled && !shown("tessory.clipboard.latest-page");
            },
            120s))
            << "the next page never took clicks\n"
            << recentLog();
        // A list read again from its top shows its newest rows.
        for (int turn = 0; turn < 40 && !log->inView("tessory.clipboard.next-page"); ++turn) {
            wheel(list.x, list.y, 5);
            const auto passes = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= passes + 3; }));
        }
        ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.next-page"));
        ASSERT_TRUE(log->waitUntil([&] { return olderRowsShown() || shown("tessory.clipboard.latest-page"); }, 120s))
            << "the next page was not taken\n"
            << recentLog();
        static_cast<void>(
            log->waitUntil([&] { return olderRowsShown() || !shown("tessory.clipboard.latest-page"); }, 120s));
    }
    ASSERT_TRUE(olderRowsShown()) << pageRows().size() << " rows, the first "
                                  << (pageRows().empty() ? std::string() : pageRows().front().substr(0, 40)) << "\n"
                                  << recentLog();
    ASSERT_NO_FATAL_FAILURE(expectNumbered(pageRows(), kItems - 1 - static_cast<std::int64_t>(kPageRows)));
    ASSERT_NO_FATAL_FAILURE(screenshot("page-older-rows"));
    // Back to the newest. The button takes clicks while nothing reads the
    // history; the older page's re-read once the index is whole may start
    // between the moment the button showed enabled and the click's arrival,
    // which then lands on a disabled button and does nothing: the button
    // stays, and is clicked again once it takes clicks. A click taken hides
    // it at once, with the older page.
    const auto newestRowsShown = [&] {
        const auto rows = pageRows();
        return !rows.empty() && rows.front().starts_with(numbered(kItems - 1));
    };
    const auto latestTakesClicks = [&] {
        const auto* latest = log->view("tessory.clipboard.latest-page");
        return latest && log->clickable(*latest);
    };
    for (int attempt = 0; attempt < 3 && shown("tessory.clipboard.latest-page") && !newestRowsShown(); ++attempt) {
        for (int turn = 0; turn < 40 && !log->inView("tessory.clipboard.latest-page"); ++turn) {
            wheel(list.x, list.y, 5);
            const auto passes = log->passes();
            ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= passes + 3; }));
        }
        ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.latest-page"));
        // Ten passes of the application's own loop after the click, the
        // click has been handled: a button still there took nothing.
        const auto clicked = log->passes();
        ASSERT_TRUE(log->waitUntil(
            [&] {
                return !shown("tessory.clipboard.latest-page") || newestRowsShown() ||
                    (log->passes() >= clicked + 10 && latestTakesClicks());
            },
            120s))
            << "the older page's re-read never ended\n"
            << recentLog();
    }
    // Back to the newest the list opens again, its reads as long as the
    // first opening's.
    ASSERT_TRUE(log->waitUntil(newestRowsShown, 120s)) << pageRows().size() << " rows\n" << recentLog();
}

// The home tile with a history, on each screen and in each language: the
// newest rows whole at the card's top, a row cut at its bottom only with
// the tile's scroll cue, and the wheel over it bringing the last row into view.
class ClipboardTileOnScreensTests : public ClipboardDesktopEndToEndTests,
                                    public ::testing::WithParamInterface<FlowScreen> {
protected:
    ClipboardTileOnScreensTests() : ClipboardDesktopEndToEndTests(GetParam().width, GetParam().height) {}
};

TEST_P(ClipboardTileOnScreensTests, TheHomeTileListsTheNewestAndScrollsToTheRest) {
    constexpr std::int64_t kItems = 12;
    const std::string language = GetParam().english ? "en" : "zh_CN";
    ASSERT_NO_FATAL_FAILURE(makeTheHistory(language));
    ASSERT_NO_FATAL_FAILURE(fillHistory(kItems));

    ASSERT_NO_FATAL_FAILURE(start(language));
    ASSERT_NO_FATAL_FAILURE(openPanel());
    // The tile makes the rows that come into view, and those just past the
    // card a few frames later, while the list stands still: wait until the
    // rows it reports begin with the newest and have held, made, placed and
    // clipped as they are, for kQuiet passes.
    constexpr std::uint64_t kQuiet = 5;
    std::string heldRows;
    std::uint64_t heldSince = 0;
    ASSERT_TRUE(log->waitUntil([&] {
        const auto rows = homeRows();
        const auto [seenNow, cutNow] = rowsSeenAndCut("tessory.clipboard.home.content.");
        std::string now;
        for (const auto& line : lines("tessory.clipboard.home.content.")) now += std::to_string(line.y) + " ";
        for (const auto& text : seenNow) now += "seen " + text + "\n";
        for (const auto& text : cutNow) now += "cut " + text + "\n";
        if (now != heldRows) {
            heldRows = now;
            heldSince = log->passes();
        }
        return !rows.empty() && rows.front().starts_with("Saved item 000011:") && log->passes() >= heldSince + kQuiet;
    })) << log->seen();
    EXPECT_LE(homeRows().size(), static_cast<std::size_t>(kItems));
    auto [seen, cut] = rowsSeenAndCut("tessory.clipboard.home.content.");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front().starts_with("Saved item 000011:")) << seen.front().substr(0, 40);
    // Twelve rows run past the card: the tile says it scrolls.
    EXPECT_FALSE(cut.empty());
    EXPECT_TRUE(shown("tessory.clipboard.home.scroll-cue"));
    ASSERT_NO_FATAL_FAILURE(screenshot("home-with-history"));

    const auto tile = *log->view("tessory.clipboard.home.preview");
    for (int turn = 0; turn < 20; ++turn) {
        std::tie(seen, cut) = rowsSeenAndCut("tessory.clipboard.home.content.");
        if (!seen.empty() && seen.back().starts_with("Saved item 000000:")) break;
        wheel(tile.x, tile.y, 3);
        const auto passes = log->passes();
        ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= passes + 3; }));
    }
    ASSERT_TRUE(log->waitUntil([&] { return !lines("tessory.clipboard.home.content.").empty(); }, 60s));
    std::tie(seen, cut) = rowsSeenAndCut("tessory.clipboard.home.content.");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().starts_with("Saved item 000000:")) << seen.back().substr(0, 40);
    ASSERT_NO_FATAL_FAILURE(screenshot("home-scrolled-to-the-oldest"));
}

INSTANTIATE_TEST_SUITE_P(Screens, ClipboardTileOnScreensTests,
                         ::testing::Values(FlowScreen{1280, 800, true}, FlowScreen{1280, 800, false},
                                           FlowScreen{1920, 1080, true}, FlowScreen{1920, 1080, false}),
                         [](const ::testing::TestParamInfo<FlowScreen>& info) {
                             return std::to_string(info.param.width) + (info.param.english ? "English" : "Chinese");
                         });

// The page in Chinese on a full HD screen: its empty list, its settings, and
// the rows copies in another program add while the page is shown.
class ClipboardDesktopOnFullHDTests : public ClipboardDesktopEndToEndTests {
protected:
    ClipboardDesktopOnFullHDTests() : ClipboardDesktopEndToEndTests(1920, 1080) {}
};

TEST_F(ClipboardDesktopOnFullHDTests, TheSettingsOnAFullHDScreenSaveTheClipboardAndClearTheHistoryOnlyOnceConfirmed) {
    savesAndClearsFromTheSettingsInEachLanguage();
}

TEST_F(ClipboardDesktopOnFullHDTests, ThePageListsCopiesInChinese) {
    ASSERT_NO_FATAL_FAILURE(start("zh_CN"));
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.open-settings"); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(expectNoLimitationStays());
    ASSERT_NO_FATAL_FAILURE(screenshot("page-empty"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.open-settings"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.automatic"); })) << log->seen();
    const auto off = log->view("tessory.clipboard.automatic")->text;
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.automatic"));
    ASSERT_TRUE(log->waitUntil([&] { return log->view("tessory.clipboard.automatic")->text != off; })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("settings-automatic-on"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.back"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.manage"); })) << log->seen();
    // Copies made while the page is shown come into its list.
    for (const char* text : {"第一条", "第二条"}) {
        ASSERT_NO_FATAL_FAILURE(copyElsewhere(text));
        std::this_thread::sleep_for(1500ms);
    }
    ASSERT_TRUE(log->waitUntil([&] { return pageRows().size() == 2; })) << log->seen();
    EXPECT_TRUE(pageRows().front().starts_with("第二条 | ")) << pageRows().front();
    ASSERT_NO_FATAL_FAILURE(screenshot("page-two-copies"));
}

// A first start, automatic saving off: the history is made as the
// application starts, before the panel opens, and the home tile says at once
// that nothing is saved (not the way to a history it does not know); the
// next start, over that history, says so too.
TEST_F(ClipboardDesktopEndToEndTests, AFirstStartMakesTheHistoryAndTheHomeTileSaysNothingIsSaved) {
    for (const auto& [language, empty] : {std::pair{"zh_CN", "暂无已保存文字"}, std::pair{"en", "No saved text"}}) {
        SCOPED_TRACE(language);
        ASSERT_NO_FATAL_FAILURE(start(language));
        ASSERT_TRUE(log->waitUntil([&] { return std::filesystem::exists(historyFile()); }, 60s)) << log->seen();
        ASSERT_NO_FATAL_FAILURE(openPanel());
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* open = log->view("tessory.clipboard.home.open");
            return open && open->visible && open->text == empty;
        })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshot(std::string("home-empty-") + language));
        ASSERT_NO_FATAL_FAILURE(stop());
    }
}

TEST_F(ClipboardDesktopEndToEndTests, TheHomeTileOpensTheClipboardCardInPlace) {
    ASSERT_NO_FATAL_FAILURE(opensTheCardInPlaceInEachLanguage());
}

TEST_F(ClipboardDesktopOnFullHDTests, TheHomeTileOpensTheClipboardCardInPlace) {
    ASSERT_NO_FATAL_FAILURE(opensTheCardInPlaceInEachLanguage());
}

} // namespace
} // namespace tessory::testing::flows
