#pragma once
// Text rules of the notes module: limits in characters (grapheme clusters),
// the line breaks a note keeps, its title, and the HTML body form.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessory::notes {

// A body or plain text longer than this is not read (the note is oversized);
// a text or an encoded body longer than this is not written.
inline constexpr std::size_t kNoteCharacterLimit = 65'536;
inline constexpr std::size_t kNoteTitleCharacters = 160;

// CR LF is one line break: it becomes one line feed. Every other character,
// a lone CR included, stays as it is.
std::string normalizedLineBreaks(std::string_view text);

// The body as one div element: "&", "<" and ">" escaped (in that order) and
// each line feed a "<br>". Throws WorkspaceNotesError(contentTooLarge) when
// the text or the result has more than kNoteCharacterLimit characters.
// Requires: the text's line breaks are normalised.
std::string encodedHTML(std::string_view text);
// The same form without the limits, for a body read from a note file.
std::string encodedHTMLUnbounded(std::string_view text);

// The first line holding more than white space, trimmed, cut to
// kNoteTitleCharacters characters; empty when there is none.
std::string noteTitle(std::string_view text);

// Whether the read-back plain text confirms that `written` was stored: equal,
// or equal with one line feed added.
bool confirmsWrittenText(std::string_view readBack, std::string_view written);

} // namespace tessory::notes
