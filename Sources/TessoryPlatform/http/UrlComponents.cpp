/*
 * Splits a URL by cutting delimiters in a fixed order: scheme, then fragment, query, authority and
 * finally path, each piece checked against the characters its place allows. A single bad character
 * ends `parse` with nothing. Parts are stored undecoded, and an optional that is set but empty
 * records a delimiter with nothing after it, which lets `string` rebuild the same text.
 * `percentDecoded` and `percentEncoded` work on separate pieces of text and are not used by the
 * parser.
 */
#include "TessoryPlatform/http/UrlComponents.hpp"

#include <cstddef>

namespace tessory::platform {

namespace {

bool isAlpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isHex(char c) noexcept { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) noexcept { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelimiter(char c) noexcept {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default: return false;
    }
}

// Every byte is unreserved, a sub-delimiter, one of `extra`, or starts a
// well-formed percent escape.
bool allowed(std::string_view text, std::string_view extra) noexcept {
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (c == '%') {
            // Both hex digits must lie inside the text, so "%4" at the end is refused; after a
            // good escape the loop's own increment steps past the last digit.
            if (index + 2 >= text.size() || !isHex(text[index + 1]) || !isHex(text[index + 2])) return false;
            index += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelimiter(c) || extra.find(c) != std::string_view::npos) continue;
        return false;
    }
    return true;
}

bool validIpLiteral(std::string_view text) noexcept {
    // "[" ( IPv6address / IPvFuture ) "]": hex digits, ":" and "." for IPv6;
    // "v" HEX "." for the future form; checked by alphabet only.
    if (text.size() < 3 || text.front() != '[' || text.back() != ']') return false;
    // At least one character is left here, because the size check above asks for three; `front`
    // below relies on it.
    const auto inner = text.substr(1, text.size() - 2);
    if (inner.front() == 'v' || inner.front() == 'V') return allowed(inner.substr(1), ":") && inner.find('%') == std::string_view::npos;
    for (const char c : inner) {
        if (!(isHex(c) || c == ':' || c == '.')) return false;
    }
    return inner.find(':') != std::string_view::npos;
}

} // namespace

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    UrlComponents parts;
    const auto colon = text.find(':');
    // The order of the tests matters: `text[0]` is read only once a colon past the start has shown
    // that the text is not empty.
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (std::size_t index = 1; index < colon; ++index) {
        const char c = text[index];
        if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    }
    parts.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    // The fragment is cut off before the query is looked for, since it may itself hold a "?":
    // "p#a?b" has the fragment "a?b" and no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        const auto fragment = rest.substr(hash + 1);
        if (!allowed(fragment, ":@/?")) return std::nullopt;
        parts.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    // The first "?" starts the query and later ones belong to it, so "p?a?b" gives the query
    // "a?b".
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        const auto query = rest.substr(question + 1);
        if (!allowed(query, ":@/?")) return std::nullopt;
        parts.query = std::string(query);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        // With no slash, `slash` is `npos` and `substr` takes all that is left as the authority;
        // the path is then empty.
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            const auto userInfo = authority.substr(0, at);
            // "@" is not among the allowed characters, so although the split is at the last one,
            // "a@b@host" is refused rather than read with the user "a@b".
            if (!allowed(userInfo, ":")) return std::nullopt;
            // The first colon separates the two, so "u:p:q" gives the user "u" and the password
            // "p:q". "u:@host" has an empty password, "u@host" has none.
            const auto separator = userInfo.find(':');
            parts.user = std::string(userInfo.substr(0, separator));
            if (separator != std::string_view::npos) parts.password = std::string(userInfo.substr(separator + 1));
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        if (authority.starts_with('[')) {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            if (!validIpLiteral(host)) return std::nullopt;
            const auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return std::nullopt;
                parts.port = std::string(after.substr(1));
            }
        } else if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            // The split is at the last colon, and `allowed` then refuses any colon left in the
            // host, so an IPv6 address without brackets does not parse.
            host = authority.substr(0, portColon);
            parts.port = std::string(authority.substr(portColon + 1));
            if (!allowed(host, "")) return std::nullopt;
        } else if (!allowed(host, "")) {
            return std::nullopt;
        }
        if (parts.port) {
            // Only digits are checked, not the range: "99999" passes, and so does the empty port
            // of "host:".
            for (const char c : *parts.port) {
                if (!isDigit(c)) return std::nullopt;
            }
        }
        parts.host = std::string(host);
    }
    if (!allowed(rest, ":@/")) return std::nullopt;
    parts.path = std::string(rest);
    return parts;
}

std::string UrlComponents::string() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (user) {
            out += *user;
            if (password) out += ":" + *password;
            out += "@";
        }
        out += *host;
        if (port) out += ":" + *port;
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::vector<std::string> UrlComponents::queryItems() const {
    std::vector<std::string> items;
    if (!query || query->empty()) return items;
    std::string_view rest = *query;
    // Each "&" ends one item and starts another, so "a=1&&b" gives "a=1", "" and "b", and "a&"
    // gives "a" and "".
    for (;;) {
        const auto amp = rest.find('&');
        items.emplace_back(rest.substr(0, amp));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Anything but "%" is copied as it stands, so a "+" stays a plus and does not become a
        // space.
        if (text[index] != '%') {
            out.push_back(text[index]);
            continue;
        }
        if (index + 2 >= text.size() || !isHex(text[index + 1]) || !isHex(text[index + 2])) return std::nullopt;
        // Setting bit 0x20 folds upper-case letters to lower case, so "F" and "f" both give 15.
        // This holds only for the hex digits checked above.
        const auto digit = [](char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; };
        out.push_back(static_cast<char>(digit(text[index + 1]) * 16 + digit(text[index + 2])));
        index += 2;
    }
    return out;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char character : text) {
        // As an unsigned value, a byte from 0x80 up shifts to an index between 8 and 15; a
        // negative `char` would index outside `kHex`. The byte 0xE9 becomes "%E9".
        const auto byte = static_cast<unsigned char>(character);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            encoded += character;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

} // namespace tessory::platform
