// Every text a view shows from data is drawn as plain text. QML's Text left
// at its default format guesses rich text from the string itself, so a
// clipboard item, a feed's summary or a player's title holding
// `<img src="http://...">` would be drawn as markup and its image fetched.
// This check reads every view file of the application and fails on a Text,
// TextEdit, Label or TextArea that does not state `textFormat: <Type>.PlainText`,
// unless its text is one string literal; the few rich texts the views build
// from their own constants are named below with the reason. It keeps catching
// new views: a Text added without the line fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {
namespace {

// The source with comments blanked and the inside of every string literal
// replaced by '_', quotes kept: offsets and line breaks stay where they were.
std::string blanked(std::string_view source) {
    std::string out(source);
    for (std::size_t at = 0; at < out.size();) {
        if (source.substr(at, 2) == "//") {
            const auto end = std::min(source.find('\n', at), source.size());
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
            at = end;
        } else if (source.substr(at, 2) == "/*") {
            const auto close = source.find("*/", at + 2);
            const auto end = close == std::string_view::npos ? source.size() : close + 2;
            for (auto index = at; index < end; ++index)
                if (out[index] != '\n') out[index] = ' ';
            at = end;
        } else if (source[at] == '"' || source[at] == '\'' || source[at] == '`') {
            const char quote = source[at];
            auto index = at + 1;
            for (; index < source.size() && source[index] != quote; ++index) {
                if (source[index] == '\\') out[index++] = '_';
                if (index < source.size() && out[index] != '\n') out[index] = '_';
            }
            at = index + 1;
        } else {
            ++at;
        }
    }
    return out;
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The body of an element without its children: what sits at depth 0 inside
// the braces that open at `open`.
std::string ownBody(const std::string& source, std::size_t open) {
    std::string body;
    int depth = 0;
    for (auto at = open + 1; at < source.size(); ++at) {
        const char c = source[at];
        if (c == '{') ++depth;
        if (c == '}' && depth-- == 0) break;
        if (depth == 0 && c != '}') body.push_back(c);
    }
    return body;
}

// The value bound to `name` at the top of `body` (up to ";" or the line's
// end), or nothing when the body does not bind it.
std::optional<std::string> binding(const std::string& body, std::string_view name) {
    for (std::size_t at = body.find(name); at != std::string::npos; at = body.find(name, at + 1)) {
        if (at > 0 && isNameCharacter(body[at - 1])) continue;
        auto colon = at + name.size();
        while (colon < body.size() && body[colon] == ' ') ++colon;
        if (colon >= body.size() || body[colon] != ':') continue;
        const auto end = body.find_first_of(";\n", colon + 1);
        std::string value = body.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        return value;
    }
    return std::nullopt;
}

bool isOneStringLiteral(const std::string& value) {
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front() &&
        value.find_first_not_of('_', 1) == value.size() - 1;
}

// The text elements of one QML source that are not plain text, as
// "line <n>: <Type>"; a format other than plain is listed with it.
std::vector<std::string> textsNotPlain(std::string_view original) {
    static const std::vector<std::pair<std::string_view, std::string_view>> kinds{
        {"TextEdit", "TextEdit.PlainText"}, {"TextArea", "TextEdit.PlainText"},
        {"Text", "Text.PlainText"}, {"Label", "Text.PlainText"}};
    const std::string source = blanked(original);
    std::vector<std::string> found;
    for (std::size_t at = 0; at < source.size(); ++at) {
        if (at > 0 && isNameCharacter(source[at - 1])) continue;
        for (const auto& [type, plain] : kinds) {
            if (source.compare(at, type.size(), type) != 0) continue;
            auto open = at + type.size();
            if (open < source.size() && isNameCharacter(source[open])) continue;
            while (open < source.size() && (source[open] == ' ' || source[open] == '\t')) ++open;
            if (open >= source.size() || source[open] != '{') continue;
            const auto body = ownBody(source, open);
            const auto format = binding(body, "textFormat");
            const auto text = binding(body, "text");
            const bool plainText = format && (*format == plain || *format == "Text.PlainText");
            if (!plainText && !(format == std::nullopt && text && isOneStringLiteral(*text))) {
                const auto line = std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
                found.push_back("line " + std::to_string(line) + ": " + std::string(type) +
                                (format ? " with " + *format : ""));
            }
            break;
        }
    }
    return found;
}

TEST(ViewPlainTextTests, TheCheckFindsEveryTextThatIsNotPlain) {
    struct Case {
        const char* what;
        const char* source;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases{
        {"a data-bound text", "Item {\n    Text {\n        text: model.title\n    }\n}\n", {"line 2: Text"}},
        {"stated plain", "Text {\n    text: model.title\n    textFormat: Text.PlainText\n}\n", {}},
        {"on one line", "Row { Text { text: a.b; textFormat: Text.PlainText } Text { text: a.c } }", {"line 1: Text"}},
        {"a literal needs nothing", "Text { text: \"\\u21bb\" }\nText { text: '★' }", {}},
        {"a literal joined to data", "Text { text: \"Reset \" + model.count }", {"line 1: Text"}},
        {"no text of its own (an alias sets it)", "Text { id: label; color: \"white\" }", {"line 1: Text"}},
        {"rich text stated", "Text {\n    textFormat: Text.RichText\n    text: a\n}", {"line 1: Text with Text.RichText"}},
        {"styled text stated", "Text { textFormat: Text.StyledText; text: a }", {"line 1: Text with Text.StyledText"}},
        {"a child's format does not count",
         "Text {\n    text: a\n    Text { text: b; textFormat: Text.PlainText }\n}", {"line 1: Text"}},
        {"a text edit", "TextEdit { text: modelData.text; readOnly: true }", {"line 1: TextEdit"}},
        {"a text edit stated plain", "TextEdit { text: a; textFormat: TextEdit.PlainText }", {}},
        {"a delegate", "Repeater { delegate: Text { text: modelData } }", {"line 1: Text"}},
        {"a label", "Label { text: a }", {"line 1: Label"}},
        {"other types and names", "ShellText { text: a }\nTextInput { text: a }\nNewsTextField { text: a }\n"
                                  "Item { property var t: Text.ElideRight; elide: Text.ElideRight }", {}},
        {"in comments and strings", "// Text { text: a }\n/* Text {\n text: a } */\nItem { property string s: \"Text { text: a }\" }", {}},
        {"the text property named by another", "Text { Accessible.name: a.text; text: \"x\" }", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(textsNotPlain(c.source), c.found) << c.what;
}

// Rich texts a view builds from its own constants only, with the reason.
const std::set<std::string> kDeliberateRichText{
    // The official guide's link: the address and its title are the
    // application's own constants, never outside text.
    "Surface/Views/plugins/CodexCLIUpdateRow.qml: Text with Text.RichText",
};

TEST(ViewPlainTextTests, EveryViewDrawsItsDataAsPlainText) {
    const std::filesystem::path sources = TESSORY_APP_SOURCE_FOLDER;
    ASSERT_TRUE(std::filesystem::is_directory(sources)) << sources;
    std::vector<std::string> offending;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".qml") continue;
        ++files;
        std::ifstream file(entry.path());
        const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto relative = entry.path().lexically_relative(sources).generic_string();
        for (const auto& found : textsNotPlain(source)) {
            // Named without the line, which moves as the file changes.
            if (!kDeliberateRichText.contains(relative + ": " + found.substr(found.find(": ") + 2))) {
                offending.push_back(relative + ": " + found);
            }
        }
    }
    EXPECT_GT(files, 50u) << "the view files were not found";
    std::ostringstream listed;
    for (const auto& named : offending) listed << "\n  " << named;
    EXPECT_TRUE(offending.empty()) << "state textFormat: Text.PlainText (TextEdit.PlainText) on:" << listed.str();
}

} // namespace
} // namespace tessory::app
