/*
 * Reads the literals, strings and numbers of JSON text by moving one shared cursor forward, and
 * returns a fault code where the grammar or the UTF-8 breaks. A string that is not one plain run
 * is read by alternating between raw runs, copied whole, and escapes, which go through readEscape
 * and, for a "u", on to readUnicodeEscape. Text appended before a fault stays in the caller's
 * string. Numbers are only split into views of the source text, so a token is usable only as long
 * as that text lives.
 */
#include "TessoryPlatform/json/JsonTokenizer.hpp"

#include "TessoryPlatform/text/Utf8.hpp"

#include <array>
#include <cstring>

namespace tessory::platform {
namespace {

// Gives 0 to 15, or -1 for any other character, which readHexQuad detects by its sign.
int hexValue(char character) noexcept {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    if (character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

bool isDigitJsonTokenizer(char character) noexcept { return character >= '0' && character <= '9'; }

} // namespace

bool JsonTokenizer::consumeLiteral(std::string_view word) noexcept {
    // The length test comes first so that memcmp never reads past the end. What follows the word
    // is not examined: "truex" matches "true" and leaves the cursor at "x".
    if (static_cast<std::size_t>(end_ - cursor_) < word.size() || std::memcmp(cursor_, word.data(), word.size()) != 0) {
        return false;
    }
    cursor_ += word.size();
    return true;
}

// Starts again at the opening quotation mark, since readPlainString leaves the cursor unmoved when
// it declines a string.
JsonTokenFault JsonTokenizer::readStringWithStops(std::string& out, bool& ascii) {
    ascii = true;
    ++cursor_;
    const char* runStart = cursor_;
    while (true) {
        cursor_ = json_tokenizer_detail::skipPlainStringRun(cursor_, end_);
        if (cursor_ == end_) {
            return JsonTokenFault::syntax;
        }
        const auto byte = static_cast<unsigned char>(*cursor_);
        if (byte == '"') {
            out.append(runStart, cursor_);
            ++cursor_;
            return JsonTokenFault::none;
        }
        if (byte >= 0x80) {
            const std::size_t length = utf8::multiByteSequenceLength(reinterpret_cast<const unsigned char*>(cursor_),
                                                                     static_cast<std::size_t>(end_ - cursor_));
            if (length == 0) {
                return JsonTokenFault::utf8;
            }
            ascii = false;
            // Steps over the whole sequence but leaves runStart alone, so its bytes are copied
            // later with the run around them.
            cursor_ += length;
            continue;
        }
        if (byte != '\\') {
            return JsonTokenFault::syntax; // an unescaped control character
        }
        // The run is flushed before the escape to keep the order, and restarts after it so that
        // the escape's source characters are not copied: a\nb appends "a", a line feed, then "b".
        out.append(runStart, cursor_);
        if (const auto fault = readEscape(out, ascii); fault != JsonTokenFault::none) {
            return fault;
        }
        runStart = cursor_;
    }
}

bool JsonTokenizer::readHexQuad(std::uint32_t& value) noexcept {
    if (end_ - cursor_ < 4) {
        return false;
    }
    value = 0;
    for (int digit = 0; digit < 4; ++digit) {
        const int nibble = hexValue(*cursor_++);
        if (nibble < 0) {
            return false;
        }
        // Each digit shifts the earlier ones up four bits: 00E9 gives 14 * 16 + 9 = 233.
        value = (value << 4) | static_cast<std::uint32_t>(nibble);
    }
    return true;
}

// Requires: the cursor is at the backslash.
JsonTokenFault JsonTokenizer::readEscape(std::string& out, bool& ascii) {
    ++cursor_;
    if (cursor_ == end_) {
        return JsonTokenFault::syntax;
    }
    // Stepping past the letter here puts the cursor where readUnicodeEscape requires it.
    switch (*cursor_++) {
    case '"': out.push_back('"'); return JsonTokenFault::none;
    case '\\': out.push_back('\\'); return JsonTokenFault::none;
    case '/': out.push_back('/'); return JsonTokenFault::none;
    case 'b': out.push_back('\b'); return JsonTokenFault::none;
    case 'f': out.push_back('\f'); return JsonTokenFault::none;
    case 'n': out.push_back('\n'); return JsonTokenFault::none;
    case 'r': out.push_back('\r'); return JsonTokenFault::none;
    case 't': out.push_back('\t'); return JsonTokenFault::none;
    case 'u': return readUnicodeEscape(out, ascii);
    default: return JsonTokenFault::syntax;
    }
}

JsonTokenFault JsonTokenizer::readUnicodeEscape(std::string& out, bool& ascii) {
    std::uint32_t scalar = 0;
    if (!readHexQuad(scalar) || (scalar >= 0xDC00 && scalar <= 0xDFFF)) {
        return JsonTokenFault::syntax; // not four digits, or a low surrogate alone
    }
    if (scalar >= 0xD800 && scalar <= 0xDBFF) {
        if (end_ - cursor_ < 2 || cursor_[0] != '\\' || cursor_[1] != 'u') {
            return JsonTokenFault::syntax; // a high surrogate alone
        }
        cursor_ += 2;
        std::uint32_t low = 0;
        if (!readHexQuad(low) || low < 0xDC00 || low > 0xDFFF) {
            return JsonTokenFault::syntax;
        }
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        scalar = 0x10000 + ((scalar - 0xD800) << 10) + (low - 0xDC00);
    }
    if (scalar >= 0x80) {
        ascii = false;
    }
    utf8::appendScalar(out, scalar);
    return JsonTokenFault::none;
}

void JsonTokenizer::skipDigits() noexcept {
    while (cursor_ != end_ && isDigitJsonTokenizer(*cursor_)) {
        ++cursor_;
    }
}

JsonTokenFault JsonTokenizer::readNumber(JsonNumberToken& out) noexcept {
    const char* start = cursor_;
    out.negative = consume('-');
    if (cursor_ == end_ || !isDigitJsonTokenizer(*cursor_)) {
        return JsonTokenFault::syntax;
    }
    const char* integerStart = cursor_;
    if (*cursor_ == '0') {
        ++cursor_; // a leading zero stands alone
    } else {
        skipDigits();
    }
    out.integerDigits = {integerStart, static_cast<std::size_t>(cursor_ - integerStart)};
    out.integral = true;
    if (consume('.')) {
        if (cursor_ == end_ || !isDigitJsonTokenizer(*cursor_)) {
            return JsonTokenFault::syntax;
        }
        skipDigits();
        out.integral = false;
    }
    if (consume('e') || consume('E')) {
        // At most one sign is taken, so "1e+-5" fails the digit test below.
        if (!consume('+')) {
            consume('-');
        }
        if (cursor_ == end_ || !isDigitJsonTokenizer(*cursor_)) {
            return JsonTokenFault::syntax;
        }
        skipDigits();
        out.integral = false;
    }
    out.text = {start, static_cast<std::size_t>(cursor_ - start)};
    return JsonTokenFault::none;
}

} // namespace tessory::platform
