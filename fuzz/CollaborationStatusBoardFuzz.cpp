// The project status board's parser, on arbitrary bytes. Beyond not
// crashing: it never throws, no parsed board has more than the lane limit,
// every shown text is 1 to 48 characters without a marker of a path or a
// credential, and the lanes come in urgency order.

#include "CollaborationControlCenter/console/CollaborationLocalStatusBoard.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tessory::collaboration;

namespace {

int rank(CollaborationConsoleState state) {
    switch (state) {
    case CollaborationConsoleState::blocked: return 0;
    case CollaborationConsoleState::awaiting: return 1;
    case CollaborationConsoleState::stale: return 2;
    case CollaborationConsoleState::active: return 3;
    default: std::abort();
    }
}

void requireShownText(std::string_view text) {
    const auto characters = tessory::platform::characterCount(text);
    if (characters < 1 || characters > CollaborationLocalStatusBoardParser::titleLimit) std::abort();
    const auto lower = tessory::platform::lowercased(text);
    for (const auto* marker : {"/users/", "file://", "\\", "token", "password", "auth.json"})
        if (lower.find(marker) != std::string::npos) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto parsed = CollaborationLocalStatusBoardParser::parse(bytes, std::chrono::system_clock::time_point{} +
                                                                              std::chrono::seconds(1'746'088'500));
    if (!parsed) return 0;
    const auto& board = parsed.value();
    if (board.lanes.size() > CollaborationLocalStatusBoardParser::maxLaneCount) std::abort();
    requireShownText(board.projectTitle);
    int last = -1;
    for (const auto& lane : board.lanes) {
        requireShownText(lane.title);
        const auto current = rank(lane.state);
        if (current < last) std::abort();
        last = current;
    }
    return 0;
}
