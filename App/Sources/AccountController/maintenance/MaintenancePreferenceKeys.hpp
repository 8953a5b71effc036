#pragma once
// The user-defaults keys that account maintenance reads and clears besides the
// controller's own list (core/ControllerPreferenceKeys.hpp).

#include <string_view>

namespace tessory::app {

// List of seat identifiers whose local login is never imported automatically.
inline constexpr std::string_view kRejectedLocalCandidatesKey = "codexRejectedLocalCandidates";
// Text: the nonce of an ordinary finalization of the desktop switch.
inline constexpr std::string_view kOrdinaryFinalizationNonceKey = "codexDesktopOrdinaryFinalizationNonce";

} // namespace tessory::app
