#pragma once
// The user-defaults keys that account maintenance reads and clears besides the
// controller's own list (core/ControllerPreferenceKeys.hpp).

#include <string_view>

namespace tessory::app {

// List of seat identifiers whose local login is never imported automatically.
inline constexpr std::string_view kRejectedLocalCandidatesKey = "codexRejectedLocalCandidates";
// Text: the UUID of the ordinary switch being finalized (upper case).
inline constexpr std::string_view kOrdinaryFinalizationNonceKey = "codexDesktopOrdinaryFinalizationNonce";

} // namespace tessory::app
