#pragma once
// Watches what the music module plays for the compact strip: while the
// panel model says the strip observes music (visible, at presence, the
// module on), one pass now and then one a second after each pass ends, on
// the continuous clock. A pass takes a player that is already allowed,
// refreshes the module's playback and hands the model the playing title
// (none while nothing plays). The module's playback is the session bus's
// player, the same one the system's title would be read from, so no second
// read is made. It never asks the user anything and never disconnects.
//
// GUI thread only; the model, the controller and the scheduler must outlive
// it (its destructor cancels the pending pass).

#include "TessoryPlatform/runtime/Scheduler.hpp"

#include <memory>

namespace tessory::app {

class PreviewSurfaceModel;
class WorkspaceMusicController;

class CompactMusicObservation {
public:
    static constexpr std::chrono::seconds kInterval{1};

    // Null `music` or `scheduler`: nothing is observed.
    CompactMusicObservation(PreviewSurfaceModel& model, std::shared_ptr<WorkspaceMusicController> music,
                            platform::Scheduler* scheduler);

    // The model changed: starts watching, or stops (the model drops the
    // title off presence; with the music module off it is dropped here).
    void refresh();
    bool observing() const { return static_cast<bool>(pending_); }

private:
    void pass();

    PreviewSurfaceModel& model_;
    std::shared_ptr<WorkspaceMusicController> music_;
    platform::Scheduler* scheduler_;
    platform::TimerHandle pending_;
    bool inPass_ = false;
};

} // namespace tessory::app
