#pragma once
// The user's statement that a saved seat is the login the ChatGPT desktop
// application uses, kept in the user defaults under
// "codexDesktopUserConfirmation". The controller reads it at construction,
// removes the key when it clears the confirmation and never writes a new one;
// whether a confirmation still counts (its source, its dates, its seat) is
// decided where it is published, not here.
//
// JSON: an object with "seatID" (text), "confirmedAt" and "expiresAt" (numbers
// of seconds since 2001-01-01 00:00:00 UTC) and "source" (text). Every key is
// required with its type; other keys are ignored. A stored value that breaks
// either rule is unreadable and counts as no confirmation. A plain value,
// equal over all four fields; any thread.

#include "TessoryPlatform/base/JsonDate.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::app {

struct ZudoRerazDesktopConfirmation {
    // The one source a confirmation is accepted from.
    static constexpr std::string_view kUserConfirmedSource = "user-confirmed";

    std::string seatID;
    platform::SwiftDate confirmedAt;
    platform::SwiftDate expiresAt;
    std::string source;

    nlohmann::json toJson() const;
    // Throws platform::JsonReadError: a key missing or of the wrong type.
    static ZudoRerazDesktopConfirmation fromJson(const platform::JsonValueReader& value);

    // The stored bytes (sorted keys). Throws platform::CanonicalJsonError for a
    // text that is not UTF-8 or a date that is not finite.
    std::string encoded() const;
    // The confirmation in stored bytes; nothing when they are not one
    // (not JSON, not an object, a key missing or of the wrong type).
    static std::optional<ZudoRerazDesktopConfirmation> decode(std::string_view bytes);

    friend bool operator==(const ZudoRerazDesktopConfirmation&, const ZudoRerazDesktopConfirmation&) = default;
};

} // namespace tessory::app
