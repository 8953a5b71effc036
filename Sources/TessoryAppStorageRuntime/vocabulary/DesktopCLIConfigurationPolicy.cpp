/*
 * Checks a TOML configuration in two independent ways, and both refuse by throwing
 * unsupportedConfiguration. checkLines scans the text line by line for a few key names. validate
 * walks the whole text with a recursive descent parser that builds no document: it moves position_
 * forward and applies the key rules as it meets each key. A header sets tablePath_, which prefixes
 * the statements after it until the next header. An optional observer is told each header,
 * statement and inline entry path before the value behind it is read.
 */
#include "TessoryAppStorageRuntime/vocabulary/DesktopCLIConfigurationPolicy.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <array>

namespace tessory::storage {

namespace {

// documentPolicy compares these with every segment of a statement's key, so a dotted key such as
// a.profile is refused like a plain one.
constexpr std::array<std::string_view, 5> kRoutes{"profile", "model_provider", "chatgpt_base_url", "openai_base_url",
                                                  "base_url"};
constexpr std::array<std::string_view, 2> kIdentityKeys{"forced_login_method", "forced_chatgpt_workspace_id"};
// Refused by name in any inline table, at any depth. The store key is refused here even with the
// value "file", which a plain statement may give it.
constexpr std::array<std::string_view, 3> kInlineForbidden{"forced_login_method", "forced_chatgpt_workspace_id",
                                                           "cli_auth_credentials_store"};
constexpr std::string_view kStoreKey = "cli_auth_credentials_store";

[[noreturn]] void refuseCLIConfiguration() { throw DesktopSwitchError(DesktopSwitchError::Case::unsupportedConfiguration); }

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

bool isBareKeyByte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || isDigit(byte) || byte == '_' || byte == '-';
}

// Blanks are let through so that value() can trim the trailing ones and judge the inner ones
// itself.
bool isBareValueByte(unsigned char byte) {
    return isBareKeyByte(byte) || byte == '.' || byte == '+' || byte == ':' || byte == ' ' || byte == '\t';
}

int hexValue(unsigned char byte) {
    if (isDigit(byte)) return byte - '0';
    if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
    return -1;
}

bool containsSegment(const std::vector<std::string>& path, std::string_view segment) {
    return std::find(path.begin(), path.end(), segment) != path.end();
}

// The line check's pieces.
bool isConfigurationLineBreak(char32_t codePoint) {
    // Wider than the parser's own line breaks, so text after a form feed or U+2028 is checked as a
    // line of its own. A CR LF pair gives an extra empty line, which passes.
    return codePoint == 0x0A || codePoint == 0x0B || codePoint == 0x0C || codePoint == 0x0D || codePoint == 0x85 ||
        codePoint == 0x2028 || codePoint == 0x2029;
}

// The text must be valid UTF-8: the decoded result is used without a test, and checkLines
// validates beforehand.
std::vector<std::string_view> configurationLines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = platform::decodeCodePoint(text, offset);
        if (isConfigurationLineBreak(decoded->value)) {
            result.push_back(text.substr(start, offset - start));
            start = offset + decoded->length;
        }
        offset += decoded->length;
    }
    result.push_back(text.substr(start));
    return result;
}

// Swift's split(separator: "=", maxSplits: 1, omittingEmptySubsequences: true):
// an empty piece is dropped and does not use up the one split.
std::vector<std::string_view> splitConfigurationLineOnce(std::string_view text) {
    // "=a=b" gives "a" and "b", because the empty piece before the first sign is dropped; "a="
    // gives only "a", which the caller refuses for not being two pieces.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t index = 0; index < text.size() && pieces.empty(); ++index) {
        if (text[index] != '=') continue;
        if (index > start) pieces.push_back(text.substr(start, index - start));
        start = index + 1;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

void DesktopCLIConfigurationPolicy::checkLines(const std::optional<platform::Bytes>& configuration) {
    // An absent configuration passes.
    if (!configuration) return;
    const std::string text = platform::toString(*configuration);
    if (!platform::isValidUtf8(text)) refuseCLIConfiguration();
    for (const auto rawLine : configurationLines(text)) {
        const std::string_view line = platform::trimWhitespace(rawLine);
        if (line.starts_with("#")) continue;
        // The name counts anywhere in the line, even in a trailing comment, but only the part
        // before the first # may satisfy the rule. So the name followed by = "file" # note passes,
        // while x = 1 # with the name after it is refused.
        if (line.find("cli_auth_credentials_store") != std::string_view::npos) {
            const auto pieces = splitConfigurationLineOnce(line.substr(0, line.find('#')));
            if (pieces.size() != 2) refuseCLIConfiguration();
            const auto name = platform::trimWhitespace(pieces[0]);
            const auto value = platform::trimWhitespace(pieces[1]);
            if (name != "cli_auth_credentials_store" || (value != "\"file\"" && value != "'file'")) refuseCLIConfiguration();
        }
        // These two are refused wherever they appear in a line that is not wholly a comment,
        // whatever their value.
        if (line.find("forced_chatgpt_workspace_id") != std::string_view::npos ||
            line.find("forced_login_method") != std::string_view::npos) {
            refuseCLIConfiguration();
        }
    }
}

unsigned char DesktopCLIConfigurationPolicy::peek(std::size_t offset) const noexcept {
    const std::size_t index = position_ + offset;
    // Past the end this gives 0, which a NUL byte in the text gives too, so callers also ask
    // atEnd() where the difference matters.
    return index < utf8_.size() ? static_cast<unsigned char>(utf8_[index]) : 0;
}

void DesktopCLIConfigurationPolicy::validate() {
    if (utf8_.size() > kMaximumBytes) refuseCLIConfiguration();
    // Each round consumes a header or a statement or throws, so the loop ends. A byte that can
    // start neither is refused inside key().
    while (true) {
        trivia();
        if (atEnd()) return;
        if (peek() == '[') {
            header();
        } else {
            statement();
        }
    }
}

void DesktopCLIConfigurationPolicy::horizontal() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t')) ++position_;
}

// Accepts LF or CR LF; a lone CR, any other byte and the end of the text are refused.
void DesktopCLIConfigurationPolicy::newline() {
    if (!atEnd() && peek() == '\n') {
        ++position_;
    } else if (!atEnd() && peek() == '\r' && position_ + 1 < utf8_.size() && peek(1) == '\n') {
        position_ += 2;
    } else {
        refuseCLIConfiguration();
    }
}

void DesktopCLIConfigurationPolicy::comment() {
    ++position_; // "#"
    while (!atEnd()) {
        const unsigned char byte = peek();
        // The break itself is left for the caller, since statementEnd() still has to consume it.
        if (byte == '\n' || byte == '\r') return;
        if (byte != '\t' && (byte < 0x20 || byte == 0x7F)) refuseCLIConfiguration();
        ++position_;
    }
}

void DesktopCLIConfigurationPolicy::trivia() {
    while (!atEnd()) {
        const unsigned char byte = peek();
        if (byte == ' ' || byte == '\t' || byte == '\n') {
            ++position_;
        } else if (byte == '\r') {
            // Goes through newline() so that a CR without its LF is refused instead of skipped as
            // blank.
            newline();
        } else if (byte == '#') {
            comment();
        } else {
            return;
        }
    }
}

// Only blanks and a comment may follow on the same line, so two statements cannot share one. The
// end of the text also ends a statement.
void DesktopCLIConfigurationPolicy::statementEnd() {
    horizontal();
    if (!atEnd() && peek() == '#') comment();
    if (atEnd()) return;
    newline();
}

void DesktopCLIConfigurationPolicy::header() {
    ++position_; // "["
    bool arrayOfTables = false;
    if (!atEnd() && peek() == '[') {
        arrayOfTables = true;
        ++position_;
    }
    Path path = key();
    horizontal();
    if (atEnd() || peek() != ']') refuseCLIConfiguration();
    ++position_;
    if (arrayOfTables) {
        // The two closing brackets must touch; "] ]" is refused.
        if (atEnd() || peek() != ']') refuseCLIConfiguration();
        ++position_;
        // Remembered for the rest of the walk, so isArrayScope() recognises this table and those
        // below it.
        arrayTables_.insert(path);
    }
    if (keyObserver_) keyObserver_(path);
    // The move comes last because the set and the observer still need the path.
    tablePath_ = std::move(path);
    statementEnd();
}

void DesktopCLIConfigurationPolicy::statement() {
    const Path statementKey = key();
    horizontal();
    if (atEnd() || peek() != '=') refuseCLIConfiguration();
    ++position_;
    // Runs before the value is parsed, so a forbidden key is refused whatever follows it.
    documentPolicy(statementKey);
    // The limit covers the table path and the key together, not each alone.
    const std::size_t pathCount = tablePath_.size() + statementKey.size();
    if (pathCount > kMaximumSegments) refuseCLIConfiguration();
    std::optional<Path> scope;
    // Under an array of tables the scope stays empty, which leaves only the name rules of
    // inlinePolicy() in force for inline entries.
    if (!isArrayScope(tablePath_)) {
        scope = tablePath_;
        scope->insert(scope->end(), statementKey.begin(), statementKey.end());
    }
    if (keyObserver_) {
        // Rebuilt for every statement, with the table path even under an array of tables; value()
        // extends it for inline entries.
        observedPath_ = tablePath_;
        observedPath_.insert(observedPath_.end(), statementKey.begin(), statementKey.end());
        keyObserver_(observedPath_);
    }
    const bool isFile = value(scope, pathCount, 0);
    // Only the bare one-segment key gets this far, as documentPolicy() refuses longer ones. Its
    // value must be a string that decodes to exactly "file"; an unquoted file is refused.
    if (containsSegment(statementKey, kStoreKey) && !isFile) refuseCLIConfiguration();
    statementEnd();
}

// Reads a dotted key, with blanks but no line breaks around the dots: a . "b.c" . d gives the
// three segments a, b.c and d. Quoted segments come back decoded, so the rules compare the name
// itself and not its spelling.
DesktopCLIConfigurationPolicy::Path DesktopCLIConfigurationPolicy::key() {
    Path segments;
    while (true) {
        horizontal();
        if (atEnd()) refuseCLIConfiguration();
        if (peek() == '"' || peek() == '\'') {
            segments.push_back(quoted(true).text);
        } else {
            const std::size_t start = position_;
            while (!atEnd() && isBareKeyByte(peek())) ++position_;
            if (position_ == start) refuseCLIConfiguration();
            segments.emplace_back(utf8_.substr(start, position_ - start));
        }
        // Checked inside the loop, so an overlong key is refused before it can grow further.
        if (segments.size() > kMaximumSegments) refuseCLIConfiguration();
        horizontal();
        if (!atEnd() && peek() == '.') {
            ++position_;
            continue;
        }
        return segments;
    }
}

// Returns true only for a string whose content is "file"; containers and unquoted values give
// false. scope is the path for inlinePolicy(), empty where none applies, while pathCount goes on
// counting segments even then.
bool DesktopCLIConfigurationPolicy::value(const std::optional<Path>& scope, std::size_t pathCount, int depth) {
    horizontal();
    if (atEnd()) refuseCLIConfiguration();
    const unsigned char first = peek();
    if (first == '"' || first == '\'') return quoted(false).isFile;

    if (first == '[') {
        // Bounds the recursion: the outermost container is at depth 0, so at most kMaximumDepth of
        // them can nest.
        if (depth >= kMaximumDepth) refuseCLIConfiguration();
        ++position_;
        trivia();
        if (!atEnd() && peek() == ']') {
            ++position_;
            return false;
        }
        while (true) {
            // Elements have no path of their own, so inline tables inside an array are held to the
            // name rules alone.
            value(std::nullopt, pathCount, depth + 1);
            trivia();
            if (!atEnd() && peek() == ',') {
                ++position_;
                trivia();
                // A trailing comma is accepted, but an empty slot is not: in [1,,2] the second
                // comma reaches value() as an unquoted value of no length and is refused.
                if (!atEnd() && peek() == ']') {
                    ++position_;
                    return false;
                }
                continue;
            }
            if (!atEnd() && peek() == ']') {
                ++position_;
                return false;
            }
            refuseCLIConfiguration();
        }
    }

    if (first == '{') {
        if (depth >= kMaximumDepth) refuseCLIConfiguration();
        ++position_;
        // trivia() lets line breaks and comments stand between the entries of an inline table, as
        // in an array.
        trivia();
        if (!atEnd() && peek() == '}') {
            ++position_;
            return false;
        }
        while (true) {
            const Path entryKey = key();
            const std::size_t entryCount = pathCount + entryKey.size();
            if (entryCount > kMaximumSegments) refuseCLIConfiguration();
            horizontal();
            if (atEnd() || peek() != '=') refuseCLIConfiguration();
            ++position_;
            std::optional<Path> entryScope;
            if (scope) {
                entryScope = *scope;
                entryScope->insert(entryScope->end(), entryKey.begin(), entryKey.end());
            }
            inlinePolicy(entryKey, entryScope);
            if (keyObserver_) {
                // The entry's segments stay on the path while its value is parsed and come off
                // afterwards. At the top level, a = { b.c = { d = 1 } } reports a, then a.b.c,
                // then a.b.c.d.
                observedPath_.insert(observedPath_.end(), entryKey.begin(), entryKey.end());
                keyObserver_(observedPath_);
            }
            value(entryScope, entryCount, depth + 1);
            if (keyObserver_) observedPath_.resize(observedPath_.size() - entryKey.size());
            trivia();
            if (!atEnd() && peek() == ',') {
                ++position_;
                trivia();
                if (!atEnd() && peek() == '}') {
                    ++position_;
                    return false;
                }
                continue;
            }
            if (!atEnd() && peek() == '}') {
                ++position_;
                return false;
            }
            refuseCLIConfiguration();
        }
    }

    // An unquoted value runs up to a line break, a comment, a comma or a closing bracket, and is
    // judged by its bytes, not by its type.
    const std::size_t start = position_;
    while (!atEnd()) {
        const unsigned char byte = peek();
        if (byte == '\n' || byte == '\r' || byte == '#' || byte == ',' || byte == ']' || byte == '}') break;
        if (!isBareValueByte(byte)) refuseCLIConfiguration();
        ++position_;
    }
    std::size_t end = position_;
    while (end > start && (utf8_[end - 1] == ' ' || utf8_[end - 1] == '\t')) --end;
    if (end == start) refuseCLIConfiguration();
    // A blank inside the value is allowed only between a date and a time. The offset found is
    // relative to start, so start is added back.
    const auto inner = utf8_.substr(start, end - start).find_first_of(" \t");
    if (inner != std::string_view::npos && !spacedDateTime(start, end, start + inner)) refuseCLIConfiguration();
    return false;
}

DesktopCLIConfigurationPolicy::StringToken DesktopCLIConfigurationPolicy::quoted(bool key) {
    const unsigned char quote = peek();
    const bool basic = quote == '"';
    // An empty string "" is not taken for the start of a multi-line one, because the third byte
    // must be a quote as well. Keys may not use the multi-line form.
    const bool multiLine = peek(1) == quote && peek(2) == quote && position_ + 2 < utf8_.size();
    if (multiLine && key) refuseCLIConfiguration();
    std::string content;
    if (multiLine) {
        position_ += 3;
        // A line break directly after the opening quotes is not part of the content.
        if (!atEnd() && peek() == '\n') {
            ++position_;
        } else if (!atEnd() && peek() == '\r' && peek(1) == '\n') {
            position_ += 2;
        }
    } else {
        ++position_;
    }

    while (true) {
        if (atEnd()) refuseCLIConfiguration();
        const unsigned char byte = peek();
        if (byte == quote) {
            if (!multiLine) {
                ++position_;
                break;
            }
            // Up to two quotes may stand right before the closing three: a run of five adds two to
            // the content and ends the string. One or two alone are content, and six or more are
            // refused.
            std::size_t run = 0;
            while (peek(run) == quote && position_ + run < utf8_.size()) ++run;
            if (run >= 6) refuseCLIConfiguration();
            if (run >= 3) {
                content.append(run - 3, static_cast<char>(quote));
                position_ += run;
                break;
            }
            content.append(run, static_cast<char>(quote));
            position_ += run;
            continue;
        }
        // Only double-quoted strings have escapes; in single quotes a backslash is an ordinary
        // byte.
        if (basic && byte == '\\') {
            escape(content, multiLine);
            continue;
        }
        if (byte == '\n') {
            if (!multiLine) refuseCLIConfiguration();
            content.push_back('\n');
            ++position_;
            continue;
        }
        if (byte == '\r') {
            if (!multiLine || peek(1) != '\n') refuseCLIConfiguration();
            // A CR LF pair enters the content as a single LF.
            content.push_back('\n');
            position_ += 2;
            continue;
        }
        if (byte != '\t' && (byte < 0x20 || byte == 0x7F)) refuseCLIConfiguration();
        content.push_back(static_cast<char>(byte));
        ++position_;
    }

    StringToken token;
    // Compared after decoding, so a string that spells a letter of file with an escape still
    // counts. The text is handed back only for keys.
    token.isFile = content == "file";
    if (key) token.text = std::move(content);
    return token;
}

void DesktopCLIConfigurationPolicy::escape(std::string& content, bool multiLine) {
    ++position_; // the backslash
    if (atEnd()) refuseCLIConfiguration();
    const unsigned char letter = peek();
    switch (letter) {
    case 'b':
        content.push_back('\x08');
        ++position_;
        return;
    case 't':
        content.push_back('\t');
        ++position_;
        return;
    case 'n':
        content.push_back('\n');
        ++position_;
        return;
    case 'f':
        content.push_back('\x0C');
        ++position_;
        return;
    case 'r':
        content.push_back('\r');
        ++position_;
        return;
    case 'e':
        content.push_back('\x1B');
        ++position_;
        return;
    case '"':
        content.push_back('"');
        ++position_;
        return;
    case '\\':
        content.push_back('\\');
        ++position_;
        return;
    default: break;
    }
    if (letter == 'x' || letter == 'u' || letter == 'U') {
        const std::size_t digits = letter == 'x' ? 2 : letter == 'u' ? 4 : 8;
        ++position_;
        std::uint32_t codePoint = 0;
        // Exactly this many digits are required; eight of them just fill the 32 bits, so the sum
        // cannot wrap.
        for (std::size_t index = 0; index < digits; ++index) {
            if (atEnd()) refuseCLIConfiguration();
            const int digit = hexValue(peek());
            if (digit < 0) refuseCLIConfiguration();
            codePoint = codePoint * 16 + static_cast<std::uint32_t>(digit);
            ++position_;
        }
        // Surrogates and values above the Unicode range have no UTF-8 form, so they are refused
        // before encoding.
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) refuseCLIConfiguration();
        platform::appendUtf8(content, static_cast<char32_t>(codePoint));
        return;
    }
    if (multiLine && (letter == ' ' || letter == '\t' || letter == '\n' || letter == '\r')) {
        // A line-ending backslash: the break and all white space after it go.
        horizontal();
        // Refuses when anything but blanks stands between the backslash and the break.
        newline();
        while (!atEnd()) {
            const unsigned char byte = peek();
            if (byte == ' ' || byte == '\t' || byte == '\n') {
                ++position_;
            } else if (byte == '\r' && peek(1) == '\n') {
                position_ += 2;
            } else {
                break;
            }
        }
        return;
    }
    refuseCLIConfiguration();
}

void DesktopCLIConfigurationPolicy::documentPolicy(const Path& statementKey) const {
    for (const auto& segment : statementKey) {
        if (among(kRoutes, segment) || among(kIdentityKeys, segment)) refuseCLIConfiguration();
    }
    // The store key may only stand alone as a statement's key; within a dotted key it is refused
    // whatever its value.
    if (statementKey.size() >= 2 && containsSegment(statementKey, kStoreKey)) refuseCLIConfiguration();
}

// Tests every prefix of the path, so after [[a.b]] the table a.b.c counts as well. The empty root
// path has no prefix to test and never does.
bool DesktopCLIConfigurationPolicy::isArrayScope(const Path& path) const {
    for (std::size_t length = 1; length <= path.size(); ++length) {
        if (arrayTables_.contains(Path(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length)))) return true;
    }
    return false;
}

void DesktopCLIConfigurationPolicy::inlinePolicy(const Path& entryKey, const std::optional<Path>& scope) const {
    for (const auto& segment : entryKey) {
        if (among(kInlineForbidden, segment)) refuseCLIConfiguration();
    }
    if (!scope) return;
    const Path& path = *scope;
    // The scope joins table, key and inline parts, so different layouts meet the same rule: under
    // [model_providers.x], aws = { profile = "p" } gives these four segments and is refused. The
    // lengths must match exactly; deeper paths pass.
    if (path.size() == 4 && path[0] == "model_providers" && path[2] == "aws" && path[3] == "profile") refuseCLIConfiguration();
    if (path.size() == 3) {
        if (path[0] == "profiles" && (path[2] == "model_provider" || path[2] == "chatgpt_base_url")) refuseCLIConfiguration();
        if (path[0] == "model_providers" && path[2] == "base_url") refuseCLIConfiguration();
    }
}

// Accepts a date, one space and a time; end is exclusive and separator is the absolute index of
// the first blank. It checks digits and punctuation, not calendar ranges.
bool DesktopCLIConfigurationPolicy::spacedDateTime(std::size_t start, std::size_t end, std::size_t separator) const {
    const auto byteAt = [&](std::size_t index) { return static_cast<unsigned char>(utf8_[index]); };
    const auto digitsAt = [&](std::size_t index, std::size_t count) {
        // Keeps every digit read within the value, whose end may also be the end of the text.
        if (index + count > end) return false;
        for (std::size_t offset = 0; offset < count; ++offset) {
            if (!isDigit(byteAt(index + offset))) return false;
        }
        return true;
    };
    // The date part takes ten bytes, four digits, two, and two with their hyphens. A tab cannot
    // serve as the separator.
    if (separator != start + 10 || byteAt(separator) != ' ') return false;
    if (!digitsAt(start, 4) || byteAt(start + 4) != '-' || !digitsAt(start + 5, 2) || byteAt(start + 7) != '-' ||
        !digitsAt(start + 8, 2)) {
        return false;
    }
    std::size_t position = separator + 1;
    if (!digitsAt(position, 2) || position + 2 >= end || byteAt(position + 2) != ':' || !digitsAt(position + 3, 2)) {
        return false;
    }
    // Steps over hours, colon and minutes; the seconds are optional, and a fraction needs them and
    // at least one digit.
    position += 5;
    if (position < end && byteAt(position) == ':' && digitsAt(position + 1, 2)) {
        position += 3;
        if (position < end && byteAt(position) == '.') {
            ++position;
            const std::size_t fraction = position;
            while (position < end && isDigit(byteAt(position))) ++position;
            if (position == fraction) return false;
        }
    }
    // What is left must be nothing, a Z or a six-byte offset. With 12:30:05.25+02:00 after the
    // date, position goes from 11 to 16, 19 and 22, and six of the 28 bytes remain.
    const std::size_t rest = end - position;
    if (rest == 0) return true;
    if (rest == 1) return byteAt(position) == 'Z' || byteAt(position) == 'z';
    if (rest == 6) {
        return (byteAt(position) == '+' || byteAt(position) == '-') && digitsAt(position + 1, 2) &&
            byteAt(position + 3) == ':' && digitsAt(position + 4, 2);
    }
    return false;
}

} // namespace tessory::storage
