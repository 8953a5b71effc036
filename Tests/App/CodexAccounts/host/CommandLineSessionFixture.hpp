#pragma once
// A process the command-line host counts as a Codex command-line session: a
// copy of sleep(1) under a command line's name, started with exactly the
// given environment (CODEX_HOME or HOME say which home it runs on) and killed
// at the end.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tessory::platform {
class DetachedProcess;
}

namespace tessory::app::testing {

class CommandLineSessionFixture {
public:
    // Starts `folder/name`; returns once the kernel shows it running that
    // file with that environment.
    CommandLineSessionFixture(const std::filesystem::path& folder, const std::string& name,
                              std::map<std::string, std::string> environment);
    ~CommandLineSessionFixture();
    CommandLineSessionFixture(const CommandLineSessionFixture&) = delete;
    CommandLineSessionFixture& operator=(const CommandLineSessionFixture&) = delete;

    pid_t pid() const;
    // Kills it and waits for its end.
    void stop();

private:
    std::shared_ptr<platform::DetachedProcess> process_;
};

} // namespace tessory::app::testing
