// The file chooser against a stand-in portal on a private session bus (a real
// dbus-daemon): the request carries the portal's method signature, its
// filters in the portal's type and a handle token whose request path the
// chooser listens on before asking, so an answer sent at once still arrives;
// only one local file counts as chosen; a cancelled or failed request, or no
// portal at all, chooses nothing.

#include "App/Surface/support/ApplicationProcess.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"
#include "Surface/base/PortalFileChooser.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>


namespace tessory::app {
namespace {

using namespace tessory::testing::application;

// Answers OpenFile with the request path the token names and, before the
// reply, the response it was given.
class StandInPortal final : public QDBusVirtualObject {
public:
    // The answer to give, set by runCases before the request: the code and the uris go out in the
    // Response signal. The cases use 0 for an answered request and 1 for a cancelled one.
    uint code = 0;
    QStringList uris;
    // What the request carried, from here to patterns. These stay empty or false when no OpenFile
    // arrives, which is how the report of a case without a portal shows blank fields.
    QString signature;
    QString filtersSignature;
    QString token;
    QString parentWindow;
    bool modal = false;
    QStringList patterns;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false tells Qt that the message was not handled here, so the caller gets an
        // error instead of waiting for a reply.
        if (message.member() != QStringLiteral("OpenFile")) return false;
        signature = message.signature();
        // The arguments are parent window, title and options, as in the signature ssa{sv}, so the
        // options are at index 2.
        const auto options = qdbus_cast<QVariantMap>(message.arguments().value(2));
        token = options.value(QStringLiteral("handle_token")).toString();
        // The signature is taken before anything is read, because currentSignature describes the
        // element at the reading position. The contents are then read from an argument extracted
        // afresh below.
        filtersSignature = options.value(QStringLiteral("filters")).value<QDBusArgument>().currentSignature();
        parentWindow = message.arguments().value(0).toString();
        modal = options.value(QStringLiteral("modal")).toBool();
        // a(sa(us)): each filter's name, then its patterns.
        const auto filters = options.value(QStringLiteral("filters")).value<QDBusArgument>();
        // The calls must mirror the type a(sa(us)) step by step, with each begin matched by its
        // end; otherwise the reading position no longer fits the data.
        filters.beginArray();
        while (!filters.atEnd()) {
            QString filterName;
            filters.beginStructure();
            filters >> filterName;
            filters.beginArray();
            while (!filters.atEnd()) {
                uint kind = 0;
                QString pattern;
                filters.beginStructure();
                // The kind comes before the pattern in each (us) pair, so it has to be read to
                // reach the pattern. It is not kept, so patterns holds globs such as *.png and
                // types such as image/png in one list.
                filters >> kind >> pattern;
                filters.endStructure();
                patterns.push_back(pattern);
            }
            filters.endArray();
            filters.endStructure();
        }
        filters.endArray();
        auto sender = message.service();
        // Turns the caller's unique bus name into the form used in request paths: ":1.42" loses
        // its colon and becomes "1_42".
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const auto path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        auto response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                   QStringLiteral("Response"));
        QVariantMap results;
        results.insert(QStringLiteral("uris"), uris);
        response << code << results;
        // The signal goes out before the reply that names its path. A chooser that began to listen
        // only once it had read the reply would miss the answer and never call back.
        connection.send(response);
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        return true;
    }
};

class PortalFileChooserTests : public ::testing::Test {
protected:
    // Declared before the bus, which starts in this folder: members are destroyed in reverse
    // order, so the folder outlasts the bus.
    tessory::testing::TemporaryDirectory folder{"tessory-portal"};
    PrivateSessionBus bus;
    std::string address;

    void SetUp() override {
        ASSERT_TRUE(bus.start(folder.path()));
        address = bus.address();
    }
};

// One request and its outcome: whether a portal is on the bus, what it answers, and the path the
// chooser must hand over. An empty chosen means that it must still answer, but with no file.
struct ChooserCase {
    const char* name;
    bool portal;
    uint code;
    QStringList uris;
    std::optional<QString> chosen;
};

// Parent and child both walk this table, so the report's lines match the cases by position. The
// first case must choose a file, because the image test reads its path. That URI also checks
// decoding: "auth%20copy.json" arrives as "auth copy.json".
const std::vector<ChooserCase>& cases() {
    static const std::vector<ChooserCase> table{
        {"one local file", true, 0, {QStringLiteral("file:///home/ada/auth%20copy.json")},
         QStringLiteral("/home/ada/auth copy.json")},
        {"cancelled", true, 1, {}, std::nullopt},
        {"two files", true, 0, {QStringLiteral("file:///a.json"), QStringLiteral("file:///b.json")}, std::nullopt},
        {"not a local file", true, 0, {QStringLiteral("https://example.invalid/a.json")}, std::nullopt},
        {"no portal", false, 0, {}, std::nullopt},
    };
    return table;
}

// Runs every case; one line per case: answered, chosen, request signature,
// filters signature, token. Runs in a child process, so that Qt's D-Bus
// thread never lives in the test process (its death tests fork).
std::string runCases(const std::string& address, bool images = false, const QString& parentWindow = {}) {
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are locals that outlive it.
    int argc = 1;
    char name[] = "portal";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::string report;
    // Numbers the connection names. connectToBus returns the existing connection when a name is
    // already in use, so each case gets a pair of its own.
    int round = 0;
    for (const auto& c : cases()) {
        ++round;
        auto portalBus = QDBusConnection::connectToBus(QString::fromStdString(address),
                                                       QStringLiteral("portal-%1").arg(round));
        StandInPortal portal;
        portal.code = c.code;
        portal.uris = c.uris;
        // Without a portal the service name has no owner on this private bus, so the request
        // itself fails and the chooser has to answer from that failure.
        if (c.portal) {
            portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal);
        }
        // The client has its own connection, so the request really crosses the bus and has a
        // sender name that differs from the portal's.
        auto client = QDBusConnection::connectToBus(QString::fromStdString(address),
                                                    QStringLiteral("client-%1").arg(round));
        bool answered = false;
        std::optional<QString> chosen;
        QEventLoop loop;
        // Captures the locals by reference, so it has to be called within this round. It may run
        // before the loop does, when quit() has no effect; answered records that case.
        const auto answer = [&](std::optional<QString> file) {
            answered = true;
            chosen = std::move(file);
            loop.quit();
        };
        if (images)
            PortalFileChooser::chooseImage(client, QStringLiteral("Choose avatar"), parentWindow, answer);
        else
            PortalFileChooser::choose(client, QStringLiteral("选择 JSON 文件"), answer);
        // A bound for a broken bus only; every case answers in milliseconds.
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        // Entering the loop after an early answer would wait for the full bound, since the quit
        // has already passed. If the bound ends the loop, answered is still false and the line
        // begins with 0.
        if (!answered) loop.exec();
        // The first case gives "1|=/home/ada/auth copy.json|ssa{sv}|a(sa(us))|token", and no
        // portal gives "1|-|||". The "=" tells a chosen path, even an empty one, from none. The
        // token is reported only as present. Image runs add the parent window, modal or free, and
        // the patterns.
        report += std::string(answered ? "1" : "0") + "|" + (chosen ? "=" + chosen->toStdString() : "-") + "|" +
                  portal.signature.toStdString() + "|" + portal.filtersSignature.toStdString() + "|" +
                  (portal.token.isEmpty() ? "" : "token") +
                  (images ? "|" + portal.parentWindow.toStdString() + "|" + (portal.modal ? "modal" : "free") + "|" +
                                portal.patterns.join(",").toStdString()
                          : "") +
                  "\n";
        // The bus connection holds a plain pointer to portal, so the object is unregistered before
        // it goes out of scope at the end of the round.
        if (c.portal) {
            portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("client-%1").arg(round));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-%1").arg(round));
    }
    return report;
}

TEST_F(PortalFileChooserTests, OnlyOneChosenLocalFileCounts) {
    int reportPipe[2];
    ASSERT_EQ(::pipe(reportPipe), 0);
    // Forks before any Qt application exists in this process. The child alone runs the chooser and
    // sends its report back through the pipe.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(reportPipe[0]);
        const auto report = runCases(address);
        [[maybe_unused]] const auto written = ::write(reportPipe[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(reportPipe[1]);
    // The parent has closed its own writing end by now, so a child that dies without reporting
    // leaves the pipe at its end rather than open.
    LogReader reader(reportPipe[0]);
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // seen() holds all the text read so far, so what lies past its earlier length is this
        // case's line.
        const auto before = reader.seen().size();
        ASSERT_TRUE(reader.waitForLine("|")) << "the child gave no report";
        auto line = reader.seen().substr(before);
        line.erase(line.find_last_not_of('\n') + 1);
        // Each case expects the leading 1: a cancelled request, an unusable choice and a missing
        // portal must all still call back, only without a file.
        const std::string expected = std::string("1|") + (c.chosen ? "=" + c.chosen->toStdString() : "-") +
                                     (c.portal ? "|ssa{sv}|a(sa(us))|token" : "|||");
        EXPECT_EQ(line, expected);
    }
    ::close(reportPipe[0]);
    const int status = waitFor(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The avatar's chooser asks for PNG and JPEG files, as a sheet of the window it names.
TEST_F(PortalFileChooserTests, TheImageChooserAsksForPngOrJpegAsASheetOfTheNamedWindow) {
    // A named window must be passed on and make the request modal; an empty name must leave it
    // free.
    for (const QString& parent : {QStringLiteral("x11:3a00007"), QString()}) {
        int reportPipe[2];
        ASSERT_EQ(::pipe(reportPipe), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(reportPipe[0]);
            // All the cases run here as well, but only the first one's line is compared, since the
            // request's own fields are what this test is about.
            const auto report = runCases(address, true, parent);
            [[maybe_unused]] const auto written = ::write(reportPipe[1], report.data(), report.size());
            ::_exit(0);
        }
        ::close(reportPipe[1]);
        LogReader reader(reportPipe[0]);
        const auto first = cases().front();
        ASSERT_TRUE(reader.waitForLine("|")) << "the child gave no report";
        auto line = reader.seen();
        // Cuts the text down to the first case's line. A newline has to be there, because erase
        // throws when given the position of a failed find.
        line.erase(line.find('\n'));
        EXPECT_EQ(line, "1|=" + first.chosen->toStdString() + "|ssa{sv}|a(sa(us))|token|" + parent.toStdString() + "|" +
                            (parent.isEmpty() ? "free" : "modal") + "|*.png,*.jpg,*.jpeg,image/png,image/jpeg");
        ::close(reportPipe[0]);
        const int status = waitFor(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace
} // namespace tessory::app
