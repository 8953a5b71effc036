#include "CommandLineSessionFixture.hpp"

#include "TessoryPlatform/process/DetachedProcess.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessory::app::testing {

CommandLineSessionFixture::CommandLineSessionFixture(const std::filesystem::path& folder, const std::string& name,
                                                     std::map<std::string, std::string> environment,
                                                     const std::filesystem::path& program,
                                                     std::vector<std::string> arguments) {
    std::filesystem::create_directories(folder);
    const auto executable = folder / name;
    std::filesystem::copy_file(program, executable, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
    const bool bare = environment.empty();
    process_ = platform::DetachedProcess::start(
        platform::DetachedProcess::Program{executable, std::move(arguments), std::move(environment), folder});
    // Until its exec is over: the new executable and its environment shown.
    for (int attempt = 0; attempt < 2500; ++attempt) {
        const auto running = platform::readProcessExecutable(process_->pid());
        const auto shown = platform::readProcessEnvironment(process_->pid());
        if (running && running->path == executable && shown && (bare || !shown->empty())) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop();
    throw std::runtime_error("the session fixture did not start");
}

CommandLineSessionFixture::~CommandLineSessionFixture() { stop(); }

pid_t CommandLineSessionFixture::pid() const { return process_->pid(); }

void CommandLineSessionFixture::stop() {
    if (process_ && !process_->hasExited()) {
        // Its children, as they are now: once it is gone, a child still
        // ending would be an orphan named like the command line whose home
        // cannot be told, a session on every home to the censuses of other
        // tests.
        std::vector<platform::ProcessStatus> children;
        for (const pid_t pid : platform::listProcessIds()) {
            const auto status = platform::readProcessStatus(pid);
            if (status && status->parentPid == process_->pid()) children.push_back(*status);
        }
        // It leads its own group: its children go with it.
        ::kill(-process_->pid(), SIGKILL);
        process_->waitForExit(std::chrono::seconds(10));
        for (const auto& child : children) {
            for (int attempt = 0; attempt < 5000; ++attempt) {
                const auto now = platform::readProcessStatus(child.pid);
                if (!now || now->isZombie() || now->startTicks != child.startTicks) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
}

std::vector<pid_t> OwnProcessTable::processIds() {
    const pid_t self = ::getpid();
    std::vector<pid_t> own;
    for (const pid_t pid : platform::listProcessIds()) {
        // Up the parents to this process, or to the top without it.
        pid_t at = pid;
        for (int depth = 0; depth < 64 && at > 1 && at != self; ++depth) {
            const auto status = platform::readProcessStatus(at);
            if (!status) break;
            at = status->parentPid;
        }
        if (at == self) own.push_back(pid);
    }
    return own;
}

// The readings are the machine's: only the listing is narrowed.
platform::Expected<platform::ProcessExecutable, int> OwnProcessTable::executable(pid_t pid) {
    return CodexCommandLineSessions::systemProcessTable().executable(pid);
}

platform::Expected<platform::ProcessStatus, int> OwnProcessTable::status(pid_t pid) {
    return CodexCommandLineSessions::systemProcessTable().status(pid);
}

platform::Expected<std::vector<std::string>, int> OwnProcessTable::environment(pid_t pid) {
    return CodexCommandLineSessions::systemProcessTable().environment(pid);
}

platform::Expected<std::vector<std::string>, int> OwnProcessTable::arguments(pid_t pid) {
    return CodexCommandLineSessions::systemProcessTable().arguments(pid);
}

void OwnProcessTable::settle() { CodexCommandLineSessions::systemProcessTable().settle(); }

CodexCommandLineCensus ownProcessesCensus() {
    return [](const std::filesystem::path& home) {
        OwnProcessTable table;
        return CodexCommandLineSessions::running(table, home, {::geteuid(), ::getpid()});
    };
}

} // namespace tessory::app::testing
