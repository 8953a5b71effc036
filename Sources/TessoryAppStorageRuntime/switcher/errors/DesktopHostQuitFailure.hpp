#pragma once
// Why a quit of the desktop application failed, as the application host
// reports it (each case has a user message of its own in the host). The raw
// value is the case name. Thrown as an error; plain value otherwise.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tessory::storage {

enum class DesktopHostQuitFailureCase {
    confirmationPreparationTimedOut,
    confirmationObservationTimedOut,
    stateVerificationTimedOut,
    exitTimedOut,
    workersTimedOut,
    requestRejected,
    targetUnavailable,
    instanceChanged,
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopHostQuitFailureCase> {
    using E = tessory::storage::DesktopHostQuitFailureCase;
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

namespace tessory::storage {

class DesktopHostQuitFailure : public platform::CaseError<DesktopHostQuitFailureCase, std::runtime_error> {
public:
    static constexpr std::array<Case, 8> kAllCases{Case::confirmationPreparationTimedOut,
                                                   Case::confirmationObservationTimedOut,
                                                   Case::stateVerificationTimedOut,
                                                   Case::exitTimedOut,
                                                   Case::workersTimedOut,
                                                   Case::requestRejected,
                                                   Case::targetUnavailable,
                                                   Case::instanceChanged};

    explicit DesktopHostQuitFailure(Case code);

    static std::string_view toRaw(Case code) noexcept;
    static std::optional<Case> fromRaw(std::string_view raw) noexcept;
};

} // namespace tessory::storage
