#pragma once
// The record of one refresh step's account writes: a token for every write
// whose effect is not confirmed yet, and whether any write was confirmed. A
// step that ends with a token still pending reports its outcome as unknown;
// one that confirmed an effect and then failed reports it as partial.
//
// Made fresh for every account step and shared by reference with the writes
// of that step. Main thread only.

#include "TessoryPlatform/text/Uuid.hpp"

#include <set>

namespace tessory::app {

struct RefreshDiagnosticMutation {
    std::set<platform::Uuid> pending;
    bool hasConfirmedEffect = false;

    // Adds a fresh token to `pending` and returns it.
    platform::Uuid begin() {
        platform::Uuid token = platform::Uuid::random();
        pending.insert(token);
        return token;
    }

    // Removes the token; a token that was pending counts as a confirmed effect.
    void confirm(const platform::Uuid& token) {
        if (pending.erase(token) > 0) hasConfirmedEffect = true;
    }
};

} // namespace tessory::app
