#pragma once
// The two forms an avatar takes in the account system: the service's
// description of a stored avatar PNG, and the only bitmap the application
// keeps, uploads and draws (at most 128 × 128, sRGB, RGBA8, straight alpha,
// rows top to bottom without gaps). Both are values, safe across threads.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::useraccounts {

enum class ProfileAvatarNormalizationErrorCase {
    emptySource,
    sourceTooLarge,
    unsupportedFormat,
    invalidContainer,
    animatedOrMultipleImages,
    invalidDimensions,
    invalidOrientation,
    decodeFailed,
    renderFailed,
};

} // namespace tessory::useraccounts

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::ProfileAvatarNormalizationErrorCase> {
    using Case = useraccounts::ProfileAvatarNormalizationErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 9> entries{{
        {Case::emptySource, "emptySource"},
        {Case::sourceTooLarge, "sourceTooLarge"},
        {Case::unsupportedFormat, "unsupportedFormat"},
        {Case::invalidContainer, "invalidContainer"},
        {Case::animatedOrMultipleImages, "animatedOrMultipleImages"},
        {Case::invalidDimensions, "invalidDimensions"},
        {Case::invalidOrientation, "invalidOrientation"},
        {Case::decodeFailed, "decodeFailed"},
        {Case::renderFailed, "renderFailed"},
    }};
};

namespace tessory::useraccounts {

class ProfileAvatarNormalizationError : public platform::CaseError<ProfileAvatarNormalizationErrorCase> {
public:
    using CaseError::CaseError;
};

// The service's description of a stored avatar PNG. The aggregate checks
// nothing (JSON reading neither); `make` is the checking constructor.
struct ProfileAvatarMetadata {
    static constexpr std::int64_t kLargestRevision = 9'007'199'254'740'991;
    static constexpr std::int64_t kLargestByteLength = 66'000;

    std::int64_t revision = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string sha256; // lower-case hexadecimal of the PNG bytes
    std::int64_t byteLength = 0;

    // Revision 1 … 2^53 − 1, sides 1 … 128, 64 lower-case hexadecimal digits,
    // 1 … 66000 bytes. Throws ProfileServiceError(invalidAvatar).
    static ProfileAvatarMetadata make(std::int64_t revision, std::int64_t width, std::int64_t height,
                                      std::string sha256, std::int64_t byteLength);

    friend bool operator==(const ProfileAvatarMetadata&, const ProfileAvatarMetadata&) = default;
};

// The five keys, all required; reading checks only the JSON types.
nlohmann::ordered_json toJson(const ProfileAvatarMetadata& metadata);
ProfileAvatarMetadata readProfileAvatarMetadata(platform::JsonValueReader value);

class ProfileAvatarPixels {
public:
    static constexpr std::int64_t kMaximumEdge = 128;

    // Throws ProfileAvatarNormalizationError(invalidDimensions) unless both
    // sides are 1 … 128 and the buffer holds exactly width × height × 4 bytes.
    ProfileAvatarPixels(std::int64_t width, std::int64_t height, platform::Bytes rgba8);

    std::int64_t width() const noexcept { return width_; }
    std::int64_t height() const noexcept { return height_; }
    const platform::Bytes& rgba8() const noexcept { return rgba8_; }

    static constexpr std::string_view description() noexcept { return "<avatar-pixels>"; }

private:
    std::int64_t width_;
    std::int64_t height_;
    platform::Bytes rgba8_;
};

std::ostream& operator<<(std::ostream& stream, const ProfileAvatarPixels& pixels);

} // namespace tessory::useraccounts
