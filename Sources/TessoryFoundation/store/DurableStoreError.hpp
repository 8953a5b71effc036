#pragma once
// The record store's errors. No case carries a path, file content or record
// data; ioFailure carries the POSIX error number of the failing call.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <ostream>
#include <optional>

namespace tessory::foundation {

enum class DurableStoreErrorCase {
    revisionConflict,
    ioFailure,
    invalidRoot,
    pathEscapesRoot,
    symbolicLinkRejected,
    notFound,
    invalidRevisionTransition,
    integrityMismatch,
    recoveryRequired,
    backupUnavailable,
    backupInvalid,
    encodingFailure,
    simulatedFailure,
};

class DurableStoreError : public platform::CaseError<DurableStoreErrorCase> {
public:
    explicit DurableStoreError(Case errorCase) noexcept : CaseError(errorCase) {}

    static DurableStoreError revisionConflict(std::optional<std::uint64_t> expected,
                                              std::optional<std::uint64_t> actual) noexcept {
        DurableStoreError error(Case::revisionConflict);
        error.expected_ = expected;
        error.actual_ = actual;
        return error;
    }
    static DurableStoreError ioFailure(std::int32_t code) noexcept {
        DurableStoreError error(Case::ioFailure);
        error.code_ = code;
        return error;
    }
    // revisionConflict: the expected revision (nil: create) and the one on disk (nil: none).
    std::optional<std::uint64_t> expected() const noexcept { return expected_; }
    std::optional<std::uint64_t> actual() const noexcept { return actual_; }
    // ioFailure: the errno.
    std::int32_t code() const noexcept { return code_; }

    const char* what() const noexcept override;

    friend bool operator==(const DurableStoreError& left, const DurableStoreError& right) noexcept {
        return left.errorCase() == right.errorCase() &&
            left.expected_ == right.expected_ && left.actual_ == right.actual_ && left.code_ == right.code_;
    }

private:
    std::optional<std::uint64_t> expected_;
    std::optional<std::uint64_t> actual_;
    std::int32_t code_ = 0;
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::DurableStoreError::Case> {
    static constexpr std::array<std::pair<foundation::DurableStoreError::Case, std::string_view>, 13> entries{{
        {foundation::DurableStoreError::Case::revisionConflict, "revisionConflict"},
        {foundation::DurableStoreError::Case::ioFailure, "ioFailure"},
        {foundation::DurableStoreError::Case::invalidRoot, "invalidRoot"},
        {foundation::DurableStoreError::Case::pathEscapesRoot, "pathEscapesRoot"},
        {foundation::DurableStoreError::Case::symbolicLinkRejected, "symbolicLinkRejected"},
        {foundation::DurableStoreError::Case::notFound, "notFound"},
        {foundation::DurableStoreError::Case::invalidRevisionTransition, "invalidRevisionTransition"},
        {foundation::DurableStoreError::Case::integrityMismatch, "integrityMismatch"},
        {foundation::DurableStoreError::Case::recoveryRequired, "recoveryRequired"},
        {foundation::DurableStoreError::Case::backupUnavailable, "backupUnavailable"},
        {foundation::DurableStoreError::Case::backupInvalid, "backupInvalid"},
        {foundation::DurableStoreError::Case::encodingFailure, "encodingFailure"},
        {foundation::DurableStoreError::Case::simulatedFailure, "simulatedFailure"},
    }};
};

} // namespace tessory::platform
