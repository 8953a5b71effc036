/*
 * Turns parsed JSON into account values by layering small checks. A record reader first has
 * object() settle the exact key set, then passes each member() pointer to a leaf reader, and most
 * leaf readers start from string(), which settles type and length before any form is looked at.
 * The first failed check throws, so no half-filled record is returned. A wrong shape gives
 * AccountError(unavailable), while a malformed identifier or a refused name has its own case. No
 * state is kept between calls.
 */
#include "TessoryUserAccountHTTP/wire/AccountWire.hpp"

#include "TessoryUserAccounts/input/AccountInput.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <charconv>
#include <cmath>

namespace tessory::accounthttp::AccountWire {

using platform::SwiftDate;
using useraccounts::AccountError;
using useraccounts::AccountErrorCase;

namespace {

// The default case stands for a reply of the wrong shape; only the identifier and name checks pass
// another one.
[[noreturn]] void refuse(AccountErrorCase errorCase = AccountErrorCase::unavailable) { throw AccountError(errorCase); }

bool isDigit(char character) { return character >= '0' && character <= '9'; }
bool isLowerHex(char character) { return isDigit(character) || (character >= 'a' && character <= 'f'); }

// In the shape a 'd' stands for one ASCII digit and any other character for itself. Ranges are not
// looked at: "2024-99-99T99:99:99.999Z" passes here and is left to the parse in date().
bool hasTimeForm(std::string_view text) {
    // ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z$
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    // Equal lengths are what make indexing both texts with one index valid below.
    if (text.size() != shape.size()) return false;
    for (std::size_t index = 0; index < shape.size(); ++index) {
        if (shape[index] == 'd' ? !isDigit(text[index]) : text[index] != shape[index]) return false;
    }
    return true;
}

} // namespace

// The hyphens sit at 8, 13, 18 and 23, so index 14 opens the third group (the version digit) and
// index 19 the fourth (the variant). "3f2504e0-4f89-41d3-9a0c-0305e82c3301" has '4' and '9' there
// and passes; upper-case hex does not.
bool isLowercaseUuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t index = 0; index < 36; ++index) {
        const char character = text[index];
        if (index == 8 || index == 13 || index == 18 || index == 23) {
            if (character != '-') return false;
        } else if (!isLowerHex(character)) {
            return false;
        }
    }
    return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

// The pointer leads into the object and is valid only while that object lives unchanged. The leaf
// readers take null and refuse it, so callers need no check of their own.
const Value* member(const Object& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &found->second;
}

// Every key in `keys` must be present and nothing outside `keys` and `optional` may be, so a field
// added to the service's reply is refused until it is listed here. The result refers into `value`,
// which must outlive it.
const Object& object(const Value& value, const std::set<std::string>& keys, const std::set<std::string>& optional) {
    if (!value.is_object()) refuse();
    const auto& members = value.get_ref<const Object&>();
    for (const auto& key : keys) {
        if (!members.contains(key)) refuse();
    }
    for (const auto& [key, ignored] : members) {
        if (!keys.contains(key) && !optional.contains(key)) refuse();
    }
    return members;
}

// The limit is inclusive and an empty string passes; a caller that needs content checks for it.
std::string string(const Value* value, std::size_t max) {
    if (value == nullptr || !value->is_string()) refuse();
    const auto& text = value->get_ref<const std::string&>();
    if (text.size() > max) refuse();
    return text;
}

// A text over 36 bytes fails in string() as unavailable; one within the limit but of the wrong
// form is invalidIdentifier.
std::string uuid(const Value* value) {
    std::string text = string(value, 36);
    if (!isLowercaseUuid(text)) refuse(AccountErrorCase::invalidIdentifier);
    return text;
}

// "qv_" and 32 lower-case hex digits make the 35 bytes. The length is tested first, so the loop
// from index 3 runs only on a full-size text and stops at the first bad digit.
std::string publicID(const Value* value) {
    std::string text = string(value, 35);
    bool form = text.size() == 35 && text.starts_with("qv_");
    for (std::size_t index = 3; form && index < text.size(); ++index) form = isLowerHex(text[index]);
    if (!form) refuse(AccountErrorCase::invalidIdentifier);
    return text;
}

// Revisions travel as decimal strings, not JSON numbers. Refusing a leading zero rules out "0" as
// well as "007", so each revision has one spelling and is at least 1. Fifteen digits reach
// 999999999999999 at most, which fits std::int64_t with room to spare.
std::int64_t revision(const Value* value) {
    const std::string text = string(value, 15);
    if (text.empty() || text.front() == '0') refuse();
    for (const char character : text) {
        if (!isDigit(character)) refuse();
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number <= 0) refuse();
    return number;
}

bool boolean(const Value* value) {
    if (value == nullptr || !value->is_boolean()) refuse();
    return value->get<bool>();
}

// Form, calendar and spelling are checked in turn. The parsed instant is written out again and
// must give the same text, so a time that a parse had shifted to another one would be refused
// rather than accepted under a different value.
platform::SwiftDate date(std::string_view text) {
    if (text.size() > 24 || !hasTimeForm(text)) refuse();
    const auto parsed = platform::parseIso8601(
        text, {.fraction = platform::Iso8601ParseOptions::FractionRule::required, .allowOffset = false});
    if (!parsed) refuse();
    if (platform::formatIso8601(*parsed, platform::Iso8601Fraction::milliseconds) != text) refuse();
    // Going through whole milliseconds keeps the result at the wire's precision.
    return platform::SwiftDate::fromUnixSeconds(static_cast<double>(platform::unixMilliseconds(*parsed)) / 1000.0);
}

platform::SwiftDate date(const Value* value) { return date(string(value, 24)); }

// An instant that milliseconds() cannot express, such as a non-finite one, is written as
// 1970-01-01T00:00:00.000Z.
std::string formatDate(platform::SwiftDate instant) {
    const auto milliseconds = useraccounts::SessionActivity::milliseconds(instant);
    return platform::formatIso8601(platform::fromUnixMilliseconds(milliseconds.value_or(0)),
                                   platform::Iso8601Fraction::milliseconds);
}

// Rounding comes before comparing: 10.0004 s and 10 s both become 10000 ms, so neither is later
// than the other, while 10.001 s is later than both.
bool isLater(platform::SwiftDate instant, platform::SwiftDate than) {
    return std::llround(instant.unixSeconds() * 1000.0) > std::llround(than.unixSeconds() * 1000.0);
}

// The 4096-byte bound comes first, so the checks that walk the text have limited work. Surrounding
// white space is refused, not trimmed away.
std::string name(const Value* value) {
    std::string text = string(value, 4096);
    useraccounts::AccountInput::displayName(text);
    if (platform::trimWhitespaceAndNewlines(text) != text) refuse(AccountErrorCase::invalidDisplayName);
    bool directional = false;
    platform::forEachCodePoint(text, [&](char32_t point) {
        // These are Unicode's bidirectional embeddings, overrides and isolates, which could
        // reorder the text shown around a name.
        if ((point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069)) directional = true;
        return !directional;
    });
    if (directional) refuse(AccountErrorCase::invalidDisplayName);
    return text;
}

useraccounts::UserProfile profile(const Value& value) {
    const auto& members = object(value, {"userId", "publicId", "displayName", "email", "revision"});
    const std::string email = string(member(members, "email"), 254);
    // The address must already be in the form AccountInput::email returns; one that would be
    // changed by it is refused instead of being rewritten.
    if (useraccounts::AccountInput::email(email) != email) refuse();
    useraccounts::UserProfile result;
    result.userID = uuid(member(members, "userId"));
    result.publicID = publicID(member(members, "publicId"));
    result.displayName = name(member(members, "displayName"));
    result.email = email;
    result.revision = revision(member(members, "revision"));
    return result;
}

useraccounts::PublicUser peer(const Value& value) {
    const auto& members = object(value, {"publicId", "displayName"});
    useraccounts::PublicUser result;
    result.publicID = publicID(member(members, "publicId"));
    result.displayName = name(member(members, "displayName"));
    return result;
}

useraccounts::Friend friendRecord(const Value& value) {
    const auto& members = object(value, {"relationshipId", "peer", "generation", "revision"});
    useraccounts::Friend result;
    result.id = uuid(member(members, "relationshipId"));
    // at() cannot miss here, because object() has already required the key.
    result.peer = peer(members.at("peer"));
    result.revision = revision(member(members, "revision"));
    // A generation follows the same rules as a revision: a decimal string of at least 1.
    result.generation = revision(member(members, "generation"));
    return result;
}

// Direction and state are checked against closed lists, so a new state from the service is refused
// until it is added. The creation time serves only to check the expiry and is not kept.
Request friendRequest(const Value& value) {
    const auto& members =
        object(value, {"requestId", "direction", "peer", "state", "createdAt", "expiresAt", "revision"});
    Request result;
    // The limits are the longest accepted words: "incoming" has 8 bytes and "cancelled" 9.
    result.direction = string(member(members, "direction"), 8);
    result.state = string(member(members, "state"), 9);
    if (result.direction != "incoming" && result.direction != "outgoing") refuse();
    static const std::set<std::string> states{"pending", "accepted", "declined", "cancelled", "expired"};
    if (!states.contains(result.state)) refuse();
    const platform::SwiftDate createdAt = date(member(members, "createdAt"));
    const platform::SwiftDate expiresAt = date(member(members, "expiresAt"));
    // Equal times are refused too. The expiry is compared with the creation time, not with the
    // clock, so a request that has run out can still be read.
    if (!isLater(expiresAt, createdAt)) refuse();
    result.value.id = uuid(member(members, "requestId"));
    result.value.peer = peer(members.at("peer"));
    result.value.revision = revision(member(members, "revision"));
    result.value.expiresAt = expiresAt;
    return result;
}

} // namespace tessory::accounthttp::AccountWire
