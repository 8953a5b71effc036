// The diagnostics save dialog against a stand-in portal on a private session
// bus (a real dbus-daemon): it asks for a non-modal ZIP save proposing the
// export's name; a chosen local file is the answer, a cancellation answers
// nothing, and a portal that is missing or fails says no dialog could be
// shown, so the export fails instead of waiting. Dismissing an open dialog
// closes the portal's request and answers it cancelled.

#include "App/Surface/settings/StandInSavePortal.hpp"
#include "App/Surface/support/ApplicationProcess.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "Surface/settings/QtDiagnosticSaveDialog.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace tessory::testing::application;

struct Case {
    const char* name;
    bool portal;
    std::optional<uint> code;
    QStringList uris;
    bool dismiss;
    // "=path", "cancelled" or "unavailable".
    std::string answer;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table{
        {"chosen", true, 0, {QStringLiteral("file:///tmp/x/Tessory%20copy.zip")}, false, "=/tmp/x/Tessory copy.zip"},
        {"cancelled", true, 1, {}, false, "cancelled"},
        {"portal failed", true, 2, {}, false, "unavailable"},
        {"not a local file", true, 0, {QStringLiteral("https://example.invalid/a.zip")}, false, "unavailable"},
        {"no portal", false, 0, {}, false, "unavailable"},
        {"dismissed while open", true, std::nullopt, {}, true, "cancelled"},
    };
    return table;
}

// One line per case: answer|signature|title|proposed name|modal|filter|closed.
// In a child process, so that Qt's D-Bus thread never lives in the test
// process (its death tests fork).
std::string runCases(const std::string& address) {
    int argc = 1;
    char name[] = "save-dialog";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::string report;
    int round = 0;
    for (const auto& c : cases()) {
        ++round;
        auto portalBus =
            QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("portal-%1").arg(round));
        tessory::testing::StandInSavePortal portal;
        portal.code = c.code;
        portal.uris = c.uris;
        if (c.portal) {
            portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                        QDBusConnection::SubPath);
        }
        std::optional<std::string> answer;
        {
            QtDiagnosticSaveDialog dialog(
                QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("client-%1").arg(round)));
            QEventLoop loop;
            dialog.present({"Export Diagnostics", "covers the log", "Tessory-Diagnostics-20261219.zip"},
                           [&](DiagnosticSaveAnswer reply) {
                               if (answer) return;
                               answer = reply.failed        ? "unavailable"
                                        : reply.destination ? "=" + reply.destination->string()
                                                            : "cancelled";
                               loop.quit();
                           });
            if (c.dismiss) {
                QTimer::singleShot(0, &loop, [&] {
                    // Once the portal holds the request.
                    const auto dismissWhenAsked = std::make_shared<std::function<void()>>();
                    *dismissWhenAsked = [&, dismissWhenAsked] {
                        if (!portal.requestPath.isEmpty()) {
                            dialog.dismiss();
                        } else {
                            QTimer::singleShot(5, &loop, *dismissWhenAsked);
                        }
                    };
                    (*dismissWhenAsked)();
                });
            }
            // A bound for a broken bus only; every case answers in milliseconds.
            QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
            if (!answer) loop.exec();
            // The close reaches the portal after the answer.
            if (c.dismiss) {
                QEventLoop settle;
                QTimer::singleShot(10'000, &settle, &QEventLoop::quit);
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, &settle, [&] {
                    if (portal.closed) settle.quit();
                });
                poll.start(5);
                settle.exec();
            }
        }
        const auto filters = portal.options.value(QStringLiteral("filters")).value<QDBusArgument>();
        report += answer.value_or("none") + "|" + portal.signature.toStdString() + "|" + portal.title.toStdString() +
                  "|" + portal.options.value(QStringLiteral("current_name")).toString().toStdString() + "|" +
                  (portal.options.value(QStringLiteral("modal"), true).toBool() ? "modal" : "non-modal") + "|" +
                  (c.portal ? filters.currentSignature().toStdString() : "") + "|" + (portal.closed ? "closed" : "") +
                  "\n";
        if (c.portal) {
            portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("client-%1").arg(round));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-%1").arg(round));
    }
    return report;
}

TEST(QtDiagnosticSaveDialogTests, ChosenCancelledAndNoPortalAreTheirOwnAnswers) {
    tessory::testing::TemporaryDirectory folder{"tessory-save-portal"};
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(folder.path()));
    const auto [report, status] =
        tessory::testing::application::reportFromChild([&] { return runCases(bus.address()); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::size_t at = 0;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto end = report.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "no report:\n" << report;
        const auto line = report.substr(at, end - at);
        at = end + 1;
        const std::string asked =
            c.portal ? "|ssa{sv}|Export Diagnostics|Tessory-Diagnostics-20261219.zip|non-modal|a(sa(us))|"
                     : "||||modal||";
        EXPECT_EQ(line, c.answer + asked + (c.dismiss ? "closed" : ""));
    }
}

} // namespace
} // namespace tessory::app
