#include "TessoryAppBoundary/codec/StrictJSONParser.hpp"

#include "TessoryAppBoundary/base/BoundaryError.hpp"
#include "TessoryAppBoundary/base/BoundaryText.hpp"

#include <cstdint>
#include <unordered_set>
#include <utility>

namespace tessory::boundary {

namespace {

// Objects up to this size find a repeated name by comparing with every earlier
// name; larger ones switch to a hash set of composed names.
constexpr std::size_t kLinearDuplicateSearchLimit = 16;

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

StrictJSONValue StrictJSONParser::parseDocument(std::string_view document) {
    StrictJSONParser parser(document);
    parser.skipWhitespace();
    StrictJSONValue value = parser.parseValue();
    parser.skipWhitespace();
    if (!parser.atEnd()) refuse();
    return value;
}

StrictJSONValue StrictJSONParser::parseValue() {
    if (atEnd()) refuse();
    const char character = tokens_.peek();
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
    if (tokens_.consume('}')) {
        return StrictJSONValue::object(std::move(members));
    }
    bool anyNonAsciiName = false;
    std::unordered_set<std::string> composedNames;
    while (true) {
        if (atEnd() || tokens_.peek() != '"') refuse();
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
        StrictJSONValue value = parseValue();
        members.push_back(StrictJSONMember{std::move(name), std::move(value)});
        skipWhitespace();
        if (tokens_.consume('}')) {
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
    if (tokens_.consume(']')) {
        return StrictJSONValue::array(std::move(elements));
    }
    while (true) {
        elements.push_back(parseValue());
        skipWhitespace();
        if (atEnd()) refuse();
        if (tokens_.consume(']')) return StrictJSONValue::array(std::move(elements));
        expect(',');
        skipWhitespace();
    }
}

std::string StrictJSONParser::parseString() {
    std::string text;
    parseStringInto(text);
    return text;
}

bool StrictJSONParser::parseStringInto(std::string& out) {
    if (atEnd() || tokens_.peek() != '"') refuse();
    bool ascii = true;
    if (tokens_.readString(out, ascii) != platform::JsonTokenFault::none) refuse();
    return ascii;
}

void StrictJSONParser::appendUnicodeEscape(std::string& out) {
    bool ascii = true;
    if (tokens_.readUnicodeEscape(out, ascii) != platform::JsonTokenFault::none) refuse();
}

unsigned StrictJSONParser::parseHex4() {
    std::uint32_t value = 0;
    if (!tokens_.readHexQuad(value)) refuse();
    return value;
}

std::string StrictJSONParser::parseNumber() {
    platform::JsonNumberToken token;
    if (tokens_.readNumber(token) != platform::JsonTokenFault::none) refuse();
    if (!atEnd() && token.integerDigits == "0" && isDigit(tokens_.peek())) refuse(); // a leading zero
    return std::string(token.text);
}

void StrictJSONParser::consume(std::string_view word) {
    if (!tokens_.consumeLiteral(word)) refuse();
}

void StrictJSONParser::expect(char character) {
    if (!tokens_.consume(character)) refuse();
}

} // namespace tessory::boundary
