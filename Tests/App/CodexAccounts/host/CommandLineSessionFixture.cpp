#include "CommandLineSessionFixture.hpp"

#include "TessoryPlatform/process/DetachedProcess.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include <csignal>
#include <stdexcept>
#include <thread>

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
        // It leads its own group: its children go with it.
        ::kill(-process_->pid(), SIGKILL);
        process_->waitForExit(std::chrono::seconds(10));
    }
}

} // namespace tessory::app::testing
