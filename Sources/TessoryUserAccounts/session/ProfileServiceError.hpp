#pragma once
// The failure causes of the profile service and of the profile model's own
// checks, and the error the profile service throws: a cause with the session
// activity of the failed reply and the retry delay it named. A cause's what()
// is its name; a failure's what() and printed form are
// "<profile-service-failure>", so the activity never reaches a log.

#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <utility>

namespace tessory::useraccounts {

enum class ProfileServiceErrorCase {
    invalidInput, // a friend code, an invite target, a request or a reply that does not fit
    invalidEmail,
    invalidAvatar,
    proofRefused, // the proof of a change flow (verifier or code)
    sessionInvalid,
    notFound,
    conflict, // another operation, or a profile revision that moved on
    emailUnavailable,
    rateLimited,
    deliveryUnconfirmed, // not confirmed that a code e-mail was handed on
    unknownCommit,
    unavailable,
    storageUnavailable, // the local store of pending profile changes
    invalidBinding, // not of the operation's session, flow or controller
};

} // namespace tessory::useraccounts

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::ProfileServiceErrorCase> {
    using Case = useraccounts::ProfileServiceErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 14> entries{{
        {Case::invalidInput, "invalidInput"},
        {Case::invalidEmail, "invalidEmail"},
        {Case::invalidAvatar, "invalidAvatar"},
        {Case::proofRefused, "proofRefused"},
        {Case::sessionInvalid, "sessionInvalid"},
        {Case::notFound, "notFound"},
        {Case::conflict, "conflict"},
        {Case::emailUnavailable, "emailUnavailable"},
        {Case::rateLimited, "rateLimited"},
        {Case::deliveryUnconfirmed, "deliveryUnconfirmed"},
        {Case::unknownCommit, "unknownCommit"},
        {Case::unavailable, "unavailable"},
        {Case::storageUnavailable, "storageUnavailable"},
        {Case::invalidBinding, "invalidBinding"},
    }};
};

namespace tessory::useraccounts {

class ProfileServiceError : public platform::CaseError<ProfileServiceErrorCase> {
public:
    using CaseError::CaseError;
};

inline std::string_view toString(ProfileServiceErrorCase errorCase) noexcept { return platform::toRaw(errorCase); }

class ProfileServiceFailure : public std::exception {
public:
    ProfileServiceFailure(ProfileServiceErrorCase cause, std::optional<SessionActivity> activity,
                          std::optional<std::int64_t> retryAfterSeconds) noexcept
        : cause_(cause), activity_(activity), retryAfterSeconds_(retryAfterSeconds) {}

    ProfileServiceErrorCase cause() const noexcept { return cause_; }
    const std::optional<SessionActivity>& activity() const noexcept { return activity_; }
    std::optional<std::int64_t> retryAfterSeconds() const noexcept { return retryAfterSeconds_; }

    static constexpr std::string_view description() noexcept { return "<profile-service-failure>"; }
    const char* what() const noexcept override { return description().data(); }

private:
    ProfileServiceErrorCase cause_;
    std::optional<SessionActivity> activity_;
    std::optional<std::int64_t> retryAfterSeconds_;
};

std::ostream& operator<<(std::ostream& stream, const ProfileServiceFailure& failure);

} // namespace tessory::useraccounts

template <>
struct std::hash<tessory::useraccounts::ProfileServiceError> {
    std::size_t operator()(const tessory::useraccounts::ProfileServiceError& error) const noexcept {
        return std::hash<std::string_view>{}(tessory::platform::toRaw(error.errorCase()));
    }
};
