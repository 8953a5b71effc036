#pragma once
// The one error of the support-safe evidence family (values, facts, export,
// envelope, reducer). Cases carry no payload, so a refused text never travels
// with the error; what() is the case name.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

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

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::SupportSafeEvidenceErrorCase> {
    static constexpr std::array<std::pair<foundation::SupportSafeEvidenceErrorCase, std::string_view>, 8> entries{{
        {foundation::SupportSafeEvidenceErrorCase::unsafeValue, "unsafeValue"},
        {foundation::SupportSafeEvidenceErrorCase::invalidBounds, "invalidBounds"},
        {foundation::SupportSafeEvidenceErrorCase::conflictingDuplicate, "conflictingDuplicate"},
        {foundation::SupportSafeEvidenceErrorCase::provenanceEscalation, "provenanceEscalation"},
        {foundation::SupportSafeEvidenceErrorCase::executablePlanRejected, "executablePlanRejected"},
        {foundation::SupportSafeEvidenceErrorCase::corruptExport, "corruptExport"},
        {foundation::SupportSafeEvidenceErrorCase::futureUnsupported, "futureUnsupported"},
        {foundation::SupportSafeEvidenceErrorCase::migrationUnsupported, "migrationUnsupported"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

class SupportSafeEvidenceError : public platform::CaseError<SupportSafeEvidenceErrorCase> {
public:
    using Case = SupportSafeEvidenceErrorCase;
    using CaseError::CaseError;
};

} // namespace tessory::foundation
