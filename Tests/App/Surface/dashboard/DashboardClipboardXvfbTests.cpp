// The quick note's concealed copy against a real X server: after the one
// write, another client (xclip) sees the text unchanged beside the concealed
// markers that clipboard histories honour, and nothing in PRIMARY. The GUI
// runs in a child process on a private Xvfb.

#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/dashboard/DashboardClipboard.hpp"

#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace tessory::app {
namespace {

using tessory::testing::expect;

// Runs xclip while this process keeps answering the selection requests.
std::optional<QByteArray> xclip(const QStringList& arguments) {
    QProcess process;
    process.start("xclip", arguments);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (process.state() != QProcess::NotRunning) {
        if (std::chrono::steady_clock::now() > deadline) {
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        process.waitForFinished(5);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    return process.readAllStandardOutput();
}

int driveTheCopy(const std::filesystem::path&) {
    const tessory::testing::ChildGuiApplication application("dashboard-clipboard");
    const std::string draft = "  a draft, spaces kept \n second line";
    const auto copy = workspaceQuickNoteCopy(draft);
    expect(copy.has_value(), "a draft makes a copy");
    expect(writeConcealedClipboard(*copy), "the write takes");

    const auto targets = xclip({"-o", "-selection", "clipboard", "-t", "TARGETS"});
    expect(targets.has_value(), "xclip reads the targets");
    const QByteArray listed = targets.value_or(QByteArray());
    for (const char* type : {"x-kde-passwordManagerHint", "org.nspasteboard.ConcealedType", "UTF8_STRING"}) {
        expect(listed.contains(type), std::string("the clipboard offers ") + type);
    }
    expect(xclip({"-o", "-selection", "clipboard", "-t", "UTF8_STRING"}) == QByteArray::fromStdString(draft),
           "the text arrives unchanged");
    expect(xclip({"-o", "-selection", "clipboard", "-t", "x-kde-passwordManagerHint"}) == QByteArray("secret"),
           "the password manager hint says secret");
    expect(xclip({"-o", "-selection", "clipboard", "-t", "org.nspasteboard.ConcealedType"}) == QByteArray(),
           "the concealed type carries no bytes");
    expect(!xclip({"-o", "-selection", "primary", "-t", "UTF8_STRING"}).has_value(), "nothing went to PRIMARY");
    return tessory::testing::xvfbChildFailures();
}


TEST(DashboardClipboardXvfbTests, TheQuickCopyReachesOtherClientsMarkedConcealed) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheCopy, "tessory-dashboard-clipboard", {"Xvfb", "xclip"}));
}

} // namespace
} // namespace tessory::app
