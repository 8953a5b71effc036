#pragma once
// The proof a held-source replacement of the desktop login is completed from,
// kept in the user defaults under "codexDesktopReplacementHandoff": who owns
// the handoff, the replacement it proves, and the digest of the target login
// that was qualified for it.
//
// JSON: an object with "owner" (text), "operation" ({"id","targetBindingID",
// "accountID","userID"}) and "qualifiedGrantDigest" (text), written in that
// key order with upper-case UUIDs. Every key is required with its type; other
// keys are ignored. The controller only reads it: nothing here writes it back
// except to put an earlier object back after a failed flush.
// A plain value, equal over owner, the four operation fields and the digest;
// any thread.

#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

struct ReplacementHandoff {
    std::string owner;
    storage::DesktopReplacementOperation operation;
    std::string qualifiedGrantDigest;

    // The stored bytes, keys in the order above. Throws
    // platform::CanonicalJsonError for a text that is not UTF-8.
    std::string encoded() const;
    // The handoff in stored bytes; nothing when they are not one.
    static std::optional<ReplacementHandoff> decode(std::string_view bytes);

    friend bool operator==(const ReplacementHandoff&, const ReplacementHandoff&) = default;
};

} // namespace tessory::app
