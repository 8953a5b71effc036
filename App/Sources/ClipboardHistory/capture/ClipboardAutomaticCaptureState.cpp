/*
 * Compares each change count with the last one seen and raises an event only for a change that is
 * neither a first baseline nor the recorded own write.
 */
#include "ClipboardHistory/capture/ClipboardAutomaticCaptureState.hpp"

namespace tessory::clipboard {

std::optional<ClipboardAutomaticCaptureState::Event>
ClipboardAutomaticCaptureState::observe(std::int64_t changeCount, bool eligible, platform::WallTime at) {
    if (!eligible) {
        pause();
        return std::nullopt;
    }
    if (!lastCount_) {
        lastCount_ = changeCount;
        return std::nullopt;
    }
    if (*lastCount_ == changeCount) return std::nullopt;
    // Stored before the own-write check, so an own write moves the baseline too: after 7, an own
    // write at 8 raises nothing and 9 raises an event.
    lastCount_ = changeCount;
    if (ownWriteCount_ == changeCount) return std::nullopt;
    return Event{generation_, changeCount, at};
}

void ClipboardAutomaticCaptureState::recordOwnWrite(std::int64_t preparedChangeCount, std::int64_t observedChangeCount,
                                                    bool succeeded) {
    if (succeeded && preparedChangeCount == observedChangeCount) ownWriteCount_ = preparedChangeCount;
}

void ClipboardAutomaticCaptureState::pause() {
    // Without a new generation, an old event at 8 would count as current again once a new baseline
    // of 8 is taken.
    generation_ = platform::Uuid::random();
    lastCount_.reset();
    ownWriteCount_.reset();
}

bool ClipboardAutomaticCaptureState::isCurrent(const Event& event) const {
    return event.generation == generation_ && lastCount_ == event.changeCount;
}

} // namespace tessory::clipboard
