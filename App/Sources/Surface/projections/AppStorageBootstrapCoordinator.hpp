#pragma once
// The application's reading of the storage bootstrap: whether the runtime can
// reach the private root (the facts are corrected when it cannot), the
// foundation planner's answer, and one stage per concern (ownership, consent,
// root availability, lease, persistence, confirmation). A read-only plan: it
// never executes. Pure; any thread.

#include "TessoryFoundation/consent/StorageBootstrapProjection.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <memory>
#include <string_view>
#include <utility>

namespace tessory::app {

enum class AppStorageOwnershipPlanState { unconfigured, recognized };
enum class AppStorageConsentPlanState { notRequired, required, granted, blocked, unavailable };
enum class AppStorageRuntimePrivateRootAvailability { available, unavailable };
enum class AppStorageLeasePlanState {
    notPlanned,
    readPermitRequired,
    writerLeaseRequired,
    writerLeaseRequiredAfterConfirmation,
    unavailable
};
enum class AppStoragePersistencePlanState {
    notPlanned,
    readOnlyHealth,
    revisionCASRequired,
    revisionCASRequiredAfterConfirmation,
    unavailable
};
enum class AppStorageConfirmationPlanState { none, explicitUserApprovalRequired };

class AppStorageRuntimePrivateRootResolving {
public:
    virtual ~AppStorageRuntimePrivateRootResolving() = default;
    virtual AppStorageRuntimePrivateRootAvailability
    resolveAvailability(const foundation::StorageRootReference& root) const = 0;
};

// What start-up uses: no private root is reachable yet.
class UnavailableAppStorageRuntimePrivateRootResolver final : public AppStorageRuntimePrivateRootResolving {
public:
    AppStorageRuntimePrivateRootAvailability
    resolveAvailability(const foundation::StorageRootReference&) const override {
        return AppStorageRuntimePrivateRootAvailability::unavailable;
    }
};

struct AppStorageBootstrapCoordinatorInput {
    foundation::StorageBootstrapFacts facts;
    foundation::StorageBootstrapIntent intent = foundation::StorageBootstrapIntent::health();
    // The caller holds the revision it expects to overwrite.
    bool hasExpectedRevision = false;
};

struct AppStorageBootstrapStages {
    AppStorageConsentPlanState consent = AppStorageConsentPlanState::notRequired;
    AppStorageLeasePlanState lease = AppStorageLeasePlanState::notPlanned;
    AppStoragePersistencePlanState persistence = AppStoragePersistencePlanState::notPlanned;
    AppStorageConfirmationPlanState confirmation = AppStorageConfirmationPlanState::none;
    friend bool operator==(const AppStorageBootstrapStages&, const AppStorageBootstrapStages&) = default;
};

struct AppStorageBootstrapCoordinationPlan {
    foundation::StorageBootstrapProjection foundation;
    AppStorageOwnershipPlanState ownership = AppStorageOwnershipPlanState::unconfigured;
    AppStorageConsentPlanState consent = AppStorageConsentPlanState::notRequired;
    AppStorageRuntimePrivateRootAvailability rootAvailability = AppStorageRuntimePrivateRootAvailability::unavailable;
    AppStorageLeasePlanState lease = AppStorageLeasePlanState::notPlanned;
    AppStoragePersistencePlanState persistence = AppStoragePersistencePlanState::notPlanned;
    AppStorageConfirmationPlanState confirmation = AppStorageConfirmationPlanState::none;
    bool hasExpectedRevision = false;
    bool willExecute = false;
    friend bool operator==(const AppStorageBootstrapCoordinationPlan&,
                           const AppStorageBootstrapCoordinationPlan&) = default;
};

class AppStorageBootstrapCoordinator {
public:
    AppStorageBootstrapCoordinator(std::shared_ptr<const foundation::StorageBootstrapPlanning> planner,
                                   std::shared_ptr<const AppStorageRuntimePrivateRootResolving> rootResolver);

    AppStorageBootstrapCoordinationPlan plan(const AppStorageBootstrapCoordinatorInput& input) const;

    // The stages of a planner's answer: the first action other than `none`
    // decides, after the unreachable root and the states that stop everything.
    static AppStorageBootstrapStages projectStages(const std::vector<foundation::StorageBootstrapAction>& actions,
                                                   foundation::StorageBootstrapState state,
                                                   AppStorageRuntimePrivateRootAvailability rootAvailability);

private:
    std::shared_ptr<const foundation::StorageBootstrapPlanning> planner_;
    std::shared_ptr<const AppStorageRuntimePrivateRootResolving> rootResolver_;
};

} // namespace tessory::app

namespace tessory::platform {

template <>
struct RawValueTable<app::AppStorageOwnershipPlanState> {
    static constexpr std::array<std::pair<app::AppStorageOwnershipPlanState, std::string_view>, 2> entries{{
        {app::AppStorageOwnershipPlanState::unconfigured, "unconfigured"},
        {app::AppStorageOwnershipPlanState::recognized, "recognized"},
    }};
};

template <>
struct RawValueTable<app::AppStorageConsentPlanState> {
    static constexpr std::array<std::pair<app::AppStorageConsentPlanState, std::string_view>, 5> entries{{
        {app::AppStorageConsentPlanState::notRequired, "notRequired"},
        {app::AppStorageConsentPlanState::required, "required"},
        {app::AppStorageConsentPlanState::granted, "granted"},
        {app::AppStorageConsentPlanState::blocked, "blocked"},
        {app::AppStorageConsentPlanState::unavailable, "unavailable"},
    }};
};

template <>
struct RawValueTable<app::AppStorageRuntimePrivateRootAvailability> {
    static constexpr std::array<std::pair<app::AppStorageRuntimePrivateRootAvailability, std::string_view>, 2> entries{{
        {app::AppStorageRuntimePrivateRootAvailability::available, "available"},
        {app::AppStorageRuntimePrivateRootAvailability::unavailable, "unavailable"},
    }};
};

template <>
struct RawValueTable<app::AppStorageLeasePlanState> {
    static constexpr std::array<std::pair<app::AppStorageLeasePlanState, std::string_view>, 5> entries{{
        {app::AppStorageLeasePlanState::notPlanned, "notPlanned"},
        {app::AppStorageLeasePlanState::readPermitRequired, "readPermitRequired"},
        {app::AppStorageLeasePlanState::writerLeaseRequired, "writerLeaseRequired"},
        {app::AppStorageLeasePlanState::writerLeaseRequiredAfterConfirmation, "writerLeaseRequiredAfterConfirmation"},
        {app::AppStorageLeasePlanState::unavailable, "unavailable"},
    }};
};

template <>
struct RawValueTable<app::AppStoragePersistencePlanState> {
    static constexpr std::array<std::pair<app::AppStoragePersistencePlanState, std::string_view>, 5> entries{{
        {app::AppStoragePersistencePlanState::notPlanned, "notPlanned"},
        {app::AppStoragePersistencePlanState::readOnlyHealth, "readOnlyHealth"},
        {app::AppStoragePersistencePlanState::revisionCASRequired, "revisionCASRequired"},
        {app::AppStoragePersistencePlanState::revisionCASRequiredAfterConfirmation,
         "revisionCASRequiredAfterConfirmation"},
        {app::AppStoragePersistencePlanState::unavailable, "unavailable"},
    }};
};

template <>
struct RawValueTable<app::AppStorageConfirmationPlanState> {
    static constexpr std::array<std::pair<app::AppStorageConfirmationPlanState, std::string_view>, 2> entries{{
        {app::AppStorageConfirmationPlanState::none, "none"},
        {app::AppStorageConfirmationPlanState::explicitUserApprovalRequired, "explicitUserApprovalRequired"},
    }};
};

} // namespace tessory::platform
