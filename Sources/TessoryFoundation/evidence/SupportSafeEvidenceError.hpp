#pragma once
// The one error of the support-safe evidence family (values, facts, export,
// envelope, reducer). Cases carry no payload, so a refused text never travels
// with the error; what() is the case name.

#include "TessoryPlatform/base/CaseError.hpp"

#include <exception>
#include <ostream>

namespace tessory::foundation {

enum class SupportSafeEvidenceErrorCase {
    unsafeValue,
    invalidBounds,
    conflictingDuplicate,
    provenanceEscalation,
    executablePlanRejected,
    corruptExport,
    futureUnsupported,
    migrationUnsupported,
};

class SupportSafeEvidenceError : public platform::CaseError<SupportSafeEvidenceErrorCase> {
public:
    using Case = SupportSafeEvidenceErrorCase;
    using CaseError::CaseError;
    const char* what() const noexcept override;
};

} // namespace tessory::foundation
