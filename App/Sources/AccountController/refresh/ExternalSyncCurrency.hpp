#pragma once
// Whether a take-over of the command line's refreshed login is still what it
// was begun as: the same refresh pass, namespace, observation and seat epoch,
// an observation of a verified workspace and user at most 90 s old, and no
// other account work that excludes it.
//
// Pure. Any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "TessoryPlatform/json/JsonDate.hpp"

#include <optional>
#include <string>

namespace tessory::app {

// An observation of the command line's account counts this long.
inline constexpr double kExternalSyncObservationSeconds = 90;

struct ExternalSyncCurrencyFacts {
    bool enabled = false;
    bool currentObservationEnabled = false;
    bool restored = false;
    bool loaded = false;
    // Update lock, import form, configuration selection, deletion, import
    // cancellation or a held cached import.
    bool blocked = false;
    // Desktop, sign-in or discovery work.
    bool taskRunning = false;
    std::optional<bool> desktopHostIsRunning;
    platform::Uuid refreshGeneration;
    std::string updateNamespace;
    std::optional<std::string> cliMetadataNamespace;
    platform::Uuid cliMetadataEpoch;
    std::optional<boundary::CodexCLIAccountMetadata> officialCLIAccount;
    // The expected account's seat epoch now (0 when it has none).
    std::uint64_t seatEpoch = 0;
    platform::SwiftDate now;
};

bool externalSyncIsCurrent(const ExternalCurrentSyncContext& context, const ExternalSyncCurrencyFacts& facts);

} // namespace tessory::app
