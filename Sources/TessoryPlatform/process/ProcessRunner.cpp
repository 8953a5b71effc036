#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/process/DetachedProcess.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/process/ProcessError.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessory::platform {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 64 * 1024;
// The clock is read again at least this often, so an injected clock is honoured
// even while nothing happens on the descriptors.
constexpr milliseconds kLongestPollWait{100};
// Without a pidfd the leader's exit is only seen by asking waitid.
constexpr milliseconds kExitPollWithoutPidfd{10};

[[noreturn]] void failIo(const char* operation, int errorNumber = errno) {
    throw ProcessError(ProcessError::Case::ioFailed, operation, errorNumber);
}

[[noreturn]] void failInvalid(const char* what) { throw ProcessError(ProcessError::Case::invalidRequest, what); }

bool containsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

void validate(const ProcessRequest& request) {
    if (!request.executable.is_absolute()) failInvalid("executable path must be absolute");
    if (containsNul(request.executable.native())) failInvalid("executable path holds NUL");
    for (const auto& argument : request.arguments) {
        if (containsNul(argument)) failInvalid("argument holds NUL");
    }
    for (const auto& [name, value] : request.environment) {
        if (name.empty() || name.find('=') != std::string::npos || containsNul(name)) {
            failInvalid("invalid environment variable name");
        }
        if (containsNul(value)) failInvalid("environment value holds NUL");
    }
    if (request.workingDirectory &&
        (request.workingDirectory->empty() || containsNul(request.workingDirectory->native()))) {
        failInvalid("invalid working folder");
    }
    if (request.terminationGrace < nanoseconds::zero()) failInvalid("negative termination grace");
}

// Keeps a descriptor away from 0..2, so that the child's dup2 onto a standard
// descriptor always makes a fresh copy (which clears close-on-exec).
void raiseAboveStandardDescriptors(UniqueFd& descriptor) {
    if (descriptor.get() > STDERR_FILENO) return;
    const int moved = ::fcntl(descriptor.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) failIo("move pipe descriptor");
    descriptor.reset(moved);
}

struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

Pipe makePipe() {
    int descriptors[2];
    if (::pipe2(descriptors, O_CLOEXEC) != 0) failIo("create pipe");
    Pipe pipe{UniqueFd(descriptors[0]), UniqueFd(descriptors[1])};
    raiseAboveStandardDescriptors(pipe.readEnd);
    raiseAboveStandardDescriptors(pipe.writeEnd);
    return pipe;
}

void setNonBlocking(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0) failIo("set pipe non-blocking");
}

void checkSpawnCall(int result, const char* operation) {
    if (result != 0) throw ProcessError(ProcessError::Case::launchFailed, operation, result);
}

// A posix_spawn object, initialised on construction and destroyed with its owner.
template <typename Object, int (*initialise)(Object*), int (*destroy)(Object*)>
class SpawnObject {
public:
    explicit SpawnObject(const char* operation) { checkSpawnCall(initialise(&object_), operation); }
    ~SpawnObject() { destroy(&object_); }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    Object* get() { return &object_; }

private:
    Object object_;
};

struct SpawnFileActions
    : SpawnObject<posix_spawn_file_actions_t, ::posix_spawn_file_actions_init, ::posix_spawn_file_actions_destroy> {
    SpawnFileActions() : SpawnObject("prepare file actions") {}
};

struct SpawnAttributes : SpawnObject<posix_spawnattr_t, ::posix_spawnattr_init, ::posix_spawnattr_destroy> {
    SpawnAttributes() : SpawnObject("prepare spawn attributes") {}
};

// A NULL-terminated array of C strings over owned texts.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> texts) : texts_(std::move(texts)) {
        pointers_.reserve(texts_.size() + 1);
        for (auto& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// Owns the spawned leader until it is reaped. Whatever way the run ends, the
// leader's group gets SIGKILL and the leader is waited for: while it is an
// unreaped zombie its pid, and so the group id, cannot be reused, which makes
// the group signal safe.
class ChildGuard {
public:
    explicit ChildGuard(pid_t pid) noexcept : pid_(pid) {}
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard() {
        if (reaped_) return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }

    pid_t pid() const noexcept { return pid_; }

    void signalGroup(int signal) const noexcept { ::kill(-pid_, signal); }

    // True once the leader has exited; it stays unreaped.
    bool leaderHasExited() const {
        while (true) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
                return info.si_pid == pid_;
            }
            if (errno != EINTR) failIo("wait for child");
        }
    }

    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) failIo("reap child");
        }
        reaped_ = true;
        return status;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
};

UniqueFd openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    // Always close-on-exec. Fails on kernels before 5.3 or under a seccomp
    // filter; the caller then falls back to polling waitid.
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return UniqueFd();
#endif
}

// write() to a pipe whose reader is gone raises SIGPIPE, which would end the
// whole application by default. Block it for this thread during the write and
// consume the one the write raised, so a child that closes its input early
// gives EPIPE here and nothing else.
ssize_t writeWithoutSigpipe(int descriptor, const std::uint8_t* data, std::size_t size) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t written = ::write(descriptor, data, size);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !alreadyPending) {
        const timespec noWait{};
        while (::sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {}
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
}

int pollMilliseconds(nanoseconds wait) {
    if (wait <= nanoseconds::zero()) return 0;
    const auto rounded = std::chrono::ceil<milliseconds>(wait);
    return static_cast<int>(std::min(rounded, kLongestPollWait).count());
}

struct OutputStream {
    UniqueFd descriptor;
    Bytes* sink = nullptr;
    bool* truncated = nullptr;
    std::size_t limit = 0;

    // One read; returns true when the stream overflowed with this read.
    bool readOnce() {
        std::uint8_t buffer[kReadChunk];
        const ssize_t count = ::read(descriptor.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) return false;
            failIo("read child output");
        }
        if (count == 0) {
            descriptor.reset();
            return false;
        }
        const std::size_t room = limit - std::min(limit, sink->size());
        const std::size_t kept = std::min(room, static_cast<std::size_t>(count));
        sink->insert(sink->end(), buffer, buffer + kept);
        if (kept < static_cast<std::size_t>(count) && !*truncated) {
            *truncated = true;
            return true;
        }
        return false;
    }
};

struct InputStream {
    UniqueFd descriptor;
    const Bytes* source = nullptr;
    std::size_t offset = 0;

    void writeOnce() {
        const std::size_t size = std::min(kWriteChunk, source->size() - offset);
        const ssize_t written = writeWithoutSigpipe(descriptor.get(), source->data() + offset, size);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) return;
            // EPIPE: the child stopped reading; what it did not take is dropped.
            if (errno == EPIPE) {
                descriptor.reset();
                return;
            }
            failIo("write child input");
        }
        offset += static_cast<std::size_t>(written);
        if (offset == source->size()) descriptor.reset();
    }
};

std::vector<std::string> argumentVector(const ProcessRequest& request) {
    std::vector<std::string> texts;
    texts.reserve(request.arguments.size() + 1);
    texts.push_back(request.executable.native());
    texts.insert(texts.end(), request.arguments.begin(), request.arguments.end());
    return texts;
}

std::vector<std::string> environmentVector(const ProcessRequest& request) {
    std::vector<std::string> texts;
    texts.reserve(request.environment.size());
    for (const auto& [name, value] : request.environment) texts.push_back(name + "=" + value);
    return texts;
}

void routeStandardDescriptor(SpawnFileActions& actions, int target, const Pipe* pipe, bool childReads) {
    if (pipe) {
        const int source = childReads ? pipe->readEnd.get() : pipe->writeEnd.get();
        checkSpawnCall(::posix_spawn_file_actions_adddup2(actions.get(), source, target), "route standard stream");
    } else {
        checkSpawnCall(
            ::posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", childReads ? O_RDONLY : O_WRONLY, 0),
            "route standard stream");
    }
}

} // namespace

SystemProcessRunner::SystemProcessRunner(const Clock& clock) : clock_(clock) {}

ProcessResult SystemProcessRunner::run(const ProcessRequest& request, std::stop_token stop) {
    return runProcess(request, std::move(stop), clock_);
}

ProcessResult runProcess(const ProcessRequest& request, std::stop_token stop, const Clock& clock) {
    validate(request);
    ProcessResult result;
    if (stop.stop_requested()) {
        result.cancelled = true;
        return result;
    }

    std::optional<Pipe> inputPipe;
    if (request.standardInput) inputPipe = makePipe();
    std::optional<Pipe> outputPipe;
    if (request.standardOutput.capture) outputPipe = makePipe();
    std::optional<Pipe> errorPipe;
    if (request.standardError.capture) errorPipe = makePipe();

    SpawnFileActions actions;
    routeStandardDescriptor(actions, STDIN_FILENO, inputPipe ? &*inputPipe : nullptr, true);
    routeStandardDescriptor(actions, STDOUT_FILENO, outputPipe ? &*outputPipe : nullptr, false);
    routeStandardDescriptor(actions, STDERR_FILENO, errorPipe ? &*errorPipe : nullptr, false);
    if (request.workingDirectory) {
        checkSpawnCall(::posix_spawn_file_actions_addchdir_np(actions.get(), request.workingDirectory->c_str()),
                       "set working folder");
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Belt and braces: everything here is close-on-exec already, but a library
    // that opened a descriptor without O_CLOEXEC must not leak it to the child.
    checkSpawnCall(::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1),
                   "close inherited descriptors");
#endif

    SpawnAttributes attributes;
    checkSpawnCall(::posix_spawnattr_setflags(attributes.get(),
                                              POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
                   "set spawn flags");
    checkSpawnCall(::posix_spawnattr_setpgroup(attributes.get(), 0), "set process group");
    sigset_t allSignals;
    sigfillset(&allSignals);
    checkSpawnCall(::posix_spawnattr_setsigdefault(attributes.get(), &allSignals), "reset signal handlers");
    sigset_t noSignals;
    sigemptyset(&noSignals);
    checkSpawnCall(::posix_spawnattr_setsigmask(attributes.get(), &noSignals), "reset signal mask");

    CStringArray arguments(argumentVector(request));
    CStringArray environment(environmentVector(request));

    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, request.executable.c_str(), actions.get(), attributes.get(),
                                         arguments.get(), environment.get());
    if (spawnError != 0) throw ProcessError(ProcessError::Case::launchFailed, "start child", spawnError);
    ChildGuard child(pid);
    const nanoseconds start = clock.uptime();

    InputStream input;
    if (inputPipe) {
        inputPipe->readEnd.reset();
        input.descriptor = std::move(inputPipe->writeEnd);
        input.source = &*request.standardInput;
        if (input.source->empty())
            input.descriptor.reset();
        else
            setNonBlocking(input.descriptor.get());
    }
    OutputStream streams[2];
    streams[0].sink = &result.standardOutput;
    streams[0].truncated = &result.standardOutputTruncated;
    streams[0].limit = request.standardOutput.limit;
    streams[1].sink = &result.standardError;
    streams[1].truncated = &result.standardErrorTruncated;
    streams[1].limit = request.standardError.limit;
    if (outputPipe) {
        outputPipe->writeEnd.reset();
        streams[0].descriptor = std::move(outputPipe->readEnd);
        setNonBlocking(streams[0].descriptor.get());
    }
    if (errorPipe) {
        errorPipe->writeEnd.reset();
        streams[1].descriptor = std::move(errorPipe->readEnd);
        setNonBlocking(streams[1].descriptor.get());
    }

    const UniqueFd pidfd = openPidfd(pid);
    UniqueFd wakeUp(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeUp) failIo("create wake-up event");
    const int wakeUpDescriptor = wakeUp.get();
    const std::stop_callback wakeOnStop(stop, [wakeUpDescriptor] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakeUpDescriptor, &one, sizeof one);
    });

    if (request.onStart) request.onStart(pid);

    const std::optional<nanoseconds> deadline =
        request.timeout ? std::optional<nanoseconds>(start + *request.timeout) : std::nullopt;
    bool terminationSent = false;
    bool killSent = false;
    bool overflowed = false;
    nanoseconds killAt{};
    bool leaderExited = false;
    nanoseconds drainUntil{};
    int status = 0;

    while (true) {
        const nanoseconds now = clock.uptime();
        if (!leaderExited) {
            if (!terminationSent) {
                if (stop.stop_requested()) {
                    result.cancelled = true;
                } else if (deadline && now >= *deadline) {
                    result.timedOut = true;
                } else if (overflowed && request.terminateWhenTruncated) {
                    result.terminatedForOutput = true;
                }
                if (result.cancelled || result.timedOut || result.terminatedForOutput) {
                    child.signalGroup(SIGTERM);
                    terminationSent = true;
                    killAt = now + request.terminationGrace;
                }
            }
            if (terminationSent && !killSent && now >= killAt) {
                child.signalGroup(SIGKILL);
                killSent = true;
            }
        } else {
            const bool outputOpen = streams[0].descriptor || streams[1].descriptor;
            // A descendant that left the group may hold the pipes open for ever.
            if (!outputOpen || now >= drainUntil) break;
        }

        pollfd descriptors[5];
        nfds_t count = 0;
        int inputSlot = -1;
        int streamSlots[2] = {-1, -1};
        int pidfdSlot = -1;
        if (input.descriptor) {
            inputSlot = static_cast<int>(count);
            descriptors[count++] = {input.descriptor.get(), POLLOUT, 0};
        }
        for (int index = 0; index < 2; ++index) {
            if (!streams[index].descriptor) continue;
            streamSlots[index] = static_cast<int>(count);
            descriptors[count++] = {streams[index].descriptor.get(), POLLIN, 0};
        }
        if (!leaderExited && pidfd) {
            pidfdSlot = static_cast<int>(count);
            descriptors[count++] = {pidfd.get(), POLLIN, 0};
        }
        // Once termination began the event stays readable; stop watching it.
        if (!leaderExited && !terminationSent) descriptors[count++] = {wakeUp.get(), POLLIN, 0};

        nanoseconds wait = kLongestPollWait;
        if (!leaderExited) {
            if (!terminationSent && deadline) wait = std::min(wait, *deadline - now);
            if (terminationSent && !killSent) wait = std::min(wait, killAt - now);
            if (!pidfd) wait = std::min<nanoseconds>(wait, kExitPollWithoutPidfd);
        } else {
            wait = std::min(wait, drainUntil - now);
        }

        const int ready = ::poll(descriptors, count, pollMilliseconds(wait));
        if (ready < 0) {
            if (errno == EINTR) continue;
            failIo("wait for child events");
        }
        if (inputSlot >= 0 && descriptors[inputSlot].revents != 0) {
            if (descriptors[inputSlot].revents & POLLOUT)
                input.writeOnce();
            else
                input.descriptor.reset(); // POLLERR: the reader is gone
        }
        for (int index = 0; index < 2; ++index) {
            if (streamSlots[index] >= 0 && descriptors[streamSlots[index]].revents != 0) {
                if (streams[index].readOnce()) overflowed = true;
            }
        }
        const bool exitSignalled = pidfdSlot >= 0 && descriptors[pidfdSlot].revents != 0;
        if (!leaderExited && (exitSignalled || !pidfd) && child.leaderHasExited()) {
            // Strays of the group go now, while the unreaped leader still holds the group id.
            child.signalGroup(SIGKILL);
            status = child.reap();
            leaderExited = true;
            input.descriptor.reset();
            drainUntil = clock.uptime() + request.terminationGrace;
        }
    }

    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.terminatingSignal = WTERMSIG(status);
    return result;
}

struct DetachedProcess::State {
    pid_t pid = -1;
    mutable std::mutex mutex;
    mutable std::condition_variable exited;
    std::optional<DetachedProcess::Exit> exit;
};

std::shared_ptr<DetachedProcess> DetachedProcess::start(const ProcessRequest& request) {
    validate(request);
    SpawnFileActions actions;
    routeStandardDescriptor(actions, STDIN_FILENO, nullptr, true);
    routeStandardDescriptor(actions, STDOUT_FILENO, nullptr, false);
    routeStandardDescriptor(actions, STDERR_FILENO, nullptr, false);
    if (request.workingDirectory) {
        checkSpawnCall(::posix_spawn_file_actions_addchdir_np(actions.get(), request.workingDirectory->c_str()),
                       "set working folder");
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    checkSpawnCall(::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1),
                   "close inherited descriptors");
#endif
    SpawnAttributes attributes;
    checkSpawnCall(::posix_spawnattr_setflags(attributes.get(),
                                              POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
                   "set spawn flags");
    sigset_t allSignals;
    sigfillset(&allSignals);
    checkSpawnCall(::posix_spawnattr_setsigdefault(attributes.get(), &allSignals), "reset signal handlers");
    sigset_t noSignals;
    sigemptyset(&noSignals);
    checkSpawnCall(::posix_spawnattr_setsigmask(attributes.get(), &noSignals), "reset signal mask");

    CStringArray arguments(argumentVector(request));
    CStringArray environment(environmentVector(request));
    auto state = std::make_shared<State>();
    const int spawnError = ::posix_spawn(&state->pid, request.executable.c_str(), actions.get(), attributes.get(),
                                         arguments.get(), environment.get());
    if (spawnError != 0) throw ProcessError(ProcessError::Case::launchFailed, "start program", spawnError);

    // The reaper owns the state with the handle; it ends when the program does.
    std::thread([state] {
        siginfo_t info{};
        int result = 0;
        do {
            result = ::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED);
        } while (result != 0 && errno == EINTR);
        Exit exit;
        if (result != 0) {
            exit.terminatingSignal = SIGKILL; // cannot happen for our own child; never report "running" forever
        } else if (info.si_code == CLD_EXITED) {
            exit.exitCode = info.si_status;
        } else {
            exit.terminatingSignal = info.si_status;
        }
        const std::lock_guard lock(state->mutex);
        state->exit = exit;
        state->exited.notify_all();
    }).detach();
    return std::shared_ptr<DetachedProcess>(new DetachedProcess(std::move(state)));
}

std::shared_ptr<DetachedProcess> DetachedProcess::start(const Program& program) {
    ProcessRequest request;
    request.executable = program.executable;
    request.arguments = program.arguments;
    request.environment = program.environment;
    request.workingDirectory = program.workingDirectory;
    return start(request);
}

DetachedProcess::DetachedProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}
DetachedProcess::~DetachedProcess() = default;

pid_t DetachedProcess::pid() const noexcept { return state_->pid; }

bool DetachedProcess::hasExited() const { return exit().has_value(); }

std::optional<DetachedProcess::Exit> DetachedProcess::exit() const {
    const std::lock_guard lock(state_->mutex);
    return state_->exit;
}

bool DetachedProcess::waitForExit(std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->exited.wait_for(lock, timeout, [&] { return state_->exit.has_value(); });
}

} // namespace tessory::platform
