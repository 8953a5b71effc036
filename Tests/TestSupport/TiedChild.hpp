#pragma once
// The helper processes a test starts (virtual X servers, private session
// buses, keyrings, the application under test, forked view children) end
// with the test process, also when the test is killed from outside and runs
// no destructor: each child asks the kernel for SIGKILL once its parent goes.
// Otherwise a run stopped by a timeout or by hand leaves daemons behind that
// hold displays, sockets and cores for every later run.
//
// The kernel sends the signal when the thread that forked ends, not only the
// process: start a tied child from a thread that lives as long as the child
// is meant to (the test's own thread does).

#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessory::testing {

// Called first in a forked child, with the parent's pid read before the
// fork. Async-signal-safe, so it may run in the child of a threaded process.
inline void endWithParent(pid_t parent) noexcept {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have gone between the fork and the request above.
    if (::getppid() != parent) ::_exit(127);
}

// `program` as it would be run by exec*p with this process's PATH; empty when
// it is nowhere.
inline std::string programOnPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* variable = std::getenv("PATH");
    std::string rest = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const auto colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) return {};
        rest.erase(0, colon + 1);
    }
}

// A descriptor the child gets: `from` of this process as `to` of the child.
struct ChildDescriptor {
    int from;
    int to;
};

// Starts `arguments` (the program searched on PATH) with `environment` as its
// whole environment and `descriptors` placed in order, tied to this process.
// Returns the child's pid, or -1 with errno set when it could not be started,
// as posix_spawnp reports it: a program that cannot be run is reported here,
// not as the child's exit.
inline pid_t spawnTied(const std::vector<std::string>& arguments, char* const* environment,
                       const std::vector<ChildDescriptor>& descriptors = {}) {
    if (arguments.empty()) {
        errno = EINVAL;
        return -1;
    }
    const std::string path = programOnPath(arguments.front());
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The exec's failure comes back through a pipe the exec closes; its end
    // lies above every descriptor the child is given.
    int reportPipe[2];
    if (::pipe2(reportPipe, O_CLOEXEC) != 0) return -1;
    int highest = 2;
    for (const auto& descriptor : descriptors) highest = std::max({highest, descriptor.from, descriptor.to});
    const int report = ::fcntl(reportPipe[1], F_DUPFD_CLOEXEC, highest + 1);
    ::close(reportPipe[1]);
    if (report < 0) {
        const int error = errno;
        ::close(reportPipe[0]);
        errno = error;
        return -1;
    }

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(reportPipe[0]);
        ::close(report);
        errno = error;
        return -1;
    }
    if (child == 0) {
        endWithParent(parent);
        for (const auto& descriptor : descriptors) {
            // A descriptor given as itself keeps its number but loses close-on-exec.
            const int placed = descriptor.from == descriptor.to
                                   ? ::fcntl(descriptor.from, F_SETFD, 0)
                                   : ::dup2(descriptor.from, descriptor.to);
            if (placed < 0) {
                const int error = errno;
                [[maybe_unused]] const auto written = ::write(report, &error, sizeof error);
                ::_exit(127);
            }
        }
        ::execve(path.c_str(), argv.data(), environment);
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(report, &error, sizeof error);
        ::_exit(127);
    }
    ::close(report);
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(reportPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    ::close(reportPipe[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        errno = error;
        return -1;
    }
    return child;
}

} // namespace tessory::testing
