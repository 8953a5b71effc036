/*
 * Puts fake programs and links into a test's folder and watches what became of the processes they
 * started. A script can leave its pid in a file, which is read back here and then followed until
 * that process has ended.
 */
#include "App/PluginMarketplace/PluginMarketplaceTestSupport.hpp"

#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryPlatform/process/ProcessTable.hpp"

#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace tessory::testing {

void writeScript(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    writeFixtureFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

void writeLink(const std::filesystem::path& link, const std::filesystem::path& target) {
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);
}

pid_t readPidFile(const std::filesystem::path& file) {
    std::ifstream input(file);
    // Stays 0 when the file is missing or holds no number, so a caller can tell that no pid was
    // written.
    long value = 0;
    input >> value;
    return static_cast<pid_t>(value);
}

bool processEnded(pid_t pid) {
    // 500 looks with 10 ms between them make the five seconds.
    for (int attempt = 0; attempt < 500; ++attempt) {
        const auto status = platform::readProcessStatus(pid);
        // A zombie has already exited and only waits for its parent to collect it, so it counts as
        // ended.
        if (!status || status->isZombie()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace tessory::testing
