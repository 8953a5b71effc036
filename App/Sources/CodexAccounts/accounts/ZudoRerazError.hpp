#pragma once
// The errors of sign-in, account reads, the saved-account store and the import
// ledger, each with the Chinese text the user is shown (the product's text
// table holds the English). A case carries no payload, so no message can hold
// a token, a code or an address. Thread-safe values.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tessory::app {

enum class ZudoRerazErrorCase {
    desktopRefreshPending,
    cancelled,
    expired,
    portInUse,
    invalidResponse,
    identityMismatch,
    unauthorized,
    unavailable,
    secureStorage,
    browserUnavailable,
};

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::ZudoRerazErrorCase> {
    using Case = tessory::app::ZudoRerazErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 10> entries{{
        {Case::desktopRefreshPending, "desktopRefreshPending"},
        {Case::cancelled, "cancelled"},
        {Case::expired, "expired"},
        {Case::portInUse, "portInUse"},
        {Case::invalidResponse, "invalidResponse"},
        {Case::identityMismatch, "identityMismatch"},
        {Case::unauthorized, "unauthorized"},
        {Case::unavailable, "unavailable"},
        {Case::secureStorage, "secureStorage"},
        {Case::browserUnavailable, "browserUnavailable"},
    }};
};

namespace tessory::app {

class ZudoRerazError : public platform::CaseError<ZudoRerazErrorCase> {
public:
    using Case = ZudoRerazErrorCase;
    using CaseError::CaseError;

    // The user text (Simplified Chinese source text).
    std::string_view message() const noexcept;
    const char* what() const noexcept override;
};

} // namespace tessory::app
