/*
 * Defines the failure cases, their text names and the exception that carries one of them. The enum
 * comes first because the name table is specialised on it, and the table precedes the class that
 * uses the enum as its case type. Most errors are built from a case alone, while ioFailure has a
 * factory that adds a number.
 */
#pragma once
// The one error type of writer leases, read permits and write authorizations.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <ostream>

namespace tessory::foundation {

// A new case also needs a row in the table below and a larger array size there.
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

} // namespace tessory::foundation

template <>
struct tessory::platform::RawValueTable<tessory::foundation::StoreCoordinationErrorCase> {
    // The size is written by hand: too many rows fail to compile, but too few leave
    // value-initialised rows that pair ioFailure with an empty name.
    static constexpr std::array<std::pair<foundation::StoreCoordinationErrorCase, std::string_view>, 13> entries{{
        {foundation::StoreCoordinationErrorCase::ioFailure, "ioFailure"},
        {foundation::StoreCoordinationErrorCase::invalidRoot, "invalidRoot"},
        {foundation::StoreCoordinationErrorCase::invalidDuration, "invalidDuration"},
        {foundation::StoreCoordinationErrorCase::invalidLockFile, "invalidLockFile"},
        {foundation::StoreCoordinationErrorCase::symbolicLinkRejected, "symbolicLinkRejected"},
        {foundation::StoreCoordinationErrorCase::writerConflict, "writerConflict"},
        {foundation::StoreCoordinationErrorCase::wrongRoot, "wrongRoot"},
        {foundation::StoreCoordinationErrorCase::wrongOwner, "wrongOwner"},
        {foundation::StoreCoordinationErrorCase::wrongLease, "wrongLease"},
        {foundation::StoreCoordinationErrorCase::staleGeneration, "staleGeneration"},
        {foundation::StoreCoordinationErrorCase::expired, "expired"},
        {foundation::StoreCoordinationErrorCase::released, "released"},
        {foundation::StoreCoordinationErrorCase::replayRejected, "replayRejected"},
    }};
};

namespace tessory::foundation {

class StoreCoordinationError : public platform::CaseError<StoreCoordinationErrorCase> {
public:
    explicit StoreCoordinationError(Case errorCase) noexcept : CaseError(errorCase) {}
    // The only way to set a code; the constructor leaves it at 0, even for ioFailure.
    static StoreCoordinationError ioFailure(std::int32_t code) noexcept {
        StoreCoordinationError error(Case::ioFailure);
        error.code_ = code;
        return error;
    }
    // ioFailure: the errno, or 5 where the failing step supplies none.
    std::int32_t code() const noexcept { return code_; }

    const char* what() const noexcept override;

    // The code counts too, so ioFailure(2) and ioFailure(13) are unequal.
    friend bool operator==(const StoreCoordinationError& left, const StoreCoordinationError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.code_ == right.code_;
    }

private:
    std::int32_t code_ = 0;
};

} // namespace tessory::foundation
