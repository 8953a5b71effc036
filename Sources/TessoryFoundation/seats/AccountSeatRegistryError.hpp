/*
 * Defines the exception that the seat registry throws: a case, plus the version number when a
 * schema is unsupported. The enum comes first, then the table that pairs its cases with text, then
 * the class, so the table is complete before anything here could look a case up. what() draws on
 * the case, while equality and schemaVersion() also draw on the payload.
 */
#pragma once
// The seat registry's error (equality by case and payload).

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <ostream>

namespace tessory::foundation {

enum class AccountSeatRegistryErrorCase {
    unsupportedSchemaVersion,
    invalidLabel,
    invalidState,
    invalidTimestamp,
    invalidRevision,
    capacityExceeded,
    duplicateSeatConflict,
    duplicateRootReference,
    unknownSeat,
    retiredSeat,
    taskAlreadyBound,
    corruptSnapshot,
    wrongRoot,
    recoveryConfirmationRequired,
};

} // namespace tessory::foundation

template <>
struct tessory::platform::RawValueTable<tessory::foundation::AccountSeatRegistryErrorCase> {
    // The 14 must match the enum's number of cases. A smaller size would not compile with these
    // entries, and a larger one would leave trailing pairs with the enum's zero value and empty
    // text.
    static constexpr std::array<std::pair<foundation::AccountSeatRegistryErrorCase, std::string_view>, 14> entries{{
        {foundation::AccountSeatRegistryErrorCase::unsupportedSchemaVersion, "unsupportedSchemaVersion"},
        {foundation::AccountSeatRegistryErrorCase::invalidLabel, "invalidLabel"},
        {foundation::AccountSeatRegistryErrorCase::invalidState, "invalidState"},
        {foundation::AccountSeatRegistryErrorCase::invalidTimestamp, "invalidTimestamp"},
        {foundation::AccountSeatRegistryErrorCase::invalidRevision, "invalidRevision"},
        {foundation::AccountSeatRegistryErrorCase::capacityExceeded, "capacityExceeded"},
        {foundation::AccountSeatRegistryErrorCase::duplicateSeatConflict, "duplicateSeatConflict"},
        {foundation::AccountSeatRegistryErrorCase::duplicateRootReference, "duplicateRootReference"},
        {foundation::AccountSeatRegistryErrorCase::unknownSeat, "unknownSeat"},
        {foundation::AccountSeatRegistryErrorCase::retiredSeat, "retiredSeat"},
        {foundation::AccountSeatRegistryErrorCase::taskAlreadyBound, "taskAlreadyBound"},
        {foundation::AccountSeatRegistryErrorCase::corruptSnapshot, "corruptSnapshot"},
        {foundation::AccountSeatRegistryErrorCase::wrongRoot, "wrongRoot"},
        {foundation::AccountSeatRegistryErrorCase::recoveryConfirmationRequired, "recoveryConfirmationRequired"},
    }};
};

namespace tessory::foundation {

class AccountSeatRegistryError : public platform::CaseError<AccountSeatRegistryErrorCase> {
public:
    // Leaves schemaVersion_ at 0, which suits the cases that carry no payload.
    explicit AccountSeatRegistryError(Case errorCase) noexcept : CaseError(errorCase) {}
    // Adds the payload after construction, because the constructor takes only a case. For example,
    // unsupportedSchemaVersion(2) gives that case with schemaVersion() equal to 2.
    static AccountSeatRegistryError unsupportedSchemaVersion(std::int64_t version) noexcept {
        AccountSeatRegistryError error(Case::unsupportedSchemaVersion);
        error.schemaVersion_ = version;
        return error;
    }
    // unsupportedSchemaVersion: the version found.
    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    const char* what() const noexcept override;

    // Two unsupported-schema errors for versions 2 and 3 are unequal, though their case is the
    // same. For other cases both versions stay 0, so the case decides.
    friend bool operator==(const AccountSeatRegistryError& left, const AccountSeatRegistryError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.schemaVersion_ == right.schemaVersion_;
    }

private:
    std::int64_t schemaVersion_ = 0;
};

} // namespace tessory::foundation
