#pragma once
// The Codex command-line sessions of this user that run on one Codex home,
// as the process table shows them.
//
// A running session keeps the login it read at its start: it does not read
// "auth.json" again when the file changes under it, goes on as the old
// account, and refreshes that account's tokens from memory (spending the
// refresh token a saved account holds), though it does not write its old
// login back over a newer file. So a switch must not replace the login under
// a running session; this census tells which run.
//
// A session is a live process of this user whose executable (raw bytes of
// /proc/<pid>/exe) is a Codex command line: named "codex", or the release
// binary "codex-<arch>-unknown-linux-<libc>". Its Codex home is the one its
// environment names at exec, by the command line's rule (CODEX_HOME, else
// "$HOME/.codex"), compared with ours by device and inode. A session whose
// home cannot be told (an environment that cannot be read or shows none, as
// inside its exec; no HOME; a relative path) counts, unless it is a helper a
// session started from its own executable (its parent is that session): it
// runs on its session's home. The census never guesses in the switch's
// favour. Processes of other users never count.
//
// The rule reads the process table through ProcessTableReader: the machine's
// /proc in the application, a table of the test's own processes (or a
// scripted one) in tests, so a session the user runs beside them never
// changes what they see.
// Thread-safe: no state; blocking.

#include "TessoryPlatform/base/Expected.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct CodexCommandLineSession {
    pid_t pid = 0;
    // With the pid, the identity of one process across pid reuse.
    std::uint64_t startTicks = 0;
    std::filesystem::path executable;

    bool operator==(const CodexCommandLineSession&) const = default;
};

namespace CodexCommandLineSessions {

// The file name of a Codex command-line executable.
bool isCommandLineExecutable(std::string_view fileName) noexcept;

// What a session's environment at exec says of its home: this one, another,
// or nothing that tells (counted as this one).
enum class SessionHome { ours, other, unknown };
SessionHome sessionHome(const std::vector<std::string>& environment, const std::filesystem::path& codexHome);

// The readings of the process table the census makes, each a snapshot as
// ProcessTable.hpp describes it.
class ProcessTableReader {
public:
    virtual ~ProcessTableReader() = default;
    // Every pid, ascending. Throws platform::ProcessError when it cannot be listed.
    virtual std::vector<pid_t> processIds() = 0;
    virtual platform::Expected<platform::ProcessExecutable, int> executable(pid_t pid) = 0;
    virtual platform::Expected<platform::ProcessStatus, int> status(pid_t pid) = 0;
    virtual platform::Expected<std::vector<std::string>, int> environment(pid_t pid) = 0;
    virtual platform::Expected<std::vector<std::string>, int> arguments(pid_t pid) = 0;
    // Lets a process caught inside its exec go on a moment before it is read again.
    virtual void settle() = 0;
};

// /proc of this machine.
ProcessTableReader& systemProcessTable();

// Who reads: processes of other users never count, and the reader itself is
// never a session.
struct CensusReader {
    uid_t user = 0;
    pid_t self = 0;
};

// The sessions on `codexHome` in `table`, ascending by pid. Throws
// DesktopSwitchError busy when the table cannot be listed.
std::vector<CodexCommandLineSession> running(ProcessTableReader& table, const std::filesystem::path& codexHome,
                                             CensusReader reader);
// The same over the machine's table, read by this process's effective user.
std::vector<CodexCommandLineSession> running(const std::filesystem::path& codexHome);

} // namespace CodexCommandLineSessions

// The census a command-line host asks before a switch: the sessions on a
// Codex home. CodexCommandLineSessions::running over the machine's table in
// the application.
using CodexCommandLineCensus =
    std::function<std::vector<CodexCommandLineSession>(const std::filesystem::path& codexHome)>;

} // namespace tessory::app
