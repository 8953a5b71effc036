#include "TessoryAppBoundary/codec/StrictJSONParser.hpp"

#include "TessoryAppBoundary/codec/BoundaryError.hpp"
#include "TessoryAppBoundary/codec/BoundaryText.hpp"
#include "TessoryPlatform/text/Utf8.hpp"

#include <array>
#include <unordered_set>
#include <utility>

namespace tessory::boundary {

namespace {

// Objects up to this size find a repeated name by comparing with every earlier
// name; larger ones switch to a hash set of composed names.
constexpr std::size_t kLinearDuplicateSearchLimit = 16;

constexpr std::array<bool, 256> makeStringStopTable() {
    std::array<bool, 256> table{};
    for (std::size_t byte = 0; byte < 0x20; ++byte) table[byte] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}
constexpr auto kStringStop = makeStringStopTable();

bool isDigit(char character) noexcept { return character >= '0' && character <= '9'; }

// Decrements the nesting depth on every way out of a container.
class DepthGuard {
public:
    explicit DepthGuard(std::size_t& depth) noexcept : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    std::size_t& depth_;
};

} // namespace

void StrictJSONParser::refuse() {
    throw BoundaryError(BoundaryErrorCategory::payloadMalformed, BoundaryField::payload);
}

StrictJSONParser::StrictJSONParser(std::string_view document) : document_(document) {
    if (!text::isValidUtf8(document)) refuse();
}

StrictJSONValue StrictJSONParser::parseDocument(std::string_view document) {
    StrictJSONParser parser(document);
    parser.skipWhitespace();
    StrictJSONValue value = parser.parseValue();
    parser.skipWhitespace();
    if (!parser.atEnd()) refuse();
    return value;
}

void StrictJSONParser::skipWhitespace() noexcept {
    while (index_ < document_.size()) {
        const char character = document_[index_];
        if (character != ' ' && character != '\t' && character != '\n' && character != '\r') return;
        ++index_;
    }
}

StrictJSONValue StrictJSONParser::parseValue() { return parseValueAtDepth(); }

StrictJSONValue StrictJSONParser::parseValueAtDepth() {
    if (atEnd()) refuse();
    const char character = document_[index_];
    switch (character) {
    case '"': return StrictJSONValue::string(parseString());
    case '[': return parseArray();
    case '{': return parseObject();
    case 't': consume("true"); return StrictJSONValue::boolean(true);
    case 'f': consume("false"); return StrictJSONValue::boolean(false);
    case 'n': consume("null"); return StrictJSONValue::null();
    default:
        if (character == '-' || isDigit(character)) return StrictJSONValue::number(parseNumber());
        refuse();
    }
}

StrictJSONValue StrictJSONParser::parseObject() {
    expect('{');
    const DepthGuard guard(depth_);
    if (depth_ > maximumNestingDepth) refuse();
    skipWhitespace();
    StrictJSONValue::Object members;
    if (!atEnd() && document_[index_] == '}') {
        ++index_;
        return StrictJSONValue::object(std::move(members));
    }
    bool anyNonAsciiName = false;
    std::unordered_set<std::string> composedNames;
    while (true) {
        if (atEnd() || document_[index_] != '"') refuse();
        std::string name;
        const bool asciiName = parseStringInto(name);
        anyNonAsciiName = anyNonAsciiName || !asciiName;

        if (members.size() < kLinearDuplicateSearchLimit) {
            for (const auto& member : members) {
                if (member.name == name) refuse();
                if (anyNonAsciiName && text::canonicallyEquivalent(member.name, name)) refuse();
            }
        } else {
            if (composedNames.empty()) {
                for (const auto& member : members) composedNames.insert(text::canonicalComposition(member.name));
            }
            if (!composedNames.insert(asciiName ? name : text::canonicalComposition(name)).second) refuse();
        }

        skipWhitespace();
        expect(':');
        skipWhitespace();
        StrictJSONValue value = parseValueAtDepth();
        members.push_back(StrictJSONMember{std::move(name), std::move(value)});
        skipWhitespace();
        if (!atEnd() && document_[index_] == '}') {
            ++index_;
            return StrictJSONValue::object(std::move(members));
        }
        expect(',');
        skipWhitespace();
    }
}

StrictJSONValue StrictJSONParser::parseArray() {
    expect('[');
    const DepthGuard guard(depth_);
    if (depth_ > maximumNestingDepth) refuse();
    skipWhitespace();
    StrictJSONValue::Array elements;
    if (!atEnd() && document_[index_] == ']') {
        ++index_;
        return StrictJSONValue::array(std::move(elements));
    }
    while (true) {
        elements.push_back(parseValueAtDepth());
        skipWhitespace();
        if (atEnd()) refuse();
        const char character = document_[index_];
        if (character == ']') {
            ++index_;
            return StrictJSONValue::array(std::move(elements));
        }
        if (character != ',') refuse();
        ++index_;
        skipWhitespace();
    }
}

std::string StrictJSONParser::parseString() {
    std::string text;
    parseStringInto(text);
    return text;
}

bool StrictJSONParser::parseStringInto(std::string& out) {
    expect('"');
    bool ascii = true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(document_.data());
    const std::size_t size = document_.size();
    while (true) {
        // Copy the run of ordinary characters in one piece.
        const std::size_t runStart = index_;
        while (index_ < size && !kStringStop[bytes[index_]]) {
            if (bytes[index_] >= 0x80) ascii = false;
            ++index_;
        }
        out.append(document_.data() + runStart, index_ - runStart);
        if (index_ >= size) refuse();
        const char character = document_[index_];
        if (character == '"') {
            ++index_;
            return ascii;
        }
        if (character != '\\') refuse(); // a control character below U+0020
        ++index_;
        if (atEnd()) refuse();
        const char escaped = document_[index_++];
        switch (escaped) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            const std::size_t before = out.size();
            appendUnicodeEscape(out);
            if (static_cast<unsigned char>(out[before]) >= 0x80) ascii = false;
            break;
        }
        default: refuse();
        }
    }
}

void StrictJSONParser::appendUnicodeEscape(std::string& out) {
    const unsigned value = parseHex4();
    if (value >= 0xDC00 && value <= 0xDFFF) refuse(); // a low surrogate alone
    if (value >= 0xD800 && value <= 0xDBFF) {
        if (index_ + 1 >= document_.size() || document_[index_] != '\\' || document_[index_ + 1] != 'u') refuse();
        index_ += 2;
        const unsigned low = parseHex4();
        if (low < 0xDC00 || low > 0xDFFF) refuse();
        platform::utf8::appendScalar(out, 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00));
        return;
    }
    platform::utf8::appendScalar(out, value);
}

unsigned StrictJSONParser::parseHex4() {
    unsigned value = 0;
    for (int digit = 0; digit < 4; ++digit) {
        if (atEnd()) refuse();
        const char character = document_[index_];
        unsigned nibble = 0;
        if (character >= '0' && character <= '9') {
            nibble = static_cast<unsigned>(character - '0');
        } else if (character >= 'a' && character <= 'f') {
            nibble = static_cast<unsigned>(character - 'a' + 10);
        } else if (character >= 'A' && character <= 'F') {
            nibble = static_cast<unsigned>(character - 'A' + 10);
        } else {
            refuse();
        }
        value = (value << 4) | nibble;
        ++index_;
    }
    return value;
}

std::string StrictJSONParser::parseNumber() {
    const std::size_t start = index_;
    const std::size_t size = document_.size();
    if (index_ < size && document_[index_] == '-') ++index_;
    if (index_ >= size || !isDigit(document_[index_])) refuse();
    if (document_[index_] == '0') {
        ++index_;
        if (index_ < size && isDigit(document_[index_])) refuse(); // a leading zero
    } else {
        while (index_ < size && isDigit(document_[index_])) ++index_;
    }
    if (index_ < size && document_[index_] == '.') {
        ++index_;
        if (index_ >= size || !isDigit(document_[index_])) refuse();
        while (index_ < size && isDigit(document_[index_])) ++index_;
    }
    if (index_ < size && (document_[index_] == 'e' || document_[index_] == 'E')) {
        ++index_;
        if (index_ < size && (document_[index_] == '+' || document_[index_] == '-')) ++index_;
        if (index_ >= size || !isDigit(document_[index_])) refuse();
        while (index_ < size && isDigit(document_[index_])) ++index_;
    }
    return std::string(document_.substr(start, index_ - start));
}

void StrictJSONParser::consume(std::string_view word) {
    if (document_.size() - index_ < word.size() || document_.substr(index_, word.size()) != word) refuse();
    index_ += word.size();
}

void StrictJSONParser::expect(char character) {
    if (atEnd() || document_[index_] != character) refuse();
    ++index_;
}

} // namespace tessory::boundary
