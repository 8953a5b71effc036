/*
 * Defines the error as a case plus a few detail members, and the table that pairs each case with
 * its name. Errors are made only through the static factories, which pick the case and store its
 * details. Callers read errorCase() first, because it decides which of the detail accessors mean
 * anything. The enum, the table and the factories have to be kept in step when a case is added.
 */
#pragma once
// The record kernel's one validation error. Cases carry no message text; only
// invalidIdentifier and invalidScope keep the refused text, exactly as it was
// passed in, for the caller to inspect (what() never shows it).

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>

namespace tessory::foundation {

enum class FoundationValidationErrorCase {
    invalidIdentifier,
    invalidScope,
    invalidSequence,
    unsupportedSchemaVersion,
    unsupportedPersistenceVersion,
    emptyIdentifier,
    invalidRevision,
    invalidTimestampOrder,
    invalidDigest,
    invalidExecutionRetry,
    parentMismatch,
    duplicateConflict,
    corruptPayload,
};

} // namespace tessory::foundation

// Placed between the enum and the class so that the specialization is declared before the class
// below, or any later code, can cause the table to be instantiated for this enum.
template <>
struct tessory::platform::RawValueTable<tessory::foundation::FoundationValidationErrorCase> {
    // The size is written by hand and must equal the number of enumerators. One entry too many
    // fails to compile, but one too few compiles and leaves a value-initialised last pair:
    // enumerator 0, which is invalidIdentifier, with an empty name.
    static constexpr std::array<std::pair<foundation::FoundationValidationErrorCase, std::string_view>, 13> entries{{
        {foundation::FoundationValidationErrorCase::invalidIdentifier, "invalidIdentifier"},
        {foundation::FoundationValidationErrorCase::invalidScope, "invalidScope"},
        {foundation::FoundationValidationErrorCase::invalidSequence, "invalidSequence"},
        {foundation::FoundationValidationErrorCase::unsupportedSchemaVersion, "unsupportedSchemaVersion"},
        {foundation::FoundationValidationErrorCase::unsupportedPersistenceVersion, "unsupportedPersistenceVersion"},
        {foundation::FoundationValidationErrorCase::emptyIdentifier, "emptyIdentifier"},
        {foundation::FoundationValidationErrorCase::invalidRevision, "invalidRevision"},
        {foundation::FoundationValidationErrorCase::invalidTimestampOrder, "invalidTimestampOrder"},
        {foundation::FoundationValidationErrorCase::invalidDigest, "invalidDigest"},
        {foundation::FoundationValidationErrorCase::invalidExecutionRetry, "invalidExecutionRetry"},
        {foundation::FoundationValidationErrorCase::parentMismatch, "parentMismatch"},
        {foundation::FoundationValidationErrorCase::duplicateConflict, "duplicateConflict"},
        {foundation::FoundationValidationErrorCase::corruptPayload, "corruptPayload"},
    }};
};

namespace tessory::foundation {

// A value type that can be copied and compared. One set of detail members serves all cases, and
// those a case does not use keep their defaults.
class FoundationValidationError : public platform::CaseError<FoundationValidationErrorCase> {
public:
    static FoundationValidationError invalidIdentifier(std::string text);
    static FoundationValidationError invalidScope(std::string text);
    // Both parameters have the same type, so swapped arguments still compile. invalidSequence(5,
    // 7) gives expected() 5 and actual() 7.
    static FoundationValidationError invalidSequence(std::uint64_t expected, std::uint64_t actual);
    static FoundationValidationError unsupportedSchemaVersion(std::int64_t major);
    static FoundationValidationError unsupportedPersistenceVersion(std::int64_t version);
    // The factories without parameters set nothing but the case, so two errors made by the same
    // one compare equal.
    static FoundationValidationError emptyIdentifier() { return FoundationValidationError(Case::emptyIdentifier); }
    static FoundationValidationError invalidRevision() { return FoundationValidationError(Case::invalidRevision); }
    static FoundationValidationError invalidTimestampOrder() {
        return FoundationValidationError(Case::invalidTimestampOrder);
    }
    static FoundationValidationError invalidDigest() { return FoundationValidationError(Case::invalidDigest); }
    static FoundationValidationError invalidExecutionRetry() {
        return FoundationValidationError(Case::invalidExecutionRetry);
    }
    static FoundationValidationError parentMismatch() { return FoundationValidationError(Case::parentMismatch); }
    static FoundationValidationError duplicateConflict() { return FoundationValidationError(Case::duplicateConflict); }
    static FoundationValidationError corruptPayload() { return FoundationValidationError(Case::corruptPayload); }
    // The refused text of invalidIdentifier and invalidScope; empty otherwise.
    const std::string& text() const noexcept { return text_; }
    // invalidSequence: the expected and actual sequence numbers.
    std::uint64_t expected() const noexcept { return expected_; }
    std::uint64_t actual() const noexcept { return actual_; }
    // unsupportedSchemaVersion: the major; unsupportedPersistenceVersion: the format.
    std::int64_t version() const noexcept { return version_; }

    // The case name only.
    const char* what() const noexcept override;

    // Details count as well as the case: invalidSequence(5, 7) differs from invalidSequence(5, 8).
    // Comparing every member is correct for all cases because unused ones hold the same defaults
    // on both sides.
    friend bool operator==(const FoundationValidationError& left, const FoundationValidationError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.text_ == right.text_ &&
            left.expected_ == right.expected_ && left.actual_ == right.actual_ && left.version_ == right.version_;
    }

private:
    // Private, so outside code cannot make a case that carries details without passing them to its
    // factory.
    explicit FoundationValidationError(Case errorCase) : CaseError(errorCase) {}

    std::string text_;
    // 0 is also a value that a factory can store, so a zero here does not show that the number is
    // unused; the case does.
    std::uint64_t expected_ = 0;
    std::uint64_t actual_ = 0;
    std::int64_t version_ = 0;
};

} // namespace tessory::foundation
