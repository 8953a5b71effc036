#pragma once
// The two read-only records a controller that would act gets for a plan: the
// dry-run manifest (what validation says now, whether the plan goes to a
// visible controller or the manual way, safe previews and the fallback's
// text), and, for a plan that validates against its own target only, the
// checklist a visible controller with live tools must confirm first. Nothing
// here acts on a host. Pure; any thread.

#include "CollaborationHostIntegration/plans/HostActionImport.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

struct ManualHostFallback {
    bool required = false;
    std::string reason;
    std::string body;

    friend bool operator==(const ManualHostFallback&, const ManualHostFallback&) = default;
};

enum class HostDryRunNextAction { controllerValidation, manualFallback, blocked };

// The short report a person posts when the message itself may not be shown.
inline constexpr std::string_view kHostShortReportFallback = "【短回传】\n任务已记录";

struct HostDryRunManifest {
    std::string schemaVersion;
    std::string planID;
    bool wouldExecute = false;
    std::string requiredCapabilitySummary;
    std::string targetSummary;
    std::string messagePreview;
    std::vector<std::string> blockedReasons;
    ManualHostFallback manualFallback;
    HostDryRunNextAction nextAction = HostDryRunNextAction::manualFallback;

    static HostDryRunManifest build(const HostActionPlan& plan, HostTime now);

    friend bool operator==(const HostDryRunManifest&, const HostDryRunManifest&) = default;
};

struct ControllerExecutionInstruction {
    std::string schemaVersion;
    std::string instructionID;
    std::string planID;
    std::vector<std::string> validationChecklist;
    std::string exactTargetSummary;
    std::string sendInstruction;
    std::string markFailedInstruction;
    std::string fallbackInstruction;

    // Fails with validationFailed for any issue against the plan's own target.
    static platform::Expected<ControllerExecutionInstruction, HostActionImportFailure> build(const HostActionPlan& plan,
                                                                                              HostTime now);

    friend bool operator==(const ControllerExecutionInstruction&, const ControllerExecutionInstruction&) = default;
};

nlohmann::json toJson(const ManualHostFallback& fallback);
nlohmann::json toJson(const HostDryRunManifest& manifest);
nlohmann::json toJson(const ControllerExecutionInstruction& instruction);
// Throw HostActionDecodingError.
ManualHostFallback decodeManualHostFallback(std::string_view json);
HostDryRunManifest decodeHostDryRunManifest(std::string_view json);
ControllerExecutionInstruction decodeControllerExecutionInstruction(std::string_view json);

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::HostDryRunNextAction> {
    using Next = collaboration::HostDryRunNextAction;
    static constexpr std::array<std::pair<Next, std::string_view>, 3> entries{{
        {Next::controllerValidation, "controller_validation"},
        {Next::manualFallback, "manual_fallback"},
        {Next::blocked, "blocked"},
    }};
};

} // namespace tessory::platform
