#pragma once
// How construction chooses the controller's dependencies: what a caller passed,
// else the production default made from the environment. Builds objects but
// touches no stored data beyond reading the reconnect namespace.

#include "AccountController/core/ControllerDependencies.hpp"

#include <optional>
#include <string>

namespace tessory::app {

// The dependencies, chosen in construction's order. Throws
// std::invalid_argument when `transport` or `preferences` is missing, the
// environment has no runtime or clock, or a default store is needed and the
// environment has no keychain.
ControllerDependencies resolveControllerDependencies(ZudoRerazAccountControllerParameters parameters,
                                                     ZudoRerazAccountControllerEnvironment environment);

// The text under "codexReconnectNamespace" as a store namespace: only a UUID counts.
std::optional<platform::Uuid> storeReconnectNamespace(const platform::UserDefaults& preferences);

// The namespace and owner stored in ledger and switch records.
std::string updateNamespace(const ControllerDependencies& dependencies);
std::string replacementOwner(const ControllerDependencies& dependencies);

} // namespace tessory::app
