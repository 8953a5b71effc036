#pragma once
// An installation of the fixture application in a temporary folder, found
// through its own XDG data folder, with its pins, a private Codex home and
// the control folder through which a test tells it how to behave.

#include "CodexAccounts/host/ChatGPTDesktopProcess.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace tessory::app::testing {

class DesktopHostFixture {
public:
    DesktopHostFixture();
    ~DesktopHostFixture();

    // Writes or removes a control file.
    void control(const std::string& name, const std::string& contents = "") const;
    void clearControl(const std::string& name) const;
    // Everything the fixture processes reported so far.
    std::string report() const;

    ChatGPTDesktopProcessOptions options(const platform::Clock& clock) const;

    // An "auth.json" of a ChatGPT login valid for an hour after `now`, as the
    // command line writes it; writeLogin puts one into the Codex home.
    static std::string loginText(const std::string& account, const std::string& refreshToken, platform::WallTime now);
    void writeLogin(const std::string& account, const std::string& refreshToken, platform::WallTime now) const;

    const std::filesystem::path& bundle() const { return bundle_; }
    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& executable() const { return executable_; }
    const std::filesystem::path& cli() const { return cli_; }
    const std::filesystem::path& controlFolder() const { return control_; }
    const DesktopInstallationPins& pins() const { return pins_; }

    // Builds another installation at `bundle` from the fixture program.
    static DesktopInstallationPin install(const std::filesystem::path& bundle, const std::string& version = "1.0.0");

private:
    tessory::testing::TemporaryDirectory root_;
    std::filesystem::path data_;
    std::filesystem::path bundle_;
    std::filesystem::path control_;
    std::filesystem::path home_;
    std::filesystem::path executable_;
    std::filesystem::path cli_;
    DesktopInstallationPins pins_;
};

// Runs a task on the manual runtime to its end while real processes act:
// virtual time moves `speed` times as fast as real time (fast for waits that
// must run out, 1 for processes that must get there), bounded by real time.
template <typename T>
struct DriveResult {
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
DriveResult<T> drive(platform::ManualTaskRuntime& runtime, platform::Task<T> task, double speed = 1.0,
                     std::chrono::seconds realLimit = std::chrono::seconds(60));
DriveResult<std::monostate> driveVoid(platform::ManualTaskRuntime& runtime, platform::Task<void> task,
                                      double speed = 1.0, std::chrono::seconds realLimit = std::chrono::seconds(60));

// Sends SIGKILL to every fixture process still running and waits for them.
void stopFixtureProcesses(const std::filesystem::path& bundle);

// Waits (real time, bounded) until the report holds `text`.
bool waitForReport(const DesktopHostFixture& fixture, const std::string& text,
                   std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace tessory::app::testing

#include "DesktopHostFixtureDrive.inl"
