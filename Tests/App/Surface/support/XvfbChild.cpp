#include "App/Surface/support/XvfbChild.hpp"

#include "TestSupport/TiedChild.hpp"
#include "UserAccountViews/font/PanelFont.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QThreadPool>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::testing {

namespace {

// Where the child also writes each failure, for the parent to put in the
// test's own report: the output around a failure can be long, and a log that
// keeps only its end would lose the line.
int& failureRecord() {
    static int descriptor = -1;
    return descriptor;
}

// Where the child keeps what it waits for now (see ChildStep), for the
// parent to name when it has to end the child.
int& stepRecord() {
    static int descriptor = -1;
    return descriptor;
}

std::string& currentStep() {
    static std::string step;
    return step;
}

void recordStep(const std::string& what) {
    currentStep() = what;
    if (stepRecord() < 0) return;
    [[maybe_unused]] const auto written = ::pwrite(stepRecord(), what.data(), what.size(), 0);
    [[maybe_unused]] const auto cut = ::ftruncate(stepRecord(), static_cast<off_t>(what.size()));
}

// How long the server has to name its display, and to end once asked: a
// start on two loaded cores takes a few seconds.
constexpr unsigned kServerAllowanceSeconds = 60;
constexpr unsigned kServerEndSeconds = 20;

void noteAlarm(int) {}

// Reaps `child` within `seconds`, or kills and reaps it: true when it ended
// on its own, its status in `status`. Our own alarm meanwhile; the caller's
// is restored.
bool reapWithin(pid_t child, unsigned seconds, int& status) {
    struct sigaction onAlarm {};
    onAlarm.sa_handler = noteAlarm;
    struct sigaction before {};
    ::sigaction(SIGALRM, &onAlarm, &before);
    const unsigned alarmBefore = ::alarm(seconds);
    bool overran = false;
    pid_t ended = -1;
    while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        overran = true;
        ::kill(child, SIGKILL);
    }
    ::alarm(0);
    ::sigaction(SIGALRM, &before, nullptr);
    if (alarmBefore != 0) ::alarm(alarmBefore);
    return ended == child && !overran;
}

// The display number the server writes to `descriptor` once it takes
// connections; empty when it ends first or names none within the allowance.
std::string displayNamed(int descriptor) {
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kServerAllowanceSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd ready{descriptor, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return {};
        char character = 0;
        const auto count = ::read(descriptor, &character, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count != 1) return {};
        if (character == '\n') return number;
        number.push_back(character);
    }
}

} // namespace

ChildStep::ChildStep(std::string what) : previous_(currentStep()) {
    if (!what.empty()) recordStep(what);
}

ChildStep::~ChildStep() { recordStep(previous_); }

void ChildStep::waitFor(std::string what) { recordStep(what); }

int& xvfbChildFailures() {
    static int failures = 0;
    return failures;
}

void expect(bool holds, const std::string& what) {
    if (holds) return;
    const std::string line = "failed: " + what + "\n";
    std::fputs(line.c_str(), stderr);
    if (failureRecord() >= 0) {
        [[maybe_unused]] const auto written = ::write(failureRecord(), line.data(), line.size());
    }
    ++xvfbChildFailures();
}

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root == nullptr) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}


bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

void (*&viewTypesRegistration())() {
    static void (*registration)() = nullptr;
    return registration;
}

namespace {

void prepareView(QQuickView& view, QObject* panelModel, int width, int height) {
    // The views import the application's types as the application registers
    // them, and draw in its typeface.
    if (viewTypesRegistration()) viewTypesRegistration()();
    app::usePanelFont();
    // Frameless, beside the flags a test gave the view (a panel's own, say).
    view.setFlags(view.flags() | Qt::FramelessWindowHint);
    view.rootContext()->setContextProperty("panelModel", panelModel);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(width, height);
    view.setColor(Qt::black);
    // A warning while the views run (a type they cannot find, a binding on
    // nothing) means they do not draw as the application does: a failure.
    // Once per view, however often it is shown.
    if (!view.property("tessoryWarningsFail").toBool()) {
        view.setProperty("tessoryWarningsFail", true);
        QObject::connect(view.engine(), &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const auto& warning : warnings) expect(false, "QML: " + warning.toString().toStdString());
        });
    }
}

// The page's host: it loads the page with its properties, inset by the margin.
constexpr auto kFramedHost = R"(import QtQuick
Item {
    id: host
    property url pageSource
    property var pageProperties
    property real margin
    Loader {
        id: frame
        x: host.margin
        y: host.margin
        width: Math.max(0, host.width - 2 * host.margin)
        height: Math.max(0, host.height - 2 * host.margin)
    }
    Component.onCompleted: frame.setSource(pageSource, pageProperties)
})";

} // namespace

void showPage(QQuickView& view, QObject* panelModel, const QUrl& source, int width, int height, int y) {
    prepareView(view, panelModel, width, height);
    view.setSource(source);
    for (const auto& error : view.errors()) expect(false, "QML: " + error.toString().toStdString());
    view.setPosition(0, y);
    view.show();
}

void showFramedPage(QQuickView& view, const QVariantMap& properties, const QUrl& source, int width, int height,
                    int margin, int y) {
    prepareView(view, nullptr, width, height);
    auto* component = new QQmlComponent(view.engine(), &view);
    component->setData(kFramedHost, QUrl(QStringLiteral("qrc:/tessory/framed-host.qml")));
    QObject* host = component->createWithInitialProperties(
        {{"pageSource", source}, {"pageProperties", properties}, {"margin", margin}}, view.rootContext());
    expect(host != nullptr, "QML: " + component->errorString().toStdString());
    if (host) {
        auto* loader = host->findChild<QQuickItem*>();
        const QVariant status = loader ? loader->property("status") : QVariant();
        expect(status.isValid() && status.toInt() == 1, "the framed page is loaded: " + source.toString().toStdString());
        view.setContent(source, component, host);
    }
    view.setPosition(0, y);
    view.show();
}

QQuickItem* framedPage(QQuickView& view) {
    auto* host = view.rootObject();
    auto* frame = host ? host->findChild<QQuickItem*>() : nullptr;
    return frame ? qobject_cast<QQuickItem*>(frame->property("item").value<QObject*>()) : nullptr;
}

bool waitUntil(const std::function<bool()>& condition, const std::string& what, const std::function<void()>& pump) {
    // A pump or an event handler that never returns still names this wait.
    const ChildStep step(what);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            expect(false, "timed out: " + what);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pump) pump();
    }
    return true;
}

// On the application, so that it sees the window's events before the
// window's own filters, which may consume them (a card drag's does).
MouseDeliveries::MouseDeliveries(QWindow& window) : window_(&window) {
    QCoreApplication::instance()->installEventFilter(this);
}

MouseDeliveries::~MouseDeliveries() {
    if (auto* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool MouseDeliveries::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.data()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        last_ = mouse->globalPosition().toPoint();
        if (event->type() == QEvent::MouseButtonPress) ++presses_[mouse->button()];
        if (event->type() == QEvent::MouseButtonRelease) ++releases_[mouse->button()];
        break;
    }
    default: break;
    }
    return false;
}

namespace {

Qt::MouseButton xdotoolButton(int button) {
    return button == 3 ? Qt::RightButton : button == 2 ? Qt::MiddleButton : Qt::LeftButton;
}

bool runXdotoolStep(const std::string& arguments) {
    const bool ran = std::system(("xdotool " + arguments).c_str()) == 0;
    expect(ran, "xdotool " + arguments);
    return ran;
}

} // namespace

bool MouseDeliveries::moveTo(QPoint global, const std::string& what, const std::function<void()>& pump) {
    // Where the pointer already is, the server sends no motion to wait for.
    if (QCursor::pos() == global) return true;
    if (!runXdotoolStep("mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()))) return false;
    return waitUntil([&] { return last_ == global; }, "the pointer reaches " + what, pump);
}

bool MouseDeliveries::press(int button, const std::string& what, const std::function<void()>& pump) {
    const int before = presses_[xdotoolButton(button)];
    if (!runXdotoolStep("mousedown " + std::to_string(button))) return false;
    return waitUntil([&] { return presses_[xdotoolButton(button)] > before; }, "the press reaches " + what, pump);
}

bool MouseDeliveries::release(int button, const std::string& what, const std::function<void()>& pump) {
    const int before = releases_[xdotoolButton(button)];
    if (!runXdotoolStep("mouseup " + std::to_string(button))) return false;
    return waitUntil([&] { return releases_[xdotoolButton(button)] > before; }, "the release reaches " + what, pump);
}

bool clickDelivered(QWindow& window, QPoint global, int button, const std::string& what,
                    const std::function<void()>& pump) {
    MouseDeliveries deliveries(window);
    const int before = deliveries.releases(button);
    if (!runXdotoolStep("mousemove " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click " +
                    std::to_string(button)))
        return false;
    return waitUntil([&] { return deliveries.releases(button) > before; }, "the click reaches " + what, pump);
}

int MouseDeliveries::releases(int button) const {
    const auto found = releases_.find(xdotoolButton(button));
    return found == releases_.end() ? 0 : found->second;
}

bool underXvfb(int (*drive)(const std::filesystem::path&), const std::filesystem::path& folder,
               unsigned allowanceSeconds) {
    // Nothing buffered is handed to the children to be written twice.
    std::fflush(nullptr);
    // The threads of Qt's shared pool (an earlier test's painting spreads a
    // large fill over them) are not forked: the child's pool would hand its
    // jobs to an idle thread that is not there and wait for ever. They end
    // here; the child starts its own. (There is none once an application
    // of this process has ended.)
    if (auto* pool = QThreadPool::globalInstance()) pool->waitForDone();
    int displayPipe[2];
    if (::pipe(displayPipe) != 0) {
        ADD_FAILURE() << "no pipe for the virtual X server: " << std::strerror(errno);
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t server = ::fork();
    if (server < 0) {
        ADD_FAILURE() << "the virtual X server could not be forked: " << std::strerror(errno);
        ::close(displayPipe[0]);
        ::close(displayPipe[1]);
        return false;
    }
    if (server == 0) {
        tessory::testing::endWithParent(parent);
        ::dup2(displayPipe[1], 3);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-wr",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(displayPipe[1]);
    const std::string number = displayNamed(displayPipe[0]);
    ::close(displayPipe[0]);
    const auto endServer = [server] {
        ::kill(server, SIGTERM);
        int serverStatus = 0;
        if (!reapWithin(server, kServerEndSeconds, serverStatus))
            ADD_FAILURE() << "the virtual X server did not end within " << kServerEndSeconds << " s of SIGTERM";
    };
    if (number.empty()) {
        ADD_FAILURE() << "the virtual X server named no display within " << kServerAllowanceSeconds
                      << " s (it ended, or it did not start)";
        endServer();
        return false;
    }
    const auto record = folder / "view-failures.log";
    const auto steps = folder / "view-step.log";
    std::filesystem::remove(record);
    std::filesystem::remove(steps);
    const pid_t gui = ::fork();
    if (gui < 0) {
        ADD_FAILURE() << "the view's process could not be forked: " << std::strerror(errno);
        endServer();
        return false;
    }
    if (gui == 0) {
        tessory::testing::endWithParent(parent);
        failureRecord() = ::open(record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        stepRecord() = ::open(steps.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        recordStep("a step it did not name");
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_QUICK_BACKEND", "software", 1);
        ::setenv("LANGUAGE", "en", 1);
        // Qt's runtime folder inside the test's own, not a shared one in /tmp.
        const auto runtime = folder / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const int failures = drive(folder);
        std::fflush(nullptr);
        ::_exit(failures == 0 ? 0 : 1);
    }
    // A child that hangs is ended and reported, rather than left to the
    // test's timeout, which would take its report with it.
    int status = 0;
    const bool overran = !reapWithin(gui, allowanceSeconds, status);
    endServer();
    const bool passed = !overran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!passed) {
        std::ostringstream how;
        if (overran) {
            std::ifstream stepFile(steps);
            const std::string step{std::istreambuf_iterator<char>(stepFile), std::istreambuf_iterator<char>()};
            how << "the view's process did not end within " << allowanceSeconds << " s and was ended; it was waiting for "
                << (step.empty() ? std::string("nothing it named") : step);
        }
        else if (WIFSIGNALED(status))
            how << "the view's process was ended by signal " << WTERMSIG(status) << " (" << ::strsignal(WTERMSIG(status))
                << "); a sanitizer's report, if any, is in the output above";
        else how << "the view's process exited with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        std::ifstream failures(record);
        const std::string recorded{std::istreambuf_iterator<char>(failures), std::istreambuf_iterator<char>()};
        ADD_FAILURE() << how.str() << (recorded.empty() ? std::string("; it recorded no failure") : ":\n" + recorded);
    }
    return passed;
}

} // namespace tessory::testing
