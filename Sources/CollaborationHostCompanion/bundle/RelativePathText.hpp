#pragma once
// Text rules that the bundle validation and the synthetic installer share
// for relative paths: percent decoding (to refuse any valid escape) and the
// split at "/" that keeps empty pieces. Pure functions; any thread.

#include "TessoryPlatform/text/Text.hpp"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::hostcompanion::pathtext {

// Nothing when a "%" is not followed by two hexadecimal digits or the
// decoded bytes are not UTF-8.
inline std::optional<std::string> percentDecoded(std::string_view path) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string decoded;
    for (std::size_t index = 0; index < path.size(); ++index) {
        if (path[index] != '%') {
            decoded += path[index];
            continue;
        }
        if (index + 2 >= path.size() || !hex(path[index + 1]) || !hex(path[index + 2])) return std::nullopt;
        decoded += static_cast<char>(std::stoi(std::string(path.substr(index + 1, 2)), nullptr, 16));
        index += 2;
    }
    if (!platform::isValidUtf8(decoded)) return std::nullopt;
    return decoded;
}

inline std::vector<std::string> splitKeepingEmpty(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = path.find('/', start);
        pieces.emplace_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

} // namespace tessory::hostcompanion::pathtext
