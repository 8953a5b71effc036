#pragma once
// The shape most of our errors share: one case of an enumeration, equal when
// the cases are, printed as its message. A subclass names the enumeration Case
// and inherits the constructor. When Case has a raw-value table, what() is the
// case's raw text and the subclass needs nothing more; otherwise, or for other
// texts, the subclass gives what() its own.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <exception>
#include <ostream>

namespace tessory::platform {

template <typename CaseType>
class CaseError : public std::exception {
public:
    explicit CaseError(CaseType errorCase) noexcept : case_(errorCase) {}
    CaseType errorCase() const noexcept { return case_; }

    const char* what() const noexcept override {
        if constexpr (RawValued<CaseType>) return rawText(case_, "unknown");
        return "unknown";
    }

    friend bool operator==(const CaseError& left, const CaseError& right) noexcept { return left.case_ == right.case_; }
    friend std::ostream& operator<<(std::ostream& stream, const CaseError& error) { return stream << error.what(); }

private:
    CaseType case_;
};

} // namespace tessory::platform
