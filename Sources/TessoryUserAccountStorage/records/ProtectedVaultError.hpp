/*
 * Pairs each storage failure case with its text and wraps the cases in an exception type of their
 * own, so a handler can tell them from AccountError.
 */
#pragma once
// The failures of the session storage. Callers above the storage never tell
// the cases apart; the cases say which safeguard refused.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tessory::useraccounts {

// The record decoders use invalidEnvironment for a record of another environment or a session with
// a non-finite date, and invalidBlob for bytes or fields that do not form a valid document.
enum class ProtectedVaultErrorCase {
    invalidNamespace,
    invalidEnvironment,
    invalidBlob,
    storageUnavailable,
    durableFenceUnavailable,
    cancelledLogin,
};

} // namespace tessory::useraccounts

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::ProtectedVaultErrorCase> {
    using E = tessory::useraccounts::ProtectedVaultErrorCase;
    // A new case needs an entry here and a larger array size.
    static constexpr std::array<std::pair<E, std::string_view>, 6> entries{{
        {E::invalidNamespace, "invalidNamespace"},
        {E::invalidEnvironment, "invalidEnvironment"},
        {E::invalidBlob, "invalidBlob"},
        {E::storageUnavailable, "storageUnavailable"},
        {E::durableFenceUnavailable, "durableFenceUnavailable"},
        {E::cancelledLogin, "cancelledLogin"},
    }};
};

namespace tessory::useraccounts {

class ProtectedVaultError : public platform::CaseError<ProtectedVaultErrorCase> {
public:
    using CaseError::CaseError;
};

inline std::string_view toString(ProtectedVaultErrorCase errorCase) noexcept {
    return platform::rawText(errorCase, "unknown");
}

} // namespace tessory::useraccounts
