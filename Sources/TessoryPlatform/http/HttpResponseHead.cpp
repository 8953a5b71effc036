#include "TessoryPlatform/http/HttpResponseHead.hpp"

#include <algorithm>

namespace tessory::platform {

namespace {

std::string_view trimBlanks(std::string_view text) noexcept {
    const auto isBlank = [](char character) { return character == ' ' || character == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

} // namespace

int parseStatusLine(std::string_view line) noexcept {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    const auto code = line.substr(space + 1, 3);
    if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

HttpResponseHead::Line HttpResponseHead::take(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        status_ = parseStatusLine(line);
        headers_ = HttpHeaders();
        lastName_.clear();
        complete_ = false;
        return Line::inHead;
    }
    if (complete_) return Line::afterHead;
    if (line.empty()) {
        complete_ = true;
        return Line::endsHead;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        if (!lastName_.empty()) {
            auto value = headers_.value(lastName_).value_or("");
            value += ' ';
            value += trimBlanks(line);
            headers_.set(lastName_, value);
        }
        return Line::inHead;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Line::inHead;
    lastName_ = std::string(line.substr(0, colon));
    headers_.add(lastName_, trimBlanks(line.substr(colon + 1)));
    return Line::inHead;
}

} // namespace tessory::platform
