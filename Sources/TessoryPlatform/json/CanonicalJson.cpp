/*
 * Writes a JSON value as compact text whose member order and slash escaping follow the given
 * options, so equal values give equal bytes once the keys are sorted. A `Writer` walks the value
 * recursively and appends to one string; for a digest that string is only a chunk, passed to the
 * hash and emptied whenever it grows large. Strings are checked as UTF-8 while they are copied,
 * and doubles go through `writeJsonDouble`. Failures are thrown as `CanonicalJsonError`, and the
 * appending functions first cut the output back to its length on entry.
 */
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include "TessoryPlatform/text/Utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tessory::platform {
namespace {

const char* describe(CanonicalJsonErrorCase kind) {
    switch (kind) {
    case CanonicalJsonError::Case::nonFiniteNumber: return "JSON writer: a number is not finite";
    case CanonicalJsonError::Case::invalidUtf8: return "JSON writer: a string is not valid UTF-8";
    case CanonicalJsonError::Case::unsupportedValue: return "JSON writer: a value has no JSON form";
    case CanonicalJsonError::Case::tooDeep: return "JSON writer: the value is nested too deeply";
    }
    return "JSON writer: failed";
}

// 0: copy as is; 1: escape (the character itself decides how).
constexpr std::array<std::uint8_t, 128> makeEscapeTable(bool escapeSlashes) {
    std::array<std::uint8_t, 128> table{};
    for (int character = 0; character < 0x20; ++character) {
        table[static_cast<std::size_t>(character)] = 1;
    }
    table['"'] = 1;
    table['\\'] = 1;
    if (escapeSlashes) {
        table['/'] = 1;
    }
    return table;
}

// Both tables are built at compile time, so the choice of slash handling costs one pointer per
// string rather than a test per byte.
constexpr auto kEscapeWithSlash = makeEscapeTable(true);
constexpr auto kEscapeWithoutSlash = makeEscapeTable(false);

void appendEscape(std::string& out, unsigned char character) {
    switch (character) {
    case '"': out.append("\\\"", 2); return;
    case '\\': out.append("\\\\", 2); return;
    case '/': out.append("\\/", 2); return;
    case '\b': out.append("\\b", 2); return;
    case '\f': out.append("\\f", 2); return;
    case '\n': out.append("\\n", 2); return;
    case '\r': out.append("\\r", 2); return;
    case '\t': out.append("\\t", 2); return;
    default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[character >> 4], kHex[character & 0x0F]};
        out.append(escaped, 6);
        return;
    }
    }
}

// Whether any of the eight bytes in `word` needs a look of its own: a byte
// at or above 0x80 (UTF-8 to check), below 0x20, '"', '\\' or, when asked,
// '/'. Each test is exact for "some byte matches", so a clear word holds only
// bytes copied as they are.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

constexpr std::uint64_t hasByte(std::uint64_t word, unsigned char value) noexcept {
    // The XOR turns a matching byte into 0, and subtracting 1 from that sets its high bit. The
    // borrow can also flag a 0x01 byte just above a match, but only when there is a real match
    // below it, so the answer for the whole word stays right.
    const std::uint64_t difference = word ^ (kEveryByte * value);
    return (difference - kEveryByte) & ~difference & kHighBits;
}

constexpr bool needsLook(std::uint64_t word, bool escapeSlashes) noexcept {
    // The second term finds bytes below 0x20: 0x1F minus 0x20 wraps to 0xFF and sets the high bit,
    // while 0x20 gives 0 and does not. Bytes from 0x80 up are masked out of it by `~word`, the
    // first term having caught them already.
    const std::uint64_t special = (word & kHighBits) | ((word - kEveryByte * 0x20) & ~word & kHighBits) |
        hasByte(word, '"') | hasByte(word, '\\') | (escapeSlashes ? hasByte(word, '/') : 0);
    return special != 0;
}

// Copies `text` in runs: the bytes from `runStart` to `index` are checked but not yet appended,
// and an escape flushes them. When this throws, `out` may already hold part of the string, so the
// callers must cut it back.
void appendStringBody(std::string& out, std::string_view text, bool escapeSlashes) {
    const auto& table = escapeSlashes ? kEscapeWithSlash : kEscapeWithoutSlash;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t runStart = 0;
    std::size_t index = 0;
    while (index < size) {
        // Tokens and digests are long runs of plain ASCII: pass them a word at a time.
        std::uint64_t word = 0;
        // The size test comes first so that a load never reads past the end, and `memcpy` is used
        // because `bytes + index` need not be aligned. The last one to seven bytes go through the
        // single-byte path below.
        while (index + sizeof word <= size &&
               (std::memcpy(&word, bytes + index, sizeof word), !needsLook(word, escapeSlashes))) {
            index += sizeof word;
        }
        // The word loop can land exactly on the end, as with an 8-byte plain string, and there is
        // then no byte left to read.
        if (index >= size) {
            break;
        }
        const unsigned char character = bytes[index];
        if (character < 0x80) {
            if (table[character] != 0) {
                out.append(text.data() + runStart, index - runStart);
                appendEscape(out, character);
                runStart = index + 1;
            }
            ++index;
            continue;
        }
        // The count of remaining bytes is passed along, so a sequence cut off by the end of the
        // text can be told from a whole one. A valid sequence just lengthens the run and is copied
        // unchanged.
        const std::size_t length = utf8::multiByteSequenceLength(bytes + index, size - index);
        if (length == 0) {
            throw CanonicalJsonError(CanonicalJsonError::Case::invalidUtf8);
        }
        index += length;
    }
    out.append(text.data() + runStart, size - runStart);
}

// Compares folded bytes first, then length, then the raw bytes. The last step orders names that
// differ only in case, "Key" before "key", so two different keys never tie and the sorted output
// does not depend on the order they came in. Folding is to lower case, which puts "_" (0x5F)
// before every letter.
bool caseInsensitiveLess(std::string_view left, std::string_view right) noexcept {
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t index = 0; index < common; ++index) {
        auto fold = [](char character) {
            const auto byte = static_cast<unsigned char>(character);
            return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
        };
        const unsigned char leftByte = fold(left[index]);
        const unsigned char rightByte = fold(right[index]);
        if (leftByte != rightByte) {
            return leftByte < rightByte;
        }
    }
    if (left.size() != right.size()) {
        return left.size() < right.size();
    }
    return left < right;
}

// Writes one value, with the output, options and optional digest borrowed from the caller, so all
// of them must outlive it. With a digest, `out_` holds just the bytes not hashed yet; without one,
// `drain` does nothing and the text builds up in `out_`.
template <class Json>
class Writer {
public:
    Writer(std::string& out, const CanonicalJsonOptions& options, Sha256Stream* digest = nullptr)
        : out_(out), options_(options), digest_(digest) {}

    // Hands what is written so far to the digest, so a large value never lives
    // as one string (whose growth, in pages the kernel must fault in, costs
    // more than the writing).
    void drain() {
        if (digest_ != nullptr) {
            digest_->update(asBytes(out_));
            out_.clear();
        }
    }

    // `depth` is the number of arrays and objects around this value. Strings and containers are
    // reached through `get_ptr`, so the walk copies none of them.
    void write(const Json& value, std::size_t depth) {
        using Type = nlohmann::json::value_t;
        switch (value.type()) {
        case Type::null: out_.append("null", 4); return;
        case Type::boolean:
            if (value.template get<bool>()) {
                out_.append("true", 4);
            } else {
                out_.append("false", 5);
            }
            return;
        case Type::number_integer:
            appendInteger(*value.template get_ptr<const typename Json::number_integer_t*>());
            return;
        case Type::number_unsigned:
            appendInteger(*value.template get_ptr<const typename Json::number_unsigned_t*>());
            return;
        case Type::number_float:
            appendJsonDouble(out_, *value.template get_ptr<const typename Json::number_float_t*>());
            return;
        case Type::string: appendQuoted(*value.template get_ptr<const typename Json::string_t*>()); return;
        case Type::array: writeArray(*value.template get_ptr<const typename Json::array_t*>(), depth); return;
        case Type::object: writeObject(*value.template get_ptr<const typename Json::object_t*>(), depth); return;
        // These two kinds leave the switch and end in the throw below.
        case Type::binary:
        case Type::discarded: break;
        }
        throw CanonicalJsonError(CanonicalJsonError::Case::unsupportedValue);
    }

private:
    using Member = std::pair<const std::string*, const Json*>;

    template <class Integer>
    void appendInteger(Integer number) {
        // The longest 64-bit integer text has 20 characters ("-9223372036854775808"), so
        // `to_chars` cannot run out of room and its error is not looked at.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        out_.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
    }

    void appendQuoted(std::string_view text) {
        out_.push_back('"');
        appendStringBody(out_, text, options_.escapeSlashes);
        out_.push_back('"');
    }

    void enter(std::size_t depth) const {
        // The outermost container has depth 0, so exactly `kMaximumWriteDepth` nested containers
        // are accepted and one more throws. This bounds the recursion; an empty container counts
        // as well.
        if (depth >= kMaximumWriteDepth) {
            throw CanonicalJsonError(CanonicalJsonError::Case::tooDeep);
        }
    }

    void writeArray(const typename Json::array_t& elements, std::size_t depth) {
        enter(depth);
        out_.push_back('[');
        bool first = true;
        for (const auto& element : elements) {
            if (!first) {
                out_.push_back(',');
            }
            first = false;
            write(element, depth + 1);
            drainWhenFull();
        }
        out_.push_back(']');
    }

    bool iterationOrderIsFinal() const {
        // Under `asGiven` the container's own iteration order is taken, which for `ordered_json`
        // is insertion order and for `json` is sorted by key.
        if (options_.keyOrder == JsonKeyOrder::asGiven) {
            return true;
        }
        // std::map<std::string, ...> already iterates in byte order.
        return options_.keyOrder == JsonKeyOrder::utf8Bytes && std::is_same_v<Json, nlohmann::json>;
    }

    void writeMember(const std::string& key, const Json& member, bool first, std::size_t depth) {
        if (!first) {
            out_.push_back(',');
        }
        appendQuoted(key);
        out_.push_back(':');
        write(member, depth + 1);
        drainWhenFull();
    }

    void writeObject(const typename Json::object_t& members, std::size_t depth) {
        enter(depth);
        out_.push_back('{');
        if (iterationOrderIsFinal()) {
            bool first = true;
            for (const auto& [key, member] : members) {
                writeMember(key, member, first, depth);
                first = false;
            }
        } else {
            // Members are sorted in a scratch area shared by all depths; nested
            // objects push above this object's range, so indices stay valid.
            const std::size_t begin = scratch_.size();
            for (const auto& [key, member] : members) {
                // Only pointers are kept, so sorting moves neither keys nor values; the value
                // being written must not change meanwhile.
                scratch_.emplace_back(&key, &member);
            }
            const std::size_t end = scratch_.size();
            const auto order = options_.keyOrder;
            std::sort(scratch_.begin() + static_cast<std::ptrdiff_t>(begin),
                      scratch_.begin() + static_cast<std::ptrdiff_t>(end),
                      [order](const Member& left, const Member& right) {
                          return jsonKeyLess(*left.first, *right.first, order);
                      });
            for (std::size_t index = begin; index < end; ++index) {
                // The pair is copied out on purpose: writing the member may push a nested object's
                // members and reallocate `scratch_`, which would leave a reference dangling.
                const auto [key, member] = scratch_[index];
                writeMember(*key, *member, index == begin, depth);
            }
            // Gives back this object's range. If it used places 0 to 2, a nested object with two
            // members takes 3 and 4 and shrinks the area to 3 entries again before the next member
            // is read.
            scratch_.resize(begin);
        }
        out_.push_back('}');
    }

    void drainWhenFull() {
        constexpr std::size_t kDigestChunk = 64 * 1024;
        // Runs after each element and member, not inside a string, so one long string can still
        // take the chunk well past this size.
        if (digest_ != nullptr && out_.size() >= kDigestChunk) {
            drain();
        }
    }

    std::string& out_;
    const CanonicalJsonOptions& options_;
    Sha256Stream* digest_;
    std::vector<Member> scratch_;
};

template <class Json>
Sha256Digest digestValue(const Json& value, const CanonicalJsonOptions& options) {
    Sha256Stream digest;
    std::string chunk;
    // The room above the 64 KiB drain mark lets a single element add up to 16 KiB before the
    // string has to grow.
    chunk.reserve(80 * 1024);
    Writer<Json> writer(chunk, options, &digest);
    writer.write(value, 0);
    // Hashes what is left below the drain mark; without it a small value would add nothing to the
    // digest.
    writer.drain();
    return digest.finish();
}

template <class Json>
void appendValue(std::string& out, const Json& value, const CanonicalJsonOptions& options) {
    const std::size_t sizeOnEntry = out.size();
    try {
        Writer<Json> writer(out, options);
        writer.write(value, 0);
    } catch (...) {
        // Shrinking back to the old length leaves `out` with the text it had on entry, whatever
        // was written before the failure.
        out.resize(sizeOnEntry);
        throw;
    }
}

} // namespace

CanonicalJsonError::CanonicalJsonError(Case errorCase) : CaseError(errorCase, describe(errorCase)) {}

// A strict ordering fit for `std::sort`. `asGiven` has no order of its own and would compare bytes
// here, but the writer does not sort in that case.
bool jsonKeyLess(std::string_view left, std::string_view right, JsonKeyOrder order) noexcept {
    if (order == JsonKeyOrder::caseInsensitive) {
        return caseInsensitiveLess(left, right);
    }
    // std::string_view compares through char_traits<char>, which orders bytes as unsigned.
    return left < right;
}

void appendJsonString(std::string& out, std::string_view text, bool escapeSlashes) {
    // `text` must not view into `out`: the appends may move its buffer.
    const std::size_t sizeOnEntry = out.size();
    try {
        out.push_back('"');
        appendStringBody(out, text, escapeSlashes);
        out.push_back('"');
    } catch (...) {
        out.resize(sizeOnEntry);
        throw;
    }
}

// Writes at `out` and returns the end of the text, with no terminating NUL. The caller provides
// `kJsonDoubleRoom` bytes, and a value that is not finite throws before any byte is written.
char* writeJsonDouble(char* out, double value) {
    if (!std::isfinite(value)) {
        throw CanonicalJsonError(CanonicalJsonError::Case::nonFiniteNumber);
    }
    const auto put = [&out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        out += text.size();
    };
    // Zero is handled apart because the integer path below would lose the sign of -0.0.
    if (value == 0) {
        put(std::signbit(value) ? "-0" : "0");
        return out;
    }
    // A whole number up to 2^53 (times in milliseconds, counts) is written in
    // plain decimal below, and its shortest round-trip digits are its own
    // digits, every integer there being a double: its integer's digits are
    // the same text, without the scientific detour.
    constexpr double kLargestDecimal = 9007199254740992.0; // 2^53
    // The bound also keeps the cast to `int64_t` in range. 1e15 leaves here as "1000000000000000",
    // while 0.5 fails the `trunc` test and goes on.
    if (std::fabs(value) <= kLargestDecimal && std::trunc(value) == value) {
        return std::to_chars(out, out + kJsonDoubleRoom, static_cast<std::int64_t>(value)).ptr;
    }
    // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)dd[d].
    char scientific[32];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const std::string_view text(scientific, static_cast<std::size_t>(result.ptr - scientific));
    const std::size_t exponentMark = text.find('e');
    std::string_view mantissa = text.substr(0, exponentMark);
    int exponent = 0;
    // `from_chars` takes a minus but no plus, so a plus is stepped over: "1.5e+300" is read from
    // "300", and "2.5e-07" from "-07".
    std::from_chars(text.data() + exponentMark + (text[exponentMark + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);

    const bool negative = mantissa.front() == '-';
    if (negative) {
        mantissa.remove_prefix(1);
        *out++ = '-';
    }
    // Shortest round-trip form needs at most 17 significant digits for a double, so 20 places are
    // enough.
    char digits[20];
    std::size_t digitCount = 0;
    for (const char character : mantissa) {
        if (character != '.') {
            digits[digitCount++] = character;
        }
    }

    // Exponent form is for values beyond 2^53 and below 1e-4: 0.00001 becomes "1e-05" and 1e22
    // becomes "1e+22", while 0.0001 stays decimal.
    if (std::fabs(value) > kLargestDecimal || exponent < -4) {
        *out++ = digits[0];
        if (digitCount > 1) {
            *out++ = '.';
            put({digits + 1, digitCount - 1});
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        // The exponent has at least two digits, so a single one gets a leading zero; the largest,
        // 324, needs three.
        if (magnitude < 10) {
            *out++ = '0';
        }
        return std::to_chars(out, out + 4, magnitude).ptr;
    }
    if (exponent >= 0) {
        // An exponent of n means n + 1 digits before the point: 123.456 has the digits "123456"
        // and exponent 2, so three of them go in front and "456" behind.
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digitCount <= integerDigits) {
            put({digits, digitCount});
            std::memset(out, '0', integerDigits - digitCount);
            out += integerDigits - digitCount;
        } else {
            put({digits, integerDigits});
            *out++ = '.';
            put({digits + integerDigits, digitCount - integerDigits});
        }
        return out;
    }
    put("0.");
    // 0.00123 is 1.23e-03, so two zeros follow "0." before the digits "123".
    std::memset(out, '0', static_cast<std::size_t>(-exponent - 1));
    out += -exponent - 1;
    put({digits, digitCount});
    return out;
}

void appendJsonDouble(std::string& out, double value) {
    char text[kJsonDoubleRoom];
    // The number is complete in the local buffer before the append, so a throw for a non-finite
    // value leaves `out` untouched.
    out.append(text, writeJsonDouble(text, value));
}

void appendCanonicalJson(std::string& out, const nlohmann::json& value, const CanonicalJsonOptions& options) {
    appendValue(out, value, options);
}

void appendCanonicalJson(std::string& out, const nlohmann::ordered_json& value, const CanonicalJsonOptions& options) {
    appendValue(out, value, options);
}

std::string canonicalJson(const nlohmann::json& value, const CanonicalJsonOptions& options) {
    std::string out;
    appendValue(out, value, options);
    return out;
}

std::string canonicalJson(const nlohmann::ordered_json& value, const CanonicalJsonOptions& options) {
    std::string out;
    appendValue(out, value, options);
    return out;
}

// Gives the hash of the same bytes that `canonicalJson` returns for these options, without holding
// the whole text at once.
Sha256Digest canonicalJsonSha256(const nlohmann::json& value, const CanonicalJsonOptions& options) {
    return digestValue(value, options);
}

Sha256Digest canonicalJsonSha256(const nlohmann::ordered_json& value, const CanonicalJsonOptions& options) {
    return digestValue(value, options);
}

Bytes canonicalJsonBytes(const nlohmann::json& value, const CanonicalJsonOptions& options) {
    return toBytes(canonicalJson(value, options));
}

Bytes canonicalJsonBytes(const nlohmann::ordered_json& value, const CanonicalJsonOptions& options) {
    return toBytes(canonicalJson(value, options));
}

} // namespace tessory::platform
