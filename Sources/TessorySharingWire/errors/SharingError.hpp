#pragma once
// The one error of credential sharing. A case without values: what() is the
// case name, so no refused text, key or token ever reaches a message.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tessory::sharing {

enum class SharingErrorCase {
    invalidData, // a text that fails its form, a body or record that fails strict decoding
    invalidBinding, // a value that does not match what it is bound to
    expired, // a deadline that is no longer live
    unavailable,
    invalidKey, // not an uncompressed P-256 point, or two keys that must differ do not
    invalidProof, // a signature not in low-S form, or one that does not verify
};

} // namespace tessory::sharing

template <>
struct tessory::platform::RawValueTable<tessory::sharing::SharingErrorCase> {
    static constexpr std::array<std::pair<sharing::SharingErrorCase, std::string_view>, 6> entries{{
        {sharing::SharingErrorCase::invalidData, "invalidData"},
        {sharing::SharingErrorCase::invalidBinding, "invalidBinding"},
        {sharing::SharingErrorCase::expired, "expired"},
        {sharing::SharingErrorCase::unavailable, "unavailable"},
        {sharing::SharingErrorCase::invalidKey, "invalidKey"},
        {sharing::SharingErrorCase::invalidProof, "invalidProof"},
    }};
};

namespace tessory::sharing {

class SharingError : public platform::CaseError<SharingErrorCase> {
public:
    using CaseError::CaseError;
};

inline std::string_view toString(SharingErrorCase errorCase) noexcept { return platform::toRaw(errorCase); }

} // namespace tessory::sharing

template <>
struct std::hash<tessory::sharing::SharingError> {
    std::size_t operator()(const tessory::sharing::SharingError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.errorCase()));
    }
};
