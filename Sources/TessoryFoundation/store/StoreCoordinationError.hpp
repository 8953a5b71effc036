#pragma once
// The one error type of writer leases, read permits and write authorizations.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <ostream>

namespace tessory::foundation {

enum class StoreCoordinationErrorCase {
    ioFailure,
    invalidRoot,
    invalidDuration,
    invalidLockFile,
    symbolicLinkRejected,
    writerConflict,
    wrongRoot,
    wrongOwner,
    wrongLease,
    staleGeneration,
    expired,
    released,
    replayRejected,
};

class StoreCoordinationError : public platform::CaseError<StoreCoordinationErrorCase> {
public:
    explicit StoreCoordinationError(Case errorCase) noexcept : CaseError(errorCase) {}
    static StoreCoordinationError ioFailure(std::int32_t code) noexcept {
        StoreCoordinationError error(Case::ioFailure);
        error.code_ = code;
        return error;
    }
    // ioFailure: the errno, or 5 where the failing step supplies none.
    std::int32_t code() const noexcept { return code_; }

    const char* what() const noexcept override;

    friend bool operator==(const StoreCoordinationError& left, const StoreCoordinationError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.code_ == right.code_;
    }

private:
    std::int32_t code_ = 0;
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::StoreCoordinationError::Case> {
    static constexpr std::array<std::pair<foundation::StoreCoordinationError::Case, std::string_view>, 13> entries{{
        {foundation::StoreCoordinationError::Case::ioFailure, "ioFailure"},
        {foundation::StoreCoordinationError::Case::invalidRoot, "invalidRoot"},
        {foundation::StoreCoordinationError::Case::invalidDuration, "invalidDuration"},
        {foundation::StoreCoordinationError::Case::invalidLockFile, "invalidLockFile"},
        {foundation::StoreCoordinationError::Case::symbolicLinkRejected, "symbolicLinkRejected"},
        {foundation::StoreCoordinationError::Case::writerConflict, "writerConflict"},
        {foundation::StoreCoordinationError::Case::wrongRoot, "wrongRoot"},
        {foundation::StoreCoordinationError::Case::wrongOwner, "wrongOwner"},
        {foundation::StoreCoordinationError::Case::wrongLease, "wrongLease"},
        {foundation::StoreCoordinationError::Case::staleGeneration, "staleGeneration"},
        {foundation::StoreCoordinationError::Case::expired, "expired"},
        {foundation::StoreCoordinationError::Case::released, "released"},
        {foundation::StoreCoordinationError::Case::replayRejected, "replayRejected"},
    }};
};

} // namespace tessory::platform
