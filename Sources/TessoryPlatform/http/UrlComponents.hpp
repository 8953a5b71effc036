#pragma once
// A URL reference split into its parts by the generic syntax of RFC 3986,
// strictly: a character the syntax does not allow where it stands (a space,
// a non-ASCII byte, a stray "%" or "[") makes the whole text unparsable, and
// nothing is repaired or re-encoded. Parts keep their percent-encoded form as
// written, so rebuilding a URL from them changes nothing the caller did not
// change.
//
// Pure functions over values; thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

struct UrlComponents {
    std::string scheme; // as written (letters keep their case)
    // Present only when the URL has an authority ("//...").
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host; // a bracketed IP literal keeps its brackets
    std::optional<std::string> port; // digits, possibly empty ("host:")
    std::string path;
    std::optional<std::string> query; // without "?"; empty for a trailing "?"
    std::optional<std::string> fragment; // without "#"

    // Nothing unless the text is an absolute URL (a scheme and ":").
    static std::optional<UrlComponents> parse(std::string_view text);

    // The URL again, from the parts as they are now.
    std::string string() const;

    // The query split at "&" into its items as written ("a=1", "b", "").
    // Empty for no query and for an empty one.
    std::vector<std::string> queryItems() const;

    friend bool operator==(const UrlComponents&, const UrlComponents&) = default;
};

// Percent-decoded bytes; nothing when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecoded(std::string_view text);

// Every byte but RFC 3986's unreserved ones (letters, digits, "-", ".", "_",
// "~") as "%XX" in upper-case hex: a query name or value that reads back as it was.
std::string percentEncoded(std::string_view text);

} // namespace tessory::platform
