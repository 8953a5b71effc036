#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include "TessoryPlatform/text/Utf8.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::platform {
namespace {

using Json = nlohmann::json;
using Category = JsonReadErrorCategory;

bool isAscii(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(),
                       [](char character) { return static_cast<unsigned char>(character) < 0x80; });
}

// 1 for the bytes that end a plain run inside a string.
constexpr std::array<std::uint8_t, 256> makeStringStopTable() {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        table[byte] = (byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80) ? 1 : 0;
    }
    return table;
}
constexpr auto kStringStop = makeStringStopTable();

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

class Parser {
public:
    Parser(std::string_view text, const StrictJsonOptions& limits)
        : cursor_(text.data()), end_(text.data() + text.size()),
          maximumDepth_(std::min(limits.maximumDepth, kMaximumReadDepth)), nfc_(limits.duplicateKeysAfterNfc),
          deferTokenErrors_(limits.deferTokenErrors) {}

    Json parseDocument(bool allowScalarTopLevel) {
        Json document;
        skipWhiteSpace();
        if (!allowScalarTopLevel && (cursor_ == end_ || (*cursor_ != '{' && *cursor_ != '['))) {
            fail(Category::invalidSyntax, nullptr);
        }
        parseValue(document, 0, nullptr);
        skipWhiteSpace();
        if (cursor_ != end_) {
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

    [[noreturn]] void fail(Category category, const Frame* frame) const {
        throw JsonReadError(category, pathOf(frame));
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

    // After a member or element: true after a comma, false after the closing bracket.
    bool continueAfterItem(char closing, const Frame* frame) {
        skipWhiteSpace();
        if (consume(',')) {
            return true;
        }
        if (consume(closing)) {
            return false;
        }
        fail(Category::invalidSyntax, frame);
    }

    void parseValue(Json& out, std::size_t depth, const Frame* frame) {
        if (depth > maximumDepth_) {
            fail(Category::tooDeep, frame);
        }
        skipWhiteSpace();
        if (cursor_ == end_) {
            fail(Category::invalidSyntax, frame);
        }
        switch (*cursor_) {
        case '{': parseObject(out, depth, frame); return;
        case '[': parseArray(out, depth, frame); return;
        case '"':
            out = Json::value_t::string;
            parseString(*out.get_ptr<Json::string_t*>(), frame);
            return;
        default: break;
        }
        if (deferTokenErrors_) {
            parseBareTokenDeferringErrors(out, frame);
        } else {
            parseBareToken(out, frame);
        }
    }

    void parseBareToken(Json& out, const Frame* frame) {
        switch (*cursor_) {
        case 't':
            parseLiteral("true", frame);
            out = true;
            return;
        case 'f':
            parseLiteral("false", frame);
            out = false;
            return;
        case 'n':
            parseLiteral("null", frame);
            out = nullptr;
            return;
        default: parseNumber(out, frame); return;
        }
    }

    void parseBareTokenDeferringErrors(Json& out, const Frame* frame) {
        const char* tokenEnd = cursor_;
        while (tokenEnd != end_ && *tokenEnd != ' ' && *tokenEnd != '\t' && *tokenEnd != '\n' && *tokenEnd != '\r' &&
               *tokenEnd != ',' && *tokenEnd != ']' && *tokenEnd != '}') {
            ++tokenEnd;
        }
        if (tokenEnd == cursor_) {
            fail(Category::invalidSyntax, frame);
        }
        const char* const documentEnd = end_;
        end_ = tokenEnd;
        try {
            parseBareToken(out, frame);
            if (cursor_ != tokenEnd) {
                fail(Category::invalidSyntax, frame);
            }
        } catch (JsonReadError& error) {
            if (!deferredError_) {
                deferredError_ = std::move(error);
            }
            out = nullptr;
        }
        end_ = documentEnd;
        cursor_ = tokenEnd;
    }

    void parseLiteral(std::string_view literal, const Frame* frame) {
        if (static_cast<std::size_t>(end_ - cursor_) < literal.size() ||
            std::memcmp(cursor_, literal.data(), literal.size()) != 0) {
            fail(Category::invalidSyntax, frame);
        }
        cursor_ += literal.size();
    }

    void parseObject(Json& out, std::size_t depth, const Frame* frame) {
        ++cursor_;
        out = Json::value_t::object;
        auto& members = *out.get_ptr<Json::object_t*>();
        skipWhiteSpace();
        if (consume('}')) {
            return;
        }
        // Built on the first non-ASCII name: the NFC forms of every name so far.
        std::unique_ptr<std::set<std::string, std::less<>>> normalizedNames;
        while (true) {
            skipWhiteSpace();
            if (cursor_ == end_ || *cursor_ != '"') {
                fail(Category::invalidSyntax, frame);
            }
            std::string key;
            parseString(key, frame);
            const auto [member, inserted] = members.try_emplace(std::move(key));
            const Frame child{frame, &member->first, 0};
            if (!inserted) {
                fail(Category::duplicateKey, &child);
            }
            if (nfc_ && (normalizedNames || !isAscii(member->first))) {
                checkNormalizedName(normalizedNames, members, member->first, &child);
            }
            skipWhiteSpace();
            if (!consume(':')) {
                fail(Category::invalidSyntax, &child);
            }
            parseValue(member->second, depth + 1, &child);
            if (!continueAfterItem('}', frame)) {
                return;
            }
        }
    }

    void checkNormalizedName(std::unique_ptr<std::set<std::string, std::less<>>>& normalizedNames,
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

    void parseArray(Json& out, std::size_t depth, const Frame* frame) {
        ++cursor_;
        out = Json::value_t::array;
        auto& elements = *out.get_ptr<Json::array_t*>();
        skipWhiteSpace();
        if (consume(']')) {
            return;
        }
        while (true) {
            const Frame child{frame, nullptr, elements.size()};
            elements.emplace_back();
            parseValue(elements.back(), depth + 1, &child);
            if (!continueAfterItem(']', frame)) {
                return;
            }
        }
    }

    // Requires: the cursor is at the opening quotation mark.
    void parseString(std::string& out, const Frame* frame) {
        ++cursor_;
        const char* runStart = cursor_;
        while (true) {
            while (cursor_ != end_ && kStringStop[static_cast<unsigned char>(*cursor_)] == 0) {
                ++cursor_;
            }
            if (cursor_ == end_) {
                fail(Category::invalidSyntax, frame);
            }
            const auto byte = static_cast<unsigned char>(*cursor_);
            if (byte == '"') {
                out.append(runStart, cursor_);
                ++cursor_;
                return;
            }
            if (byte >= 0x80) {
                const std::size_t length = utf8::multiByteSequenceLength(
                    reinterpret_cast<const unsigned char*>(cursor_), static_cast<std::size_t>(end_ - cursor_));
                if (length == 0) {
                    fail(Category::invalidUtf8, frame);
                }
                cursor_ += length;
                continue;
            }
            if (byte != '\\') {
                fail(Category::invalidSyntax, frame); // an unescaped control character
            }
            out.append(runStart, cursor_);
            parseEscape(out, frame);
            runStart = cursor_;
        }
    }

    std::uint32_t readHexQuad(const Frame* frame) {
        if (end_ - cursor_ < 4) {
            fail(Category::invalidSyntax, frame);
        }
        std::uint32_t value = 0;
        for (int digit = 0; digit < 4; ++digit) {
            const int nibble = hexValue(*cursor_++);
            if (nibble < 0) {
                fail(Category::invalidSyntax, frame);
            }
            value = (value << 4) | static_cast<std::uint32_t>(nibble);
        }
        return value;
    }

    // Requires: the cursor is at the backslash.
    void parseEscape(std::string& out, const Frame* frame) {
        ++cursor_;
        if (cursor_ == end_) {
            fail(Category::invalidSyntax, frame);
        }
        switch (*cursor_++) {
        case '"': out.push_back('"'); return;
        case '\\': out.push_back('\\'); return;
        case '/': out.push_back('/'); return;
        case 'b': out.push_back('\b'); return;
        case 'f': out.push_back('\f'); return;
        case 'n': out.push_back('\n'); return;
        case 'r': out.push_back('\r'); return;
        case 't': out.push_back('\t'); return;
        case 'u': break;
        default: fail(Category::invalidSyntax, frame);
        }
        std::uint32_t scalar = readHexQuad(frame);
        if (scalar >= 0xDC00 && scalar <= 0xDFFF) {
            fail(Category::invalidSyntax, frame); // a low surrogate alone
        }
        if (scalar >= 0xD800 && scalar <= 0xDBFF) {
            if (end_ - cursor_ < 2 || cursor_[0] != '\\' || cursor_[1] != 'u') {
                fail(Category::invalidSyntax, frame); // a high surrogate alone
            }
            cursor_ += 2;
            const std::uint32_t low = readHexQuad(frame);
            if (low < 0xDC00 || low > 0xDFFF) {
                fail(Category::invalidSyntax, frame);
            }
            scalar = 0x10000 + ((scalar - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::appendScalar(out, scalar);
    }

    static bool isDigit(char character) noexcept { return character >= '0' && character <= '9'; }

    void skipDigits() noexcept {
        while (cursor_ != end_ && isDigit(*cursor_)) {
            ++cursor_;
        }
    }

    // One digit or more.
    void skipRequiredDigits(const Frame* frame) {
        if (cursor_ == end_ || !isDigit(*cursor_)) {
            fail(Category::invalidSyntax, frame);
        }
        skipDigits();
    }

    void parseNumber(Json& out, const Frame* frame) {
        const char* start = cursor_;
        const bool negative = consume('-');
        if (cursor_ == end_ || !isDigit(*cursor_)) {
            fail(Category::invalidSyntax, frame);
        }
        const char* integerStart = cursor_;
        if (*cursor_ == '0') {
            ++cursor_; // a leading zero stands alone; "01" fails on the "1" that follows
        } else {
            skipDigits();
        }
        const char* integerEnd = cursor_;
        bool integral = true;
        if (consume('.')) {
            skipRequiredDigits(frame);
            integral = false;
        }
        if (consume('e') || consume('E')) {
            if (!consume('+')) {
                consume('-');
            }
            skipRequiredDigits(frame);
            integral = false;
        }
        if (integral && readInteger(out, negative, integerStart, integerEnd)) {
            return;
        }
        double value = 0;
        const auto result = std::from_chars(start, cursor_, value);
        if (result.ec == std::errc::result_out_of_range) {
            if (!magnitudeBelowOne(integerStart, cursor_)) {
                fail(Category::numberTooLarge, frame);
            }
            value = negative ? -0.0 : 0.0; // below the smallest subnormal
        } else if (result.ec != std::errc{} || result.ptr != cursor_ || !std::isfinite(value)) {
            fail(Category::numberTooLarge, frame);
        }
        out = value;
    }

    // False when the digits do not fit a 64-bit integer of the token's sign.
    static bool readInteger(Json& out, bool negative, const char* digits, const char* digitsEnd) {
        std::uint64_t magnitude = 0;
        for (const char* digit = digits; digit != digitsEnd; ++digit) {
            const auto value = static_cast<std::uint64_t>(*digit - '0');
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - value) / 10) {
                return false;
            }
            magnitude = magnitude * 10 + value;
        }
        if (!negative) {
            out = static_cast<Json::number_unsigned_t>(magnitude);
            return true;
        }
        if (magnitude == 0) {
            out = -0.0; // "-0" is how the writer spells the double -0.0
            return true;
        }
        constexpr std::uint64_t kMostNegativeMagnitude = std::uint64_t{1} << 63;
        if (magnitude > kMostNegativeMagnitude) {
            return false;
        }
        out = magnitude == kMostNegativeMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                  : -static_cast<std::int64_t>(magnitude);
        return true;
    }

    // For a number token out of the double range: true when it underflowed.
    static bool magnitudeBelowOne(const char* digits, const char* tokenEnd) {
        // Decimal exponent of the first significant digit, then add the written exponent.
        long long position = 0; // digits before the decimal point
        long long significant = std::numeric_limits<long long>::min();
        const char* cursor = digits;
        for (; cursor != tokenEnd && isDigit(*cursor); ++cursor, ++position) {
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
                for (; cursor != tokenEnd && isDigit(*cursor); ++cursor, ++fractionIndex) {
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

    const char* cursor_;
    const char* end_;
    std::size_t maximumDepth_;
    bool nfc_;
    bool deferTokenErrors_;
    std::optional<JsonReadError> deferredError_;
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
