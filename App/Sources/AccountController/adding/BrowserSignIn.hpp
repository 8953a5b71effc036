#pragma once
// Adding an account by browser sign-in (whether one may start is the operation
// gate's, gate/): the checks a signed-in account must pass after the browser returns, the notice of a
// failed sign-in, and the once-only discovery check the keychain write runs.
//
// Guarantees: every decision is a function of the values given; none reads or
// changes controller state. A refused start changes nothing (the facade
// returns silently). Any thread; the checks throw the typed sign-in errors.

#include "AccountController/core/ControllerRecords.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

inline constexpr std::string_view kSignInOpenedNotice = "请在浏览器中完成登录，成功后会自动添加。";
inline constexpr std::string_view kSignInCancelledNotice = "授权已取消，可以重试。";
inline constexpr std::string_view kSignInStoppedNotice = "已取消登录，原账号已保留。";
// A sign-in of an account that is already saved is refused (never saved over
// it); the import's text for the same refusal speaks of a JSON.
inline constexpr std::string_view kSignInAlreadySavedNotice = "此账号已保存，已保留原登录态；如需更新登录，请重新绑定此账号。";

// What the task knows once the browser returned.
struct SignedInFacts {
    bool attemptIsCurrent = false;
    bool enabled = false;
    std::map<SeatID, std::uint64_t> capturedEpochs;
    std::map<SeatID, std::uint64_t> currentEpochs;
    bool desktopHasRecovery = false;
};

// Throws ZudoRerazError(cancelled) when the attempt was superseded, the
// feature was turned off or the seat's epoch moved (absent counts as 0), and
// ZudoRerazError(unavailable) when a desktop switch recovery appeared.
void checkSignedInAccount(const SignedInFacts& facts, const ZudoRerazAccount& account);

// Throws ZudoRerazError(identityMismatch) unless the account is the
// discovered identity, exactly.
void checkDiscoveredIdentity(const SharedDesktopDiscovery& discovery, const ZudoRerazAccount& account);

// The notice of a failed sign-in: a sign-in or import error's own message
// (a seat already saved is refused as the JSON import refuses it),
// otherwise the general cancellation text.
std::string signInFailureNotice(const std::exception_ptr& error);

} // namespace tessory::app
