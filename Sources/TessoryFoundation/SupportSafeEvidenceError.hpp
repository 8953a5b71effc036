#pragma once
// The one error of the support-safe evidence family (values, facts, export,
// envelope, reducer). Cases carry no payload, so a refused text never travels
// with the error; what() is the case name.

#include <exception>
#include <ostream>

namespace tessory::foundation {

class SupportSafeEvidenceError : public std::exception {
public:
    enum class Case {
        unsafeValue,
        invalidBounds,
        conflictingDuplicate,
        provenanceEscalation,
        executablePlanRejected,
        corruptExport,
        futureUnsupported,
        migrationUnsupported,
    };

    explicit SupportSafeEvidenceError(Case errorCase) noexcept : case_(errorCase) {}

    Case errorCase() const noexcept { return case_; }
    const char* what() const noexcept override;

    friend bool operator==(const SupportSafeEvidenceError& left, const SupportSafeEvidenceError& right) noexcept {
        return left.case_ == right.case_;
    }
    friend std::ostream& operator<<(std::ostream& stream, const SupportSafeEvidenceError& error) {
        return stream << error.what();
    }

private:
    Case case_;
};

} // namespace tessory::foundation
