#pragma once
// The two stored documents of the session vault and the records inside them.
//
// Both are compact UTF-8 JSON objects whose key order is free (written in the
// order below, read in any). Dates are double seconds since 2001-01-01 that
// read back bit for bit; UUIDs are written in upper case and read in either;
// an optional field is written only with a value and reads absent for a
// missing key or null; unknown keys are ignored at every level; a missing
// required key or a value of the wrong type makes the document unreadable.
// A blob above 16 MiB and a marker above 4 MiB are refused unparsed.
//
// Records are private to the vault: plain values with no equality.

#include "TessoryUserAccountStorage/model/AccountModel.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::useraccounts::records {

inline constexpr std::size_t kMaximumBlobBytes = 16'777'216;
inline constexpr std::size_t kMaximumMarkerBytes = 4'194'304;

struct SessionRecord {
    Uuid instanceID;
    std::string value;
    std::string name;
    std::string audience;
    SwiftDate absolute;
    SwiftDate idle;
    // Kept only when not zero, so that a record written before sessions
    // carried it reads the same.
    std::int64_t serviceAheadMilliseconds = 0;

    // A new record with a fresh instance identifier.
    static SessionRecord from(const ProtectedSession& session);
    // Environment, then finite dates (invalidEnvironment), then the credential
    // (AccountError(invalidSession)).
    ProtectedSession decode(const AccountEnvironment& environment) const;
};

struct LoginRecord {
    std::string email;
    std::string deviceLabel;
    Uuid deviceID;
    bool revokeOnly = false;
    std::string name;
    std::string audience;
    Uuid startOperationID;
    std::string verifier;
    std::optional<std::string> flowID;
    std::optional<SwiftDate> expiresAt;
    std::optional<SwiftDate> resendAfter;
    std::optional<Uuid> verificationOperationID;

    static LoginRecord from(const ProtectedLoginContext& login);
    // Environment (invalidEnvironment), flow fields together (invalidBlob),
    // then the verifier (AccountError(invalidSession)).
    ProtectedLoginContext decode(const AccountEnvironment& environment) const;
};

struct RevocationRecord {
    Uuid id;
    SessionRecord session;
};

struct Blob {
    std::int64_t version = 1;
    std::optional<SessionRecord> active;
    std::optional<LoginRecord> login;
    std::vector<RevocationRecord> revocations;
    std::set<Uuid> cancelled;

    // Every record turned into model values; the first failure is the result.
    ProtectedVaultContents contents(const AccountEnvironment& environment) const;
    // Appended unless its id or its credential is queued already.
    void append(const PendingRevocation& revocation);
};

struct Marker {
    std::int64_t version = 1;
    bool quarantined = false;
    std::set<Uuid> cancelled;
};

// Encoding fails only for a non-finite date (ProtectedVaultError(invalidBlob)).
platform::Bytes encode(const Blob& blob);
platform::Bytes encode(const Marker& marker);

// The size bound, the parse and version 1; every failure is
// ProtectedVaultError(invalidBlob). The blob is not converted here.
Blob decodeBlob(platform::ByteView bytes);
Marker decodeMarker(platform::ByteView bytes);

} // namespace tessory::useraccounts::records
