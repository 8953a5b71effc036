/*
 * Holds the checks and the JSON form of a profile picture's metadata, and the size check of its
 * raw pixels. ProfileAvatarMetadata::make tests its values, while readProfileAvatarMetadata only
 * reads them and does not go through make.
 */
#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include <nlohmann/json.hpp>

#include <ostream>

namespace tessory::useraccounts {

ProfileAvatarMetadata ProfileAvatarMetadata::make(std::int64_t revision, std::int64_t width, std::int64_t height,
                                                  std::string sha256, std::int64_t byteLength) {
    const auto refuse = [] { throw ProfileServiceError(ProfileServiceErrorCase::invalidAvatar); };
    if (revision < 1 || revision > kLargestRevision) refuse();
    if (width < 1 || width > ProfileAvatarPixels::kMaximumEdge) refuse();
    if (height < 1 || height > ProfileAvatarPixels::kMaximumEdge) refuse();
    // A malformed hash is reported as invalidAvatar like the other bad values; exceptions other
    // than SharingError pass through unchanged.
    try {
        sharing::SharingWire::hash(sha256);
    } catch (const sharing::SharingError&) {
        refuse();
    }
    if (byteLength < 1 || byteLength > kLargestByteLength) refuse();
    return {revision, width, height, std::move(sha256), byteLength};
}

// The ordered JSON type keeps the members in the order of these assignments.
nlohmann::ordered_json toJson(const ProfileAvatarMetadata& metadata) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["revision"] = metadata.revision;
    json["width"] = metadata.width;
    json["height"] = metadata.height;
    json["sha256"] = metadata.sha256;
    json["byteLength"] = metadata.byteLength;
    return json;
}

ProfileAvatarMetadata readProfileAvatarMetadata(platform::JsonValueReader value) {
    auto object = value.object();
    return {.revision = object.required("revision").readInt64(),
            .width = object.required("width").readInt64(),
            .height = object.required("height").readInt64(),
            .sha256 = object.required("sha256").readString(),
            .byteLength = object.required("byteLength").readInt64()};
}

ProfileAvatarPixels::ProfileAvatarPixels(std::int64_t width, std::int64_t height, platform::Bytes rgba8)
    : width_(width), height_(height), rgba8_(std::move(rgba8)) {
    // The edges are tested first, so the product is formed only from small positive numbers and
    // can neither overflow nor turn negative before the cast. At four bytes a pixel, 2 by 3 needs
    // exactly 24 bytes. The size is taken from rgba8_, as the parameter has already been moved
    // from.
    if (width < 1 || width > kMaximumEdge || height < 1 || height > kMaximumEdge ||
        rgba8_.size() != static_cast<std::size_t>(width * height * 4)) {
        throw ProfileAvatarNormalizationError(ProfileAvatarNormalizationErrorCase::invalidDimensions);
    }
}

// Prints the fixed description and leaves the object unnamed, so no pixel data reaches a log.
std::ostream& operator<<(std::ostream& stream, const ProfileAvatarPixels&) {
    return stream << ProfileAvatarPixels::description();
}

} // namespace tessory::useraccounts
