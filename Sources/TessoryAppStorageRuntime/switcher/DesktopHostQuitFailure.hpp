#pragma once
// Why a quit of the desktop application failed, as the application host
// reports it (each case has a user message of its own in the host). The raw
// value is the case name. Thrown as an error; plain value otherwise.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tessory::storage {

class DesktopHostQuitFailure : public std::runtime_error {
public:
    enum class Code {
        confirmationPreparationTimedOut,
        confirmationObservationTimedOut,
        stateVerificationTimedOut,
        exitTimedOut,
        workersTimedOut,
        requestRejected,
        targetUnavailable,
        instanceChanged,
    };

    static constexpr std::array<Code, 8> kAllCases{Code::confirmationPreparationTimedOut,
                                                   Code::confirmationObservationTimedOut,
                                                   Code::stateVerificationTimedOut,
                                                   Code::exitTimedOut,
                                                   Code::workersTimedOut,
                                                   Code::requestRejected,
                                                   Code::targetUnavailable,
                                                   Code::instanceChanged};

    explicit DesktopHostQuitFailure(Code code);
    Code errorCase() const noexcept { return code_; }

    static std::string_view toRaw(Code code) noexcept;
    static std::optional<Code> fromRaw(std::string_view raw) noexcept;

private:
    Code code_;
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopHostQuitFailure::Code> {
    using E = tessory::storage::DesktopHostQuitFailure::Code;
    static constexpr std::array<std::pair<E, std::string_view>, 8> entries{{
        {E::confirmationPreparationTimedOut, "confirmationPreparationTimedOut"},
        {E::confirmationObservationTimedOut, "confirmationObservationTimedOut"},
        {E::stateVerificationTimedOut, "stateVerificationTimedOut"},
        {E::exitTimedOut, "exitTimedOut"},
        {E::workersTimedOut, "workersTimedOut"},
        {E::requestRejected, "requestRejected"},
        {E::targetUnavailable, "targetUnavailable"},
        {E::instanceChanged, "instanceChanged"},
    }};
};
