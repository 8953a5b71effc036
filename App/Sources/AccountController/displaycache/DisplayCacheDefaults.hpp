#pragma once
// The display cache where it is kept: a data value in the controller's user
// defaults, and the shown seat beside it under "codexDisplaySeatID".
//
// restore() and persist() carry out the decisions of DisplayCacheDecisions
// against the defaults: a restore judges the stored bytes before it looks at
// any entry and, when asked to persist, removes a refused value; a persist
// writes nothing when the record cannot be encoded, would exceed the size
// bound, or equals the stored bytes, so an unchanged cache never touches the
// defaults. Neither flushes the defaults: the caller decides when.
//
// Main thread only, like the controller; the defaults object must outlive it.

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/displaycache/DisplayCacheDecisions.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

class DisplayCacheDefaults {
public:
    DisplayCacheDefaults(platform::UserDefaults& defaults, std::string cacheKey);

    // The snapshots an accepted stored cache restores. Nothing when no value
    // is stored or the stored value is refused, which `persist` also removes;
    // either way there is nothing to rewrite.
    std::optional<DisplaySnapshotsBySeat> restore(const DisplayCacheContext& context, const CachedFactsCheck& valid,
                                                  bool persist) const;

    // Writes the snapshots in the stored form; true when the stored bytes
    // changed.
    bool persist(const DisplaySnapshotsBySeat& snapshots, const DisplayCacheContext& context,
                 const CachedFactsCheck& valid) const;

    // Stores the shown seat, or removes the key when there is none.
    void storeDisplaySeat(const std::optional<std::string>& seatID) const;

private:
    std::optional<std::string> storedBytes() const;

    platform::UserDefaults& defaults_;
    std::string cacheKey_;
};

} // namespace tessory::app
