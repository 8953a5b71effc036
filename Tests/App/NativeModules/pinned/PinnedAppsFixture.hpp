#pragma once
// A private set of XDG folders with desktop entries and programs, a defaults
// suite in the same folder, and a recording opener, for the pinned
// applications' tests.

#include "NativeModules/pinned/WorkspaceAppOpening.hpp"
#include "NativeModules/pinned/WorkspaceDesktopApplication.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessory::app::testing {

// Records every launch; with `holdFor` set, each launch first sleeps that
// long on the task clock (so a test can cancel it meanwhile).
class RecordingOpener final : public WorkspaceAppOpening {
public:
    std::vector<WorkspaceDesktopApplication> launched;
    std::optional<std::chrono::nanoseconds> holdFor;
    bool fail = false;

    platform::Task<> open(WorkspaceDesktopApplication application) override {
        if (holdFor) co_await platform::sleepFor(*holdFor);
        if (fail) throw std::runtime_error("launch refused");
        launched.push_back(std::move(application));
    }
};

class DesktopFolders {
public:
    DesktopFolders()
        : root_(std::filesystem::canonical(folder_.path())),
          applications_(root_ / "share/applications"),
          bin_(root_ / "bin") {
        std::filesystem::create_directories(applications_);
        std::filesystem::create_directories(bin_);
        std::filesystem::create_directories(root_ / "config");
        program("tool");
    }

    const std::filesystem::path& root() const noexcept { return root_; }
    const std::filesystem::path& applications() const noexcept { return applications_; }
    const std::filesystem::path& bin() const noexcept { return bin_; }

    WorkspaceDesktopEnvironment environment() const {
        return WorkspaceDesktopEnvironment::fromVariables({{"XDG_DATA_HOME", (root_ / "home-share").string()},
                                                           {"XDG_DATA_DIRS", (root_ / "share").string()},
                                                           {"PATH", bin_.string() + ":/usr/bin:/bin"},
                                                           {"HOME", root_.string()}});
    }

    // An executable shell script in bin/.
    std::filesystem::path program(const std::string& name, const std::string& body = "exit 0\n") const {
        const auto path = bin_ / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // A desktop entry in the application folder; returns its path.
    std::filesystem::path entry(const std::string& fileName, const std::string& name,
                                const std::string& exec = "tool %U", const std::string& extra = "") const {
        const auto path = applications_ / fileName;
        std::ofstream out(path);
        out << "[Desktop Entry]\nType=Application\n";
        if (!name.empty()) out << "Name=" << name << "\n";
        out << "Exec=" << exec << "\n" << extra;
        return path;
    }

    std::unique_ptr<platform::UserDefaults> defaults() const {
        return std::make_unique<platform::UserDefaults>(root_ / "config", "tessory.mac.stable");
    }

private:
    tessory::testing::TemporaryDirectory folder_{"tessory-pinned-apps"};
    std::filesystem::path root_;
    std::filesystem::path applications_;
    std::filesystem::path bin_;
};

} // namespace tessory::app::testing
