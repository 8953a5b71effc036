#pragma once
// The seam between the weather controller and a weather service: one fetch
// of one city. The returned snapshot carries the requested city whole (its id
// included). A fetch may run its blocking work off the main thread but
// resumes on it. Throws WorkspaceNativeError for the failures it recognises,
// its service's own errors otherwise, and platform::CancellationError when
// its task is cancelled.

#include "NativeModules/weather/WorkspaceWeatherRecords.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::app {

class WorkspaceWeatherProviding {
public:
    virtual ~WorkspaceWeatherProviding() = default;
    virtual platform::Task<WorkspaceWeatherSnapshot> fetch(WorkspaceWeatherCity city) = 0;
};

} // namespace tessory::app
