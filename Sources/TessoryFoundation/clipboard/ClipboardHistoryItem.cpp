/*
 * Builds clipboard history items, classifies their text as link or plain text, filters and sorts
 * them, and cuts bounded previews. The kind is worked out once, at construction, and matching then
 * reads the stored value. Sorting goes through clipboardHistoryOrderLess, which takes loose
 * fields, so it does not depend on the item type. The descriptions and stream operators print
 * fixed text, which keeps clipboard contents out of logs.
 */
#include "TessoryFoundation/clipboard/ClipboardHistoryItem.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"

#include <algorithm>
#include <array>
#include <ostream>

namespace tessory::foundation {

namespace {

bool isAsciiLetter(char character) noexcept {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}
bool isAsciiDigit(char character) noexcept { return character >= '0' && character <= '9'; }

// A URL reference in the sense the link rule needs: a scheme
// (ALPHA *(ALPHA / DIGIT / "+" / "-" / ".")) and ":", and, when an authority
// follows, a closed IP literal and a port of digits. Other characters are
// percent-encoded by URL parsing, so they do not make the text unreadable.
std::optional<std::string> urlScheme(std::string_view text) {
    const auto colon = text.find(':');
    // The npos test comes first, so front() is not reached for an empty text.
    if (colon == std::string_view::npos || colon == 0 || !isAsciiLetter(text.front())) return std::nullopt;
    const std::string_view scheme = text.substr(0, colon);
    const bool validScheme = std::ranges::all_of(scheme, [](char character) {
        return isAsciiLetter(character) || isAsciiDigit(character) || character == '+' || character == '-' ||
            character == '.';
    });
    if (!validScheme) return std::nullopt;

    std::string_view rest = text.substr(colon + 1);
    if (rest.starts_with("//")) {
        std::string_view authority = rest.substr(2);
        // The authority ends at the first "/", "?" or "#", so a colon in the path is not taken for
        // a port. With none of them, npos keeps the whole rest.
        authority = authority.substr(0, authority.find_first_of("/?#"));
        // The last "@" ends the user part: "user:word@host:80" leaves "host:80", and the first
        // colon is not mistaken for a port mark.
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        // An IPv6 literal has colons of its own, so it is dropped before the port search:
        // "[::1]:8080" leaves ":8080", while "[::1]x" is refused.
        if (authority.starts_with('[')) {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            authority.remove_prefix(close + 1);
            if (!authority.empty() && !authority.starts_with(':')) return std::nullopt;
        }
        if (const auto portStart = authority.rfind(':'); portStart != std::string_view::npos) {
            const auto port = authority.substr(portStart + 1);
            // all_of is true for an empty range, so "host:" passes with an empty port; "host:8a"
            // does not.
            if (!std::ranges::all_of(port, isAsciiDigit)) return std::nullopt;
        }
    }
    // Lower case lets "HTTPS" match the list in kindOf.
    return platform::lowercased(scheme);
}

bool containsWhitespace(std::string_view text) {
    bool found = false;
    platform::forEachCodePoint(text, [&](char32_t codePoint) {
        // found is overwritten at each code point, so the scan has to end at the first match;
        // returning false there keeps a later letter from resetting it.
        found = platform::isWhitespaceOrNewline(codePoint);
        return !found;
    });
    return found;
}

// The byte comparison settles the common case cheaply. The second test also accepts texts that
// differ only in composition, such as an accented letter stored as one code point or as two.
bool sameText(const std::string& left, const std::string& right) {
    return left == right || platform::canonicallyEquivalent(left, right);
}

} // namespace

// The cast drops what lies below a millisecond, so 12.3459 s is held as 12.345 s.
ClipboardHistoryItem::ClipboardHistoryItem(platform::Uuid identifier, std::string itemText,
                                           platform::SystemTime created, bool isFavorite)
    : ClipboardHistoryItem(identifier, std::move(itemText),
                           std::chrono::time_point_cast<std::chrono::milliseconds>(created), isFavorite) {}

// kind is computed from the member text, since itemText has been moved from by then. This needs
// text to be declared before kind in the class, because members are initialised in declaration
// order.
ClipboardHistoryItem::ClipboardHistoryItem(platform::Uuid identifier, std::string itemText,
                                           ClipboardHistoryTime created, bool isFavorite)
    : id(identifier), text(std::move(itemText)), kind(kindOf(text)), createdAt(created), favorite(isFavorite) {}

ClipboardHistoryKind ClipboardHistoryItem::kindOf(std::string_view text) {
    // White space at either end is white space in the text: one scan answers both.
    if (text.empty() || containsWhitespace(text)) {
        return ClipboardHistoryKind::text;
    }
    static constexpr std::array<std::string_view, 3> kLinkSchemes{"https", "http", "mailto"};
    const auto scheme = urlScheme(text);
    // A well-formed text with another scheme, such as "ftp", stays plain text.
    if (scheme && std::ranges::find(kLinkSchemes, *scheme) != kLinkSchemes.end()) return ClipboardHistoryKind::link;
    return ClipboardHistoryKind::text;
}

std::vector<ClipboardHistoryItem> ClipboardHistoryItem::matching(std::vector<ClipboardHistoryItem> items,
                                                                 std::string_view query,
                                                                 std::optional<ClipboardHistoryKind> kind,
                                                                 bool favoritesOnly) {
    // Built once for all items. An empty query leaves it unset, so no item is dropped for its
    // text.
    std::optional<platform::LocalizedSearchPattern> pattern;
    if (!query.empty()) pattern.emplace(query, platform::CollationStrength::primary);
    std::erase_if(items, [&](const ClipboardHistoryItem& item) {
        if (kind && item.kind != *kind) return true;
        if (favoritesOnly && !item.favorite) return true;
        return pattern && !pattern->foundIn(item.text);
    });
    // The final true puts favorites first. The identifier breaks ties, so items with distinct
    // identifiers come out in the same order whatever the input order.
    std::ranges::sort(items, [](const ClipboardHistoryItem& left, const ClipboardHistoryItem& right) {
        return clipboardHistoryOrderLess(left.favorite, left.createdAt, left.id, right.favorite, right.createdAt,
                                         right.id, true);
    });
    return items;
}

std::string ClipboardHistoryItem::description() const { return "ClipboardHistoryItem(contents: redacted)"; }

bool operator==(const ClipboardHistoryItem& left, const ClipboardHistoryItem& right) {
    return left.id == right.id && left.kind == right.kind && left.createdAt == right.createdAt &&
        left.favorite == right.favorite && sameText(left.text, right.text);
}

std::ostream& operator<<(std::ostream& stream, const ClipboardHistoryItem& item) {
    return stream << item.description();
}

ClipboardHistoryPreview::ClipboardHistoryPreview(platform::Uuid identifier, std::string previewText,
                                                 ClipboardHistoryKind itemKind, ClipboardHistoryTime created,
                                                 bool isFavorite)
    : id(identifier), preview(std::move(previewText)), kind(itemKind), createdAt(created), favorite(isFavorite) {}

ClipboardHistoryPreview::ClipboardHistoryPreview(const ClipboardHistoryItem& item)
    : id(item.id), kind(item.kind), createdAt(item.createdAt), favorite(item.favorite) {
    std::size_t offset = 0;
    // scalars counts code points and offset counts bytes, so the cut never splits a sequence:
    // after "a" and a two-byte letter they are 2 and 3. Text that fails to decode ends the preview
    // there, possibly leaving it empty.
    for (std::size_t scalars = 0; scalars < kMaximumScalars && offset < item.text.size(); ++scalars) {
        const auto decoded = platform::decodeCodePoint(item.text, offset);
        if (!decoded) break;
        offset += decoded->length;
    }
    preview.assign(item.text, 0, offset);
}

std::string ClipboardHistoryPreview::description() const { return "ClipboardHistoryPreview(contents: redacted)"; }

std::ostream& operator<<(std::ostream& stream, const ClipboardHistoryPreview& preview) {
    return stream << preview.description();
}

// Newest first within a group. With favoritesFirst a favorite created at 10 precedes a
// non-favorite created at 20; without it the one at 20 comes first.
bool clipboardHistoryOrderLess(bool leftFavorite, ClipboardHistoryTime leftCreatedAt, const platform::Uuid& leftID,
                               bool rightFavorite, ClipboardHistoryTime rightCreatedAt, const platform::Uuid& rightID,
                               bool favoritesFirst) noexcept {
    if (favoritesFirst && leftFavorite != rightFavorite) return leftFavorite;
    if (leftCreatedAt != rightCreatedAt) return leftCreatedAt > rightCreatedAt;
    // The upper-case canonical texts compare as the bytes do.
    return leftID < rightID;
}

// Each line break character or tab becomes one space and other bytes are copied, so the result is
// never longer than the preview and the reserve is enough.
std::string ClipboardHistoryPreview::singleLine() const {
    std::string line;
    line.reserve(preview.size());
    for (std::size_t index = 0; index < preview.size(); ++index) {
        const auto byte = static_cast<unsigned char>(preview[index]);
        // Line feed, vertical tab, form feed and carriage return. A CR LF pair gives two spaces,
        // as each byte is replaced by itself.
        if (byte >= 0x0A && byte <= 0x0D) {
            line.push_back(' ');
        } else if (byte == '\t') {
            line.push_back(' ');
        } else if (byte == 0xC2 && index + 1 < preview.size() && static_cast<unsigned char>(preview[index + 1]) == 0x85) {
            line.push_back(' '); // next line
            ++index;
        } else if (byte == 0xE2 && index + 2 < preview.size() && static_cast<unsigned char>(preview[index + 1]) == 0x80 &&
                   (static_cast<unsigned char>(preview[index + 2]) == 0xA8 ||
                    static_cast<unsigned char>(preview[index + 2]) == 0xA9)) {
            line.push_back(' '); // line and paragraph separators
            // U+2028 and U+2029 take three bytes; the loop's own increment covers the first. A
            // sequence cut short by the end fails the bounds test and is copied as it stands.
            index += 2;
        } else {
            line.push_back(static_cast<char>(byte));
        }
    }
    return line;
}

} // namespace tessory::foundation
