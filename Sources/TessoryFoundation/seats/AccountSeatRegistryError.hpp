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

class AccountSeatRegistryError : public platform::CaseError<AccountSeatRegistryErrorCase> {
public:
    explicit AccountSeatRegistryError(Case errorCase) noexcept : CaseError(errorCase) {}
    static AccountSeatRegistryError unsupportedSchemaVersion(std::int64_t version) noexcept {
        AccountSeatRegistryError error(Case::unsupportedSchemaVersion);
        error.schemaVersion_ = version;
        return error;
    }
    // unsupportedSchemaVersion: the version found.
    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    const char* what() const noexcept override;

    friend bool operator==(const AccountSeatRegistryError& left, const AccountSeatRegistryError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.schemaVersion_ == right.schemaVersion_;
    }

private:
    std::int64_t schemaVersion_ = 0;
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::AccountSeatRegistryError::Case> {
    static constexpr std::array<std::pair<foundation::AccountSeatRegistryError::Case, std::string_view>, 14> entries{{
        {foundation::AccountSeatRegistryError::Case::unsupportedSchemaVersion, "unsupportedSchemaVersion"},
        {foundation::AccountSeatRegistryError::Case::invalidLabel, "invalidLabel"},
        {foundation::AccountSeatRegistryError::Case::invalidState, "invalidState"},
        {foundation::AccountSeatRegistryError::Case::invalidTimestamp, "invalidTimestamp"},
        {foundation::AccountSeatRegistryError::Case::invalidRevision, "invalidRevision"},
        {foundation::AccountSeatRegistryError::Case::capacityExceeded, "capacityExceeded"},
        {foundation::AccountSeatRegistryError::Case::duplicateSeatConflict, "duplicateSeatConflict"},
        {foundation::AccountSeatRegistryError::Case::duplicateRootReference, "duplicateRootReference"},
        {foundation::AccountSeatRegistryError::Case::unknownSeat, "unknownSeat"},
        {foundation::AccountSeatRegistryError::Case::retiredSeat, "retiredSeat"},
        {foundation::AccountSeatRegistryError::Case::taskAlreadyBound, "taskAlreadyBound"},
        {foundation::AccountSeatRegistryError::Case::corruptSnapshot, "corruptSnapshot"},
        {foundation::AccountSeatRegistryError::Case::wrongRoot, "wrongRoot"},
        {foundation::AccountSeatRegistryError::Case::recoveryConfirmationRequired, "recoveryConfirmationRequired"},
    }};
};

} // namespace tessory::platform
