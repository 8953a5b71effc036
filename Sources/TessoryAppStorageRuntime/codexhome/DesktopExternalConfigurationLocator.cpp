/*
 * Turns a locator into JSON and back, and checks the rules a decoded one must meet. Decoding runs
 * in two stages: the members are first read for presence, type and range, then the finished
 * locator is tested as a whole. The small readers and writers for objects and lists are shared by
 * several members, so the key names they use must stay in step on both sides. Encoding skips the
 * second stage, so a locator that encodes may still be refused when decoded.
 */
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationLocator.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json.hpp>

namespace tessory::storage {

namespace {

using Locator = DesktopExternalConfigurationLocator;

nlohmann::json objectJson(const Locator::Object& object) {
    return nlohmann::json{
        {"volume", object.volume}, {"inode", object.inode}, {"mode", object.mode},          {"uid", object.uid},
        {"gid", object.gid},       {"links", object.links}, {"aclDigest", object.aclDigest}};
}

nlohmann::json objectsJson(const std::vector<Locator::Object>& objects) {
    // Created as an array explicitly, because a default JSON value is null and an empty list would
    // otherwise be written as null.
    nlohmann::json array = nlohmann::json::array();
    for (const auto& object : objects) array.push_back(objectJson(object));
    return array;
}

// Checks types and integer widths only: a mode of 4294967296 fails here, while an inode of 0
// passes and is left to validObject.
Locator::Object readObject(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    Locator::Object result;
    result.volume = object.required("volume").readString();
    result.inode = object.required("inode").readUInt64();
    result.mode = object.required("mode").readInteger<std::uint32_t>();
    result.uid = object.required("uid").readInteger<std::uint32_t>();
    result.gid = object.required("gid").readInteger<std::uint32_t>();
    result.links = object.required("links").readUInt64();
    result.aclDigest = object.required("aclDigest").readString();
    return result;
}

std::vector<Locator::Object> readObjects(const platform::JsonValueReader& reader) {
    std::vector<Locator::Object> objects;
    reader.array().forEach([&](const platform::JsonValueReader& element) { objects.push_back(readObject(element)); });
    return objects;
}

std::vector<std::string> readParts(const platform::JsonValueReader& reader) {
    std::vector<std::string> parts;
    reader.array().forEach([&](const platform::JsonValueReader& element) { parts.push_back(element.readString()); });
    return parts;
}

// A default-constructed Object fails here, since its inode and links are 0 and its texts are
// empty. Mode, uid and gid are not restricted.
bool validObject(const Locator::Object& object) {
    return platform::Uuid::parse(object.volume).has_value() && object.inode != 0 && object.links != 0 &&
        Locator::validDigest(object.aclDigest);
}

bool validAncestors(const std::vector<Locator::Object>& ancestors) {
    return !ancestors.empty() && ancestors.size() <= Locator::kMaximumAncestors;
}

} // namespace

// The size test keeps the index within parts. Equal lists count as a match, and an empty prefix
// matches every list. Comparing whole components keeps home, user2 from matching the prefix home,
// user.
bool desktopPathBeginsWith(const std::vector<std::string>& parts, const std::vector<std::string>& prefix) noexcept {
    if (prefix.size() > parts.size()) return false;
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        if (parts[index] != prefix[index]) return false;
    }
    return true;
}

nlohmann::json Locator::toJson() const {
    return nlohmann::json{{"schemaVersion", schemaVersion},
                          {"authorizationID", authorizationID},
                          {"loginParts", loginParts},
                          {"homeParts", homeParts},
                          {"targetParts", targetParts},
                          {"loginAncestors", objectsJson(loginAncestors)},
                          {"targetAncestors", objectsJson(targetAncestors)},
                          {"link", objectJson(link)},
                          {"literalDigest", literalDigest},
                          {"target", objectJson(target)}};
}

std::string Locator::encode() const { return platform::canonicalJson(toJson()); }

Locator Locator::fromJson(const nlohmann::json& value) {
    platform::JsonValueReader root(value);
    auto object = root.object();
    Locator locator;
    locator.schemaVersion = object.required("schemaVersion").readInt64();
    locator.authorizationID = object.required("authorizationID").readString();
    locator.loginParts = readParts(object.required("loginParts"));
    locator.homeParts = readParts(object.required("homeParts"));
    locator.targetParts = readParts(object.required("targetParts"));
    locator.loginAncestors = readObjects(object.required("loginAncestors"));
    locator.targetAncestors = readObjects(object.required("targetAncestors"));
    locator.link = readObject(object.required("link"));
    locator.literalDigest = object.required("literalDigest").readString();
    locator.target = readObject(object.required("target"));

    // Throws, so each test below may rely on those before it having passed.
    const auto refuse = [] {
        throw DesktopExternalConfigurationError(DesktopExternalConfigurationError::Case::invalidLocator);
    };
    if (locator.schemaVersion != 1) refuse();
    if (!platform::Uuid::parse(locator.authorizationID)) refuse();
    if (!validParts(locator.loginParts) || !validParts(locator.homeParts) || !validParts(locator.targetParts)) refuse();
    // The login root may equal the home folder or lie below it, while the target must lie outside.
    // With home as home, u: login home, u, .codex and target srv, c pass, but target home, u, c is
    // refused. validParts has already ruled out an empty homeParts, which would match every
    // target.
    if (!desktopPathBeginsWith(locator.loginParts, locator.homeParts)) refuse();
    if (desktopPathBeginsWith(locator.targetParts, locator.homeParts)) refuse();
    if (!validAncestors(locator.loginAncestors) || !validAncestors(locator.targetAncestors)) refuse();
    if (!validDigest(locator.literalDigest)) refuse();
    // The list holds pointers, so the ancestor vectors are not copied.
    for (const auto* list : {&locator.loginAncestors, &locator.targetAncestors}) {
        for (const auto& ancestor : *list) {
            if (!validObject(ancestor)) refuse();
        }
    }
    if (!validObject(locator.link) || !validObject(locator.target)) refuse();
    return locator;
}

Locator Locator::decode(std::string_view text) { return fromJson(platform::parseStrictJson(text)); }

bool Locator::validParts(const std::vector<std::string>& parts) noexcept {
    if (parts.empty() || parts.size() > 255) return false;
    std::size_t joined = 0;
    for (const auto& part : parts) {
        if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
        if (part.find('/') != std::string::npos || part.find('\0') != std::string::npos) return false;
        joined += part.size();
    }
    // Adds the separators between components; the empty check above keeps size - 1 from wrapping.
    // For home, u, .codex the sum is 4 + 1 + 6 = 11, plus 2 gives 13, the length of
    // "home/u/.codex". A leading slash is not counted.
    joined += parts.size() - 1;
    return joined <= 4095;
}

// Upper-case digits are refused, so a digest has one spelling and plain text comparison of two
// digests is enough.
bool Locator::validDigest(std::string_view digest) noexcept {
    if (digest.size() != 64) return false;
    for (const char character : digest) {
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))) return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& stream, const DesktopExternalConfigurationLocator& locator) {
    return stream << locator.description();
}

} // namespace tessory::storage
