#pragma once
// Turns the stream of pasteboard change counts into capture events.
//
// The first reading after a start, a pause or a reading taken while capture
// was not allowed only sets a baseline, so nothing copied while capture was
// off is ever captured; the application's own write is recognised by its
// change count and not captured again; every event carries the generation
// it was raised in, and a pause starts a new one, so an event from before a
// pause is no longer current after it. A plain value, no locking.

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cstdint>
#include <optional>

namespace tessory::clipboard {

class ClipboardAutomaticCaptureState {
public:
    struct Event {
        platform::Uuid generation;
        std::int64_t changeCount = 0;
        platform::WallTime observedAt{};
        friend bool operator==(const Event&, const Event&) = default;
    };

    std::optional<Event> observe(std::int64_t changeCount, bool eligible, platform::WallTime at);
    // Only a successful write whose count did not move before it was read back is our own.
    void recordOwnWrite(std::int64_t preparedChangeCount, std::int64_t observedChangeCount, bool succeeded);
    void pause();
    // Whether the event still describes the pasteboard as last seen.
    bool isCurrent(const Event& event) const;

    const platform::Uuid& generation() const noexcept { return generation_; }
    std::optional<std::int64_t> lastCount() const noexcept { return lastCount_; }
    std::optional<std::int64_t> ownWriteCount() const noexcept { return ownWriteCount_; }

private:
    platform::Uuid generation_ = platform::Uuid::random();
    std::optional<std::int64_t> lastCount_;
    std::optional<std::int64_t> ownWriteCount_;
};

} // namespace tessory::clipboard
