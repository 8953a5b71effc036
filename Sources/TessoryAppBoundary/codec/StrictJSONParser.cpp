#include "TessoryAppBoundary/codec/StrictJSONParser.hpp"

#include "TessoryAppBoundary/base/BoundaryError.hpp"
#include "TessoryAppBoundary/base/BoundaryText.hpp"

#include <cstdint>
#include <iterator>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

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

// The members from `first` to the top of `pending`, moved off it into a list
// of their exact number.
StrictJSONValue::Object takePending(std::vector<StrictJSONMember>& pending, std::size_t first) {
    const auto begin = pending.begin() + static_cast<std::ptrdiff_t>(first);
    StrictJSONValue::Object members;
    members.reserve(pending.size() - first);
    members.insert(members.end(), std::make_move_iterator(begin), std::make_move_iterator(pending.end()));
    pending.erase(begin, pending.end());
    return members;
}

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
    switch (tokens_.peek()) {
    case '[': return parseArray();
    case '{': return parseObject();
    default: break;
    }
    StrictJSONValue value;
    parseScalarInto(value);
    return value;
}

// A scalar reads no container, so nothing moves `out` (null) while it is built there.
void StrictJSONParser::parseScalarInto(StrictJSONValue& out) {
    const char character = tokens_.peek();
    switch (character) {
    case '"': {
        // A plain run, as nearly every string is, is made at its exact length at once.
        if (std::string_view plain; tokens_.readPlainString(plain)) {
            // Made before the slot is built over, so that a failed allocation
            // leaves the slot the null it was.
            buildOverNull(out, std::in_place_type<std::string>, std::string(plain));
            return;
        }
        std::string text;
        bool ascii = true;
        if (tokens_.readString(text, ascii) != platform::JsonTokenFault::none) refuse();
        buildOverNull(out, std::in_place_type<std::string>, std::move(text));
        return;
    }
    case 't': consume("true"); buildOverNull(out, std::in_place_type<bool>, true); return;
    case 'f': consume("false"); buildOverNull(out, std::in_place_type<bool>, false); return;
    case 'n': consume("null"); return;
    default:
        if (character == '-' || isDigit(character)) {
            buildOverNull(out, std::in_place_type<StrictJSONValue::Number>, StrictJSONValue::Number{parseNumber()});
            return;
        }
        refuse();
    }
}

// The value where the cursor stands, into the member at `index` of the
// members' stack (null until then). A scalar is built in its slot; a
// container, whose own members may grow the stack and so move the slot, is
// built aside and moved in.
void StrictJSONParser::parseMemberValue(std::size_t index) {
    if (atEnd()) refuse();
    const char character = tokens_.peek();
    if (character == '{' || character == '[') {
        StrictJSONValue value = character == '{' ? parseObject() : parseArray();
        buildOverNull(pendingMembers_[index].value, std::move(value));
    } else {
        parseScalarInto(pendingMembers_[index].value);
    }
}

StrictJSONValue StrictJSONParser::parseObject() {
    expect('{');
    const DepthGuard guard(depth_);
    if (depth_ > maximumNestingDepth) refuse();
    skipWhitespace();
    if (tokens_.consume('}')) {
        return StrictJSONValue::object({});
    }
    // The members are read in place on the parser's stack, shared by every
    // object open, until the closing brace, then move into a list of their
    // exact number: one allocation an object instead of one a doubling, and
    // a name or scalar is made where it waits rather than moved there.
    const std::size_t first = pendingMembers_.size();
    bool anyNonAsciiName = false;
    std::unordered_set<std::string> composedNames;
    while (true) {
        if (atEnd() || tokens_.peek() != '"') refuse();
        const std::size_t index = pendingMembers_.size();
        bool asciiName = true;
        std::string& name = pendingMembers_.emplace_back().name;
        if (std::string_view plain; tokens_.readPlainString(plain)) {
            name = std::string(plain);
        } else if (tokens_.readString(name, asciiName) != platform::JsonTokenFault::none) {
            refuse();
        }
        anyNonAsciiName = anyNonAsciiName || !asciiName;

        const auto earlier = pendingMembers_.begin() + static_cast<std::ptrdiff_t>(first);
        const auto current = pendingMembers_.begin() + static_cast<std::ptrdiff_t>(index);
        if (index - first < kLinearDuplicateSearchLimit) {
            for (auto member = earlier; member != current; ++member) {
                if (member->name == name) refuse();
                if (anyNonAsciiName && text::canonicallyEquivalent(member->name, name)) refuse();
            }
        } else {
            if (composedNames.empty()) {
                for (auto member = earlier; member != current; ++member)
                    composedNames.insert(text::canonicalComposition(member->name));
            }
            if (!composedNames.insert(asciiName ? name : text::canonicalComposition(name)).second) refuse();
        }

        skipWhitespace();
        expect(':');
        skipWhitespace();
        parseMemberValue(index);
        skipWhitespace();
        if (tokens_.consume('}')) {
            return StrictJSONValue::object(takePending(pendingMembers_, first));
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
    // Each element is read in its slot: only this array's own list holds it,
    // and nothing grows that list while the element is read. (Unlike an
    // object's members, the elements grow their list themselves: a shared
    // stack, which a document's long list of records would fill, costs more
    // than it saves.)
    while (true) {
        auto& element = elements.emplace_back();
        if (atEnd()) refuse();
        switch (tokens_.peek()) {
        case '{': buildOverNull(element, parseObject()); break;
        case '[': buildOverNull(element, parseArray()); break;
        default: parseScalarInto(element); break;
        }
        skipWhitespace();
        if (atEnd()) refuse();
        if (tokens_.consume(']')) return StrictJSONValue::array(std::move(elements));
        expect(',');
        skipWhitespace();
    }
}

std::string StrictJSONParser::parseString() {
    if (atEnd() || tokens_.peek() != '"') refuse();
    if (std::string_view plain; tokens_.readPlainString(plain)) return std::string(plain);
    std::string text;
    bool ascii = true;
    if (tokens_.readString(text, ascii) != platform::JsonTokenFault::none) refuse();
    return text;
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
