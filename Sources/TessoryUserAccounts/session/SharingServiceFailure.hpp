#pragma once
// The error the credential-sharing interface throws: its cause with the
// session activity the answer reported, when one was read. what() and the
// printed form are "<sharing-service-failure>".

#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include "TessorySharingWire/errors/SharingServiceError.hpp"

#include <exception>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace tessory::useraccounts {

class SharingServiceFailure : public std::exception {
public:
    SharingServiceFailure(sharing::SharingServiceErrorCase cause, std::optional<SessionActivity> activity) noexcept
        : cause_(cause), activity_(activity) {}

    sharing::SharingServiceErrorCase cause() const noexcept { return cause_; }
    const std::optional<SessionActivity>& activity() const noexcept { return activity_; }

    static constexpr std::string_view description() noexcept { return "<sharing-service-failure>"; }
    const char* what() const noexcept override { return description().data(); }

private:
    sharing::SharingServiceErrorCase cause_;
    std::optional<SessionActivity> activity_;
};

std::ostream& operator<<(std::ostream& stream, const SharingServiceFailure& failure);

} // namespace tessory::useraccounts
