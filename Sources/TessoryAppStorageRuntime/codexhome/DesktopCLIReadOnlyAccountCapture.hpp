#pragma once
// The local login reader set up to observe the Codex command line's login:
// the credential file is read as the command line's (DesktopCLIObservationGrant),
// the local journal namespace is walked too, and two caller closures gate each
// read: `preflight` admits it before and after (through a host that refuses
// ever to quit or launch anything), `validate` runs at four points of the
// read. The result is the candidate and the login with its refresh date,
// which must be present and at most 60 seconds ahead of `now`.
// Same threading and errors as DesktopLocalLoginReader.

#include "TessoryAppStorageRuntime/vocabulary/DesktopCachedLoginGrant.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalLoginReader.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tessory::storage {

class DesktopCLIReadOnlyAccountCapture {
public:
    struct Snapshot {
        DesktopLoginCandidate candidate;
        DesktopCachedLoginGrant captured;
        bool requiresDisplayOnly = false;

        bool operator==(const Snapshot&) const = default;
    };

    // Requires: the clock outlives the capture.
    DesktopCLIReadOnlyAccountCapture(std::function<void()> preflight, std::function<void()> validate,
                                     platform::CodexHomeLocation location,
                                     const platform::Clock& clock = platform::SystemClock::shared());
    // The same, with display-only observation allowed.
    static DesktopCLIReadOnlyAccountCapture
    displayObservation(std::function<void()> preflight, std::function<void()> validate,
                       platform::CodexHomeLocation location,
                       const platform::Clock& clock = platform::SystemClock::shared());

    // Nothing when there is no Codex home or no login; invalidGrant when the
    // refresh date is absent or more than 60 seconds after `now`.
    std::optional<Snapshot> snapshot(platform::WallTime now);

    DesktopLocalLoginReader& reader() noexcept { return *reader_; }

private:
    std::unique_ptr<DesktopLocalLoginReader> reader_;
};

} // namespace tessory::storage
