#pragma once
// The text rules of the sharing protocol that the development handoff's
// records rely on: canonical lower-case version-4 UUID texts, lower-case
// SHA-256 digest texts, 24-character UTC times with milliseconds, and
// length-prefixed frames under a domain-separation label. The sharing
// records' own library carries the same rules; these are the few the handoff
// needs, with the same results, so that its records can be checked on their
// own.
//
// Every refusal is HostWireError(invalidData). Pure functions; thread-safe.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::dev2 {

enum class HostWireErrorCase { invalidData };

class HostWireError : public platform::CaseError<HostWireErrorCase, std::runtime_error> {
public:
    explicit HostWireError(Case code);
};

namespace HostWire {

inline constexpr std::string_view kEnvironment = "dev2";
inline constexpr std::string_view kAudience = "tessory-user-dev2-v1";
inline constexpr std::string_view kApplicationIdentity = "tessory.mac.dev2";

// 36 characters, version 4, variant 8-b, lower case, canonical.
void uuid(std::string_view text);
bool isUuid(std::string_view text) noexcept;
// Exactly 64 characters "0"-"9", "a"-"f".
void hash(std::string_view text);
bool isHash(std::string_view text) noexcept;
// "yyyy-MM-ddTHH:mm:ss.SSSZ", read strictly in UTC, formatting back to the
// same text, after 1970-01-01T00:00:00.000Z.
platform::WallTime time(std::string_view text);
std::string formatTime(platform::WallTime time);
// Lower-case hexadecimal SHA-256.
std::string digest(platform::ByteView bytes);
inline std::string digest(std::string_view text) { return digest(platform::asBytes(text)); }
// The label's bytes, then per part a 4-byte big-endian length and the part.
// A part over 4096 bytes or a frame over `limit` is refused.
platform::Bytes frame(std::string_view label, const std::vector<std::string>& parts, std::size_t limit);

} // namespace HostWire
} // namespace tessory::dev2
