#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include "TessoryPlatform/json/JsonTokenizer.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tessory::platform {
namespace {

using Json = nlohmann::json;
using Category = JsonReadErrorCategory;

bool isAscii(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(),
                       [](char character) { return static_cast<unsigned char>(character) < 0x80; });
}

bool isDigitStrictJsonReader(char character) noexcept { return character >= '0' && character <= '9'; }

// Makes `slot`, which must be null, an empty value of `type` (false, zero, "",
// {} or []) for the caller to fill in. A null value owns nothing, so it is built
// over without being destroyed first: nlohmann's scalar constructors and its
// assignment each destroy the old value through a call the compiler keeps out
// of line, one or two per value read.
void buildIntoNullStrictJsonReader(Json& slot, Json::value_t type) { std::construct_at(&slot, type); }

// Steps over `word` when it comes next; the length is known here, so the
// comparison is a load or two rather than a call.
template <std::size_t Size>
bool consumeWordStrictJsonReader(JsonTokenizer& tokens, const char (&word)[Size]) noexcept {
    constexpr std::size_t length = Size - 1;
    const std::string_view rest = tokens.remaining();
    if (rest.size() < length || std::memcmp(rest.data(), word, length) != 0) {
        return false;
    }
    tokens.advance(length);
    return true;
}

class Parser {
public:
    Parser(std::string_view text, const StrictJsonOptions& limits)
        : tokens_(text), maximumDepth_(std::min(limits.maximumDepth, kMaximumReadDepth)),
          maximumValues_(limits.maximumValues), nfc_(limits.duplicateKeysAfterNfc),
          deferTokenErrors_(limits.deferTokenErrors) {}

    Json parseDocument(bool allowScalarTopLevel) {
        Json document;
        tokens_.skipWhiteSpace();
        if (!allowScalarTopLevel && (tokens_.atEnd() || (tokens_.peek() != '{' && tokens_.peek() != '['))) {
            fail(Category::invalidSyntax, nullptr);
        }
        parseValue(document, 0, nullptr);
        tokens_.skipWhiteSpace();
        if (!tokens_.atEnd()) {
            fail(Category::invalidSyntax, nullptr);
        }
        if (deferredError_) {
            throw *deferredError_;
        }
        return document;
    }

private:
    // One step of the coding path, kept on the stack while its value is read.
    struct Frame {
        const Frame* parent;
        const std::string* key; // null for an array element
        std::size_t index;
    };

    [[noreturn]] static void fail(Category category, const Frame* frame) {
        throw JsonReadError(category, pathOf(frame));
    }

    static void check(JsonTokenFault fault, const Frame* frame) {
        if (fault == JsonTokenFault::utf8) {
            fail(Category::invalidUtf8, frame);
        }
        if (fault != JsonTokenFault::none) {
            fail(Category::invalidSyntax, frame);
        }
    }

    static std::string pathOf(const Frame* frame) {
        std::vector<const Frame*> frames;
        for (; frame != nullptr; frame = frame->parent) {
            frames.push_back(frame);
        }
        std::string path;
        for (auto step = frames.rbegin(); step != frames.rend(); ++step) {
            if ((*step)->key != nullptr) {
                appendPathKey(path, *(*step)->key);
            } else {
                appendPathIndex(path, (*step)->index);
            }
        }
        return path;
    }

    // After a member or element: true after a comma, false after the closing bracket.
    bool continueAfterItem(char closing, const Frame* frame) {
        tokens_.skipWhiteSpace();
        if (tokens_.consume(',')) {
            return true;
        }
        if (tokens_.consume(closing)) {
            return false;
        }
        fail(Category::invalidSyntax, frame);
    }

    void parseValue(Json& out, std::size_t depth, const Frame* frame) {
        if (depth > maximumDepth_) {
            fail(Category::tooDeep, frame);
        }
        if (++values_ > maximumValues_) {
            fail(Category::tooManyValues, frame);
        }
        tokens_.skipWhiteSpace();
        if (tokens_.atEnd()) {
            fail(Category::invalidSyntax, frame);
        }
        switch (tokens_.peek()) {
        case '{': parseObject(out, depth, frame); return;
        case '[': parseArray(out, depth, frame); return;
        case '"':
            buildIntoNullStrictJsonReader(out, Json::value_t::string);
            parseString(*out.get_ptr<Json::string_t*>(), frame);
            return;
        default: break;
        }
        if (deferTokenErrors_) {
            parseBareTokenDeferringErrors(out, frame);
        } else {
            parseBareToken(tokens_, out, frame);
        }
    }

    static void parseBareToken(JsonTokenizer& tokens, Json& out, const Frame* frame) {
        switch (tokens.peek()) {
        case 't':
            parseLiteral(tokens, "true", frame);
            buildIntoNullStrictJsonReader(out, Json::value_t::boolean);
            *out.get_ptr<Json::boolean_t*>() = true;
            return;
        case 'f':
            parseLiteral(tokens, "false", frame);
            buildIntoNullStrictJsonReader(out, Json::value_t::boolean);
            *out.get_ptr<Json::boolean_t*>() = false;
            return;
        case 'n': parseLiteral(tokens, "null", frame); return;
        default: parseNumber(tokens, out, frame); return;
        }
    }

    void parseBareTokenDeferringErrors(Json& out, const Frame* frame) {
        const std::string_view rest = tokens_.remaining();
        const std::size_t tokenLength = std::min(rest.find_first_of(" \t\n\r,]}"), rest.size());
        if (tokenLength == 0) {
            fail(Category::invalidSyntax, frame);
        }
        JsonTokenizer token(rest.substr(0, tokenLength));
        try {
            parseBareToken(token, out, frame);
            if (!token.atEnd()) {
                fail(Category::invalidSyntax, frame);
            }
        } catch (JsonReadError& error) {
            if (!deferredError_) {
                deferredError_ = std::move(error);
            }
            out = nullptr;
        }
        tokens_.advance(tokenLength);
    }

    template <std::size_t Size>
    static void parseLiteral(JsonTokenizer& tokens, const char (&literal)[Size], const Frame* frame) {
        if (!consumeWordStrictJsonReader(tokens, literal)) {
            fail(Category::invalidSyntax, frame);
        }
    }

    void parseObject(Json& out, std::size_t depth, const Frame* frame) {
        tokens_.advance(1);
        buildIntoNullStrictJsonReader(out, Json::value_t::object);
        auto& members = *out.get_ptr<Json::object_t*>();
        tokens_.skipWhiteSpace();
        if (tokens_.consume('}')) {
            return;
        }
        // Built on the first non-ASCII name: the NFC forms of every name so far.
        std::unique_ptr<std::set<std::string, std::less<>>> normalizedNames;
        while (true) {
            tokens_.skipWhiteSpace();
            if (tokens_.atEnd() || tokens_.peek() != '"') {
                fail(Category::invalidSyntax, frame);
            }
            // A plain name (ASCII, as a plain run is) is built straight into
            // its member from the text.
            std::string_view name;
            std::string decodedName;
            bool nameIsAscii = true;
            if (!tokens_.readPlainString(name)) {
                check(tokens_.readString(decodedName, nameIsAscii), frame);
                name = decodedName;
            }
            // Names in ascending order (as the canonical writer leaves them) go
            // in at the end after one comparison with the last; a name that
            // does not sort after it is looked up, which finds a duplicate
            // (the map then keeps its size).
            const auto before = members.size();
            const auto member = members.emplace_hint(members.end(), std::piecewise_construct,
                                                     std::forward_as_tuple(name), std::forward_as_tuple());
            const bool inserted = members.size() != before;
            const Frame child{frame, &member->first, 0};
            if (!inserted) {
                fail(Category::duplicateKey, &child);
            }
            if (nfc_ && (normalizedNames || !nameIsAscii)) {
                checkNormalizedName(normalizedNames, members, member->first, &child);
            }
            tokens_.skipWhiteSpace();
            if (!tokens_.consume(':')) {
                fail(Category::invalidSyntax, &child);
            }
            parseValue(member->second, depth + 1, &child);
            if (!continueAfterItem('}', frame)) {
                return;
            }
        }
    }

    static void checkNormalizedName(std::unique_ptr<std::set<std::string, std::less<>>>& normalizedNames,
                                    const Json::object_t& members, const std::string& name, const Frame* frame) {
        if (!normalizedNames) {
            // Every earlier name was ASCII, which NFC leaves unchanged.
            normalizedNames = std::make_unique<std::set<std::string, std::less<>>>();
            for (const auto& [earlier, value] : members) {
                if (&earlier != &name) {
                    normalizedNames->insert(earlier);
                }
            }
        }
        const bool inserted =
            isAscii(name) ? normalizedNames->insert(name).second : normalizedNames->insert(toNFC(name)).second;
        if (!inserted) {
            fail(Category::duplicateKey, frame);
        }
    }

    // The elements wait in `pendingElements_`, one stack for every array open,
    // until the closing bracket, then move into an array of their exact number:
    // one allocation per array instead of one per doubling.
    //
    // An element is read in place at the top of the stack, which an element
    // array or object may grow, and move, while its own members are read. So a
    // container touches its slot only before its first member: what it keeps
    // is its heap object (`elements` here, `members` in parseObject), which
    // does not move.
    void parseArray(Json& out, std::size_t depth, const Frame* frame) {
        tokens_.advance(1);
        buildIntoNullStrictJsonReader(out, Json::value_t::array);
        auto& elements = *out.get_ptr<Json::array_t*>();
        tokens_.skipWhiteSpace();
        if (tokens_.consume(']')) {
            return;
        }
        const std::size_t first = pendingElements_.size();
        while (true) {
            const Frame child{frame, nullptr, pendingElements_.size() - first};
            parseValue(pendingElements_.emplace_back(), depth + 1, &child);
            if (!continueAfterItem(']', frame)) {
                break;
            }
        }
        const auto begin = pendingElements_.begin() + static_cast<std::ptrdiff_t>(first);
        elements.reserve(pendingElements_.size() - first);
        for (auto element = begin; element != pendingElements_.end(); ++element) {
            elements.emplace_back(std::move(*element));
        }
        pendingElements_.erase(begin, pendingElements_.end());
    }

    // Requires: the cursor is at the opening quotation mark.
    void parseString(std::string& out, const Frame* frame) {
        bool ascii = true;
        check(tokens_.readString(out, ascii), frame);
    }

    static void parseNumber(JsonTokenizer& tokens, Json& out, const Frame* frame) {
        if (readShortNumber(tokens, out)) {
            return;
        }
        JsonNumberToken token;
        check(tokens.readNumber(token), frame);
        if (token.integral && readInteger(out, token.negative, token.integerDigits)) {
            return;
        }
        const char* const tokenEnd = token.text.data() + token.text.size();
        double value = 0;
        const auto result = std::from_chars(token.text.data(), tokenEnd, value);
        if (result.ec == std::errc::result_out_of_range) {
            if (!magnitudeBelowOne(token.integerDigits.data(), tokenEnd)) {
                fail(Category::numberTooLarge, frame);
            }
            value = token.negative ? -0.0 : 0.0; // below the smallest subnormal
        } else if (result.ec != std::errc{} || result.ptr != tokenEnd || !std::isfinite(value)) {
            fail(Category::numberTooLarge, frame);
        }
        buildIntoNullStrictJsonReader(out, Json::value_t::number_float);
        *out.get_ptr<Json::number_float_t*>() = value;
    }

    // Most numbers of a record are short: up to nineteen digits in all and,
    // with a fraction or an exponent, a value both of whose parts a double holds
    // exactly (digits below 2^53, a power of ten within 10^22), so that one
    // multiplication or division rounds once, to the nearest, as from_chars
    // does. Such a token is read in one pass. False, with the cursor where it
    // was, for every other token, which the full grammar then reads.
    static bool readShortNumber(JsonTokenizer& tokens, Json& out) {
        const std::string_view rest = tokens.remaining();
        const char* cursor = rest.data();
        const char* const end = cursor + rest.size();
        const auto atDigit = [&] { return cursor != end && isDigitStrictJsonReader(*cursor); };
        const bool negative = *cursor == '-';
        if (negative) {
            ++cursor;
        }
        if (!atDigit()) {
            return false;
        }
        // Unsigned, so more than nineteen digits wrap harmlessly before the
        // count refuses them.
        std::uint64_t digits = 0;
        const char* const digitsStart = cursor;
        const auto gather = [&] {
            for (; atDigit(); ++cursor) {
                digits = digits * 10 + static_cast<std::uint64_t>(*cursor - '0');
            }
        };
        if (*cursor == '0') {
            ++cursor; // a leading zero stands alone
        } else {
            gather();
        }
        int fractionDigits = 0;
        bool integral = true;
        if (cursor != end && *cursor == '.') {
            ++cursor;
            if (!atDigit()) {
                return false;
            }
            const char* const fractionStart = cursor;
            gather();
            fractionDigits = static_cast<int>(cursor - fractionStart);
            integral = false;
        }
        const auto digitCount = cursor - digitsStart - (integral ? 0 : 1);
        int exponent = 0;
        if (cursor != end && (*cursor == 'e' || *cursor == 'E')) {
            ++cursor;
            const bool negativeExponent = cursor != end && *cursor == '-';
            if (cursor != end && (*cursor == '+' || *cursor == '-')) {
                ++cursor;
            }
            const char* const exponentStart = cursor;
            for (; atDigit() && cursor - exponentStart < 3; ++cursor) {
                exponent = exponent * 10 + (*cursor - '0');
            }
            if (cursor == exponentStart || atDigit()) {
                return false; // no digits, or more than three
            }
            exponent = negativeExponent ? -exponent : exponent;
            integral = false;
        }
        const auto index = static_cast<std::size_t>(cursor - rest.data());
        // Nineteen digits fit the 64 bits they were gathered in.
        if (digitCount > 19) {
            return false;
        }
        if (integral) {
            if (!negative) {
                buildIntoNullStrictJsonReader(out, Json::value_t::number_unsigned);
                *out.get_ptr<Json::number_unsigned_t*>() = digits;
            } else if (digits == 0) {
                buildIntoNullStrictJsonReader(out, Json::value_t::number_float);
                *out.get_ptr<Json::number_float_t*>() = -0.0; // "-0" is how the writer spells the double -0.0
            } else {
                constexpr std::uint64_t kMostNegativeMagnitude = std::uint64_t{1} << 63;
                if (digits > kMostNegativeMagnitude) {
                    return false; // the nearest double, which the full grammar gives
                }
                buildIntoNullStrictJsonReader(out, Json::value_t::number_integer);
                *out.get_ptr<Json::number_integer_t*>() = digits == kMostNegativeMagnitude
                    ? std::numeric_limits<std::int64_t>::min()
                    : -static_cast<std::int64_t>(digits);
            }
            tokens.advance(index);
            return true;
        }
        // Powers of ten a double holds exactly.
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const int power = exponent - fractionDigits;
        if (digits > (std::uint64_t{1} << 53) || power < -22 || power > 22) {
            return false;
        }
        const auto magnitude = static_cast<double>(digits);
        const double value = power < 0 ? magnitude / kPowers[-power] : magnitude * kPowers[power];
        buildIntoNullStrictJsonReader(out, Json::value_t::number_float);
        *out.get_ptr<Json::number_float_t*>() = negative ? -value : value;
        tokens.advance(index);
        return true;
    }

    // False when the digits do not fit a 64-bit integer of the token's sign.
    static bool readInteger(Json& out, bool negative, std::string_view digits) {
        std::uint64_t magnitude = 0;
        for (const char digit : digits) {
            const auto value = static_cast<std::uint64_t>(digit - '0');
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - value) / 10) {
                return false;
            }
            magnitude = magnitude * 10 + value;
        }
        if (!negative) {
            buildIntoNullStrictJsonReader(out, Json::value_t::number_unsigned);
            *out.get_ptr<Json::number_unsigned_t*>() = magnitude;
            return true;
        }
        if (magnitude == 0) {
            buildIntoNullStrictJsonReader(out, Json::value_t::number_float);
            *out.get_ptr<Json::number_float_t*>() = -0.0; // "-0" is how the writer spells the double -0.0
            return true;
        }
        constexpr std::uint64_t kMostNegativeMagnitude = std::uint64_t{1} << 63;
        if (magnitude > kMostNegativeMagnitude) {
            return false;
        }
        buildIntoNullStrictJsonReader(out, Json::value_t::number_integer);
        *out.get_ptr<Json::number_integer_t*>() = magnitude == kMostNegativeMagnitude
            ? std::numeric_limits<std::int64_t>::min()
            : -static_cast<std::int64_t>(magnitude);
        return true;
    }

    // For a number token out of the double range: true when it underflowed.
    static bool magnitudeBelowOne(const char* digits, const char* tokenEnd) {
        // Decimal exponent of the first significant digit, then add the written exponent.
        long long position = 0; // digits before the decimal point
        long long significant = std::numeric_limits<long long>::min();
        const char* cursor = digits;
        for (; cursor != tokenEnd && isDigitStrictJsonReader(*cursor); ++cursor, ++position) {
            if (*cursor != '0' && significant == std::numeric_limits<long long>::min()) {
                significant = position;
            }
        }
        long long leadingPower = 0;
        if (significant != std::numeric_limits<long long>::min()) {
            leadingPower = position - 1 - significant;
        } else {
            leadingPower = 0;
            if (cursor != tokenEnd && *cursor == '.') {
                ++cursor;
                long long fractionIndex = 0;
                for (; cursor != tokenEnd && isDigitStrictJsonReader(*cursor); ++cursor, ++fractionIndex) {
                    if (*cursor != '0') {
                        leadingPower = -(fractionIndex + 1);
                        break;
                    }
                }
            }
        }
        while (cursor != tokenEnd && *cursor != 'e' && *cursor != 'E') {
            ++cursor;
        }
        long long exponent = 0;
        if (cursor != tokenEnd) {
            ++cursor;
            const bool negativeExponent = *cursor == '-';
            if (*cursor == '+' || *cursor == '-') {
                ++cursor;
            }
            for (; cursor != tokenEnd; ++cursor) {
                exponent = std::min(exponent * 10 + (*cursor - '0'), 1'000'000'000LL);
            }
            if (negativeExponent) {
                exponent = -exponent;
            }
        }
        return leadingPower + exponent < 0;
    }

    JsonTokenizer tokens_;
    std::size_t maximumDepth_;
    std::size_t maximumValues_;
    std::size_t values_ = 0;
    bool nfc_;
    bool deferTokenErrors_;
    std::optional<JsonReadError> deferredError_;
    std::vector<Json> pendingElements_;
};

} // namespace

Json parseStrictJson(std::string_view text, const StrictJsonOptions& limits) {
    if (text.size() > limits.maximumBytes) {
        throw JsonReadError(Category::tooLarge, {});
    }
    Parser parser(text, limits);
    return parser.parseDocument(limits.allowScalarTopLevel);
}

} // namespace tessory::platform
