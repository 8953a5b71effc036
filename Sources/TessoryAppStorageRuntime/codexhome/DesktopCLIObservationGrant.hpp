#pragma once
// Turns the Codex command line's credential file "auth.json" into a login for
// observation only. Accepted: a ChatGPT login ("auth_mode" absent, null or
// "chatgpt") with its three tokens and account identifier, carrying no other
// kind of credential (an API key or access key with a non-null value, at the
// top or inside "tokens") and none of the metadata this system writes itself
// (a top-level "oauth_provenance" or "login_owner_id"). The grant codec's
// strict reading is tried first; when it refuses, one further case is read
// from the token claims: a login whose selected workspace (in the access
// token) differs from the workspace named in the identity token, with the same
// user in both.
//
// Errors: DesktopSwitchError(invalidGrant), expiredGrant for an access token
// that ends within 30 seconds of `now`, and the grant validation's own errors.
// No message holds a token. Pure functions; any thread.

#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

namespace tessory::storage {

namespace DesktopCLIObservationGrant {

inline constexpr std::size_t kMaximumBytes = 1'048'576;

// allowFutureClient lifts the requirement that an OAuth provenance names the
// Codex sign-in's client.
DesktopLoginGrant decode(platform::ByteView bytes, platform::WallTime now, bool allowFutureClient);

} // namespace DesktopCLIObservationGrant

} // namespace tessory::storage
