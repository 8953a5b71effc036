#pragma once
// Turns termination signals into bytes on a pipe that an event loop watches,
// the one async-signal-safe way to hand a signal to ordinary code.
//
// Guarantees:
// - both ends are close-on-exec, so no child inherits them;
// - both ends are non-blocking: the handler never blocks on a full pipe (a
//   full pipe already wakes the reader, so a dropped byte loses nothing);
// - the handler keeps errno as it found it, so the code it interrupted reads
//   its own error.
// The pipe is process-wide (a handler has only globals to reach); a second
// install() adds its signals to the same pipe. Call install() from one thread.

#include <initializer_list>

namespace tessory::platform {

class TerminationSignalPipe {
public:
    // Creates the pipe on the first call and routes each signal into it (with
    // SA_RESTART). Returns false, changing no disposition, when the pipe cannot
    // be made.
    static bool install(std::initializer_list<int> routedSignals);

    // The end to watch for readability; -1 before a successful install().
    static int readDescriptor() noexcept;

    // Reads every byte that is waiting; returns how many signals they stand for.
    static int drain() noexcept;
};

} // namespace tessory::platform
