/*
 * Normalises, encodes, titles and compares note text, sharing no state. Line breaks must be
 * normalised before encoding, which turns only a line feed into a break. The bounded encoder
 * checks the limit before and after calling the unbounded one.
 */
#include "Notes/files/NotesText.hpp"

#include "Notes/records/WorkspaceNotesError.hpp"
#include "TessoryPlatform/text/Text.hpp"

namespace tessory::notes {

std::string normalizedLineBreaks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n') continue;
        result.push_back(text[index]);
    }
    return result;
}

std::string encodedHTMLUnbounded(std::string_view text) {
    std::string body = "<div>";
    body.reserve(text.size() + 16);
    // One pass over the bytes, so the "&" of an inserted escape is never escaped again.
    for (char character : text) {
        switch (character) {
        case '&': body += "&amp;"; break;
        case '<': body += "&lt;"; break;
        case '>': body += "&gt;"; break;
        case '\n': body += "<br>"; break;
        default: body.push_back(character);
        }
    }
    body += "</div>";
    return body;
}

std::string encodedHTML(std::string_view text) {
    if (platform::characterCount(text) > kNoteCharacterLimit) {
        throw WorkspaceNotesError(WorkspaceNotesError::Case::contentTooLarge);
    }
    std::string body = encodedHTMLUnbounded(text);
    // Escapes grow the text: 13,200 "&" pass the first check but encode to 66,011 characters.
    if (platform::characterCount(body) > kNoteCharacterLimit) {
        throw WorkspaceNotesError(WorkspaceNotesError::Case::contentTooLarge);
    }
    return body;
}

std::string noteTitle(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const std::string_view trimmed = platform::trimWhitespaceAndNewlines(line);
        if (!trimmed.empty()) return std::string(platform::characterPrefix(trimmed, kNoteTitleCharacters));
        // Without this stop, npos + 1 would wrap to 0 and the loop would never advance.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return {};
}

bool confirmsWrittenText(std::string_view readBack, std::string_view written) {
    if (readBack == written) return true;
    // The size test comes first, so back() never meets an empty string.
    return readBack.size() == written.size() + 1 && readBack.back() == '\n' && readBack.starts_with(written);
}

} // namespace tessory::notes
