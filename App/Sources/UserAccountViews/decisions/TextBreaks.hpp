#pragma once
// Where a text drawn on several lines may break. The text engine breaks a
// Chinese text between any two characters, inside a word too ("额度更新时" /
// "间未获取"), a word at its hyphen ("Read-" / "only") even where the next
// line has room for it whole, and an address with no space anywhere
// ("grace@example.c" / "om"). These give the engine the places a person
// breaks at: between Chinese words (the dictionary's segmentation), at the
// spaces around a hyphenated word, and in an address before its "@" and
// before each dot of its domain. A part still too long for its
// line is broken by the engine as before.
//
// UTF-8 in and out; only invisible marks are added, so the text reads and
// copies the same once they are taken out (`plain`). Any thread.

#include <functional>
#include <string>
#include <string_view>

namespace tessory::app::TextBreaks {

// U+2060 WORD JOINER: no break on either side.
inline constexpr std::string_view kJoiner = "\u2060";
// U+200B ZERO WIDTH SPACE: a break allowed here.
inline constexpr std::string_view kBreak = "\u200B";

// The text with a joiner between the characters of each Chinese word of two
// or more characters (a one-character conjunction between two words joins
// them into one phrase) and after the hyphen inside a word ("Read-only"
// stays whole); every other text unchanged.
std::string wordsKeptWhole(std::string_view text);

// Longest Chinese clause (between two marks of punctuation) a tip keeps on
// one line whole: "可以重试" is read as one.
inline constexpr int kShortClause = 4;

// A short text read at a glance (a hover tip): its Chinese words kept whole
// (`wordsKeptWhole`), each Chinese clause of at most `kShortClause`
// characters too, and a " · " between two facts held to the fact after it,
// so a line ends before the dot, not after it.
std::string phrasesKeptWhole(std::string_view text);

// An e-mail address with a break allowed before its "@" and nowhere else
// (a joiner where the engine would break its name or domain, as after a
// "-"): "grace" / "@example.com", never "grace@example" / ".com". A text
// without exactly one "@" unchanged.
std::string addressBreaks(std::string_view address);

// Each e-mail address and web address in a text read on several lines (a
// hover tip `widest` wide at most): kept on one line where `widthOf` says
// it fits that wide (a joiner at each place the engine would break it, as
// after a "-" or a "/"); where it does not, broken only before its "@", the
// dots of its domain and the slashes of its path, and nowhere else. The
// rest of the text unchanged.
std::string addressesKeptWhole(std::string_view text, double widest,
                               const std::function<double(std::string_view)>& widthOf);

// The text without the marks these add.
std::string plain(std::string_view text);

} // namespace tessory::app::TextBreaks
