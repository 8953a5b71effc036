#pragma once
// The failures of sealing and opening protected blobs. The cases carry no
// values; the message is the case name only, never a key, name or payload.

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

std::string_view toString(PersistenceProtectionError::Code code) noexcept;

} // namespace tessory::storage
