#pragma once
// Why a call of the sharing interface failed, as the client tells its callers
// (the cause of a sharing service failure). A case without values; what() is
// the case name.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tessory::sharing {

enum class SharingServiceErrorCase {
    invalidInput, // refused as malformed: before sending, by the client's limits, or by the service
    contractMismatch, // the service does not take the sharing contract the request named
    proofRefused, // the service refused a device proof
    notFound, // the grant, device, peer or operation does not exist at the service
    conflict, // the expected revision, state or operation no longer matches
    bodyTooLarge, // the request body is over the command's limit, or the service said so
    rateLimited, // the service limits sharing for now
    unavailable, // a GET ended without a usable answer
    unknownCommit, // a POST ended without a usable answer: it may have taken effect
};

} // namespace tessory::sharing

template <>
struct tessory::platform::RawValueTable<tessory::sharing::SharingServiceErrorCase> {
    static constexpr std::array<std::pair<sharing::SharingServiceErrorCase, std::string_view>, 9> entries{{
        {sharing::SharingServiceErrorCase::invalidInput, "invalidInput"},
        {sharing::SharingServiceErrorCase::contractMismatch, "contractMismatch"},
        {sharing::SharingServiceErrorCase::proofRefused, "proofRefused"},
        {sharing::SharingServiceErrorCase::notFound, "notFound"},
        {sharing::SharingServiceErrorCase::conflict, "conflict"},
        {sharing::SharingServiceErrorCase::bodyTooLarge, "bodyTooLarge"},
        {sharing::SharingServiceErrorCase::rateLimited, "rateLimited"},
        {sharing::SharingServiceErrorCase::unavailable, "unavailable"},
        {sharing::SharingServiceErrorCase::unknownCommit, "unknownCommit"},
    }};
};

namespace tessory::sharing {

class SharingServiceError : public platform::CaseError<SharingServiceErrorCase> {
public:
    using CaseError::CaseError;
};

inline std::string_view toString(SharingServiceErrorCase errorCase) noexcept { return platform::toRaw(errorCase); }

} // namespace tessory::sharing

template <>
struct std::hash<tessory::sharing::SharingServiceError> {
    std::size_t operator()(const tessory::sharing::SharingServiceError& error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error.errorCase()));
    }
};
