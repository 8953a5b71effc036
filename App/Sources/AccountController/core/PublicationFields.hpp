#pragma once
// A field group of the account controller: what publication hands the panel: the working copy of the state and where it goes.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include <functional>

namespace tessory::app {

struct PublicationFields {
    std::function<void(ZudoRerazSurfaceState)> onChange;
    // The working copy that operations change and publication hands out.
    ZudoRerazSurfaceState state;
    // The account feature is switched on; only then does publication call onChange.
    bool enabled = false;
};

} // namespace tessory::app
