// The accounts page of the real application under a virtual X server, driven
// with xdotool from a fresh start in the test's private home: the account
// pool is switched on, the empty page offers its hint, the add choice opens
// the import form, and credential text typed into the editor never reaches
// the X11 selection, is copied only marked as a secret, and is gone when the
// form is closed and opened again. A screenshot of each step is written by
// the test into "accounts-artifacts/" of its working folder.
// No step reaches the network.

#include "App/Surface/support/ApplicationProcess.hpp"

#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

namespace {

using namespace tessory::testing::application;
using namespace std::chrono_literals;

// What a second X client sees: whether any window owns PRIMARY, and the
// formats the clipboard offers; from a forked child, like the screenshots.
struct SelectionFacts {
    bool primaryOwned = false;
    QStringList clipboardFormats;
    QString clipboardText;
};

std::optional<SelectionFacts> readSelections(const std::string& display) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::setenv("DISPLAY", display.c_str(), 1);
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

class AccountsEndToEndTests : public ApplicationOnVirtualScreenTest {
protected:
    AccountsEndToEndTests() : ApplicationOnVirtualScreenTest("accounts-artifacts") {}

    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        run(arguments, {"DISPLAY=" + display});
        // The panel redraws on its next frame.
        std::this_thread::sleep_for(300ms);
    }

    void click(int x, int y) { xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }

    void screenshot(const std::string& name) {
        ASSERT_TRUE(captureScreen(display, artifacts / (name + ".png"))) << name;
    }
};

TEST_F(AccountsEndToEndTests, AFreshStartImportFormKeepsCredentialTextToItself) {
    // Nothing here may reach the network: a network namespace of its own.
    application = spawn({"unshare", "--net", "--map-root-user", TESSORY_APP_EXECUTABLE},
                        {"DISPLAY=" + display, "QT_QUICK_BACKEND=software",
                         "LSAN_OPTIONS=suppressions=" TESSORY_TEST_SOURCE_DIR "/support/ApplicationLeaks.supp"},
                        true);
    LogReader log(application.output);
    ASSERT_TRUE(log.waitForLine("stage presence settled")) << log.seen();

    click(640, 12);
    ASSERT_TRUE(log.waitForLine("stage controlCenter settled")) << log.seen();
    screenshot("1-pool-off");

    // The pool notice's button switches the account pool on; the empty list
    // is restored.
    click(74, 71);
    ASSERT_TRUE(log.waitForLine("0 saved accounts restored")) << log.seen();
    screenshot("2-empty-page");

    click(1130, 45);
    screenshot("3-add-choice");
    click(640, 239);
    screenshot("4-import-form");

    const std::string secret = R"({"tokens":{"access_token":"e2e-secret-token"}})";
    click(640, 200);
    xdotool({"type", "--delay", "5", secret});
    xdotool({"key", "ctrl+a"});
    xdotool({"key", "shift+Left"});
    xdotool({"key", "ctrl+a"});
    screenshot("5-typed-and-selected");
    auto facts = readSelections(display);
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts->primaryOwned) << "a selection in the editor never lands in PRIMARY";

    xdotool({"key", "ctrl+c"});
    facts = readSelections(display);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->clipboardFormats.contains(QStringLiteral("x-kde-passwordManagerHint")))
        << facts->clipboardFormats.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(facts->clipboardText.toStdString(), secret);
    EXPECT_FALSE(facts->primaryOwned);

    // Closed and opened again: an empty editor; undo brings nothing back.
    click(569, 347);
    screenshot("6-closed");
    click(1130, 45);
    click(640, 239);
    click(640, 200);
    xdotool({"key", "ctrl+z"});
    xdotool({"key", "ctrl+a"});
    xdotool({"key", "ctrl+c"});
    screenshot("7-reopened");
    facts = readSelections(display);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->clipboardText.toStdString(), secret) << "an empty editor copies nothing over the clipboard";

    ::kill(application.pid, SIGTERM);
    const int status = waitFor(application.pid);
    application.pid = -1;
    EXPECT_TRUE(WIFEXITED(status)) << log.seen();
}

} // namespace
