/*
 * Turns version text into three ints and back, checking a piece in full before its value is
 * stored.
 */
#include "PluginMarketplace/cli/CodexCLIVersion.hpp"

namespace tessory::app {

std::optional<CodexCLIVersion> CodexCLIVersion::parse(std::string_view text) {
    std::array<int, 3> numbers{};
    std::size_t index = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // At most five digits keep a piece to 99999, so the sum below cannot overflow. A trailing
        // dot, as in "1.2.", leaves an empty piece and is refused here, and a fourth piece is
        // refused before it could be written past the array.
        if (index >= 3 || piece.empty() || piece.size() > 5) return std::nullopt;
        if (piece.size() > 1 && piece.front() == '0') return std::nullopt;
        int value = 0;
        for (const char character : piece) {
            if (character < '0' || character > '9') return std::nullopt;
            value = value * 10 + (character - '0');
        }
        numbers[index++] = value;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (index != 3) return std::nullopt;
    return CodexCLIVersion(numbers[0], numbers[1], numbers[2]);
}

std::string CodexCLIVersion::description() const {
    return std::to_string(numbers_[0]) + "." + std::to_string(numbers_[1]) + "." + std::to_string(numbers_[2]);
}

} // namespace tessory::app
