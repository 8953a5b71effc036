/*
 * Judges two reply header values by text alone. isJsonContentType steps a view past the media
 * type, an optional charset and trailing spaces, and needs its input lower-cased first;
 * listsNoStore lowers its own copy and tests the comma-separated directives one at a time.
 */
#pragma once
// The transport rules every account and profile reply is judged by: the
// caching directive and the JSON content type. Pure; any thread.

#include "TessoryPlatform/text/Text.hpp"

#include <string>
#include <string_view>

namespace tessory::accounthttp::replychecks {

inline std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& character : lower) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return lower;
}

inline bool isRegexSpace(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\f' ||
        character == '\v';
}

inline std::string_view skipSpaces(std::string_view text) {
    while (!text.empty() && isRegexSpace(text.front())) text.remove_prefix(1);
    return text;
}

// ^application/json(?:\s*;\s*charset=(?:utf-8|"utf-8"))?\s*$ on the lower-cased value.
inline bool isJsonContentType(std::string_view value) {
    if (!value.starts_with("application/json")) return false;
    std::string_view rest = skipSpaces(value.substr(16));
    if (rest.empty()) return true;
    // Text joined straight to the media type ends here: "application/jsonp" leaves "p", which is
    // neither empty nor a semicolon.
    if (rest.front() != ';') return false;
    rest = skipSpaces(rest.substr(1));
    if (!rest.starts_with("charset=")) return false;
    rest.remove_prefix(8);
    if (rest.starts_with("utf-8")) {
        rest.remove_prefix(5);
    } else if (rest.starts_with("\"utf-8\"")) {
        rest.remove_prefix(7);
    } else {
        return false;
    }
    // No second parameter is accepted: "charset=utf-8; x=1" leaves "; x=1" and is refused.
    return skipSpaces(rest).empty();
}

inline bool listsNoStore(std::string_view value) {
    const std::string lower = asciiLower(value);
    std::size_t begin = 0;
    for (;;) {
        const auto comma = lower.find(',', begin);
        const std::string_view part =
            std::string_view(lower).substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        // The whole directive must match, so "private, No-Store" counts and "no-store=1" does not.
        // The part is a view into lower, which has to stay alive and unchanged through the loop.
        if (platform::trimWhitespaceAndNewlines(part) == "no-store") return true;
        if (comma == std::string::npos) return false;
        begin = comma + 1;
    }
}

// "^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$"
} // namespace tessory::accounthttp::replychecks
