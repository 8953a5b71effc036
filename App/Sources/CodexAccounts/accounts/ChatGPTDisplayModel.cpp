#include "CodexAccounts/accounts/ChatGPTDisplayModel.hpp"

namespace tessory::app {

std::ostream& operator<<(std::ostream& stream, ChatGPTDisplayUnavailable reason) {
    return stream << platform::toRaw(reason);
}

std::ostream& operator<<(std::ostream& stream, const ChatGPTDisplayMatch& match) {
    if (const auto* seat = match.seatID()) return stream << "matched(" << *seat << ')';
    return stream << "unavailable(" << std::get<ChatGPTDisplayUnavailable>(match.result) << ')';
}

} // namespace tessory::app
