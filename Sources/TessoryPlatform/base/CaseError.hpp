#pragma once
// The shape our errors share: one case of an enumeration, equal when the cases
// are, printed as its message. A subclass names the enumeration Case (the base
// declares the name) and inherits the constructor, so every error answers
// errorCase() with its own Case.
//
// Over std::exception (the default), what() is the case's raw text when Case
// has a raw-value table, "unknown" otherwise; a subclass gives what() its own
// text where that is not enough. Over std::runtime_error, the subclass hands
// the message to the constructor (the raw text when it gives none), so a
// handler of std::runtime_error catches it as before.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <exception>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tessory::platform {

template <typename CaseType, typename Base = std::exception>
class CaseError : public Base {
    static_assert(std::is_same_v<Base, std::exception> || std::is_base_of_v<std::runtime_error, Base> ||
                      std::is_base_of_v<std::logic_error, Base>,
                  "a case error is a std::exception, a std::runtime_error or a std::logic_error");
    static constexpr bool kHoldsMessage = !std::is_same_v<Base, std::exception>;

public:
    using Case = CaseType;

    explicit CaseError(CaseType errorCase) noexcept
        requires(!kHoldsMessage)
        : case_(errorCase) {}
    explicit CaseError(CaseType errorCase)
        requires(kHoldsMessage && RawValued<CaseType>)
        : Base(std::string(rawText(errorCase, "unknown"))), case_(errorCase) {}
    CaseError(CaseType errorCase, const std::string& message)
        requires kHoldsMessage
        : Base(message), case_(errorCase) {}

    CaseType errorCase() const noexcept { return case_; }

    const char* what() const noexcept override {
        if constexpr (kHoldsMessage) {
            return Base::what();
        } else if constexpr (RawValued<CaseType>) {
            return rawText(case_, "unknown");
        } else {
            return "unknown";
        }
    }

    friend bool operator==(const CaseError& left, const CaseError& right) noexcept { return left.case_ == right.case_; }
    friend std::ostream& operator<<(std::ostream& stream, const CaseError& error) { return stream << error.what(); }

private:
    CaseType case_;
};

} // namespace tessory::platform
