#pragma once
// The strict readers of the account service's reply values: the envelope's
// members, the records inside "data" and the session headers' times. Each
// returns an account model value or throws AccountError; nothing is repaired
// or defaulted. A looked-up member is a pointer: null when the key is absent.
// JSON null is present but of no accepted type. Lengths count UTF-8 bytes.
// Pure functions; any thread.

#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/profile/SocialGraph.hpp"
#include "TessoryUserAccounts/profile/UserProfile.hpp"
#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tessory::accounthttp::AccountWire {

using Value = nlohmann::json;
using Object = Value::object_t;

// One friend request as listed, with its validated direction and state.
struct Request {
    useraccounts::FriendRequest value;
    std::string direction; // "incoming" or "outgoing"
    std::string state; // "pending", "accepted", "declined", "cancelled" or "expired"
};

// The member of the object under that key; null when absent.
const Value* member(const Object& object, std::string_view key);

const Object& object(const Value& value, const std::set<std::string>& keys, const std::set<std::string>& optional = {});
std::string string(const Value* value, std::size_t max);
std::string uuid(const Value* value);
std::string publicID(const Value* value);
std::int64_t revision(const Value* value);
bool boolean(const Value* value);
platform::SwiftDate date(const Value* value);
// A time text as date() reads it (for header values).
platform::SwiftDate date(std::string_view text);
std::string name(const Value* value);
useraccounts::UserProfile profile(const Value& value);
useraccounts::PublicUser peer(const Value& value);
useraccounts::Friend friendRecord(const Value& value);
Request friendRequest(const Value& value);

// The wire form of an instant: UTC with three fractional digits and "Z".
std::string formatDate(platform::SwiftDate instant);
// Whether `instant` is later than `than`, both taken to the millisecond (the
// wire's precision), so an instant read from the wire and the same instant
// from a clock compare equal.
bool isLater(platform::SwiftDate instant, platform::SwiftDate than);
// Whether the text is a lower-case version-4 UUID of the RFC 4122 variant.
bool isLowercaseUuid(std::string_view text);

} // namespace tessory::accounthttp::AccountWire
