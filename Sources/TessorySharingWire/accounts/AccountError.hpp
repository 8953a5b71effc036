#pragma once
// The failure causes of the account system. A case without values; what() is
// the case name (its raw value), so no address, code or token reaches a message.
//
// It belongs to the account model (TessoryUserAccounts/errors/AccountError.hpp
// is its name there) but lives here, below it, because a sharing grant raises
// its identifier case and the sharing wire must not reach up to the model.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace tessory::useraccounts {

enum class AccountErrorCase {
    invalidEmail, // refused locally or by the service
    invalidDisplayName,
    invalidCode, // not eight digits, the flow had expired, or the service refused it
    invalidIdentifier, // a friend or block target, a device label, an identifier in an answer
    selfRequest, // a social action addressed to the user's own account
    unauthorized, // the service no longer accepts the session credential
    notFound,
    conflict, // the service state changed under the operation; refresh and retry
    rateLimited,
    unavailable, // not reached, or answered outside its contract
    unknownCommit, // sent, but whether the service applied it is not confirmed
    storageUnavailable, // local secure storage could not be read or written safely
    invalidSession, // malformed, expired, foreign, or no longer what the vault holds
    busy, // the storage lock is held by another process or no longer intact
    randomUnavailable,
    reauthenticationRequired, // the attempt is closed; sign in again
};

} // namespace tessory::useraccounts

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::AccountErrorCase> {
    using Case = useraccounts::AccountErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 16> entries{{
        {Case::invalidEmail, "invalidEmail"},
        {Case::invalidDisplayName, "invalidDisplayName"},
        {Case::invalidCode, "invalidCode"},
        {Case::invalidIdentifier, "invalidIdentifier"},
        {Case::selfRequest, "selfRequest"},
        {Case::unauthorized, "unauthorized"},
        {Case::notFound, "notFound"},
        {Case::conflict, "conflict"},
        {Case::rateLimited, "rateLimited"},
        {Case::unavailable, "unavailable"},
        {Case::unknownCommit, "unknownCommit"},
        {Case::storageUnavailable, "storageUnavailable"},
        {Case::invalidSession, "invalidSession"},
        {Case::busy, "busy"},
        {Case::randomUnavailable, "randomUnavailable"},
        {Case::reauthenticationRequired, "reauthenticationRequired"},
    }};
};

namespace tessory::useraccounts {

class AccountError : public platform::CaseError<AccountErrorCase> {
public:
    using CaseError::CaseError;
};

inline std::string_view toString(AccountErrorCase errorCase) noexcept { return platform::toRaw(errorCase); }

} // namespace tessory::useraccounts

template <>
struct std::hash<tessory::useraccounts::AccountError> {
    std::size_t operator()(const tessory::useraccounts::AccountError& error) const noexcept {
        return std::hash<std::string_view>{}(tessory::platform::toRaw(error.errorCase()));
    }
};
