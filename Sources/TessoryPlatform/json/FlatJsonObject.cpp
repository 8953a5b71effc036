#include "TessoryPlatform/json/FlatJsonObject.hpp"

#include "TessoryPlatform/base/ByteLeftPack.hpp"
#include "TessoryPlatform/base/CpuFeatures.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tessory::platform {

namespace {

// Whether a byte may stand in a string as itself for the quick read: printable
// ASCII other than quote and backslash.
constexpr std::array<bool, 256> kPlainStringBytes = [] {
    std::array<bool, 256> table{};
    for (std::size_t byte = 0x20; byte <= 0x7E; ++byte) table[byte] = byte != '"' && byte != '\\';
    return table;
}();

// Whether none of eight bytes is a control, quote, backslash, DEL or non-ASCII
// byte: the usual bit tricks, exact as yes/no answers.
bool plainWord(const unsigned char* bytes) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    const auto hasZeroByte = [](std::uint64_t value) { return ((value - kOnes) & ~value & kHighs) != 0; };
    const bool below0x20 = ((word - kOnes * 0x20) & ~word & kHighs) != 0;
    return (word & kHighs) == 0 && !below0x20 && !hasZeroByte(word ^ (kOnes * '"')) &&
        !hasZeroByte(word ^ (kOnes * '\\')) && !hasZeroByte(word ^ (kOnes * 0x7F));
}

// Moves past one string's contents and its closing quote. Only printable ASCII
// and the escape "\/" pass; anything else is left to the strict reader.
bool skipString(std::string_view text, std::size_t& at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t index = at;
    while (true) {
#if defined(__SSE2__)
        // Sixteen bytes at a time: a control or a byte of 0x80 or more (below
        // 0x20 as a signed byte), quote or DEL ends the run, and so does a
        // backslash unless a slash follows it ("\/", as every slash of a
        // Base64 text is written): those pass without a branch of their own.
        const __m128i below = _mm_set1_epi8(0x20);
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i slash = _mm_set1_epi8('/');
        const __m128i del = _mm_set1_epi8(0x7F);
        while (index + 17 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index + 1));
            const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(chunk, below), _mm_cmpeq_epi8(chunk, quote)),
                                              _mm_cmpeq_epi8(chunk, del));
            const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(next, slash), _mm_cmpeq_epi8(chunk, backslash));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stop, lone)));
            if (mask != 0) {
                index += static_cast<std::size_t>(__builtin_ctz(mask));
                break;
            }
            index += 16;
        }
#endif
        while (index + sizeof(std::uint64_t) <= size && plainWord(bytes + index)) index += sizeof(std::uint64_t);
        while (index < size && kPlainStringBytes[bytes[index]]) ++index;
        if (index >= size) return false;
        if (bytes[index] == '"') {
            at = index + 1;
            return true;
        }
        if (bytes[index] != '\\' || index + 1 >= size || bytes[index + 1] != '/') return false;
        index += 2;
    }
}

// "0" or a non-zero digit and more digits, optionally after "-", within int64.
// "-0" is left to the strict reader.
std::optional<std::int64_t> scanInteger(std::string_view text, std::size_t& at) {
    const bool negative = text[at] == '-';
    if (negative) ++at;
    const std::size_t first = at;
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint64_t>::max() / 10;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (magnitude > kLimit) return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[at] - '0');
        if (magnitude < static_cast<std::uint64_t>(text[at] - '0')) return std::nullopt;
        ++at;
    }
    const std::size_t digits = at - first;
    if (digits == 0 || digits > 19 || (digits > 1 && text[first] == '0')) return std::nullopt;
    if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E')) return std::nullopt;
    constexpr auto kMaximum = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude == 0 || magnitude > kMaximum + 1) return std::nullopt;
        return magnitude == kMaximum + 1 ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMaximum) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

#if defined(__x86_64__)
// The scan let through no escape but "\/", so dropping each backslash
// unescapes: sixteen bytes at a time, with no branch per escape. Returns how
// far into `raw` it went, a whole number of sixteens (no store reaches past
// that place in `out`, which has `raw.size()` bytes); `used` is what it
// wrote. An escape split across two sixteens loses its backslash in the
// first and keeps its slash in the next.
__attribute__((target("ssse3"))) std::size_t unescapeSixteens(std::string_view raw, char* out, std::size_t& used) {
    const __m128i backslash = _mm_set1_epi8('\\');
    std::size_t index = 0;
    for (; index + 16 <= raw.size(); index += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw.data() + index));
        const auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, backslash)));
        used += storeUnmarked16(chunk, marks, out + used);
    }
    return index;
}
#endif

bool skipLiteral(std::string_view text, std::size_t& at, std::string_view literal) {
    if (text.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    return true;
}

} // namespace

std::optional<FlatJsonObject> FlatJsonObject::scan(std::string_view text, std::size_t maximumMembers) {
    FlatJsonObject object;
    std::size_t at = 0;
    if (text.size() < 2 || text.front() != '{') return std::nullopt;
    ++at;
    if (text[at] == '}') return at + 1 == text.size() ? std::optional(std::move(object)) : std::nullopt;
    while (true) {
        if (object.count_ == std::min(maximumMembers, kMaximumMembers)) return std::nullopt;
        if (at >= text.size() || text[at] != '"') return std::nullopt;
        const std::size_t nameStart = ++at;
        if (!skipString(text, at)) return std::nullopt;
        Member member{text.substr(nameStart, at - 1 - nameStart), Kind::string, {}};
        // An escaped name could equal another spelt plainly; leave it to the strict reader.
        if (member.name.find('\\') != std::string_view::npos || object.contains(member.name)) return std::nullopt;
        if (at >= text.size() || text[at] != ':') return std::nullopt;
        if (++at >= text.size()) return std::nullopt;

        const char first = text[at];
        if (first == '"') {
            const std::size_t valueStart = ++at;
            if (!skipString(text, at)) return std::nullopt;
            member.raw = text.substr(valueStart, at - 1 - valueStart);
        } else if (first == '-' || (first >= '0' && first <= '9')) {
            const auto value = scanInteger(text, at);
            if (!value) return std::nullopt;
            member.kind = Kind::integer;
            member.integer = *value;
        } else if (skipLiteral(text, at, "true") || skipLiteral(text, at, "false")) {
            member.kind = Kind::boolean;
            member.boolean = first == 't';
        } else {
            return std::nullopt;
        }
        object.members_[object.count_++] = member;

        if (at >= text.size()) return std::nullopt;
        if (text[at] == ',') {
            ++at;
            continue;
        }
        if (text[at] == '}' && at + 1 == text.size()) return object;
        return std::nullopt;
    }
}

const FlatJsonObject::Member* FlatJsonObject::find(std::string_view name) const noexcept {
    const auto all = members();
    const auto found = std::ranges::find(all, name, &Member::name);
    return found == all.end() ? nullptr : &*found;
}

std::optional<std::string> FlatJsonObject::string(std::string_view name) const {
    std::string value;
    if (!stringInto(name, value)) return std::nullopt;
    return value;
}

bool FlatJsonObject::stringInto(std::string_view name, std::string& value) const {
    const auto* member = find(name);
    if (member == nullptr || member->kind != Kind::string) return false;
    // The scan let through no escape but "\/": each "\/" becomes "/", and
    // the runs between them are copied as they are.
    const std::string_view raw = member->raw;
    value.resize_and_overwrite(raw.size(), [&](char* out, std::size_t) {
        std::size_t used = 0;
        std::size_t index = 0;
#if defined(__x86_64__)
        if (cpuHasSsse3()) index = unescapeSixteens(raw, out, used);
#endif
        while (index < raw.size()) {
            if (raw[index] == '\\') {
                out[used++] = '/';
                index += 2;
            } else {
                out[used++] = raw[index++];
            }
        }
        return used;
    });
    return true;
}

std::optional<std::int64_t> FlatJsonObject::integer(std::string_view name) const {
    const auto* member = find(name);
    if (member == nullptr || member->kind != Kind::integer) return std::nullopt;
    return member->integer;
}

std::optional<bool> FlatJsonObject::boolean(std::string_view name) const {
    const auto* member = find(name);
    if (member == nullptr || member->kind != Kind::boolean) return std::nullopt;
    return member->boolean;
}

bool FlatJsonObject::namesWithin(std::span<const std::string_view> names) const {
    return std::ranges::all_of(
        members(), [&](const Member& member) { return std::ranges::find(names, member.name) != names.end(); });
}

} // namespace tessory::platform
