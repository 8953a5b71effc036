#pragma once
// What an authenticated call answers: its value with the latest consistent
// session timing the service reported while it ran; and the failure of one
// that failed after the service reported timing (never for unauthorized or
// invalidSession, which are thrown as a bare AccountError).

#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include <exception>
#include <iosfwd>
#include <string_view>

namespace tessory::useraccounts {

template <class Value>
struct AuthenticatedResponse {
    Value value;
    SessionActivity activity;
};

// The caller applies `activity` to its stored session before it handles `cause`.
// what() and the printed form are "<authenticated-operation-failure>".
class AuthenticatedOperationFailure : public std::exception {
public:
    AuthenticatedOperationFailure(AccountErrorCase cause, SessionActivity activity) noexcept
        : cause_(cause), activity_(activity) {}

    AccountErrorCase cause() const noexcept { return cause_; }
    const SessionActivity& activity() const noexcept { return activity_; }

    static constexpr std::string_view description() noexcept { return "<authenticated-operation-failure>"; }
    const char* what() const noexcept override { return description().data(); }

private:
    AccountErrorCase cause_;
    SessionActivity activity_;
};

std::ostream& operator<<(std::ostream& stream, const AuthenticatedOperationFailure& failure);

} // namespace tessory::useraccounts
