#include "App/Surface/support/XvfbChild.hpp"

#include <QCoreApplication>
#include <QQmlContext>

#include <gtest/gtest.h>

#include <chrono>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::testing {

int& xvfbChildFailures() {
    static int failures = 0;
    return failures;
}

void expect(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "failed: %s\n", what.c_str());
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

void showPage(QQuickView& view, QObject* panelModel, const QUrl& source, int width, int height, int y) {
    // Frameless, beside the flags a test gave the view (a panel's own, say).
    view.setFlags(view.flags() | Qt::FramelessWindowHint);
    view.rootContext()->setContextProperty("panelModel", panelModel);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(width, height);
    view.setColor(Qt::black);
    view.setSource(source);
    for (const auto& error : view.errors()) expect(false, "QML: " + error.toString().toStdString());
    view.setPosition(0, y);
    view.show();
}

bool waitUntil(const std::function<bool()>& condition, const std::string& what, const std::function<void()>& pump) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

bool underXvfb(int (*drive)(const std::filesystem::path&), const std::filesystem::path& folder) {
    int displayPipe[2];
    if (::pipe(displayPipe) != 0) return false;
    const pid_t server = ::fork();
    if (server < 0) return false;
    if (server == 0) {
        ::dup2(displayPipe[1], 3);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-wr",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(displayPipe[1]);
    std::string number;
    char character = 0;
    while (::read(displayPipe[0], &character, 1) == 1 && character != '\n') number.push_back(character);
    ::close(displayPipe[0]);
    if (number.empty()) {
        ADD_FAILURE() << "the virtual X server did not start";
        int ignored = 0;
        ::waitpid(server, &ignored, 0);
        return false;
    }
    const pid_t gui = ::fork();
    if (gui < 0) return false;
    if (gui == 0) {
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_QUICK_BACKEND", "software", 1);
        ::setenv("LANGUAGE", "en", 1);
        // Qt's runtime folder inside the test's own, not a shared one in /tmp.
        const auto runtime = folder / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::_exit(drive(folder) == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(gui, &status, 0) < 0 && errno == EINTR) {}
    ::kill(server, SIGTERM);
    int serverStatus = 0;
    while (::waitpid(server, &serverStatus, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace tessory::testing
