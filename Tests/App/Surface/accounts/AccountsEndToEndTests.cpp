// The accounts card of the real application under a virtual X server, driven
// with xdotool from a fresh start in the test's private home: the account
// pool is switched on in the module settings, the accounts card on the home
// offers the empty page's hint, the add choice opens the import form, and
// credential text typed into the editor never reaches the X11 selection, is
// copied only marked as a secret, and is gone when the form is closed and
// opened again. A screenshot of each step is written into
// "account-flows-artifacts/<test>/" of the working folder.
// No step reaches the network: the services are the local issuer's.

#include "App/Surface/flows/AccountFlowsFixture.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tessory::testing::application;
using namespace std::chrono_literals;

// What a second X client sees: whether any window owns PRIMARY, and the
// formats the clipboard offers; from a forked child, like the screenshots,
// with Qt's runtime folder `runtime`.
struct SelectionFacts {
    bool primaryOwned = false;
    QStringList clipboardFormats;
    QString clipboardText;
};

std::optional<SelectionFacts> readSelections(const std::string& display, const std::filesystem::path& runtime) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        int argc = 3;
        char name[] = "selections";
        char flag[] = "-platform";
        char platform[] = "xcb";
        char* argv[] = {name, flag, platform, nullptr};
        QGuiApplication application(argc, argv);
        auto* clipboard = QGuiApplication::clipboard();
        const auto* primary = clipboard->mimeData(QClipboard::Selection);
        const bool owned = primary && !primary->formats().isEmpty();
        const auto* data = clipboard->mimeData(QClipboard::Clipboard);
        QString report = owned ? QStringLiteral("1\n") : QStringLiteral("0\n");
        if (data) report += data->formats().join(QLatin1Char(',')) + QLatin1Char('\n') + data->text();
        const auto bytes = report.toUtf8();
        [[maybe_unused]] const auto written = ::write(pipeFds[1], bytes.constData(), static_cast<size_t>(bytes.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    for (;;) {
        const auto count = ::read(pipeFds[0], buffer, sizeof buffer);
        if (count <= 0) break;
        output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeFds[0]);
    waitFor(pid);
    if (output.empty()) return std::nullopt;
    SelectionFacts facts;
    facts.primaryOwned = output[0] == '1';
    const auto rest = QString::fromStdString(output.substr(2));
    const auto newline = rest.indexOf(QLatin1Char('\n'));
    facts.clipboardFormats = rest.left(newline).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (newline >= 0) facts.clipboardText = rest.mid(newline + 1);
    return facts;
}

// What xclip, a second X client, reads of the clipboard: its formats
// ("TARGETS") and its text.
std::string xclip(const std::string& display, const std::string& target) {
    return tessory::testing::application::run({"xclip", "-selection", "clipboard", "-t", target, "-o"},
                                              {"DISPLAY=" + display});
}

// Any character of the CJK blocks (UTF-8 lead bytes E3 to E9).
bool holdsChinese(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xE3 && byte <= 0xE9;
    });
}

// The application's resident memory, in kilobytes.
long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Under AddressSanitizer the quarantine keeps what was freed resident, so the
// application's growth would count what it let go of: the application this
// test starts keeps no quarantine (the option means nothing to other builds).
class ApplicationWithoutQuarantine {
public:
    ApplicationWithoutQuarantine() {
        if (const char* options = std::getenv("ASAN_OPTIONS")) saved_ = options;
        const std::string kept = saved_ ? *saved_ + ":" : std::string();
        ::setenv("ASAN_OPTIONS", (kept + "quarantine_size_mb=0").c_str(), 1);
    }
    ~ApplicationWithoutQuarantine() {
        if (saved_) {
            ::setenv("ASAN_OPTIONS", saved_->c_str(), 1);
        } else {
            ::unsetenv("ASAN_OPTIONS");
        }
    }
    ApplicationWithoutQuarantine(const ApplicationWithoutQuarantine&) = delete;
    ApplicationWithoutQuarantine& operator=(const ApplicationWithoutQuarantine&) = delete;

private:
    std::optional<std::string> saved_;
};

class AccountsEndToEndTests : public tessory::testing::flows::AccountFlowsTest {
protected:
    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        run(arguments, {"DISPLAY=" + display});
        // Two passes of the probe: the application has handled the input.
        const auto after = log->passes() + 2;
        ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= after; })) << log->seen();
    }
};

TEST_F(AccountsEndToEndTests, AFreshStartImportFormKeepsCredentialTextToItself) {
    ASSERT_NO_FATAL_FAILURE(startAndOpenAccounts());
    // The empty page's first slot carries the hint.
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* hint = log->view("tessory.account.empty-slot.hint");
        return hint && hint->visible && !hint->text.empty();
    })) << log->seen();

    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-header"));
    ASSERT_NO_FATAL_FAILURE(screenshot("add-choice"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-json"));
    ASSERT_NO_FATAL_FAILURE(screenshot("import-form"));

    const std::string secret = R"({"tokens":{"access_token":"e2e-secret-token"}})";
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-input"));
    ASSERT_NO_FATAL_FAILURE(xdotool({"type", "--delay", "5", secret}));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "shift+Left"}));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(screenshot("typed-and-selected"));
    auto facts = readSelections(display, runtimeFolder());
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts->primaryOwned) << "a selection in the editor never lands in PRIMARY";

    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+c"}));
    facts = readSelections(display, runtimeFolder());
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->clipboardFormats.contains(QStringLiteral("x-kde-passwordManagerHint")))
        << facts->clipboardFormats.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(facts->clipboardText.toStdString(), secret);
    EXPECT_FALSE(facts->primaryOwned);

    // Closed and opened again: an empty editor; undo brings nothing back.
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-cancel"));
    ASSERT_TRUE(log->waitUntil([&] { return log->view("tessory.account.json-input") == nullptr; })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("closed"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-header"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-json"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-input"));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+z"}));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+c"}));
    ASSERT_NO_FATAL_FAILURE(screenshot("reopened"));
    facts = readSelections(display, runtimeFolder());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->clipboardText.toStdString(), secret) << "an empty editor copies nothing over the clipboard";
}

TEST_F(AccountsEndToEndTests, TheImportFormSpeaksEnglishKeepsARefusedTextAndBoundsWhatItHolds) {
    const auto login = tessory::testing::flows::issuerLogin(1);
    issuer.onHeader("/backend-api/wham/usage", "ChatGPT-Account-Id", login.accountID,
                    tessory::testing::jsonReply(200, [&] {
                        auto reading = tessory::testing::flows::usageReading(20, std::chrono::hours(2), 1);
                        reading["account_id"] = login.accountID;
                        reading["user_id"] = login.userID;
                        return reading.dump();
                    }()));
    const ApplicationWithoutQuarantine measured;
    ASSERT_NO_FATAL_FAILURE(startAndOpenAccounts());
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-header"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* paste = log->view("tessory.account.add-json");
        const auto* official = log->view("tessory.account.official-login");
        return paste && official && paste->visible;
    })) << log->seen();
    EXPECT_EQ(log->view("tessory.account.add-json")->text, "Paste JSON");
    EXPECT_EQ(log->view("tessory.account.official-login")->text, "Official sign-in");
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-json"));
    // The form's texts, each reported once the form has laid it out (a busy
    // machine draws them over more than one pass of the probe).
    const std::vector<std::string> formTexts{"tessory.account.json-title",  "tessory.account.json-subtitle",
                                             "tessory.account.json-hint",   "tessory.account.json-cancel",
                                             "tessory.account.json-choose", "tessory.account.json-submit"};
    ASSERT_TRUE(log->waitUntil([&] {
        return std::all_of(formTexts.begin(), formTexts.end(), [&](const std::string& name) {
            const auto* item = log->view(name);
            return item && !item->text.empty();
        });
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("import-form-en"));
    // In English the form shows no Chinese, and confirm waits for text.
    for (const auto& name : formTexts) {
        const auto* item = log->view(name);
        EXPECT_FALSE(holdsChinese(item->text)) << name << ": " << item->text;
    }
    EXPECT_FALSE(log->view("tessory.account.json-submit")->enabled) << "nothing to confirm yet";

    // A refused text stays in the editor, and its refusal reads in English.
    // A busy machine can lose the click that gives the editor the keyboard:
    // the user clicks again and types the text anew.
    const auto confirmable = [&] { return log->view("tessory.account.json-submit")->enabled; };
    for (int attempt = 0; attempt < 3 && !confirmable(); ++attempt) {
        ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-input"));
        ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+a"}));
        ASSERT_NO_FATAL_FAILURE(xdotool({"type", "--delay", "5", "not json"}));
        log->waitUntil(confirmable, std::chrono::seconds(10));
    }
    ASSERT_TRUE(log->waitUntil(confirmable)) << log->seen();
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-submit"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* result = log->view("tessory.account.json-result");
        return result && !result->text.empty();
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("refused-kept"));
    EXPECT_FALSE(holdsChinese(log->view("tessory.account.json-result")->text))
        << log->view("tessory.account.json-result")->text;
    EXPECT_TRUE(log->view("tessory.account.json-submit")->enabled) << "the kept text may be confirmed again";

    // Every copy and cut puts a concealed copy on the clipboard: Ctrl+Insert,
    // the context menu's copy, Shift+Delete.
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-input"));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+Insert"}));
    EXPECT_NE(xclip(display, "TARGETS").find("x-kde-passwordManagerHint"), std::string::npos) << "Ctrl+Insert";
    EXPECT_EQ(xclip(display, "UTF8_STRING"), "not json") << "the refused text was kept";
    ASSERT_NO_FATAL_FAILURE(holdClipboard("plain"));
    const auto* input = log->view("tessory.account.json-input");
    ASSERT_TRUE(input);
    run({"xdotool", "mousemove", std::to_string(input->x), std::to_string(input->y), "click", "3"},
        {"DISPLAY=" + display});
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(screenshot("context-menu"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-menu.copy"));
    EXPECT_NE(xclip(display, "TARGETS").find("x-kde-passwordManagerHint"), std::string::npos) << "the menu's copy";
    EXPECT_EQ(xclip(display, "UTF8_STRING"), "not json");
    ASSERT_NO_FATAL_FAILURE(holdClipboard("plain"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-input"));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "shift+Delete"}));
    EXPECT_NE(xclip(display, "TARGETS").find("x-kde-passwordManagerHint"), std::string::npos) << "Shift+Delete";
    EXPECT_EQ(xclip(display, "UTF8_STRING"), "not json");
    ASSERT_TRUE(log->waitUntil([&] { return !log->view("tessory.account.json-submit")->enabled; }))
        << "the cut emptied the editor\n" << log->seen();

    // One byte over a batch, pasted: refused before it reaches the editor,
    // and the memory it would have taken is never taken.
    const std::string oversized(1'048'577, 'a');
    ASSERT_NO_FATAL_FAILURE(holdClipboard(oversized));
    const long before = residentKilobytes(application.pid);
    ASSERT_GT(before, 0);
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-input"));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+v"}));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* refused = log->view("tessory.account.json-paste-refused");
        return refused && refused->visible && !refused->text.empty();
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("oversized-paste-refused"));
    EXPECT_FALSE(holdsChinese(log->view("tessory.account.json-paste-refused")->text));
    EXPECT_FALSE(log->view("tessory.account.json-submit")->enabled) << "nothing was pasted";
    const long after = residentKilobytes(application.pid);
    EXPECT_LT(after - before, 20 * 1024) << before << " kB before, " << after << " kB after";

    // An accepted import empties the editor, and confirm waits again.
    ASSERT_NO_FATAL_FAILURE(holdClipboard(nlohmann::json::array({login.authFile()}).dump()));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-input"));
    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+v"}));
    ASSERT_TRUE(log->waitUntil([&] { return log->view("tessory.account.json-submit")->enabled; })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-submit"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* choose = log->view("tessory.account.json-choose");
        return log->view("tessory.account.json-row-1") != nullptr && choose && choose->enabled;
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("accepted"));
    EXPECT_FALSE(log->view("tessory.account.json-submit")->enabled) << "an accepted import leaves confirm disabled";
    EXPECT_FALSE(holdsChinese(log->view("tessory.account.json-row-1")->text)) << log->view("tessory.account.json-row-1")->text;
}

} // namespace
