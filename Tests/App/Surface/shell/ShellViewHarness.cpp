#include "App/Surface/shell/ShellViewHarness.hpp"

#include "TestSupport/TiedChild.hpp"
#include "UserAccountViews/font/PanelFont.hpp"
#include "Surface/base/QtCompactTextMeasure.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include <QAccessible>
#include <gtest/gtest.h>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tessory::app::testing {

namespace {
// Loader.Loading: its component or item is still being made.
constexpr int kLoaderLoading = 2;
} // namespace

PixelBox drawnBox(const QImage& image, int alphaThreshold) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) <= alphaThreshold) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

std::optional<std::pair<int, int>> drawnSpan(const QImage& image, int row, int alphaThreshold) {
    if (row < 0 || row >= image.height()) return std::nullopt;
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(line[x]) <= alphaThreshold) continue;
        if (left < 0) left = x;
        right = x;
    }
    if (left < 0) return std::nullopt;
    return std::make_pair(left, right);
}

XvfbServer::XvfbServer() {
    int numbers[2];
    if (::pipe(numbers) != 0) return;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        tessory::testing::endWithParent(parent);
        ::dup2(numbers[1], 3);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-wr",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(numbers[1]);
    std::string number;
    // The server writes its display number once it accepts clients.
    for (;;) {
        pollfd descriptor{numbers[0], POLLIN, 0};
        if (::poll(&descriptor, 1, 10000) <= 0) break;
        char buffer[32];
        const auto count = ::read(numbers[0], buffer, sizeof buffer);
        if (count <= 0) break;
        number.append(buffer, static_cast<std::size_t>(count));
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(numbers[0]);
    if (const auto end = number.find('\n'); end != std::string::npos && end > 0)
        display_.append(":").append(number, 0, end);
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Xvfb can miss a SIGTERM that lands just before it sleeps, and then
    // sleeps until its next timer, minutes away: a bounded wait, then a kill.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR)) return;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

namespace {
std::unique_ptr<XvfbServer>& sharedServer() {
    static std::unique_ptr<XvfbServer> server;
    return server;
}
std::unique_ptr<QGuiApplication>& sharedApplication() {
    static std::unique_ptr<QGuiApplication> application;
    return application;
}

// The program keeps the shared application, with its threads, from the
// first test that needs it to its end, and Qt's shared pool keeps the threads
// an earlier test's painting started. A death test forked from the program
// would inherit them without the threads, and wait on them for ever or crash
// as it exits: every death test of the program runs in a new run of it
// instead (set as the tests start: one set as the program loads may come
// before the test framework's own default).
class ProgramEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { ShellViewEnvironment::tearDown(); }
};
[[maybe_unused]] auto* const kProgramEnvironment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

// A test that makes a Qt application of its own while the shared one lives
// builds it over the shared one, and ending it tears down what the shared
// one stands on (the program then crashes as the shared one ends, far from
// the cause): the test that did so fails, by name, once.
class SharedApplicationWatch final : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (reported_ || !sharedApplication() || QCoreApplication::instance() == sharedApplication().get()) return;
        reported_ = true;
        ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                      << " made and ended a Qt application of its own while the shell views' shared application lived;"
                         " run it before the shell's view tests, or in a run of its own (inAFreshRun)";
    }

private:
    bool reported_ = false;
};
[[maybe_unused]] const bool kSharedApplicationWatched = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SharedApplicationWatch);
    return true;
}();
} // namespace

void inAFreshRun(const std::function<void()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::fflush(nullptr);
            // No static destructor runs: the application ends with the run.
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << "the checks that failed in the test's own run are in the output above";
}

QGuiApplication* ShellViewEnvironment::application() {
    if (sharedApplication()) return sharedApplication().get();
    if (!sharedServer()) sharedServer() = std::make_unique<XvfbServer>();
    if (sharedServer()->display().empty()) return nullptr;
    ::setenv("DISPLAY", sharedServer()->display().c_str(), 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    ::unsetenv("QT_QPA_PLATFORM");
    static int argc = 3;
    static char name[] = "shell-views";
    static char flag[] = "-platform";
    static char platform[] = "xcb";
    static char* argv[] = {name, flag, platform, nullptr};
    sharedApplication() = std::make_unique<QGuiApplication>(argc, argv);
    // The views draw in the application's typeface.
    usePanelFont();
    return sharedApplication().get();
}

void ShellViewEnvironment::tearDown() {
    // One that a test's own application was built over has lost what it
    // stands on and would crash as it ends: the watch above named that test.
    if (sharedApplication() && QCoreApplication::instance() != sharedApplication().get())
        (void)sharedApplication().release();
    sharedApplication().reset();
    sharedServer().reset();
    ::unsetenv("DISPLAY");
    ::unsetenv("QT_QUICK_BACKEND");
}

ShellViewHarness::ShellViewHarness() : ShellViewHarness(nullptr) {}

ShellViewHarness::ShellViewHarness(QSize screen) : ShellViewHarness(nullptr, {}, {}, screen) {}

ShellViewHarness::ShellViewHarness(std::shared_ptr<LaunchAtLoginController> launchAtLogin,
                                   UpdatesModel::Dependencies updates,
                                   std::function<void(PreviewRuntimeDependencies&)> configure, QSize screen,
                                   std::function<void(PanelModel::Actions&)> configurePanel) {
    if (!ShellViewEnvironment::application()) return;
    screenWidth = screen.width();
    screenHeight = screen.height();
    // The strip's texts measured as the application measures them.
    runtime.compactTextMeasure = std::make_shared<QtCompactTextMeasure>();
    if (configure) configure(runtime);
    makeCoordinator();
    PanelModel::Actions actions;
    actions.settings.launchAtLogin = std::move(launchAtLogin);
    actions.updates = std::move(updates);
    actions.openPage = [this](const std::string& page) { coordinator->openProductPage(page); };
    actions.quit.request = [this] { coordinator->requestUserQuit(); };
    actions.quit.cancel = [this] { coordinator->cancelUserQuitIfPresented(); };
    actions.quit.confirm = [this] { coordinator->confirmUserQuit(); };
    actions.requestStage = [this](boundary::SurfaceRequest stage) {
        ++assistiveRequests;
        coordinator->request(stage, boundary::SurfaceMotionPreference::standard,
                             boundary::PreviewSurfaceInteractionOrigin::assistiveActivation);
    };
    if (configurePanel) configurePanel(actions);
    panelModel_ = std::make_unique<PanelModel>(coordinator->surfaceModel(), std::move(actions));

    SurfaceShellShapeItem::registerType();
    view_ = std::make_unique<QQuickView>();
    view_->setColor(Qt::transparent);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->rootContext()->setContextProperty(QStringLiteral("panelModel"), panelModel_.get());
    QObject::connect(view_->engine(), &QQmlEngine::warnings, [this](const QList<QQmlError>& warnings) {
        for (const auto& warning : warnings) errors_ += warning.toString() + QLatin1Char('\n');
    });
    view_->setSource(QUrl(QStringLiteral("qrc:/tessory/Views/PreviewRootView.qml")));
    // As an assistive technology would: the items' interfaces exist from now on.
    QAccessible::setActive(true);
    for (const auto& error : view_->errors()) errors_ += error.toString() + QLatin1Char('\n');
}

ShellViewHarness::~ShellViewHarness() {
    view_.reset();
    panelModel_.reset();
    coordinator.reset();
}

void ShellViewHarness::launch() {
    coordinator->prepareInitialSurface();
    request(boundary::SurfaceRequest::showPresence(), std::chrono::seconds(1));
}

void ShellViewHarness::request(const boundary::SurfaceRequest& request, std::chrono::milliseconds settle) {
    // The pointer keeps an open control centre open and stays clear of the
    // other stages, so hovering neither collapses nor expands them.
    const bool open = request.stage() == boundary::SurfaceStage::controlCenter;
    displays.mouse = open ? boundary::SurfaceDisplayPoint{screenWidth / 2, screenHeight - 5}
                          : boundary::SurfaceDisplayPoint{10, 10};
    coordinator->request(request, boundary::SurfaceMotionPreference::standard,
                         boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
    advance(settle);
}

void ShellViewHarness::advance(std::chrono::milliseconds duration) {
    scheduler.advance(duration);
    QCoreApplication::processEvents();
    // The frames that time stands for also finish what the views were
    // making asynchronously (the expanded content, its repeaters' items).
    // A loader whose type the engine compiles on its loading thread is ready
    // once that thread has handed the type back.
    const auto loading = [this] {
        if (!view_ || !view_->rootObject()) return false;
        for (const auto* each : view_->rootObject()->findChildren<QQuickItem*>()) {
            if (each->inherits("QQuickLoader") && each->property("status").toInt() == kLoaderLoading) return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        if (auto* incubation = view_ ? view_->engine()->incubationController() : nullptr) {
            while (incubation->incubatingObjectCount() > 0) incubation->incubateFor(50);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (loading() && std::chrono::steady_clock::now() < deadline);
}

QImage ShellViewHarness::render() {
    const auto frame = panel->currentFrame;
    const QSize wanted(static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
    view_->resize(wanted);
    if (!view_->isVisible()) view_->show();
    // The X server confirms a new size later: wait for it, then lay out at it.
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    if (view_->rootObject()) view_->rootObject()->setSize(wanted);
    return view_->grabWindow().convertToFormat(QImage::Format_ARGB32);
}

QQuickItem* ShellViewHarness::item(const char* objectName) const {
    if (!view_ || !view_->rootObject()) return nullptr;
    if (view_->rootObject()->objectName() == QLatin1String(objectName)) return view_->rootObject();
    return view_->rootObject()->findChild<QQuickItem*>(QLatin1String(objectName));
}

} // namespace tessory::app::testing
