#pragma once
// What switching the account feature off drops of the work in progress and
// the read state: queued card refreshes, waiting clicks, the running refresh
// and discovery, the binding-read observations and the read schedule.
//
// Tasks are cancelled, never awaited: the refresh keeps its handle until its
// own end clears it. A discovery that already began a cached import of the
// command line's login keeps its attempt and handle, so that the import can
// settle its records; any other discovery is forgotten.
//
// Main thread only. The references must outlive the call.

#include "AccountController/core/BindingReadHealthFields.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <cstddef>

namespace tessory::app {

struct DisabledWorkScope {
    ZudoRerazSurfaceState& state;
    ScheduledReadFields& scheduledReads;
    DesktopFields& desktop;
    OperationFields& operations;
    DiscoveryFields& discovery;
    const CachedCLIImportFields& cachedCLIImport;
    BindingReadHealthFields& bindingHealth;
    SavedAccountFields& saved;
};

// Drops the work and resets the read state; returns how many queued card
// refreshes were dropped.
std::size_t resetWorkOnDisable(const DisabledWorkScope& scope);

} // namespace tessory::app
