#pragma once
// The safety contract of every visible action of the panel (a click, a key, an
// assistive action, a header control, a status control), and the catalogue
// that builds the contracts of the navigation entries and of preferring a seat
// for new tasks. The window's click and key gate asks the catalogue before it
// turns an input into a surface interaction; the preferred-seat path asks it
// and needs `permitsConfirmationPresentation` before it opens a confirmation.
//
// Plain values and pure functions; any thread. The catalogue's reasons and
// hints are Chinese texts shown as they stand in both languages.

#include "TessoryAppBoundary/surface/SurfaceInteractionCatalog.hpp"
#include "TessoryAppBoundary/surface/SurfaceStage.hpp"
#include "TessoryAppBoundary/surface/SurfaceStage2InteractionReducer.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <optional>
#include <string>
#include <variant>

namespace tessory::app {

enum class SurfaceDataTruth { readOnly, projection, unavailable, incompatible, recoveryRequired };
enum class SurfaceCapabilityState { ready, preview, planned, unavailable };
enum class SurfaceActionAvailability { readOnly, confirmationRequired, executable, unavailable };
enum class SurfaceConfirmationContract { none, explicitUserApproval };
enum class SurfaceFreshnessState { fresh, stale, notObserved };
enum class SurfaceRecoveryState { none, recoveryRequired };
// Ordered: the shell compares semantics by declaration order.
enum class SurfaceVisibleActionSemantics {
    localNavigation,
    boundedReadOnly,
    sessionOnlySelection,
    confirmationPlan,
    unavailable,
    recoveryGuidance,
};

enum class SurfaceVisibleActionID {
    panelMouseSingle,
    panelMouseDouble,
    panelSpace,
    swiftUIEscape,
    panelCancelOperation,
    panelEscapeKeyDown,
    panelResignKey,
    axPrimaryActivation,
    axNamedOpenControlCenter,
    headerExpand,
    headerCollapse,
    headerHide,
    collaborationProjectPicker,
    collaborationRefresh,
    integrationSelection,
    integrationRefresh,
    storageFolderPicker,
    storageStatus,
    codexHealthStatus,
    accountStatus,
    accountSeatStatus,
    accountSeatPreferForNewTasks,
    operationalHealthStatus,
    supportEvidenceStatus,
};

struct SurfaceFoundationBinding {
    SurfaceDataTruth dataTruth = SurfaceDataTruth::unavailable;
    SurfaceCapabilityState capability = SurfaceCapabilityState::unavailable;
    SurfaceActionAvailability action = SurfaceActionAvailability::unavailable;
    SurfaceConfirmationContract confirmation = SurfaceConfirmationContract::none;
    SurfaceFreshnessState freshness = SurfaceFreshnessState::notObserved;
    SurfaceRecoveryState recovery = SurfaceRecoveryState::none;

    // What an enabled local navigation stands on, and what a refused action does.
    static SurfaceFoundationBinding localReady() noexcept;
    static SurfaceFoundationBinding unavailableBinding() noexcept;

    friend bool operator==(const SurfaceFoundationBinding&, const SurfaceFoundationBinding&) = default;
};

// Where a navigation goes: an input of the stage-2 interaction reducer, a
// header control, or a surface request handed straight to the coordinator.
struct SurfaceVisibleNavigationTarget {
    std::variant<boundary::SurfaceStage2InteractionEvent, boundary::SurfaceControlAction, boundary::SurfaceRequest>
        target;

    friend bool operator==(const SurfaceVisibleNavigationTarget&, const SurfaceVisibleNavigationTarget&) = default;
};

struct SurfaceVisibleActionSafetyContract {
    SurfaceVisibleActionID id = SurfaceVisibleActionID::panelMouseSingle;
    SurfaceVisibleActionSemantics semantics = SurfaceVisibleActionSemantics::unavailable;
    SurfaceFoundationBinding binding;
    bool isEnabled = false;
    std::string reason;
    std::string accessibilityHint;
    std::optional<SurfaceVisibleNavigationTarget> navigationTarget;

    // Enabled, a confirmation plan that asks for the user's explicit approval.
    bool permitsConfirmationPresentation() const noexcept;

    friend bool operator==(const SurfaceVisibleActionSafetyContract&,
                           const SurfaceVisibleActionSafetyContract&) = default;
};

namespace SurfaceVisibleActionSafetyCatalog {

inline constexpr std::string_view kLocalNavigationHint = "仅改变当前 Surface 的本地显示阶段，不启动外部能力";
inline constexpr std::string_view kNavigationRefusedReason = "当前阶段不提供此本地导航";
inline constexpr std::string_view kNavigationRefusedHint = "当前阶段不可用；不会执行或转发到外部能力";

// The contract of a navigation entry at `stage`; `contextEnabled` false is the
// caller's veto. Enabled only when the action's target is legal at the stage.
SurfaceVisibleActionSafetyContract navigationEntry(SurfaceVisibleActionID id, boundary::SurfaceStage stage,
                                                   bool contextEnabled);

// The contract of preferring a seat for new tasks: ready only when the seat
// may become preferred and no confirmation is already in flight.
SurfaceVisibleActionSafetyContract accountSeatPreference(bool isAvailable, bool isInFlight);

// The table target of an action; nothing for the status and console actions.
std::optional<SurfaceVisibleNavigationTarget> navigationTarget(SurfaceVisibleActionID id);

// Whether a target leads anywhere at a stage: the stage-2 events where the
// reducer produces a request, the header controls where the stage allows
// them, the two direct requests from the stage below theirs.
bool isLegal(const std::optional<SurfaceVisibleNavigationTarget>& target, boundary::SurfaceStage stage);

} // namespace SurfaceVisibleActionSafetyCatalog

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::SurfaceVisibleActionID> {
    using ID = tessory::app::SurfaceVisibleActionID;
    static constexpr std::array<std::pair<ID, std::string_view>, 24> entries{{
        {ID::panelMouseSingle, "panelMouseSingle"},
        {ID::panelMouseDouble, "panelMouseDouble"},
        {ID::panelSpace, "panelSpace"},
        {ID::swiftUIEscape, "swiftUIEscape"},
        {ID::panelCancelOperation, "panelCancelOperation"},
        {ID::panelEscapeKeyDown, "panelEscapeKeyDown"},
        {ID::panelResignKey, "panelResignKey"},
        {ID::axPrimaryActivation, "axPrimaryActivation"},
        {ID::axNamedOpenControlCenter, "axNamedOpenControlCenter"},
        {ID::headerExpand, "headerExpand"},
        {ID::headerCollapse, "headerCollapse"},
        {ID::headerHide, "headerHide"},
        {ID::collaborationProjectPicker, "collaborationProjectPicker"},
        {ID::collaborationRefresh, "collaborationRefresh"},
        {ID::integrationSelection, "integrationSelection"},
        {ID::integrationRefresh, "integrationRefresh"},
        {ID::storageFolderPicker, "storageFolderPicker"},
        {ID::storageStatus, "storageStatus"},
        {ID::codexHealthStatus, "codexHealthStatus"},
        {ID::accountStatus, "accountStatus"},
        {ID::accountSeatStatus, "accountSeatStatus"},
        {ID::accountSeatPreferForNewTasks, "accountSeatPreferForNewTasks"},
        {ID::operationalHealthStatus, "operationalHealthStatus"},
        {ID::supportEvidenceStatus, "supportEvidenceStatus"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::SurfaceVisibleActionSemantics> {
    using S = tessory::app::SurfaceVisibleActionSemantics;
    static constexpr std::array<std::pair<S, std::string_view>, 6> entries{{
        {S::localNavigation, "localNavigation"},
        {S::boundedReadOnly, "boundedReadOnly"},
        {S::sessionOnlySelection, "sessionOnlySelection"},
        {S::confirmationPlan, "confirmationPlan"},
        {S::unavailable, "unavailable"},
        {S::recoveryGuidance, "recoveryGuidance"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::SurfaceDataTruth> {
    using T = tessory::app::SurfaceDataTruth;
    static constexpr std::array<std::pair<T, std::string_view>, 5> entries{{
        {T::readOnly, "readOnly"},
        {T::projection, "projection"},
        {T::unavailable, "unavailable"},
        {T::incompatible, "incompatible"},
        {T::recoveryRequired, "recoveryRequired"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::SurfaceCapabilityState> {
    using T = tessory::app::SurfaceCapabilityState;
    static constexpr std::array<std::pair<T, std::string_view>, 4> entries{{
        {T::ready, "ready"},
        {T::preview, "preview"},
        {T::planned, "planned"},
        {T::unavailable, "unavailable"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::SurfaceActionAvailability> {
    using T = tessory::app::SurfaceActionAvailability;
    static constexpr std::array<std::pair<T, std::string_view>, 4> entries{{
        {T::readOnly, "readOnly"},
        {T::confirmationRequired, "confirmationRequired"},
        {T::executable, "executable"},
        {T::unavailable, "unavailable"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::SurfaceConfirmationContract> {
    using T = tessory::app::SurfaceConfirmationContract;
    static constexpr std::array<std::pair<T, std::string_view>, 2> entries{{
        {T::none, "none"},
        {T::explicitUserApproval, "explicitUserApproval"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::SurfaceFreshnessState> {
    using T = tessory::app::SurfaceFreshnessState;
    static constexpr std::array<std::pair<T, std::string_view>, 3> entries{{
        {T::fresh, "fresh"},
        {T::stale, "stale"},
        {T::notObserved, "notObserved"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::app::SurfaceRecoveryState> {
    using T = tessory::app::SurfaceRecoveryState;
    static constexpr std::array<std::pair<T, std::string_view>, 2> entries{{
        {T::none, "none"},
        {T::recoveryRequired, "recoveryRequired"},
    }};
};
