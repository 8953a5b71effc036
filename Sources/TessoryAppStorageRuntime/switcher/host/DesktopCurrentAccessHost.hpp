#pragma once
// What the current-access handoff needs of the desktop application beyond an
// ordinary switch: an exact descriptor of the installed, qualified host, the
// instances that run now, and quit and launch steps that call back into the
// handoff while they work.
//
// A host that offers these is a DesktopSwitchHost too; the switcher keeps one
// DesktopSwitchHost and asks at run time (dynamic_cast) whether the same
// object is a DesktopCurrentAccessHost. Every requirement throws
// DesktopSwitchError. The synchronous ones run on the caller's thread; the
// tasks on the main executor. The checkpoint is called synchronously from
// within quit or launch and is not kept after the call returns; an error it
// throws stops the step and passes through.

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchHost.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::storage {

// One running instance. A process identifier alone is never an identity: a
// reused identifier with another launch time is another instance.
struct DesktopAccessHostInstance {
    std::int32_t pid = 0;
    platform::WallTime launchedAt;
    std::filesystem::path canonicalBundle;

    bool operator==(const DesktopAccessHostInstance&) const = default;
};

// The points of a handoff at which it asks its caller whether to go on.
// Never stored.
enum class DesktopCurrentAccessCheckpoint {
    checking,
    beforeQuit,
    stopped,
    beforeWrite,
    written,
    beforeLaunch,
    launched
};

class DesktopCurrentAccessHost : public DesktopSwitchHost {
public:
    using Checkpoint = std::function<void()>;

    // Opaque; callers only compare it with one taken earlier.
    virtual std::string currentAccessDescriptor() = 0;
    // The descriptor after the host checked itself again; by default the
    // current descriptor.
    virtual std::string revalidateCurrentAccessDescriptor() { return currentAccessDescriptor(); }
    // The same on the main executor (where every task runs); by default
    // revalidateCurrentAccessDescriptor(), its error passed through.
    virtual platform::Task<std::string> revalidateCurrentAccessDescriptorAsync();
    // Empty when the host does not run.
    virtual std::vector<DesktopAccessHostInstance> currentAccessInstances() = 0;
    // Quits only when the running instances equal `expected` element by
    // element (conflict otherwise, before anything is done); returns once they
    // ended.
    virtual platform::Task<void> quitCurrentAccessHost(std::vector<DesktopAccessHostInstance> expected,
                                                       Checkpoint checkpoint) = 0;
    // Calls the checkpoint first; launches only while the descriptor is still
    // `descriptor` and nothing runs; returns the new instance, or nothing for
    // a host that runs no instance of its own (the Codex command line alone,
    // which its user starts): afterwards nothing may run.
    virtual platform::Task<std::optional<DesktopAccessHostInstance>>
    launchCurrentAccessHost(std::string descriptor, Checkpoint checkpoint) = 0;
};

} // namespace tessory::storage
