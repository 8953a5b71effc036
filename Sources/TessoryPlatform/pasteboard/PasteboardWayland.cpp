/*
 * Drives the Wayland clipboard through child processes. A Watcher starts one wl-paste at
 * construction and reads its output on a thread of its own; each newline moves the change count,
 * wakes a waiting writeText() and then calls the listeners. types() and text() each run a short
 * wl-paste through the ProcessRunner, also when a content listener asks from the reader thread.
 * writeText() feeds wl-copy through a pipe and counts as done only once the watcher has seen the
 * change. The atomic ownWrites links the two sides, so that the reader can tell this object's
 * writes from other owners'.
 */
#include "TessoryPlatform/pasteboard/PasteboardWayland.hpp"

#include "TessoryPlatform/pasteboard/PasteboardText.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessory::platform {

namespace {

using Code = PasteboardError::Case;

// Builds the "NAME=value" entries a child gets. Nothing of this process's own environment is
// merged in.
std::vector<std::string> environmentOf(const std::map<std::string, std::string>& environment) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn has returned. The closing null is the end mark posix_spawn needs.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Blocks until the child is reaped; used right after SIGKILL, so that no zombie is left behind.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

// Waits up to `timeout` for the child; false when it is still running.
bool waitWithin(pid_t pid, std::chrono::milliseconds timeout, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        // An error such as ECHILD means there is nothing left to wait for. It ends the wait too,
        // and `status` keeps the value the caller gave it.
        if (done < 0 && errno != EINTR) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // A child of a few milliseconds: look again soon.
        ::poll(nullptr, 0, 1);
    }
}

} // namespace

// Owns the watching child, the read end of its output pipe and the thread that reads it. pid and
// output stay -1 until start() has succeeded, so the destructor also copes with a watcher that
// never started.
struct PasteboardWayland::Watcher {
    pid_t pid = -1;
    int output = -1;
    std::thread reader;
    std::atomic<std::int64_t> count{0};
    // Pairs with `moved` for waitPast(); the count is atomic, so changeCount() reads it without
    // this lock.
    std::mutex mutex;
    std::condition_variable moved;
    // Told on the reader thread after each change; held while they run.
    std::mutex listenerMutex;
    std::function<void()> changeListener;
    ContentListener contentListener;
    // Writes of our own in flight: the changes meanwhile are not offered.
    std::atomic<int> ownWrites{0};

    ~Watcher() {
        if (pid > 0) {
            ::kill(-pid, SIGTERM);
            int status = 0;
            if (!waitWithin(pid, std::chrono::seconds(2), status)) {
                ::kill(-pid, SIGKILL);
                waitFor(pid);
            }
        }
        // The order matters: ending the child's group closes the pipe's write ends, which gives
        // the reader its end of file. Joining first could wait forever, and closing `output` first
        // would take the descriptor from under the reader.
        if (reader.joinable()) reader.join();
        if (output >= 0) ::close(output);
    }

    // The new owner's content is offered while it holds the clipboard, then
    // the change is told.
    void handOn(PasteboardWayland& owner, bool own) {
        struct OwnerContent final : PasteboardContent {
            explicit OwnerContent(PasteboardWayland& owner) : owner(owner) {}
            std::vector<std::string> types() override { return owner.types(); }
            PasteboardText text(std::string_view type, std::size_t limitBytes) override {
                return owner.text(type, limitBytes);
            }
            std::int64_t answeredChangeCount() override { return owner.changeCount(); }
            PasteboardWayland& owner;
        } content(owner);
        // Held through both calls, so a setter returns only when no listener is running. For the
        // same reason a listener must not call a setter: the mutex is not recursive.
        std::lock_guard lock(listenerMutex);
        if (contentListener && !own) {
            // Only PasteboardError is caught. Anything else a listener throws would leave the
            // reader thread's function and terminate the process.
            try {
                contentListener(count.load(), content);
            } catch (const PasteboardError&) {
                // An owner that did not answer: the caller reads it again or not at all.
            }
        }
        // Told for this object's own writes as well; only the content listener is spared them.
        if (changeListener) changeListener();
    }

    void start(const Options& options, PasteboardWayland& owner) {
        int pipeFds[2];
        // Close-on-exec keeps both ends out of other children. The dup2 action below gives this
        // child a copy on standard output without that flag.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw PasteboardError(Code::unavailable, "pasteboard: no pipe");
        std::vector<std::string> arguments{options.wlPaste.string(), "--watch", options.echo.string()};
        auto environment = environmentOf(options.environment);
        auto argv = pointersTo(arguments);
        auto envp = pointersTo(environment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's pid, so a signal to -pid also reaches
        // the program wl-paste runs for each change.
        posix_spawnattr_setpgroup(&attributes, 0);
        const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(pipeFds[1]);
        if (error != 0) {
            ::close(pipeFds[0]);
            // posix_spawn leaves pid unspecified on failure, and the destructor would signal
            // whatever group it named.
            pid = -1;
            throw PasteboardError(Code::unavailable, "pasteboard: wl-paste cannot start");
        }
        output = pipeFds[0];
        reader = std::thread([this, &owner] {
            char buffer[256];
            for (;;) {
                const auto read = ::read(output, buffer, sizeof buffer);
                if (read < 0 && errno == EINTR) continue;
                // End of file or a read error ends the thread; the count stands still from then
                // on.
                if (read <= 0) return;
                // One read can carry several changes: with the count at 4, three newlines move it
                // to 7, and the listeners are called once, with 7.
                const auto lines = std::count(buffer, buffer + read, '\n');
                if (lines == 0) continue;
                // Read before the count moves: the write waits for that move.
                const bool own = ownWrites.load() > 0;
                {
                    // The count is atomic, but moving it under the mutex keeps a waiter from
                    // missing the wake-up between testing the count and going to sleep.
                    std::lock_guard lock(mutex);
                    count.fetch_add(lines);
                }
                moved.notify_all();
                handOn(owner, own);
            }
        });
    }

    // Waits until the count passes `before`, at most `timeout`.
    bool waitPast(std::int64_t before, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        // Returns at once if the count has already moved. A timeout gives false, which writeText()
        // reports as not written even though wl-copy succeeded.
        return moved.wait_for(lock, timeout, [&] { return count.load() > before; });
    }
};

PasteboardWayland::PasteboardWayland(Options options, ProcessRunner& runner)
    : options_(std::move(options)), runner_(runner), watcher_(std::make_unique<Watcher>()) {
    // Comes last because the reader thread may call types() and text() on this object, which use
    // options_ and runner_.
    watcher_->start(options_, *this);
}

// watcher_ is declared last and so destroyed first: the reader is joined while options_ and
// runner_ still exist. Defined here because Watcher must be complete for its deletion.
PasteboardWayland::~PasteboardWayland() = default;

std::int64_t PasteboardWayland::changeCount() { return watcher_->count.load(); }

void PasteboardWayland::setChangeListener(std::function<void()> listener) {
    std::lock_guard lock(watcher_->listenerMutex);
    watcher_->changeListener = std::move(listener);
}

void PasteboardWayland::setContentListener(ContentListener listener) {
    std::lock_guard lock(watcher_->listenerMutex);
    watcher_->contentListener = std::move(listener);
}

std::vector<std::string> PasteboardWayland::types() {
    ProcessRequest request;
    request.executable = options_.wlPaste;
    request.arguments = {"--list-types"};
    request.environment = options_.environment;
    request.standardOutput.limit = 64 * 1024;
    request.standardError.capture = false;
    request.timeout = options_.answerTimeout;
    request.terminationGrace = std::chrono::milliseconds(200);
    const auto result = runner_.run(request);
    if (result.timedOut) throw PasteboardError(Code::timedOut, "pasteboard: wl-paste did not answer");
    // Nothing copied: wl-paste says so and fails.
    if (!result.succeeded()) return {};
    std::vector<std::string> names;
    std::string line;
    // Splits at newlines and skips empty lines; a last line without a newline is added after the
    // loop.
    for (const auto byte : result.standardOutput) {
        if (byte == '\n') {
            if (!line.empty()) names.push_back(std::move(line));
            // Puts the moved-from string back into a known empty state before the next name.
            line.clear();
        } else {
            line.push_back(static_cast<char>(byte));
        }
    }
    if (!line.empty()) names.push_back(std::move(line));
    // The hint counts only with the value "secret"; one that cannot be read is kept.
    const auto hint = std::find(names.begin(), names.end(), "x-kde-passwordManagerHint");
    // Reads the hint with a second wl-paste, so one call may wait for two answers. "secret" keeps
    // the name in the list, any other readable value removes it, and a timeout is swallowed so
    // that the types are still returned.
    if (hint != names.end()) {
        std::optional<PasteboardText> value;
        try {
            value = text("x-kde-passwordManagerHint", 64);
        } catch (const PasteboardError&) {
        }
        if (value && value->status == PasteboardText::Status::text && value->text != "secret") {
            names.erase(std::find(names.begin(), names.end(), "x-kde-passwordManagerHint"));
        }
    }
    return names;
}

PasteboardText PasteboardWayland::text(std::string_view type, std::size_t limitBytes) {
    ProcessRequest request;
    request.executable = options_.wlPaste;
    request.arguments = {"--no-newline", "--type", std::string(type)};
    request.environment = options_.environment;
    request.standardOutput.limit = limitBytes;
    request.standardError.capture = false;
    request.terminateWhenTruncated = true;
    request.timeout = options_.answerTimeout;
    request.terminationGrace = std::chrono::milliseconds(200);
    const auto result = runner_.run(request);
    // Tested before the other outcomes: a child ended for exceeding the limit must read as
    // tooLarge, not as timed out or as no text.
    if (result.standardOutputTruncated) return {PasteboardText::Status::tooLarge, {}};
    if (result.timedOut) throw PasteboardError(Code::timedOut, "pasteboard: wl-paste did not answer");
    if (!result.succeeded()) return {};
    return pasteboardTextOf(std::string(result.standardOutput.begin(), result.standardOutput.end()), limitBytes);
}

PasteboardWrite PasteboardWayland::writeText(std::string text, const PasteboardWriteOptions& options) {
    PasteboardWrite result;
    // Every early return below hands back this result: written false, with the count as it stood
    // at the start.
    result.preparedChangeCount = result.observedChangeCount = changeCount();
    if (options.concealed) return result;

    // wl-copy reads the text, then leaves a child serving it: it runs in a
    // session of its own so that ending the one we wait for leaves the server.
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return result;
    std::vector<std::string> arguments{options_.wlCopy.string(), "--type", "text/plain;charset=utf-8"};
    auto environment = environmentOf(options_.environment);
    auto argv = pointersTo(arguments);
    auto envp = pointersTo(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    // Read before wl-copy starts. Read later, it could already include our own change, and the
    // wait at the end would run to its timeout. With 7 here, the watcher's next line makes 8 and
    // ends that wait.
    const auto before = changeCount();
    // Our own copy is not offered to the content listener.
    ++watcher_->ownWrites;
    // Lowers the counter on every way out, and only after the final wait, so the reader still sees
    // the write in flight when its line arrives. A counter rather than a flag lets writes from
    // several threads overlap.
    struct OwnWriteEnd {
        std::atomic<int>& writes;
        ~OwnWriteEnd() { --writes; }
    } ownWriteEnd{watcher_->ownWrites};
    const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(input[0]);
    if (error != 0) {
        ::close(input[1]);
        return result;
    }
    // A wl-copy that exits early must not end this process with SIGPIPE: the
    // signal is held for this thread during the write and then taken away.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    std::size_t written = 0;
    // A pipe may take only part of the text per call. An error other than EINTR stops the loop
    // with `written` short, which the check after the wait turns into a failed write.
    while (written < text.size()) {
        const auto count = ::write(input[1], text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    ::close(input[1]);
    const timespec none{0, 0};
    // With a zero timeout this only collects a SIGPIPE already pending. It must come before the
    // old mask is restored, or the signal would be delivered then.
    while (::sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {}
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    int status = 0;
    // wl-copy sees the end of its input only because the write end is closed by now. One still
    // running after the answer time is killed and reaped, and the write counts as failed.
    if (!waitWithin(pid, options_.answerTimeout, status)) {
        ::kill(-pid, SIGKILL);
        waitFor(pid);
        return result;
    }
    // All three must hold: the whole text went into the pipe, wl-copy ended by itself rather than
    // by a signal, and its exit status is 0.
    if (written != text.size() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
    // The watcher's line for our own copy is the write's count.
    result.written = watcher_->waitPast(before, options_.answerTimeout);
    // Two separate readings, so a change that lands between them shows as differing counts, such
    // as 8 and 9.
    result.preparedChangeCount = changeCount();
    result.observedChangeCount = changeCount();
    return result;
}

} // namespace tessory::platform
