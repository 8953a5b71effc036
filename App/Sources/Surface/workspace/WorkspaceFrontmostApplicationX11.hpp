#pragma once
// The application in front, as the workspace's usage ranking counts it: the
// window the X server names in the root's _NET_ACTIVE_WINDOW, the process
// that window's _NET_WM_PID names, and that process's executable read from
// /proc/<pid>/exe (raw bytes, as the kernel gives them). Its own connection
// to the X server, opened per reading. Under Wayland, or without an X
// display, or when any step fails, the answer is empty: nothing is counted.
// Any thread.

#include "Workspace/usage/WorkspaceAppUsage.hpp"

#include <optional>
#include <string>

namespace tessory::app {

// The display from the environment (DISPLAY), unless the session is Wayland's.
std::optional<WorkspaceRunningApplication> workspaceFrontmostApplication();
// The same against a given X display name (tests run a private server).
std::optional<WorkspaceRunningApplication> workspaceFrontmostApplication(const std::string& display);

} // namespace tessory::app
