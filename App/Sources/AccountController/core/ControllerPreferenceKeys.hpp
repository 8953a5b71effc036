#pragma once
// The user-defaults keys the account controller keeps, all in the standard
// user defaults. One list, so a key is spelled once.

#include <string_view>

namespace tessory::app {

// Boolean; absent reads as false.
inline constexpr std::string_view kLivePluginEnabledKey = "codexLivePluginEnabled";
// Text; "primary" when absent. Only a UUID counts as a store namespace.
inline constexpr std::string_view kReconnectNamespaceKey = "codexReconnectNamespace";
// Text: the seat shown as current.
inline constexpr std::string_view kDisplaySeatKey = "codexDisplaySeatID";
// Dictionary seat identifier to upper-case UUID text; list of seat identifiers.
inline constexpr std::string_view kBindingIDsKey = "codexDesktopBindingIDs";
inline constexpr std::string_view kDelegatedSeatsKey = "codexDesktopDelegatedSeats";
// Data: the JSON desktop confirmation.
inline constexpr std::string_view kConfirmationKey = "codexDesktopUserConfirmation";
// Data: the JSON replacement operation and its hand-off.
inline constexpr std::string_view kReplacementOperationKey = "codexDesktopReplacementOperation";
inline constexpr std::string_view kReplacementHandoffKey = "codexDesktopReplacementHandoff";
// Text: the seat and binding of a pending switch; list of retiring seats.
inline constexpr std::string_view kPendingSeatKey = "codexDesktopPendingSeat";
inline constexpr std::string_view kPendingBindingKey = "codexDesktopPendingBindingID";
inline constexpr std::string_view kRetiringSeatsKey = "codexDesktopRetiringSeats";

} // namespace tessory::app
