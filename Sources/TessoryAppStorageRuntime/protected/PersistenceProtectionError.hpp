#pragma once
// The failures of sealing and opening protected blobs. The cases carry no
// values; the message is the case name only, never a key, name or payload.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace tessory::storage {

class PersistenceProtectionError : public std::runtime_error {
public:
    enum class Code {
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

    explicit PersistenceProtectionError(Code code);
    Code errorCase() const noexcept { return code_; }

    friend bool operator==(const PersistenceProtectionError& left, const PersistenceProtectionError& right) noexcept {
        return left.code_ == right.code_;
    }

private:
    Code code_;
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::PersistenceProtectionError::Code> {
    static constexpr std::array<std::pair<storage::PersistenceProtectionError::Code, std::string_view>, 12> entries{{
        {storage::PersistenceProtectionError::Code::invalidKeyReference, "invalidKeyReference"},
        {storage::PersistenceProtectionError::Code::invalidKeyLength, "invalidKeyLength"},
        {storage::PersistenceProtectionError::Code::keyRequired, "keyRequired"},
        {storage::PersistenceProtectionError::Code::keyReferenceMismatch, "keyReferenceMismatch"},
        {storage::PersistenceProtectionError::Code::keyUnavailable, "keyUnavailable"},
        {storage::PersistenceProtectionError::Code::policyViolation, "policyViolation"},
        {storage::PersistenceProtectionError::Code::credentialMaterialProhibited, "credentialMaterialProhibited"},
        {storage::PersistenceProtectionError::Code::payloadTooLarge, "payloadTooLarge"},
        {storage::PersistenceProtectionError::Code::invalidEncoding, "invalidEncoding"},
        {storage::PersistenceProtectionError::Code::integrityMismatch, "integrityMismatch"},
        {storage::PersistenceProtectionError::Code::authenticationFailed, "authenticationFailed"},
        {storage::PersistenceProtectionError::Code::futureUnsupported, "futureUnsupported"},
    }};
};

} // namespace tessory::platform

namespace tessory::storage {

inline std::string_view toString(PersistenceProtectionError::Code code) noexcept { return platform::toRaw(code); }

} // namespace tessory::storage
