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

#include <filesystem>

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
    auto facts = readSelections(display);
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts->primaryOwned) << "a selection in the editor never lands in PRIMARY";

    ASSERT_NO_FATAL_FAILURE(xdotool({"key", "ctrl+c"}));
    facts = readSelections(display);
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
    facts = readSelections(display);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->clipboardText.toStdString(), secret) << "an empty editor copies nothing over the clipboard";
}

} // namespace
