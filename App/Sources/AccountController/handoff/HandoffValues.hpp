#pragma once
// Small values the ordinary completion of a desktop switch works with: the
// seats and bindings of a list of saved accounts, the epochs of a set of
// seats, and the inventory of the legacy history it compares before and
// after its effects. Pure functions; any thread.

#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessory::app {

// What the legacy history held when the ordinary completion looked at it.
struct LegacyHistoryInventory {
    std::string records;
    std::string catalog;
    std::string memory;
    std::string namespace_;
    bool namespaceWasAbsent = false;
    std::map<SeatID, std::uint64_t> epochs;

    friend bool operator==(const LegacyHistoryInventory&, const LegacyHistoryInventory&) = default;
};

// The seat identifiers, in list order. Throws platform::CanonicalJsonError for
// an identifier that is not UTF-8.
std::vector<SeatID> seatIDs(const std::vector<ZudoRerazAccount>& accounts);
// The present queue bindings, in list order.
std::vector<platform::Uuid> presentQueueBindings(const std::vector<ZudoRerazAccount>& accounts);
// Each seat with its epoch, or absent when it has none.
std::vector<std::pair<SeatID, std::optional<std::uint64_t>>>
seatEpochs(const std::set<SeatID>& seats, const std::map<SeatID, std::uint64_t>& accountEpochs);
// The seats are pairwise distinct, and so are the present queue bindings: the
// history check goes on only then. False when a seat cannot be computed.
bool seatsAndBindingsAreDistinct(const std::vector<ZudoRerazAccount>& accounts) noexcept;

} // namespace tessory::app
