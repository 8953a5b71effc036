// Fuzzes the notes' text rules on arbitrary text: line breaks normalise once
// and for good, the HTML body never carries the text's own markup, a title is
// one trimmed line within its limit, and a written text confirms itself.
// Invalid UTF-8 may only be refused as such.

#include "Notes/files/NotesText.hpp"
#include "Notes/records/WorkspaceNotesError.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string normal = notes::normalizedLineBreaks(text);
    require(normal.find("\r\n") == std::string::npos || text.find("\r\r\n") != std::string_view::npos);
    require(notes::normalizedLineBreaks(normal).size() <= normal.size());

    const std::string body = notes::encodedHTMLUnbounded(normal);
    require(body.starts_with("<div>") && body.ends_with("</div>"));
    // Between the envelope, the only markup is the line break.
    std::string inner = body.substr(5, body.size() - 11);
    for (std::size_t at = inner.find("<br>"); at != std::string::npos; at = inner.find("<br>", at)) inner.erase(at, 4);
    require(inner.find_first_of("<>") == std::string::npos);

    require(notes::confirmsWrittenText(normal, normal));
    require(notes::confirmsWrittenText(normal + "\n", normal));
    require(!notes::confirmsWrittenText(normal + "x", normal));

    if (!platform::isValidUtf8(normal)) {
        try {
            notes::noteTitle(normal);
        } catch (const platform::TextError&) {
        }
        return 0;
    }
    const std::string title = notes::noteTitle(normal);
    require(platform::characterCount(title) <= notes::kNoteTitleCharacters);
    require(title.find('\n') == std::string::npos);
    require(title == std::string(platform::trimWhitespaceAndNewlines(title)) || title.empty() ||
            platform::characterCount(title) == notes::kNoteTitleCharacters);
    try {
        const std::string bounded = notes::encodedHTML(normal);
        require(bounded == body);
    } catch (const notes::WorkspaceNotesError& error) {
        require(error.errorCase() == notes::WorkspaceNotesError::Case::contentTooLarge);
    }
    return 0;
}
