#pragma once
// The proof on which the completion of a held-source replacement rests: the
// stored handoff and replacement operation, the saved account they name, its
// delegation and the pending markers must all agree with the operation; and
// the pending import carrying the replacement's receipt must be the very
// receipt of that qualified login.
//
// Both only read and compare: a failure changes no record, so the completion
// can be tried again later. A failed test is DesktopSwitchError
// (replacementRequired); a stored operation that does not decode passes its
// decoding error unchanged.
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/handoff/ReplacementHandoff.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tessory::platform {
class UserDefaults;
}

namespace tessory::app {

struct ReplacementProofFacts {
    bool pendingImportsLoaded = false;
    bool restored = false;
    const platform::UserDefaults& preferences;
    // This installation's replacement owner.
    std::string owner;
    const std::map<SeatID, ZudoRerazAccount>& accounts;
    const std::set<SeatID>& delegatedSeats;
    const std::map<SeatID, platform::Uuid>& bindingIDs;
    const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports;
};

// The stored handoff, once every trace agrees with `operation`.
ReplacementHandoff proveReplacementHandoff(const ReplacementProofFacts& facts,
                                           const storage::DesktopReplacementOperation& operation);

// The pending import of the operation when it qualifies as the receipt of
// `handoff`, after `protectLocalOwnedUnlink` accepted its removal; nothing
// when the ledger holds no record of the operation.
std::optional<ZudoRerazPendingImport>
qualifyReplacementReceipt(const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                          const std::string& owner, const storage::DesktopReplacementOperation& operation,
                          const ReplacementHandoff& handoff,
                          const std::function<void(const platform::Uuid&)>& protectLocalOwnedUnlink);

} // namespace tessory::app
