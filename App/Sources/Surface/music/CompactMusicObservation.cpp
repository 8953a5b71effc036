/*
 * Runs a chain of timed passes that carry the playing title from the music controller to the panel
 * model. The pending timer handle doubles as the state: refresh() starts the chain only while it
 * is empty, and each pass clears it, then sets it again if the model still observes.
 */
#include "Surface/music/CompactMusicObservation.hpp"

#include "NativeModules/music/WorkspaceMusicController.hpp"
#include "NativeModules/music/WorkspaceMusicObservation.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"

namespace tessory::app {

CompactMusicObservation::CompactMusicObservation(PreviewSurfaceModel& model,
                                                 std::shared_ptr<WorkspaceMusicController> music,
                                                 platform::Scheduler* scheduler)
    : model_(model), music_(std::move(music)), scheduler_(scheduler) {}

void CompactMusicObservation::refresh() {
    // A pass changes the model, which calls back here: the pass schedules the next itself.
    if (inPass_) return;
    // With the module off the title is dropped, and comes back only once seen again.
    if (!model_.workspaceFacts().enabledModules.contains(WorkspaceModule::music)) model_.setObservedMusicTitle(std::nullopt);
    if (!music_ || !scheduler_ || !model_.observesCompactMusic()) {
        pending_.cancel();
        pending_ = {};
        return;
    }
    // A waiting pass keeps its time, so frequent model changes neither add a second chain nor
    // postpone the next pass.
    if (pending_) return;
    pending_ = scheduler_->scheduleAfter(platform::MonotonicClock::continuous, std::chrono::nanoseconds(0),
                                         [this] { pass(); });
}

void CompactMusicObservation::pass() {
    pending_ = {};
    if (!model_.observesCompactMusic()) return;
    inPass_ = true;
    music_->adoptExistingAuthorization();
    music_->refreshPlayback();
    const auto& playback = music_->playback();
    std::optional<std::string> title;
    // A paused entry leaves the title empty, which clears the one shown before.
    if (playback.isPlaying && playback.hasCurrentEntry) title = WorkspaceMusicObservation::title(playback.title);
    if (model_.observesCompactMusic()) model_.setObservedMusicTitle(std::move(title));
    inPass_ = false;
    // A refresh() during the pass returned early, so a stop that happened meanwhile takes effect
    // here.
    if (!model_.observesCompactMusic()) return;
    pending_ = scheduler_->scheduleAfter(platform::MonotonicClock::continuous, kInterval, [this] { pass(); });
}

} // namespace tessory::app
