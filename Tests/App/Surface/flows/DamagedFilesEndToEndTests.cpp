// Damaged and exposed files as a user meets them, against the real
// application (its test build, `tessory-e2e`) on a private X server with a
// private D-Bus session and Secret Service: a settings file cut in half, a
// clipboard database overwritten with random bytes, a history folder opened
// to other users, a Codex login file that is not JSON or far too large. Each
// time the application starts, says in words what is wrong, once, and
// deletes nothing. A screenshot of each step lands in
// "damaged-files-artifacts/<test>/" of the working folder.

#include "App/CodexAccounts/signin/LoopbackTestSupport.hpp"
#include "App/Surface/flows/AccountFlowsFixture.hpp"
#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"
#include "TestSupport/SystemAccounts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tessory::testing::flows {
namespace {

using namespace application;
using namespace std::chrono_literals;

std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void write(const std::filesystem::path& path, const std::string& bytes, mode_t mode = 0600) {
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << bytes;
    }
    ::chmod(path.c_str(), mode);
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// A screen and the language the panel shows: every page in each language
// and at each size between the two.
struct Screen {
    int width;
    int height;
    bool english;
};

class DamagedFilesEndToEndTests : public ApplicationOnVirtualScreenTest, public ::testing::WithParamInterface<Screen> {
protected:
    DamagedFilesEndToEndTests()
        : ApplicationOnVirtualScreenTest("damaged-files-artifacts", std::to_string(GetParam().width) + "x" +
                                                                         std::to_string(GetParam().height) + "x24"),
          width_(GetParam().width), height_(GetParam().height) {}

    bool english() const { return GetParam().english; }
    std::string language() const { return english() ? "en" : "zh_CN"; }
    std::string tr(const std::string& englishText, const std::string& chineseText) const {
        return english() ? englishText : chineseText;
    }

    void SetUp() override {
        ApplicationOnVirtualScreenTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(emptiedSessionKeyring(secrets_));
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');
        std::filesystem::remove_all(artifacts / test);
    }

    void TearDown() override {
        if (application.pid > 0) {
            EXPECT_NO_FATAL_FAILURE(stop());
        }
        ApplicationOnVirtualScreenTest::TearDown();
    }

    std::filesystem::path home() const { return home_.path(); }
    std::filesystem::path channelFolder() const { return home_.path() / ".local" / "share" / "tessory.mac.stable"; }
    std::filesystem::path clipboardFolder() const { return channelFolder() / "Clipboard"; }
    std::filesystem::path settingsFile() const {
        return home_.path() / ".config" / "tessory" / "tessory.mac.stable.defaults.json";
    }

    // `language`: the session's, "en" or "zh_CN".
    void start() { start(language()); }
    void start(const std::string& language) {
        application = spawn({TESSORY_E2E_EXECUTABLE},
                            desktopEnvironment({display, home_.path(), language, secrets_->busAddress(), &issuer_,
                                                freePorts(), "/bin/false"}),
                            true);
        log = std::make_unique<ApplicationLog>(application.output);
        ASSERT_TRUE(waitForStage("presence")) << log->seen();
    }

    void stop() {
        const int status = endAsTheSessionEnds(application, log.get());
        ::close(application.output);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << howItEnded(status);
    }

    // Why the application did not end as asked: how it ended, and the last
    // lines it wrote (the probe's view lines left out).
    std::string howItEnded(int status) const {
        std::string how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
            : WIFSIGNALED(status)           ? "ended by signal " + std::to_string(WTERMSIG(status)) +
                (WTERMSIG(status) == SIGKILL ? " (killed: it did not end)" : "")
                                  : "status " + std::to_string(status);
        if (!log) return how;
        std::vector<std::string> kept;
        std::istringstream lines(log->seen());
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("tessory-e2e: ")) kept.push_back(line);
        how += "; its last lines:\n";
        for (auto line = kept.size() > 40 ? kept.end() - 40 : kept.begin(); line != kept.end(); ++line)
            how += *line + "\n";
        return how;
    }

    bool waitForStage(const std::string& stage) {
        const auto line = "stage " + stage + " settled";
        const auto before = count(log->seen(), line);
        // The first is the start's, which takes longest on busy cores.
        return log->waitUntil([&] { return count(log->seen(), line) > before; }, kStartBudget);
    }

    void openPanel() {
        run({"xdotool", "mousemove", std::to_string(width_ / 2), "12", "click", "1"}, {"DISPLAY=" + display});
        ASSERT_TRUE(waitForStage("controlCenter")) << log->seen();
    }

    bool shown(const std::string& name) const {
        const auto* item = log->view(name);
        return item && item->visible;
    }

    std::string textOf(const std::string& name) const {
        const auto* item = log->view(name);
        return item && item->visible ? item->text : std::string();
    }

    // The texts of every shown view under `prefix`, to look for one text in.
    std::string shownTexts(const std::string& prefix) const {
        std::string texts;
        for (const auto& [name, item] : log->views(prefix)) {
            if (item.visible) texts += name + ": " + item.text + "\n";
        }
        return texts;
    }

    void click(const std::string& name) {
        const ViewItem* item = nullptr;
        ASSERT_TRUE(log->waitUntil([&] {
            item = log->view(name);
            return item && log->clickable(*item);
        })) << name << " never showed enabled\n"
            << log->seen();
        run({"xdotool", "mousemove", std::to_string(item->x), std::to_string(item->y), "click", "1"},
            {"DISPLAY=" + display});
    }

    void screenshot(const std::string& name) {
        std::this_thread::sleep_for(300ms);
        char number[8];
        std::snprintf(number, sizeof number, "%02d-", ++step_);
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '-');
        const auto folder = artifacts / test;
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(captureScreen(display, folder / (number + name + ".png"))) << name;
    }

    // A start as an ordinary user (root reads a file of mode 000), in a home
    // of that user's, without a session bus (the test's bus is root's): the
    // home is handed to the user first, apart from what `keep` names.
    void startAsOrdinaryUser(const std::filesystem::path& ordinaryHome,
                             const std::vector<std::filesystem::path>& keep = {}) {
        const auto& account = systemAccounts().privateGroup;
        const auto anchor = ordinaryHome / "anchor.pem";
        std::filesystem::copy_file(issuer_.caCertificatePath(), anchor,
                                   std::filesystem::copy_options::overwrite_existing);
        auto environment = desktopEnvironment({display, ordinaryHome, language(), "", &issuer_, freePorts(), "/bin/false"});
        for (auto& variable : environment) {
            if (variable.starts_with("TESSORY_E2E_TRUST_ANCHOR=")) variable = "TESSORY_E2E_TRUST_ANCHOR=" + anchor.string();
        }
        const auto handOver = [&](const std::filesystem::path& path) {
            if (std::find(keep.begin(), keep.end(), path) == keep.end()) {
                ASSERT_EQ(::lchown(path.c_str(), account.uid, account.gid), 0) << path;
            }
        };
        handOver(ordinaryHome);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(ordinaryHome)) handOver(entry.path());
        application = spawn({"unshare", "--net", "setpriv", "--reuid=" + std::to_string(account.uid),
                             "--regid=" + std::to_string(account.gid), "--clear-groups", "--", TESSORY_E2E_EXECUTABLE},
                            environment, true);
        log = std::make_unique<ApplicationLog>(application.output);
        ASSERT_TRUE(waitForStage("presence")) << log->seen();
    }

    // A first start and stop, so that the channel's folders and the history exist.
    void startOnce() {
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(openPanel());
        ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
        ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.open-settings"); })) << log->seen();
        // The page shows while the history opens: a loaded machine may
        // create its file a moment later.
        ASSERT_TRUE(log->waitUntil([&] { return !historyFile().empty(); })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(stop());
    }

    // The history's database file, or nothing while it does not exist yet.
    std::filesystem::path historyFile() const {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(clipboardFolder(), error), end;
             !error && entry != end; entry.increment(error)) {
            if (entry->path().filename() == "history.sqlite") return entry->path();
        }
        return {};
    }

    std::unique_ptr<ApplicationLog> log;

private:
    TemporaryDirectory home_{"tessory-damaged", Backing::privateChain};
    TestHttpsServer issuer_;
    platform::testing::PrivateSecretServiceSession* secrets_ = nullptr;
    int step_ = 0;
    int width_;
    int height_;
};

// The settings file cut in the middle of its last value: the language and
// automatic saving stored before the cut are kept, the damaged file is kept
// beside it, and the log and the settings page say so once.
TEST_P(DamagedFilesEndToEndTests, ASettingsFileCutInHalfKeepsWhatCanBeReadAndSaysSoOnce) {
    const std::string language = english() ? "en" : "zh-Hans";
    const std::string whole = R"({"format":"tessory.user-defaults.v1","values":{)"
                              R"("clipboardAutomaticRequested.v1":{"boolean":true},)"
                              R"("productLanguage":{"string":")" + language + R"("},)"
                              R"("workspaceModulesDisabled.v1":{"array":[{"string":"music"},{"string":"weather"}]}}})";
    const auto damaged = whole.substr(0, whole.find("\"workspaceModulesDisabled.v1\"") + 40);
    write(settingsFile(), damaged);

    // A session in the other language: only the kept language makes the panel speak this one.
    const std::string session = english() ? "zh_CN" : "en";
    ASSERT_NO_FATAL_FAILURE(start(session));
    ASSERT_TRUE(log->waitForLine("was damaged")) << log->seen();
    EXPECT_EQ(count(log->seen(), "was damaged"), 1u) << log->seen();
    const auto aside = settingsFile().parent_path() / "tessory.mac.stable.defaults.json.corrupt-1";
    EXPECT_EQ(contents(aside), damaged) << "the damaged file is kept as it was";
    EXPECT_NE(contents(settingsFile()).find("\"productLanguage\""), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.open"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.settings.preference-notice"); })) << log->seen();
    const auto notice = textOf("tessory.settings.preference-notice");
    EXPECT_NE(notice.find(tr("The settings file was damaged", "设置文件已损坏")), std::string::npos) << notice;
    EXPECT_NE(notice.find("tessory.mac.stable.defaults.json.corrupt-1"), std::string::npos) << notice;
    EXPECT_NE(notice.find(tr("Settings kept from it: 2", "从中保留 2 项设置")), std::string::npos) << notice;
    ASSERT_NO_FATAL_FAILURE(screenshot("settings-notice"));

    // Automatic saving, stored before the cut, is still on.
    ASSERT_NO_FATAL_FAILURE(click("tessory.page.back"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.open-settings"));
    ASSERT_TRUE(log->waitUntil([&] { return textOf("tessory.clipboard.automatic") == "on"; }))
        << log->seen();
    // Automatic saving knows no app exclusions, and says so to everyone.
    EXPECT_TRUE(shown("tessory.clipboard.global-capture-notice")) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("clipboard-settings"));
    ASSERT_NO_FATAL_FAILURE(stop());

    // The next start finds a sound file: nothing more is said, nothing is lost.
    ASSERT_NO_FATAL_FAILURE(start(session));
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.open"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.settings.key.panel"); })) << log->seen();
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(shown("tessory.settings.preference-notice")) << log->seen();
    EXPECT_EQ(count(log->seen(), "was damaged"), 0u);
    EXPECT_EQ(contents(aside), damaged);
    EXPECT_FALSE(std::filesystem::exists(aside.string().substr(0, aside.string().size() - 1) + "2"));
    ASSERT_NO_FATAL_FAILURE(screenshot("settings-after-restart"));
}

// Random bytes over the history database: the page says this version cannot
// read the history, once, offers to retry, and the file is left byte for byte.
TEST_P(DamagedFilesEndToEndTests, AHistoryDatabaseOfRandomBytesIsSaidOnceAndKept) {
    ASSERT_NO_FATAL_FAILURE(startOnce());
    const auto database = historyFile();
    ASSERT_FALSE(database.empty()) << "the first start made the history";
    std::string noise(64 * 1024, '\0');
    std::mt19937 random(106);
    for (auto& byte : noise) byte = static_cast<char>(random());
    write(database, noise);

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    const std::string said = tr("This version cannot read the history", "此版本无法读取历史");
    ASSERT_TRUE(log->waitUntil([&] { return shownTexts("tessory.clipboard.").find(said) != std::string::npos; }))
        << log->seen();
    std::this_thread::sleep_for(1s);
    const auto texts = shownTexts("tessory.clipboard.");
    EXPECT_EQ(count(texts, said), 1u) << texts;
    ASSERT_NO_FATAL_FAILURE(screenshot("page-damaged-history"));
    if (shown("tessory.clipboard.retry-storage")) {
        ASSERT_NO_FATAL_FAILURE(click("tessory.clipboard.retry-storage"));
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(count(shownTexts("tessory.clipboard."), said), 1u) << shownTexts("tessory.clipboard.");
    }
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(contents(database), noise) << "the damaged history is never replaced";
}

// The history's own folder opened to other users: the history refuses it and
// the page says the operation did not finish, once; nothing in it is read, written, removed or
// changed, so the user decides. The folders above it may be as the user
// likes: they hold only the names of private folders.
TEST_P(DamagedFilesEndToEndTests, AHistoryFolderOpenToOthersIsRefusedAndSaidOnce) {
    ASSERT_NO_FATAL_FAILURE(startOnce());
    const auto database = historyFile();
    ASSERT_FALSE(database.empty());
    const auto before = contents(database);
    const auto folder = database.parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    const std::string said = tr("Not finished; saved items are kept", "操作未完成；已有记录保留");
    ASSERT_TRUE(log->waitUntil([&] { return shownTexts("tessory.clipboard.").find(said) != std::string::npos; }))
        << log->seen();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(count(shownTexts("tessory.clipboard."), said), 1u) << shownTexts("tessory.clipboard.");
    ASSERT_NO_FATAL_FAILURE(screenshot("page-folder-open-to-others"));
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(contents(database), before);
    EXPECT_EQ(modeOf(folder), 0755u) << "refused, not changed behind the user's back";

    // Made private again, and with the folders above it open: the history opens.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(clipboardFolder().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(channelFolder().c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.clipboard.open-settings"); })) << log->seen();
    EXPECT_EQ(shownTexts("tessory.clipboard.").find(said), std::string::npos) << shownTexts("tessory.clipboard.");
    // A start slowed by a loaded machine may hold storage back for a moment; it settles open.
    EXPECT_TRUE(log->waitUntil([&] { return !shown("tessory.clipboard.retry-storage"); }))
        << shownTexts("tessory.clipboard.") << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("page-folder-private-again"));
}

// The Codex command line's login file damaged, then far too large: the
// accounts card says the file cannot be read, not that the account is merely
// unconfirmed as it says without a file; the file is never touched.
TEST_P(DamagedFilesEndToEndTests, ACodexLoginFileThatCannotBeReadIsSaidSo) {
    const auto login = home() / ".codex" / "auth.json";
    std::filesystem::create_directories(login.parent_path());
    std::filesystem::permissions(login.parent_path(), std::filesystem::perms::owner_all);
    const auto statusLine = [&] {
        const auto whole = textOf("tessory.account.status-whole");
        return whole.empty() ? textOf("tessory.account.gui-display-status") : whole;
    };
    struct Case {
        const char* name;
        std::string bytes;
        // Why, as the line says it.
        std::string said;
    };
    const Case cases[] = {
        {"not JSON", R"({"OPENAI_API_KEY":null,"tokens":{"id_token":"eyJ)",
         tr("~/.codex/auth.json cannot be read (damaged)", "无法读取 ~/.codex/auth.json（已损坏）")},
        {"5 MB", "{\"OPENAI_API_KEY\":\"" + std::string(5 * 1024 * 1024, 'k') + "\"}",
         tr("~/.codex/auth.json cannot be read (too large)", "无法读取 ~/.codex/auth.json（过大）")},
    };
    bool poolOn = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(login, c.bytes);
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(openPanel());
        if (!poolOn) {
            // The accounts card is switched on in the module settings.
            ASSERT_NO_FATAL_FAILURE(click("tessory.settings.open"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.settings.key.modules"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.settings.modules.open"));
            ASSERT_NO_FATAL_FAILURE(click("tessory.settings.module.accounts"));
            ASSERT_TRUE(log->waitForLine("saved accounts restored")) << log->seen();
            run({"xdotool", "key", "Escape"}, {"DISPLAY=" + display});
            ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.settings.key.modules"); })) << log->seen();
            run({"xdotool", "key", "Escape"}, {"DISPLAY=" + display});
            poolOn = true;
        }
        ASSERT_TRUE(log->waitUntil([&] { return statusLine() == c.said; })) << statusLine() << "\n" << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshot(std::string("accounts-login-file-") + (c.bytes.size() > 100 ? "large" : "damaged")));
        ASSERT_NO_FATAL_FAILURE(stop());
        EXPECT_EQ(contents(login), c.bytes) << "the login file is left as it was";
    }

    // Without the file the line is what it always was.
    std::filesystem::remove(login);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(log->waitUntil([&] { return statusLine() == tr("Codex command line account unconfirmed", "Codex 命令行账号待确认"); }))
        << statusLine() << "\n" << log->seen();
}

// As an ordinary user: a settings file of mode 000 is no fresh install said
// nothing of. The settings page names the file and why, the start uses the
// defaults, and the file is never written over.
TEST_P(DamagedFilesEndToEndTests, ASettingsFileTheUserMayNotReadIsNamedAndNeverWrittenOver) {
    TemporaryDirectory ordinary{"tessory-ordinary-settings"};
    const auto file = ordinary.path() / ".config" / "tessory" / "tessory.mac.stable.defaults.json";
    const std::string stored = R"({"format":"tessory.user-defaults.v1","values":{)"
                               R"("clipboardAutomaticRequested.v1":{"boolean":true}}})";
    write(file, stored, 0);
    ASSERT_NO_FATAL_FAILURE(startAsOrdinaryUser(ordinary.path()));
    ASSERT_TRUE(log->waitForLine("the settings file " + file.string() + " cannot be read (no permission to read it)"))
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.open"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.settings.preference-notice"); })) << log->seen();
    const auto notice = textOf("tessory.settings.preference-notice");
    EXPECT_NE(notice.find(tr("The settings file cannot be read: ", "设置文件无法读取：") + file.string()),
              std::string::npos)
        << notice;
    EXPECT_NE(notice.find(tr("no permission to read it", "没有读取权限")), std::string::npos) << notice;
    ASSERT_NO_FATAL_FAILURE(screenshot("settings-file-unreadable"));
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(modeOf(file), 0u) << "left as it was";
    EXPECT_EQ(contents(file), stored) << "never written over";
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        EXPECT_FALSE(entry.path().filename().string().find(".corrupt-") != std::string::npos) << entry.path();
    }
}

// As an ordinary user whose data folder belongs to another user (root): the
// settings page names the folder and why, and nothing in it is changed.
TEST_P(DamagedFilesEndToEndTests, ADataFolderOfAnotherUserIsNamed) {
    TemporaryDirectory ordinary{"tessory-ordinary-data"};
    const auto data = ordinary.path() / ".local" / "share" / "tessory.mac.stable";
    std::filesystem::create_directories(data);
    ASSERT_EQ(::chmod(data.c_str(), 0700), 0);
    write(data / "kept", "root's");
    ASSERT_NO_FATAL_FAILURE(startAsOrdinaryUser(ordinary.path(), {data, data / "kept"}));
    ASSERT_TRUE(log->waitForLine("the data folder " + data.string() + " cannot be used (it belongs to another user)"))
        << log->seen();
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.open"));
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.settings.preference-notice"); })) << log->seen();
    const auto notice = textOf("tessory.settings.preference-notice");
    EXPECT_NE(notice.find(tr("The data folder cannot be used: ", "数据文件夹无法使用：") + data.string()),
              std::string::npos)
        << notice;
    EXPECT_NE(notice.find(tr("it belongs to another user", "属于其他用户")), std::string::npos) << notice;
    ASSERT_NO_FATAL_FAILURE(screenshot("data-folder-of-another-user"));

    // Each card and page that keeps its data there says which folder, and why.
    // The home written "~", so the line fits a card.
    const auto named = tr("The data folder cannot be used: ", "数据文件夹无法使用：") +
        std::string("~/.local/share/tessory.mac.stable") +
        tr(" (it belongs to another user)", "（属于其他用户）");
    ASSERT_NO_FATAL_FAILURE(click("tessory.page.back"));
    ASSERT_TRUE(log->waitUntil([&] { return textOf("tessory.workspace.notes.quick-status").find(named) == 0; }))
        << textOf("tessory.workspace.notes.quick-status") << "\n" << log->seen();
    EXPECT_NE(textOf("tessory.workspace.notes.quick-status").find(tr("Notes cannot be read or saved", "随手记无法读取或保存")),
              std::string::npos);
    ASSERT_NO_FATAL_FAILURE(screenshot("data-folder-notes-card"));

    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.clipboard.show-all"));
    ASSERT_TRUE(log->waitUntil([&] { return textOf("tessory.clipboard.notice").find(named) != std::string::npos; }))
        << shownTexts("tessory.clipboard.") << log->seen();
    EXPECT_NE(textOf("tessory.clipboard.notice")
                  .find(tr("The clipboard history cannot be read or saved", "剪贴板历史无法读取或保存")),
              std::string::npos);
    ASSERT_NO_FATAL_FAILURE(screenshot("data-folder-clipboard-page"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.page.back"));
    // The home back and at rest before the next press: one sent while the page still went away was lost.
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* home = log->view("tessory.workspace.clipboard.show-all");
        return home && home->visible && log->settled(*home);
    })) << log->seen();

    // The accounts card, switched on in the module settings.
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.open"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.key.modules"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.modules.open"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.module.accounts"));
    run({"xdotool", "key", "Escape"}, {"DISPLAY=" + display});
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.settings.key.modules"); })) << log->seen();
    run({"xdotool", "key", "Escape"}, {"DISPLAY=" + display});
    ASSERT_TRUE(log->waitUntil([&] { return textOf("tessory.account.notice").find(named) == 0; }))
        << shownTexts("tessory.account.") << log->seen();
    EXPECT_NE(textOf("tessory.account.notice").find(tr("Saved accounts cannot be read or saved", "已保存的账号无法读取或保存")),
              std::string::npos);
    ASSERT_NO_FATAL_FAILURE(screenshot("data-folder-accounts-card"));
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(contents(data / "kept"), "root's");
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data), {}), 1) << "nothing added to it";
}

// As an ordinary user whose Codex login file has mode 000: the accounts card
// says the file cannot be read for want of permission, and leaves it as it was.
TEST_P(DamagedFilesEndToEndTests, ACodexLoginFileTheUserMayNotReadIsSaidSo) {
    TemporaryDirectory ordinary{"tessory-ordinary-login"};
    const auto login = ordinary.path() / ".codex" / "auth.json";
    const std::string stored = R"({"OPENAI_API_KEY":null})";
    write(login, stored, 0);
    ASSERT_EQ(::chmod(login.parent_path().c_str(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(startAsOrdinaryUser(ordinary.path()));
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.open"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.key.modules"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.modules.open"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.module.accounts"));
    run({"xdotool", "key", "Escape"}, {"DISPLAY=" + display});
    ASSERT_TRUE(log->waitUntil([&] { return shown("tessory.settings.key.modules"); })) << log->seen();
    run({"xdotool", "key", "Escape"}, {"DISPLAY=" + display});
    const auto statusLine = [&] {
        const auto whole = textOf("tessory.account.status-whole");
        return whole.empty() ? textOf("tessory.account.gui-display-status") : whole;
    };
    const auto said = tr("~/.codex/auth.json cannot be read (no permission to read it)", "无法读取 ~/.codex/auth.json（没有读取权限）");
    ASSERT_TRUE(log->waitUntil([&] { return statusLine() == said; })) << statusLine() << "\n" << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("accounts-login-file-no-permission"));
    ASSERT_NO_FATAL_FAILURE(stop());
    EXPECT_EQ(modeOf(login), 0u) << "left as it was";
    ASSERT_EQ(::chmod(login.c_str(), 0600), 0);
    EXPECT_EQ(contents(login), stored);
}

INSTANTIATE_TEST_SUITE_P(Screens, DamagedFilesEndToEndTests,
                         ::testing::Values(Screen{1280, 800, true}, Screen{1920, 1080, false}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::to_string(info.param.width) + (info.param.english ? "English" : "Chinese");
                         });

} // namespace
} // namespace tessory::testing::flows
