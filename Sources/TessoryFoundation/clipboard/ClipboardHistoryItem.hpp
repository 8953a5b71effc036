#pragma once
// The values of the clipboard history that cross from its store to its
// service and views: an item, its shown preview and one page of search
// results, and the history order they are listed in.
//
// An item's time is kept in whole milliseconds since 1970 (the constructor
// truncates toward zero), and its kind (text or link) is derived from the
// text, never stored. Descriptions never show the text. Plain values;
// thread-compatible.

#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::foundation {

enum class ClipboardHistoryKind { text, link };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::ClipboardHistoryKind> {
    static constexpr std::array<std::pair<foundation::ClipboardHistoryKind, std::string_view>, 2> entries{{
        {foundation::ClipboardHistoryKind::text, "text"},
        {foundation::ClipboardHistoryKind::link, "link"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

inline std::string_view toString(ClipboardHistoryKind kind) noexcept { return platform::toRaw(kind); }

using ClipboardHistoryTime = std::chrono::sys_time<std::chrono::milliseconds>;

struct ClipboardHistoryItem {
    platform::Uuid id;
    std::string text;
    ClipboardHistoryKind kind = ClipboardHistoryKind::text;
    ClipboardHistoryTime createdAt{};
    bool favorite = false;

    // Never fails: truncates the time toward zero to whole milliseconds and
    // derives the kind. Requires: `text` is valid UTF-8.
    ClipboardHistoryItem(platform::Uuid id, std::string text, platform::SystemTime createdAt, bool favorite);
    ClipboardHistoryItem(platform::Uuid id, std::string text, ClipboardHistoryTime createdAt, bool favorite);

    // A link is a text that is its own trimmed form, holds no white space and
    // reads as a URL whose scheme, in lower case, is "https", "http" or "mailto".
    static ClipboardHistoryKind kindOf(std::string_view text);

    // The items of the given kind (any when none), favourites only when asked,
    // whose text contains the query by localized standard containment (an
    // empty query keeps all), in history order: favourites first, then newer
    // first, then ascending identifier text.
    static std::vector<ClipboardHistoryItem> matching(std::vector<ClipboardHistoryItem> items, std::string_view query,
                                                      std::optional<ClipboardHistoryKind> kind, bool favoritesOnly);

    // "ClipboardHistoryItem(contents: redacted)".
    std::string description() const;

    friend bool operator==(const ClipboardHistoryItem& left, const ClipboardHistoryItem& right);
};

std::ostream& operator<<(std::ostream& stream, const ClipboardHistoryItem& item);

struct ClipboardHistoryPreview {
    static constexpr std::size_t kMaximumScalars = 512;

    platform::Uuid id;
    std::string preview;
    ClipboardHistoryKind kind = ClipboardHistoryKind::text;
    ClipboardHistoryTime createdAt{};
    bool favorite = false;

    ClipboardHistoryPreview(platform::Uuid id, std::string preview, ClipboardHistoryKind kind,
                            ClipboardHistoryTime createdAt, bool favorite);
    // The first 512 Unicode scalars of the text, and the other fields.
    explicit ClipboardHistoryPreview(const ClipboardHistoryItem& item);

    // The preview on one line, for rows and tiles: every newline scalar (line
    // feed to carriage return, next line, line and paragraph separators)
    // becomes one space, so a carriage return and line feed give two; then
    // every tab becomes one space. Nothing is trimmed or collapsed.
    std::string singleLine() const;

    // "ClipboardHistoryPreview(contents: redacted)".
    std::string description() const;

    friend bool operator==(const ClipboardHistoryPreview&, const ClipboardHistoryPreview&) = default;
};

std::ostream& operator<<(std::ostream& stream, const ClipboardHistoryPreview& preview);

struct ClipboardHistoryPage {
    std::vector<ClipboardHistoryPreview> previews;
    std::int64_t totalMatches = 0;
    std::int64_t totalContentBytes = 0;
    bool hasNextPage = false;
    // False when it was answered from the newest part of the history only,
    // while the rest is still being read: the same search asked again later
    // may list more.
    bool complete = true;

    friend bool operator==(const ClipboardHistoryPage&, const ClipboardHistoryPage&) = default;
};

// History order: with `favoritesFirst`, favourites before other entries; then
// newer before older; then ascending identifier text. Strict weak order; two
// entries equal in all keys are in neither order.
bool clipboardHistoryOrderLess(bool leftFavorite, ClipboardHistoryTime leftCreatedAt, const platform::Uuid& leftID,
                               bool rightFavorite, ClipboardHistoryTime rightCreatedAt, const platform::Uuid& rightID,
                               bool favoritesFirst) noexcept;

} // namespace tessory::foundation
