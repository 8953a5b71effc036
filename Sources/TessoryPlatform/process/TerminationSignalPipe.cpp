/*
 * Carries signals from a handler to an event loop through one process-wide pipe: the handler
 * writes a byte per signal, and drain() empties the read end and counts the bytes.
 */
#include "TessoryPlatform/process/TerminationSignalPipe.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

int pipeEnds[2] = {-1, -1};

void forwardSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool TerminationSignalPipe::install(std::initializer_list<int> routedSignals) {
    // A later call finds the read end set and skips pipe2, so a descriptor that a loop already
    // watches stays valid.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : routedSignals) ::sigaction(signal, &action, nullptr);
    return true;
}

int TerminationSignalPipe::readDescriptor() noexcept { return pipeEnds[0]; }

int TerminationSignalPipe::drain() noexcept {
    if (pipeEnds[0] < 0) return 0;
    int count = 0;
    char bytes[64];
    for (;;) {
        const auto got = ::read(pipeEnds[0], bytes, sizeof bytes);
        if (got > 0) {
            // 70 waiting bytes arrive as 64, then 6; the next read fails with EAGAIN and ends the
            // loop.
            count += static_cast<int>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return count;
        }
    }
}

} // namespace tessory::platform
