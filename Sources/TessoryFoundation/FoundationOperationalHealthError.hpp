#pragma once
// The one error of the operational-health family (facts, freshness policy,
// snapshot, reducer, projection). Cases carry no payload; what() is the case
// name and never holds data from a fact or document.

#include <exception>
#include <ostream>

namespace tessory::foundation {

class FoundationOperationalHealthError : public std::exception {
public:
    enum class Case {
        sourceMismatch,
        invalidFreshnessPolicy,
        invalidProjectionBound,
        conflictingFact,
        conflictingRequirement,
        executablePlanRejected,
        corruptSnapshot,
        futureUnsupported,
        migrationUnsupported,
    };

    explicit FoundationOperationalHealthError(Case errorCase) noexcept : case_(errorCase) {}

    Case errorCase() const noexcept { return case_; }
    const char* what() const noexcept override;

    friend bool operator==(const FoundationOperationalHealthError& left,
                           const FoundationOperationalHealthError& right) noexcept {
        return left.case_ == right.case_;
    }
    friend std::ostream& operator<<(std::ostream& stream, const FoundationOperationalHealthError& error) {
        return stream << error.what();
    }

private:
    Case case_;
};

} // namespace tessory::foundation
