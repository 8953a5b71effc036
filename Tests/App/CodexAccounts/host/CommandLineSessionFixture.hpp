#pragma once
// A process the command-line host counts as a Codex command-line session: a
// copy of a program (sleep(1) by default) under a command line's name,
// started with exactly the given environment (CODEX_HOME or HOME say which
// home it runs on) in a process group of its own, killed with the whole group
// at the end.

#include "CodexAccounts/host/CodexCommandLineSessions.hpp"

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessory::platform {
class DetachedProcess;
}

namespace tessory::app::testing {

class CommandLineSessionFixture {
public:
    // Starts `folder/name`; returns once the kernel shows it running that
    // file with that environment.
    CommandLineSessionFixture(const std::filesystem::path& folder, const std::string& name,
                              std::map<std::string, std::string> environment,
                              const std::filesystem::path& program = "/bin/sleep",
                              std::vector<std::string> arguments = {"300"});
    ~CommandLineSessionFixture();
    CommandLineSessionFixture(const CommandLineSessionFixture&) = delete;
    CommandLineSessionFixture& operator=(const CommandLineSessionFixture&) = delete;

    pid_t pid() const;
    // Kills its process group and waits for its end.
    void stop();

private:
    std::shared_ptr<platform::DetachedProcess> process_;
};

// The machine's process table as far as this test process started it: only
// its descendants are listed, so a Codex session the user runs beside the
// tests (or one of another test program) is never seen.
class OwnProcessTable final : public CodexCommandLineSessions::ProcessTableReader {
public:
    std::vector<pid_t> processIds() override;
    platform::Expected<platform::ProcessExecutable, int> executable(pid_t pid) override;
    platform::Expected<platform::ProcessStatus, int> status(pid_t pid) override;
    platform::Expected<std::vector<std::string>, int> environment(pid_t pid) override;
    platform::Expected<std::vector<std::string>, int> arguments(pid_t pid) override;
    void settle() override;
};

// The census over this process's own descendants, for the hosts of tests.
CodexCommandLineCensus ownProcessesCensus();

} // namespace tessory::app::testing
