#pragma once
// The weather module: the chosen city (its only stored datum), the last
// snapshot for it and the state of the fetch that refreshes it.
//
// Rules the views rely on:
// - At most one fetch runs; a second refresh returns at once (a forced one
//   only marks requestedRefreshInFlight()).
// - A result is applied only by the refresh that started it and only while
//   its generation is current: cancel() and every new fetch disown earlier
//   ones, which then write nothing.
// - A snapshot always belongs to the current city; one more than 3600 s old
//   is dropped when a fetch starts or fails, and one kept past its expiry or
//   through a failed fetch is marked stale.
// - Nothing throws; outcomes end in state() (texts in their Simplified
//   Chinese source form).
// Main thread only. Create through create(); tasks hold it weakly.

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "NativeModules/weather/WorkspaceWeatherProviding.hpp"
#include "TessoryPlatform/runtime/ChildTask.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class WorkspaceWeatherController : public std::enable_shared_from_this<WorkspaceWeatherController> {
public:
    static constexpr std::chrono::seconds kLongestKeptAge{3600};

    // Restores a stored valid city; starts nothing. `preferences` may be null.
    static std::shared_ptr<WorkspaceWeatherController> create(std::shared_ptr<WorkspaceWeatherProviding> provider,
                                                              platform::UserDefaults* preferences,
                                                              std::function<platform::WallTime()> now,
                                                              const platform::TaskRuntime& runtime);

    const WorkspaceNativeState& state() const noexcept { return state_; }
    const std::optional<WorkspaceWeatherCity>& city() const noexcept { return city_; }
    const std::optional<WorkspaceWeatherSnapshot>& snapshot() const noexcept { return snapshot_; }
    bool isStale() const noexcept { return isStale_; }
    bool requestedRefreshInFlight() const noexcept { return requestedRefreshInFlight_; }

    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    platform::Task<> prepare();
    platform::Task<> refresh(bool force);
    platform::Task<> selectCity(WorkspaceWeatherCity city);
    void cancel();

private:
    using Weak = std::weak_ptr<WorkspaceWeatherController>;

    WorkspaceWeatherController(std::shared_ptr<WorkspaceWeatherProviding> provider, platform::UserDefaults* preferences,
                               std::function<platform::WallTime()> now, const platform::TaskRuntime& runtime);

    static platform::Task<> refreshTask(Weak weakSelf, bool force);
    static platform::Task<> selectTask(Weak weakSelf, WorkspaceWeatherCity city);
    void dropAgedSnapshot();
    void cancelQuietly();
    void publish() const;

    WorkspaceNativeState state_;
    std::optional<WorkspaceWeatherCity> city_;
    std::optional<WorkspaceWeatherSnapshot> snapshot_;
    bool isStale_ = false;
    bool requestedRefreshInFlight_ = false;

    std::shared_ptr<WorkspaceWeatherProviding> provider_;
    platform::UserDefaults* preferences_;
    std::function<platform::WallTime()> now_;
    platform::Uuid generation_ = platform::Uuid::random();
    std::optional<platform::ChildTask<WorkspaceWeatherSnapshot>> operation_;
    platform::TaskRuntime runtime_;
    std::function<void()> onChange_;
};

} // namespace tessory::app
