#pragma once
// One saved Codex account: who it is, what is shown of it, its OAuth token
// triple, when its access token is due for refresh, and the binding facts the
// account controller keeps.
//
// JSON form: an object whose keys are the field names; required keys always
// written, optional ones only when present (never null); dates as Foundation's
// default (seconds since 2001-01-01 as a double, kept bit for bit); UUIDs in
// upper case. Decoding needs every required key with its type, treats null as
// absent, ignores unknown keys and checks nothing else.
//
// The record has no equality: two accounts are the same when their canonical
// bytes are (ZudoRerazProtectedValue::same). Its identity is `seatID()`, which
// depends on the user and account identifiers alone, so new tokens keep the seat.
//
// Tokens are secrets: description() and operator<< print a fixed redacted text,
// and no error raised here holds a field value. Requires: every text is valid
// UTF-8 (every reader that makes accounts checks its input). A plain value;
// thread-compatible.

#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tessory::app {

struct ZudoRerazAccount {
    // Defined in the source file, so a file that copies the record does
    // not compile its members' copies again.
    ZudoRerazAccount();
    ZudoRerazAccount(const ZudoRerazAccount&);
    ZudoRerazAccount(ZudoRerazAccount&&) noexcept;
    ZudoRerazAccount& operator=(const ZudoRerazAccount&);
    ZudoRerazAccount& operator=(ZudoRerazAccount&&) noexcept;
    ~ZudoRerazAccount();

    std::string accountID;
    std::string userID;
    std::optional<std::string> name;
    std::optional<std::string> plan;
    std::string accessToken;
    std::string refreshToken;
    std::string idToken;
    std::optional<platform::SwiftDate> sourceLastRefreshAt;
    platform::SwiftDate refreshAt;
    std::optional<platform::Uuid> queueBindingID;
    std::optional<bool> requiresGrantVerification;
    std::optional<platform::Uuid> desktopOwnershipBindingID;
    std::optional<storage::DesktopOAuthProvenance> oauthProvenance;
    std::optional<std::string> loginOwnerID;

    // SHA-256 of the compact JSON array [userID, accountID], 64 lower-case
    // hexadecimal digits. Throws platform::CanonicalJsonError only when an
    // identifier is not valid UTF-8 (never for a decoded account).
    std::string seatID() const;

    // The replacement digest of the Codex login made of the identifiers, the
    // three tokens, the provenance and the login owner; the display fields,
    // dates and bindings never enter it.
    std::string localCredentialDigest() const;
    storage::DesktopLoginGrant loginGrant() const;

    // The JSON object, keys in declaration order.
    nlohmann::ordered_json toJson() const;
    // Appends the canonical bytes of toJson() (keys in byte order, as
    // ZudoRerazProtectedValue writes them), written straight from the fields.
    // Keep in step with toJson(). Throws platform::CanonicalJsonError as the
    // canonical writer does (a non-finite date, a text that is not UTF-8).
    void appendCanonicalJson(std::string& out) const;
    // Throws platform::JsonReadError (a missing required key, a wrong type).
    static ZudoRerazAccount fromJson(const nlohmann::json& value);
    // Strictly reads one account object from text. Throws platform::JsonReadError.
    static ZudoRerazAccount decode(std::string_view text);
    // The JSON text in declaration order (the plain, unsorted encoding).
    std::string encoded() const;

    std::string description() const { return "ZudoRerazAccount(credentials: redacted)"; }
};

std::ostream& operator<<(std::ostream& stream, const ZudoRerazAccount& account);

// The JSON object of a provenance: {"issuer":...,"clientID":...}.
nlohmann::ordered_json oauthProvenanceJson(const storage::DesktopOAuthProvenance& provenance);

} // namespace tessory::app
