/*
 * Reads a restricted form of JSON object in one pass: a flat list of string, integer and boolean
 * members with no whitespace between tokens. The scan moves a single position forward through
 * small helpers that each check their own token and leave the position just after it. An empty
 * result means only that the text falls outside this form, so a stricter reader must decide
 * whether it is valid. The typed getters then look members up by name and return nothing on a
 * missing name or another kind.
 */
#include "TessoryPlatform/FlatJsonObject.hpp"

#include <algorithm>
#include <limits>

namespace tessory::platform {

namespace {

// Moves past one string's contents and its closing quote. Only printable ASCII
// and the escape "\/" pass; anything else is left to the strict reader.
bool skipString(std::string_view text, std::size_t& at) {
    // On entry the position is at the first byte after the opening quote. On success it is one
    // past the closing quote, so the contents end at position minus one.
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '"') {
            ++at;
            return true;
        }
        if (byte == '\\') {
            if (at + 1 >= text.size() || text[at + 1] != '/') return false;
            at += 2;
            continue;
        }
        // Bytes of non-ASCII UTF-8 are 0x80 or higher, so such text is refused here along with
        // control characters.
        if (byte < 0x20 || byte > 0x7E) return false;
        ++at;
    }
    return false;
}

// "0" or a non-zero digit and more digits, optionally after "-", within int64.
// "-0" is left to the strict reader.
std::optional<std::int64_t> scanInteger(std::string_view text, std::size_t& at) {
    // Reads text[at] unchecked; the caller must have seen a digit or a minus sign there.
    const bool negative = text[at] == '-';
    if (negative) ++at;
    const std::size_t first = at;
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint64_t>::max() / 10;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Above this limit the multiplication by ten would wrap, so it stops first.
        if (magnitude > kLimit) return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[at] - '0');
        // At exactly the limit, only the addition can wrap. 1844674407370955161 followed by 6
        // gives 0, which is less than 6 and so reveals the overflow; followed by 5 it still fits.
        if (magnitude < static_cast<std::uint64_t>(text[at] - '0')) return std::nullopt;
        ++at;
    }
    const std::size_t digits = at - first;
    // Refuses a lone minus sign and leading zeros: "0" passes, "007" does not. No int64 value
    // needs more than 19 digits.
    if (digits == 0 || digits > 19 || (digits > 1 && text[first] == '0')) return std::nullopt;
    // Without this, "1.5" would yield 1 and leave the position on the dot.
    if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E')) return std::nullopt;
    constexpr auto kMaximum = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative range reaches one further than the positive. Its magnitude,
        // 9223372036854775808, has no positive int64 form, so the minimum is returned directly
        // instead of being negated.
        if (magnitude == 0 || magnitude > kMaximum + 1) return std::nullopt;
        return magnitude == kMaximum + 1 ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMaximum) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

bool skipLiteral(std::string_view text, std::size_t& at, std::string_view literal) {
    // The position stays put on a mismatch, so the caller can try another literal at the same
    // place.
    if (text.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    return true;
}

} // namespace

std::optional<FlatJsonObject> FlatJsonObject::scan(std::string_view text, std::size_t maximumMembers) {
    FlatJsonObject object;
    std::size_t at = 0;
    // The length check also makes text[1] readable for the empty-object test below.
    if (text.size() < 2 || text.front() != '{') return std::nullopt;
    ++at;
    if (text[at] == '}') return at + 1 == text.size() ? std::optional(std::move(object)) : std::nullopt;
    while (true) {
        // Tested before each member is read: with a maximum of 2, a third member fails the scan,
        // and with 0 only "{}" passes.
        if (object.members_.size() == maximumMembers) return std::nullopt;
        if (at >= text.size() || text[at] != '"') return std::nullopt;
        const std::size_t nameStart = ++at;
        if (!skipString(text, at)) return std::nullopt;
        // In {"ab":1} the name starts at 2 and skipString leaves the position at 5, so the length
        // is 5 - 1 - 2 = 2.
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
        object.members_.push_back(member);

        if (at >= text.size()) return std::nullopt;
        if (text[at] == ',') {
            ++at;
            continue;
        }
        // The brace must be the last byte; even a trailing newline fails the scan.
        if (text[at] == '}' && at + 1 == text.size()) return object;
        return std::nullopt;
    }
}

const FlatJsonObject::Member* FlatJsonObject::find(std::string_view name) const noexcept {
    // A linear search is enough to be unambiguous, since the scan refuses repeated names.
    const auto found = std::ranges::find(members_, name, &Member::name);
    return found == members_.end() ? nullptr : &*found;
}

std::optional<std::string> FlatJsonObject::string(std::string_view name) const {
    const auto* member = find(name);
    if (member == nullptr || member->kind != Kind::string) return std::nullopt;
    std::string value;
    value.reserve(member->raw.size());
    // Drops each backslash and keeps the slash after it: a\/b becomes a/b. The raw length is
    // therefore an upper bound for the reserve.
    for (std::size_t index = 0; index < member->raw.size(); ++index) {
        // The scan let through no escape but "\/".
        if (member->raw[index] == '\\') ++index;
        value += member->raw[index];
    }
    return value;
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

// Checks for unexpected names only. It does not require the listed names to be present, and an
// empty object passes.
bool FlatJsonObject::namesWithin(std::span<const std::string_view> names) const {
    return std::ranges::all_of(members_, [&](const Member& member) {
        return std::ranges::find(names, member.name) != names.end();
    });
}

} // namespace tessory::platform
