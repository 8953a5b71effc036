#pragma once
// The one tokenizer of RFC 8259 JSON text, under both strict readers (the
// platform's reader and the boundary codec's parser). It is a cursor over the
// bytes: each step reads one token where the cursor stands and reports a fault
// instead of throwing, so each reader keeps its own tree, its own error type and
// its own rules (depth, duplicate names, number conversion).
//
// Guarantees: every index is checked against the end before it is read; a
// string is decoded exactly (escapes, surrogate pairs) and its raw bytes must be
// well-formed UTF-8; a number token follows the grammar, but what comes after it
// is the caller's to judge ("01" is the token "0" followed by "1"). On a fault
// the cursor stands somewhere inside the token. Not thread-safe; one per parse.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessory::platform {

enum class JsonTokenFault {
    none,
    syntax, // not the grammar: a bad escape, a control character, a cut-off token
    utf8, // a string's raw bytes are not well-formed UTF-8
};

// A number token as written, with the parts a reader needs to convert it.
struct JsonNumberToken {
    std::string_view text; // the whole token, sign included
    std::string_view integerDigits; // the digits before any fraction or exponent
    bool negative = false;
    bool integral = true; // no fraction and no exponent
};

class JsonTokenizer {
public:
    explicit JsonTokenizer(std::string_view text) noexcept : cursor_(text.data()), end_(text.data() + text.size()) {}

    bool atEnd() const noexcept { return cursor_ == end_; }
    // Requires: !atEnd().
    char peek() const noexcept { return *cursor_; }
    const char* position() const noexcept { return cursor_; }
    std::string_view remaining() const noexcept { return {cursor_, static_cast<std::size_t>(end_ - cursor_)}; }
    // Requires: count <= remaining().size().
    void advance(std::size_t count) noexcept { cursor_ += count; }

    // Steps over space, tab, line feed and carriage return.
    void skipWhiteSpace() noexcept {
        while (cursor_ != end_ && (*cursor_ == ' ' || *cursor_ == '\n' || *cursor_ == '\r' || *cursor_ == '\t')) {
            ++cursor_;
        }
    }

    // Steps over `character` when it comes next.
    bool consume(char character) noexcept {
        if (cursor_ != end_ && *cursor_ == character) {
            ++cursor_;
            return true;
        }
        return false;
    }

    // Steps over `word` ("true", "false", "null") when it comes next, byte for byte.
    bool consumeLiteral(std::string_view word) noexcept;

    // Requires: the cursor is at the opening quotation mark. Appends the decoded
    // text to `out`; `ascii` tells whether everything appended was ASCII.
    JsonTokenFault readString(std::string& out, bool& ascii);

    // Reads a number token where the cursor stands.
    JsonTokenFault readNumber(JsonNumberToken& out) noexcept;

    // Requires: the cursor is just after a backslash and "u". Appends the
    // escape's scalar as UTF-8 (two escapes for a surrogate pair); `ascii`
    // turns false when the scalar is not ASCII.
    JsonTokenFault readUnicodeEscape(std::string& out, bool& ascii);
    // Exactly four hexadecimal digits, as a value from 0 to FFFF.
    bool readHexQuad(std::uint32_t& value) noexcept;

private:
    JsonTokenFault readEscape(std::string& out, bool& ascii);
    void skipDigits() noexcept;

    const char* cursor_;
    const char* end_;
};

} // namespace tessory::platform
