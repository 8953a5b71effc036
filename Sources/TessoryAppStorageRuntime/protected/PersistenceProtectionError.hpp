/*
 * Joins an enum of cases, a table with the raw text of each, and an exception that carries one
 * case. The table has to come before toString, whose toRaw call looks the text up in it.
 */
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
    // Also thrown when the blob names no key at all.
    keyReferenceMismatch,
    keyUnavailable,
    // The tier asked for, or the tier found on a blob, is below the lowest one its classification
    // admits.
    policyViolation,
    credentialMaterialProhibited,
    payloadTooLarge,
    // Covers JSON that cannot be encoded or parsed, an encrypted blob without a nonce, and a
    // cipher failure while sealing.
    invalidEncoding,
    // Used for the digest that needs no key; a failed proof that involves a key is
    // authenticationFailed.
    integrityMismatch,
    authenticationFailed,
    futureUnsupported,
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::PersistenceProtectionErrorCase> {
    // The count is written out: a row too many does not compile, while a row too few leaves a
    // value-initialised pair at the end. A new case needs its row and a higher count.
    static constexpr std::array<std::pair<storage::PersistenceProtectionErrorCase, std::string_view>, 12> entries{{
        {storage::PersistenceProtectionErrorCase::invalidKeyReference, "invalidKeyReference"},
        {storage::PersistenceProtectionErrorCase::invalidKeyLength, "invalidKeyLength"},
        {storage::PersistenceProtectionErrorCase::keyRequired, "keyRequired"},
        {storage::PersistenceProtectionErrorCase::keyReferenceMismatch, "keyReferenceMismatch"},
        {storage::PersistenceProtectionErrorCase::keyUnavailable, "keyUnavailable"},
        {storage::PersistenceProtectionErrorCase::policyViolation, "policyViolation"},
        {storage::PersistenceProtectionErrorCase::credentialMaterialProhibited, "credentialMaterialProhibited"},
        {storage::PersistenceProtectionErrorCase::payloadTooLarge, "payloadTooLarge"},
        {storage::PersistenceProtectionErrorCase::invalidEncoding, "invalidEncoding"},
        {storage::PersistenceProtectionErrorCase::integrityMismatch, "integrityMismatch"},
        {storage::PersistenceProtectionErrorCase::authenticationFailed, "authenticationFailed"},
        {storage::PersistenceProtectionErrorCase::futureUnsupported, "futureUnsupported"},
    }};
};

namespace tessory::storage {

class PersistenceProtectionError : public platform::CaseError<PersistenceProtectionErrorCase, std::runtime_error> {
public:
    explicit PersistenceProtectionError(Case code);
};

inline std::string_view toString(PersistenceProtectionError::Case code) noexcept { return platform::toRaw(code); }

} // namespace tessory::storage
