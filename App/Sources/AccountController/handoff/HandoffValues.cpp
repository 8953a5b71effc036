#include "AccountController/handoff/HandoffValues.hpp"

namespace tessory::app {

std::vector<SeatID> seatIDs(const std::vector<ZudoRerazAccount>& accounts) {
    std::vector<SeatID> seats;
    seats.reserve(accounts.size());
    for (const auto& account : accounts) seats.push_back(account.seatID());
    return seats;
}

std::vector<platform::Uuid> presentQueueBindings(const std::vector<ZudoRerazAccount>& accounts) {
    std::vector<platform::Uuid> bindings;
    for (const auto& account : accounts)
        if (account.queueBindingID) bindings.push_back(*account.queueBindingID);
    return bindings;
}

std::vector<std::pair<SeatID, std::optional<std::uint64_t>>>
seatEpochs(const std::set<SeatID>& seats, const std::map<SeatID, std::uint64_t>& accountEpochs) {
    std::vector<std::pair<SeatID, std::optional<std::uint64_t>>> pairs;
    pairs.reserve(seats.size());
    for (const auto& seat : seats) {
        const auto found = accountEpochs.find(seat);
        pairs.emplace_back(seat, found == accountEpochs.end() ? std::nullopt : std::optional(found->second));
    }
    return pairs;
}

bool seatsAndBindingsAreDistinct(const std::vector<ZudoRerazAccount>& accounts) noexcept {
    try {
        const auto seats = seatIDs(accounts);
        const auto bindings = presentQueueBindings(accounts);
        return std::set<SeatID>(seats.begin(), seats.end()).size() == seats.size() &&
            std::set<platform::Uuid>(bindings.begin(), bindings.end()).size() == bindings.size();
    } catch (...) {
        return false;
    }
}

} // namespace tessory::app
