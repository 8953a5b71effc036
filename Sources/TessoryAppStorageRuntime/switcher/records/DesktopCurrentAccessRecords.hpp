#pragma once
// The values a current-access handoff exchanges: the target login with the
// credential-file bytes it writes (after strict token checks and with at least
// 600 seconds of access left), what was true at admission, the time window of
// the user's verification, where the handoff stands, and the acknowledgement
// that settles it. None of them writes files. Plain values; thread-compatible.
//
// Token material never reaches an error message or a description.

#include "TessoryAppStorageRuntime/switcher/host/DesktopCurrentAccessHost.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {

struct DesktopCurrentAccessTarget {
    enum class RefreshFieldOrigin { suppliedSource, legacyReexport };

    DesktopLoginGrant grant;
    std::optional<platform::WallTime> lastRefreshAt;
    RefreshFieldOrigin refreshFieldOrigin = RefreshFieldOrigin::suppliedSource;

    DesktopCurrentAccessTarget(DesktopLoginGrant grant, std::optional<platform::WallTime> lastRefreshAt)
        : grant(std::move(grant)), lastRefreshAt(lastRefreshAt) {}
    // A legacy login exported again: its refresh time is the moment of export.
    static DesktopCurrentAccessTarget legacy(DesktopLoginGrant grant, platform::WallTime reexportedAt) {
        DesktopCurrentAccessTarget target(std::move(grant), reexportedAt);
        target.refreshFieldOrigin = RefreshFieldOrigin::legacyReexport;
        return target;
    }

    bool operator==(const DesktopCurrentAccessTarget&) const = default;

    // The credential-file bytes to write at `now`: the refresh time present,
    // within years 1970 to 9999 and at most 60 s ahead of now; both tokens'
    // payloads in canonical unpadded base64url holding one JSON object without
    // duplicate members; the identity claims well typed; the access token's
    // "exp" a plain decimal integer at least 600 s after now (expiredGrant
    // below that). Then the grant's own bytes (usable access required) with
    // "last_refresh" set to the refresh time with milliseconds. Refusals are
    // invalidGrant; errors of the grant and the writer pass through.
    platform::Bytes authData(platform::WallTime now, bool allowOwnedSelectedWorkspace = false) const;
};

// Strict readings of a JSON web token for the handoff. None of them throws.
namespace DesktopCurrentAccessTokens {
// The decoded payload of a token of three non-empty pieces whose middle is
// canonical unpadded base64url of UTF-8 JSON object text without NUL.
std::optional<std::string> payload(std::string_view token);
// The top-level members of a JSON object text as raw value texts (trailing
// white space removed), keyed by decoded name; nothing for a text that is not
// one object or that repeats a member.
std::optional<std::map<std::string, std::string>> members(std::string_view object);
// The identity token's claims are well typed ("email", the profile and auth
// claims and their members).
bool identityClaimsValid(std::string_view payload);
// "exp" as plain decimal digits below 253402300800, else nothing.
std::optional<std::int64_t> expiry(std::string_view payload);
} // namespace DesktopCurrentAccessTokens

struct DesktopCurrentAccessAdmission {
    DesktopAccountUpdateSource source;
    std::string descriptor;
    std::vector<DesktopAccessHostInstance> instances;
    std::optional<DesktopLoginGrant> grant;
    std::optional<platform::WallTime> lastRefreshAt;

    bool operator==(const DesktopCurrentAccessAdmission&) const = default;
};

struct DesktopCurrentAccessProof {
    platform::Uuid operationID;
    platform::WallTime verifiedAt;
    platform::WallTime validUntil;
    platform::WallTime accessExpiresAt;
    platform::WallTime intentStartedAt;
    double intentStartedUptime = 0; // seconds of uptime at the intent

    // The rules a consumer applies before using a proof: at most 60 s of
    // uptime since the intent, now not before the intent or the verification,
    // now before the window's end, a window of at most 120 s after the
    // verification, wall and uptime elapsed agreeing within `tolerance`, and
    // at least 600 s of access left. Throws DesktopSwitchError(expiredGrant).
    void check(platform::WallTime now, std::chrono::nanoseconds uptime, std::chrono::nanoseconds tolerance) const;
};

// What the settlement of a handoff stopped in "writing" left in "auth.json":
// the login the handoff found there before it began, a login another program
// (the command line) wrote since, or no login at all.
enum class DesktopRetainedLogin { original, otherProgram, none };

struct DesktopCurrentAccessSnapshot {
    enum class Stage { prepared, writing, written, launching, launched, launchUnknown, revoked, retainedOriginal };

    DesktopReplacementOperation operation;
    Stage stage = Stage::prepared;
    std::string targetDigest;
    std::string descriptor;

    bool operator==(const DesktopCurrentAccessSnapshot&) const = default;

    // All four keys required; an unknown stage fails (platform::JsonReadError).
    nlohmann::json encodeJson() const;
    static DesktopCurrentAccessSnapshot decodeJson(const nlohmann::json& value);
};

struct DesktopCurrentAccessAcknowledgement {
    DesktopCurrentAccessSnapshot snapshot;
    DesktopReplacementOperation operation;
    DesktopAccountUpdateSource source;
    std::string descriptor;
    std::string grantDigest;
    platform::WallTime verifiedAt;
    platform::WallTime validUntil;
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopCurrentAccessSnapshot::Stage> {
    using Stage = tessory::storage::DesktopCurrentAccessSnapshot::Stage;
    static constexpr std::array<std::pair<Stage, std::string_view>, 8> entries{{
        {Stage::prepared, "prepared"},
        {Stage::writing, "writing"},
        {Stage::written, "written"},
        {Stage::launching, "launching"},
        {Stage::launched, "launched"},
        {Stage::launchUnknown, "launchUnknown"},
        {Stage::revoked, "revoked"},
        {Stage::retainedOriginal, "retainedOriginal"},
    }};
};
