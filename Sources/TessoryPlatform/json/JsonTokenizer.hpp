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

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessory::platform {

namespace json_tokenizer_detail {

// 1 for the bytes that end a plain run inside a string.
consteval std::array<std::uint8_t, 256> makeStringStopTable() {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        table[byte] = (byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80) ? 1 : 0;
    }
    return table;
}
inline constexpr auto kStringStop = makeStringStopTable();

#if defined(__SSE2__)
// The bytes of the sixteen at `at` that end a plain run, as lanes of all ones.
// A signed comparison: below 0x20 is a control character, and every byte from
// 0x80 up reads as negative, so one comparison finds both.
inline __m128i plainRunStops(const char* at) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
        _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)));
}

inline std::uint64_t plainRunStopMask(__m128i stops, int shift) noexcept {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(stops))) << shift;
}
#endif

// The first byte from `cursor` on that ends a plain run (or `end`). Where the
// processor has SSE2, sixteen bytes a comparison: the first sixteen alone, as
// most names and many values end within them, then sixty-four a step with one
// branch a step, as a record's tokens are long plain runs.
inline const char* skipPlainStringRun(const char* cursor, const char* end) noexcept {
#if defined(__SSE2__)
    if (end - cursor >= 16) {
        const int mask = _mm_movemask_epi8(plainRunStops(cursor));
        if (mask != 0) {
            return cursor + __builtin_ctz(static_cast<unsigned>(mask));
        }
        cursor += 16;
    }
    while (end - cursor >= 64) {
        const __m128i first = plainRunStops(cursor);
        const __m128i second = plainRunStops(cursor + 16);
        const __m128i third = plainRunStops(cursor + 32);
        const __m128i fourth = plainRunStops(cursor + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(first, second), _mm_or_si128(third, fourth))) != 0) {
            const std::uint64_t mask = plainRunStopMask(first, 0) | plainRunStopMask(second, 16) |
                plainRunStopMask(third, 32) | plainRunStopMask(fourth, 48);
            return cursor + __builtin_ctzll(mask);
        }
        cursor += 64;
    }
    while (end - cursor >= 16) {
        const int mask = _mm_movemask_epi8(plainRunStops(cursor));
        if (mask != 0) {
            return cursor + __builtin_ctz(static_cast<unsigned>(mask));
        }
        cursor += 16;
    }
#endif
    while (cursor != end && kStringStop[static_cast<unsigned char>(*cursor)] == 0) {
        ++cursor;
    }
    return cursor;
}

} // namespace json_tokenizer_detail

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
        // Every white-space byte is at most a space: one comparison passes the
        // byte that starts a token, which is what compact text has everywhere.
        while (cursor_ != end_ && static_cast<unsigned char>(*cursor_) <= ' ' &&
               (*cursor_ == ' ' || *cursor_ == '\n' || *cursor_ == '\r' || *cursor_ == '\t')) {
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
    // Requires: the cursor is at the opening quotation mark. A string that is
    // one plain run (no escape, no multi-byte sequence, no fault) as the bytes
    // between its quotation marks, the cursor after it; false, with the cursor
    // unmoved, for any other, which readString then reads.
    bool readPlainString(std::string_view& plain) noexcept {
        const char* const start = cursor_ + 1;
        const char* const stop = json_tokenizer_detail::skipPlainStringRun(start, end_);
        if (stop == end_ || *stop != '"') {
            return false;
        }
        plain = {start, static_cast<std::size_t>(stop - start)};
        cursor_ = stop + 1;
        return true;
    }

    // The common string, one plain run to its closing quotation mark, is read
    // here, inline in the reader's loop; one with an escape, a multi-byte
    // sequence or a fault goes on from its start in readStringWithStops.
    JsonTokenFault readString(std::string& out, bool& ascii) {
        if (std::string_view plain; readPlainString(plain)) {
            out.append(plain);
            ascii = true;
            return JsonTokenFault::none;
        }
        return readStringWithStops(out, ascii);
    }

    // Reads a number token where the cursor stands.
    JsonTokenFault readNumber(JsonNumberToken& out) noexcept;

    // Requires: the cursor is just after a backslash and "u". Appends the
    // escape's scalar as UTF-8 (two escapes for a surrogate pair); `ascii`
    // turns false when the scalar is not ASCII.
    JsonTokenFault readUnicodeEscape(std::string& out, bool& ascii);
    // Exactly four hexadecimal digits, as a value from 0 to FFFF.
    bool readHexQuad(std::uint32_t& value) noexcept;

private:
    JsonTokenFault readStringWithStops(std::string& out, bool& ascii);
    JsonTokenFault readEscape(std::string& out, bool& ascii);
    void skipDigits() noexcept;

    const char* cursor_;
    const char* end_;
};

} // namespace tessory::platform
