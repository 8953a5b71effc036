#include "TessoryAppStorageRuntime/protected/PersistenceProtectionError.hpp"

#include <string>

namespace tessory::storage {

std::string_view toString(PersistenceProtectionError::Code code) noexcept {
    using Code = PersistenceProtectionError::Code;
    switch (code) {
    case Code::invalidKeyReference: return "invalidKeyReference";
    case Code::invalidKeyLength: return "invalidKeyLength";
    case Code::keyRequired: return "keyRequired";
    case Code::keyReferenceMismatch: return "keyReferenceMismatch";
    case Code::keyUnavailable: return "keyUnavailable";
    case Code::policyViolation: return "policyViolation";
    case Code::credentialMaterialProhibited: return "credentialMaterialProhibited";
    case Code::payloadTooLarge: return "payloadTooLarge";
    case Code::invalidEncoding: return "invalidEncoding";
    case Code::integrityMismatch: return "integrityMismatch";
    case Code::authenticationFailed: return "authenticationFailed";
    case Code::futureUnsupported: return "futureUnsupported";
    }
    return "unknown";
}

PersistenceProtectionError::PersistenceProtectionError(Code code)
    : std::runtime_error("persistence protection: " + std::string(toString(code))), code_(code) {}

} // namespace tessory::storage
