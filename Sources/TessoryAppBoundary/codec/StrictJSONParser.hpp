#pragma once
// The boundary's own JSON parser: exactly the grammar of RFC 8259 and nothing
// more. No comments, trailing commas, leading zeros, bare control characters,
// lone surrogates, duplicate member names (compared under canonical
// equivalence) or text after the value. Numbers are not converted: the tree
// keeps their literal text.
//
// Guarantees: every refusal, of any kind, is BoundaryError payloadMalformed
// with field `payload` and no count, and no partial tree is returned. Every
// index is checked against the end before it is read, and nesting is bounded by
// `maximumNestingDepth`, so hostile input neither crashes the parser nor
// exhausts the stack. One pass over the bytes.
//
// Works on UTF-8 bytes through the platform's JSON tokenizer: a string's bytes
// must be well-formed UTF-8, every structural character is one ASCII byte, and
// any other byte outside a string is refused by the grammar.
//
// Internal to the boundary module. A parser is a plain value used by one call.

#include "TessoryAppBoundary/codec/StrictJSONValue.hpp"
#include "TessoryPlatform/json/JsonTokenizer.hpp"

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::boundary {

class StrictJSONParser {
public:
    // Containers open at once. Far above the three levels of a valid envelope,
    // far below what the stack holds.
    static constexpr std::size_t maximumNestingDepth = 512;

    // Leading white space, one value, trailing white space, nothing else.
    static StrictJSONValue parseDocument(std::string_view document);

    explicit StrictJSONParser(std::string_view document) noexcept : document_(document), tokens_(document) {}

    std::size_t index() const noexcept { return static_cast<std::size_t>(tokens_.position() - document_.data()); }
    bool atEnd() const noexcept { return tokens_.atEnd(); }

    // Steps over space, tab, line feed and carriage return. Never fails.
    void skipWhitespace() noexcept { tokens_.skipWhiteSpace(); }
    // One value starting exactly at the index; no white space is skipped first.
    StrictJSONValue parseValue();
    StrictJSONValue parseObject();
    StrictJSONValue parseArray();
    std::string parseString();
    // The literal text of the number.
    std::string parseNumber();
    // Matches a literal word character by character.
    void consume(std::string_view word);
    // Matches one given character.
    void expect(char character);
    // After a backslash and "u": the escape's scalar (two escapes for a
    // surrogate pair), appended as UTF-8.
    void appendUnicodeEscape(std::string& out);
    // Exactly four hexadecimal digits.
    unsigned parseHex4();

private:
    [[noreturn]] static void refuse();
    void parseScalarInto(StrictJSONValue& out);
    void parseMemberValue(std::size_t index);
    // Makes `slot`, which must be null, the value made of `arguments`, whose
    // making must not throw. A null value owns nothing, so it is built over
    // without being destroyed first: the variant's own assignment would
    // destroy it through a call by table.
    template <class... Arguments>
    static void buildOverNull(StrictJSONValue& slot, Arguments&&... arguments) {
        ::new (static_cast<void*>(&slot)) StrictJSONValue(std::forward<Arguments>(arguments)...);
    }

    std::string_view document_;
    platform::JsonTokenizer tokens_;
    std::size_t depth_ = 0;
    // The members of the objects open, innermost last (see parseObject).
    std::vector<StrictJSONMember> pendingMembers_;
};

} // namespace tessory::boundary
