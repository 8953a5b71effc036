#include "AccountController/core/RefreshDiagnosticMutation.hpp"

namespace tessory::app {

platform::Uuid RefreshDiagnosticMutation::begin() {
    auto token = platform::Uuid::random();
    pending.insert(token);
    return token;
}

void RefreshDiagnosticMutation::confirm(const std::optional<platform::Uuid>& token) {
    if (!token) return;
    if (pending.erase(*token) > 0) hasConfirmedEffect = true;
}

} // namespace tessory::app
