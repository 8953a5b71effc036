#pragma once
// The durable description of one external configuration location: the login
// root (the Codex home holding "config.toml"), the home folder, the external
// target, identity records of the directories on both ways, of the link and of
// the target. This system supports no external location; what stays live is
// the JSON form and the rules every decoded locator must meet.
//
// Decoding reads the ten members ("schemaVersion", "authorizationID",
// "loginParts", "homeParts", "targetParts", "loginAncestors",
// "targetAncestors", "link", "literalDigest", "target"; other members are
// ignored): a missing member or a value of the wrong type or range fails with
// platform::JsonReadError; a decoded locator that breaks a rule fails with
// DesktopExternalConfigurationError(invalidLocator). Encoding writes every
// member and checks nothing. description() and operator<< print a fixed
// redacted text, never a path or identifier. Plain value; thread-compatible.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {

struct DesktopExternalConfigurationLocator {
    struct Object {
        std::string volume; // a UUID text
        std::uint64_t inode = 0;
        std::uint32_t mode = 0;
        std::uint32_t uid = 0;
        std::uint32_t gid = 0;
        std::uint64_t links = 0;
        std::string aclDigest; // 64 lower-case hexadecimal digits

        bool operator==(const Object&) const = default;
    };

    std::int64_t schemaVersion = 1;
    std::string authorizationID;
    std::vector<std::string> loginParts;
    std::vector<std::string> homeParts;
    std::vector<std::string> targetParts;
    std::vector<Object> loginAncestors;
    std::vector<Object> targetAncestors;
    Object link;
    std::string literalDigest;
    Object target;

    bool operator==(const DesktopExternalConfigurationLocator&) const = default;

    static constexpr std::size_t kMaximumAncestors = 256;

    nlohmann::json toJson() const;
    // Compact JSON with sorted keys.
    std::string encode() const;
    static DesktopExternalConfigurationLocator fromJson(const nlohmann::json& value);
    // Reads the text with the strict JSON reader first.
    static DesktopExternalConfigurationLocator decode(std::string_view text);

    // 1 to 255 components, none empty, "." or "..", none holding "/" or NUL,
    // none over 255 bytes, joined with "/" at most 4095 bytes.
    static bool validParts(const std::vector<std::string>& parts) noexcept;
    // Exactly 64 characters of "0"-"9" and "a"-"f".
    static bool validDigest(std::string_view digest) noexcept;

    std::string description() const { return "DesktopExternalConfigurationLocator(redacted)"; }
};

std::ostream& operator<<(std::ostream& stream, const DesktopExternalConfigurationLocator& locator);

// Whether `parts` begins with all of `prefix`, component by component.
bool desktopPathBeginsWith(const std::vector<std::string>& parts, const std::vector<std::string>& prefix) noexcept;

} // namespace tessory::storage
