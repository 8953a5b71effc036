/*
 * Writes a bus configuration into the caller's folder, launches dbus-daemon on it and learns the
 * socket address the daemon chose through a pipe. The test calls start() once, checks its result,
 * then hands address() to its clients. The object must outlive those clients, because its
 * destructor stops the bus.
 */
#pragma once
// A private D-Bus session bus for one test: a dbus-daemon listening in the
// test's own folder, with a policy that lets every client own and call any
// name. The address is empty until start() succeeded; the daemon is ended and
// reaped with the object.

#include "App/Surface/support/ApplicationProcess.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tessory::testing::application {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    // A copy would signal and wait for the same process a second time.
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus() {
        // kill() with 0 or a negative pid would signal a whole group of processes.
        if (daemon_.pid > 0) {
            ::kill(daemon_.pid, SIGTERM);
            waitFor(daemon_.pid);
        }
    }

    ::testing::AssertionResult start(const std::filesystem::path& folder) {
        if (!onPath("dbus-daemon")) return ::testing::AssertionFailure() << "dbus-daemon is part of the test machine";
        const auto configuration = folder / "session.conf";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the daemon reads it.
        std::ofstream(configuration) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                                        "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                        "<busconfig><type>session</type><listen>unix:dir="
                                     << folder.string()
                                     << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                        "<allow own=\"*\"/></policy></busconfig>\n";
        int addressPipe[2];
        if (::pipe(addressPipe) != 0) return ::testing::AssertionFailure() << "no pipe for the bus address";
        // With --nofork the spawned pid stays the bus itself, the one the destructor signals.
        daemon_ = spawn({"dbus-daemon", "--config-file=" + configuration.string(), "--nofork", "--nopidfile",
                         "--print-address=3"},
                        {}, false, addressPipe[1]);
        ::close(addressPipe[1]);
        LogReader reader(addressPipe[0]);
        const bool started = reader.waitForLine("unix:");
        address_ = started ? reader.seen() : std::string();
        ::close(addressPipe[0]);
        if (!started) return ::testing::AssertionFailure() << "the private bus did not start";
        // "unix:path=/x\n" has its last other character at 11, so erasing from 12 drops the
        // newline.
        address_.erase(address_.find_last_not_of('\n') + 1);
        return ::testing::AssertionSuccess();
    }

    const std::string& address() const noexcept { return address_; }

private:
    Child daemon_;
    std::string address_;
};

} // namespace tessory::testing::application
