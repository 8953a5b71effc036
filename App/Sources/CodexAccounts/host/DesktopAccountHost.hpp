#pragma once
// The host that reads the Codex home's login beside this application, as the
// account bridge sees it: the switch requirements of the switcher and its
// current-access handoff, plus the bridge's own needs (the qualification an
// access switch holds, the exclusive-instance rule, the plain open of the
// panel).
//
// Two hosts exist. The ChatGPT desktop application (ChatGPTDesktopProcess),
// quit and relaunched around each switch. Where no installation of it exists
// (every Linux machine today) the Codex command line is the only reader of the
// Codex home (CodexCommandLineHost): nothing is quit or launched, and every
// journal stage, lock and check of the switch stays.
//
// Main thread only, like the bridge and the controller; every requirement
// throws DesktopSwitchError.

#include "TessoryAppStorageRuntime/switcher/host/DesktopCurrentAccessHost.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <string>
#include <string_view>

namespace tessory::platform {
struct TaskRuntime;
}

namespace tessory::app {

enum class DesktopHostKind {
    // The ChatGPT desktop application, quit and launched by a switch.
    desktopApplication,
    // The Codex command line alone: a switch hands the login over to the
    // sessions its user starts afterwards.
    commandLine
};

// "desktopApplication" or "commandLine": the words of the log and the panel.
std::string_view toString(DesktopHostKind kind) noexcept;

class DesktopAccountHost : public storage::DesktopCurrentAccessHost {
public:
    virtual DesktopHostKind kind() const noexcept = 0;

    // The qualification an access switch holds from its click to its end.
    virtual void beginAccessSwitchQualification() = 0;
    virtual void endAccessSwitchQualification() = 0;
    virtual std::string beginReadQualification() = 0;
    virtual void endReadQualification(const std::string& scope) = 0;
    virtual platform::Task<void> prepareAccessQualification() = 0;

    // busy while another instance of this application may change the login.
    virtual void ensureExclusiveInstance() = 0;

    // The panel's plain open of the host.
    virtual bool isOpeningApplication() const = 0;
    virtual platform::Task<void> openOrReconcile() = 0;

    // Work the host may start once it has its runtime (identity preparation).
    // Requires: `runtime` outlives the host.
    virtual void start(platform::TaskRuntime* runtime) = 0;
};

} // namespace tessory::app
