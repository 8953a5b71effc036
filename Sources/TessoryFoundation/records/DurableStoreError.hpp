/*
 * Pairs an error case with the few numbers that explain it. The named factories fill the extra
 * fields for revisionConflict and ioFailure; other cases come from the explicit constructor, which
 * leaves those fields empty or zero. The raw-value table stands ahead of the class because a
 * specialisation must be declared before its first use for this enum.
 */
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

} // namespace tessory::foundation

// The texts equal the enumerator names, unlike the snake_case of PersistenceDiagnostic::Code:
// integrityMismatch is "integrityMismatch" here and "integrity_mismatch" there, so the two tables
// are not interchangeable.
template <>
struct tessory::platform::RawValueTable<tessory::foundation::DurableStoreErrorCase> {
    static constexpr std::array<std::pair<foundation::DurableStoreErrorCase, std::string_view>, 13> entries{{
        {foundation::DurableStoreErrorCase::revisionConflict, "revisionConflict"},
        {foundation::DurableStoreErrorCase::ioFailure, "ioFailure"},
        {foundation::DurableStoreErrorCase::invalidRoot, "invalidRoot"},
        {foundation::DurableStoreErrorCase::pathEscapesRoot, "pathEscapesRoot"},
        {foundation::DurableStoreErrorCase::symbolicLinkRejected, "symbolicLinkRejected"},
        {foundation::DurableStoreErrorCase::notFound, "notFound"},
        {foundation::DurableStoreErrorCase::invalidRevisionTransition, "invalidRevisionTransition"},
        {foundation::DurableStoreErrorCase::integrityMismatch, "integrityMismatch"},
        {foundation::DurableStoreErrorCase::recoveryRequired, "recoveryRequired"},
        {foundation::DurableStoreErrorCase::backupUnavailable, "backupUnavailable"},
        {foundation::DurableStoreErrorCase::backupInvalid, "backupInvalid"},
        {foundation::DurableStoreErrorCase::encodingFailure, "encodingFailure"},
        {foundation::DurableStoreErrorCase::simulatedFailure, "simulatedFailure"},
    }};
};

namespace tessory::foundation {

class DurableStoreError : public platform::CaseError<DurableStoreErrorCase> {
public:
    // Accepts every case but sets no details. A revisionConflict made this way has both revisions
    // empty, which reads as a create that found nothing on disk; the factory keeps the real
    // values.
    explicit DurableStoreError(Case errorCase) noexcept : CaseError(errorCase) {}

    // For example, (3, 4) means the writer expected revision 3 but 4 is stored, (empty, 4) a
    // create where a record already exists, and (3, empty) an update of a record that is not
    // there.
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

    // Details count as well as the case: two ioFailure errors with different errno values are
    // unequal. Where a case sets no details, the defaults match and the case decides.
    friend bool operator==(const DurableStoreError& left, const DurableStoreError& right) noexcept {
        return left.errorCase() == right.errorCase() &&
            left.expected_ == right.expected_ && left.actual_ == right.actual_ && left.code_ == right.code_;
    }

private:
    std::optional<std::uint64_t> expected_;
    std::optional<std::uint64_t> actual_;
    // Stays 0 for cases built without an errno, so read it together with errorCase().
    std::int32_t code_ = 0;
};

} // namespace tessory::foundation
