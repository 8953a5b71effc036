#pragma once
// What a refresh pass learns of the durable writes it started: one token per
// write that began and was not yet proven by a read-back, and whether any
// write was proven. Shared by reference between the pass that creates it and
// every write made on its behalf.
//
// `pending` not empty when the pass ends: a write began and was never
// confirmed. `hasConfirmedEffect`: at least one write is known to be stored;
// it is never reset. Main thread only, like the controller.

#include "TessoryPlatform/text/Uuid.hpp"

#include <optional>
#include <set>

namespace tessory::app {

struct RefreshDiagnosticMutation {
    std::set<platform::Uuid> pending;
    bool hasConfirmedEffect = false;

    // Starts one write: a fresh token, now pending.
    platform::Uuid begin();
    // Marks the write of `token` confirmed. An absent token, or one that is not
    // pending (unknown or confirmed already), changes nothing.
    void confirm(const std::optional<platform::Uuid>& token);
};

} // namespace tessory::app
