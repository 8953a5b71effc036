#pragma once
// The failures of sealing and opening protected blobs. The cases carry no
// values; the message is the case name only, never a key, name or payload.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace tessory::storage {

enum class PersistenceProtectionErrorCase {
    invalidKeyReference,
    invalidKeyLength,
    keyRequired,
    keyReferenceMismatch,
    keyUnavailable,
    policyViolation,
    credentialMaterialProhibited,
    payloadTooLarge,
    invalidEncoding,
    integrityMismatch,
    authenticationFailed,
    futureUnsupported,
};

class PersistenceProtectionError : public platform::CaseError<PersistenceProtectionErrorCase, std::runtime_error> {
public:
    explicit PersistenceProtectionError(Case code);
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::PersistenceProtectionError::Case> {
    static constexpr std::array<std::pair<storage::PersistenceProtectionError::Case, std::string_view>, 12> entries{{
        {storage::PersistenceProtectionError::Case::invalidKeyReference, "invalidKeyReference"},
        {storage::PersistenceProtectionError::Case::invalidKeyLength, "invalidKeyLength"},
        {storage::PersistenceProtectionError::Case::keyRequired, "keyRequired"},
        {storage::PersistenceProtectionError::Case::keyReferenceMismatch, "keyReferenceMismatch"},
        {storage::PersistenceProtectionError::Case::keyUnavailable, "keyUnavailable"},
        {storage::PersistenceProtectionError::Case::policyViolation, "policyViolation"},
        {storage::PersistenceProtectionError::Case::credentialMaterialProhibited, "credentialMaterialProhibited"},
        {storage::PersistenceProtectionError::Case::payloadTooLarge, "payloadTooLarge"},
        {storage::PersistenceProtectionError::Case::invalidEncoding, "invalidEncoding"},
        {storage::PersistenceProtectionError::Case::integrityMismatch, "integrityMismatch"},
        {storage::PersistenceProtectionError::Case::authenticationFailed, "authenticationFailed"},
        {storage::PersistenceProtectionError::Case::futureUnsupported, "futureUnsupported"},
    }};
};

} // namespace tessory::platform

namespace tessory::storage {

inline std::string_view toString(PersistenceProtectionError::Case code) noexcept { return platform::toRaw(code); }

} // namespace tessory::storage
