#pragma once
// The user's favourite applications: an ordered list of at most 32 desktop
// entries that the launcher dock shows and opens.
//
// Guarantees:
// - A stored list that cannot be read, or whose bytes changed after this
//   controller read or wrote them, is never overwritten or removed: the
//   controller keeps it, sets configurationNeedsRecovery() and refuses every
//   write until reloadConfiguration() adopts a readable list. The comparison
//   is of raw bytes, not of decoded lists.
// - Every save writes the whole list and reads it back; only bytes that read
//   back equal become the adopted state.
// - An application is validated again when it is added, when defaults are
//   seeded and before every launch: it must still be a runnable desktop entry
//   whose desktop-file id is the one recorded. A moved entry never launches.
// - No operation throws: every outcome ends in state() (texts in their
//   Simplified Chinese source form).
// Main thread only; open() is the only asynchronous operation and suspends
// only while the opener launches. Create through create(): open() holds the
// controller weakly across its suspension.

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "NativeModules/pinned/WorkspaceAppOpening.hpp"
#include "NativeModules/pinned/WorkspaceDesktopApplication.hpp"
#include "NativeModules/pinned/WorkspacePinnedApp.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class WorkspacePinnedAppsController : public std::enable_shared_from_this<WorkspacePinnedAppsController> {
public:
    static constexpr std::size_t kMaximumApps = 32;
    static constexpr std::size_t kMaximumSeededApps = 6;

    struct SeedCandidate {
        std::filesystem::path url;
        std::string identifier;
    };

    // Reads the stored list at once (reloadConfiguration()).
    static std::shared_ptr<WorkspacePinnedAppsController> create(platform::UserDefaults& preferences,
                                                                 std::shared_ptr<WorkspaceAppOpening> opener,
                                                                 WorkspaceDesktopEnvironment environment);

    const std::vector<WorkspacePinnedApp>& apps() const noexcept { return apps_; }
    const std::set<platform::Uuid>& openingIDs() const noexcept { return openingIDs_; }
    const WorkspaceNativeState& state() const noexcept { return state_; }
    bool configurationNeedsRecovery() const noexcept { return configurationNeedsRecovery_; }
    // No list stored at the last successful reload and none saved since.
    bool needsDefaultApps() const noexcept { return !configurationNeedsRecovery_ && !adoptedStorage_; }

    // Called after every operation that may have changed a published value.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    void seedDefaultApps(const std::vector<SeedCandidate>& candidates);
    bool canAddApp();
    void add(const std::filesystem::path& url, const std::string& expectedIdentifier);
    platform::Task<> open(platform::Uuid id);
    void remove(platform::Uuid id);
    void move(platform::Uuid id, long long destination);
    void reloadConfiguration();
    // A choice refused before it reached `add` (the picker's re-check): shown
    // as the failed state with `text`.
    void reportFailure(std::string text);

private:
    WorkspacePinnedAppsController(platform::UserDefaults& preferences, std::shared_ptr<WorkspaceAppOpening> opener,
                                  WorkspaceDesktopEnvironment environment);

    std::optional<platform::Bytes> storedConfiguration();
    void persist(const std::vector<WorkspacePinnedApp>& apps);
    WorkspaceDesktopApplication validatedBundle(const std::filesystem::path& path) const;
    std::optional<WorkspacePinnedApp> record(const WorkspaceDesktopApplication& application,
                                             const std::string& identifier) const;
    static platform::Task<> openPinned(std::weak_ptr<WorkspacePinnedAppsController> weakSelf, platform::Uuid id);
    void failWith(std::exception_ptr error, const char* fallback);
    void publish() const;

    platform::UserDefaults& preferences_;
    std::shared_ptr<WorkspaceAppOpening> opener_;
    WorkspaceDesktopEnvironment environment_;

    std::vector<WorkspacePinnedApp> apps_;
    std::set<platform::Uuid> openingIDs_;
    WorkspaceNativeState state_;
    bool configurationNeedsRecovery_ = false;
    std::optional<platform::Bytes> adoptedStorage_;
    std::function<void()> onChange_;
};

} // namespace tessory::app
