#pragma once
// Finds the desktop application's own Codex command-line worker: the one
// direct child of the application that runs the command line inside the
// application's installation and holds open both a session log below the Codex
// home's "sessions" folder and the home's state database ("state_<digits>.sqlite"
// directly in the home). A worker is known by its pid and start time, so a
// later process that receives the same pid compares unequal.
//
// Read-only inspection of the process table (/proc): children from
// /proc/<pid>/task/*/children, the executable from /proc/<pid>/exe and open
// files from /proc/<pid>/fd/*, both compared as raw link bytes (never decoded
// text; a deleted file reads with the kernel's " (deleted)" suffix and so
// matches nothing), parent and start time from /proc/<pid>/stat, owner from the
// real and effective user of /proc/<pid>/status. Nothing is started, signalled
// or written, nothing is thrown or logged: every failure gives no worker.
//
// Bounds: at most 127 children (128 or more give no worker, as a list that may
// be cut short), at most 2047 descriptors per matching child (more give no
// worker), links of at most 4095 bytes (a longer one is skipped). Only children
// that run the command line have their descriptors read.
//
// Stateless; any thread. The process table can change while it is read; the
// start time and the caller's repeated checks catch that.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tessory::app {

struct CodexDesktopWorker {
    pid_t pid = 0;
    // Start time since 1970-01-01 UTC: whole seconds and microseconds.
    std::uint64_t launchedSeconds = 0;
    std::uint64_t launchedMicros = 0;

    bool operator==(const CodexDesktopWorker&) const = default;
};

class CodexDesktopWorkerProbe {
public:
    static constexpr std::size_t kMaximumChildren = 127;
    static constexpr std::size_t kMaximumDescriptors = 2047;

    // `processRoot` is the process table's folder; tests pass a tree of their own.
    explicit CodexDesktopWorkerProbe(std::filesystem::path processRoot = "/proc");

    // The worker value of a live process that is a direct child of `parent` and
    // runs as the current user; nothing otherwise (a negative parent included).
    std::optional<CodexDesktopWorker> worker(pid_t pid, pid_t parent) const;

    // The single worker of `hostPID` that runs `cli` and holds the session log
    // and state database of the Codex home `root`; nothing otherwise. A state
    // database of a matching child outside `root` gives nothing, whatever the
    // other children hold; two different candidates give nothing.
    std::optional<CodexDesktopWorker> defaultHomeWorker(pid_t hostPID, const std::filesystem::path& cli,
                                                        const std::filesystem::path& root) const;

private:
    std::filesystem::path processRoot_;
};

} // namespace tessory::app
