#pragma once
// What the panel shows of a bootstrap plan: the state, a short title, one
// sentence of detail and whether a confirmation is pending. The texts are
// fixed Chinese strings, shown unchanged in every language. Immutable value.

#include "TessoryFoundation/consent/StorageBootstrapPlanner.hpp"

#include <string>

namespace tessory::foundation {

struct StorageBootstrapProjection {
    StorageBootstrapState state = StorageBootstrapState::unconfigured;
    std::string title;
    std::string detail;
    bool requiresConfirmation = false;

    explicit StorageBootstrapProjection(const StorageBootstrapPlan& plan);
    StorageBootstrapProjection(StorageBootstrapState state, std::string title, std::string detail,
                               bool requiresConfirmation)
        : state(state), title(std::move(title)), detail(std::move(detail)), requiresConfirmation(requiresConfirmation) {
    }

    friend bool operator==(const StorageBootstrapProjection&, const StorageBootstrapProjection&) = default;
};

template <>
struct JsonCoding<StorageBootstrapProjection> {
    static nlohmann::json encode(const StorageBootstrapProjection& projection);
    static StorageBootstrapProjection decode(JsonValueReader reader);
};

} // namespace tessory::foundation
