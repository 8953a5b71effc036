#pragma once
// The provenance records that a recovery record carries: where a proposed
// account came from and which operation produced it. None carries a token;
// credentials appear only as digests.
//
// JSON: keys are the field names; optional fields are left out when absent and
// read as absent when missing or null; unknown keys are ignored. A missing
// required key, a null, a wrong type, an identifier that is not a UUID or an
// unknown kind throws platform::JsonReadError. Decoders check no contents:
// that is the recovery record's validation and the account controller's job.
// Equality compares every field. Immutable values; any thread.

#include "CodexAccounts/ledger/LedgerJson.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::app {

struct ZudoRerazAccount;

// Provenance of a local rebind of a saved account.
struct ZudoRerazLocalRebindSource {
    std::string owner;
    std::string channel;
    std::string namespace_;
    platform::Uuid operationID;

    nlohmann::json toJson() const;
    static ZudoRerazLocalRebindSource fromJson(const platform::JsonValueReader& reader);

    friend bool operator==(const ZudoRerazLocalRebindSource&, const ZudoRerazLocalRebindSource&) = default;
};

// Proof that an account came from the application's own PKCE sign-in in one operation.
struct ZudoRerazOwnedOAuthOrigin {
    static constexpr std::string_view kContract = "tessory.pkce-owned-rebind.v1";

    std::string contract;
    platform::Uuid operationID;
    std::string initialCredentialDigest;

    // The contract is exactly kContract, the operation is `operation`, and the
    // digest is the proposed account's credential digest; tested in that order.
    bool validates(const platform::Uuid& operation, const ZudoRerazAccount& proposed) const;

    nlohmann::json toJson() const;
    static ZudoRerazOwnedOAuthOrigin fromJson(const platform::JsonValueReader& reader);

    friend bool operator==(const ZudoRerazOwnedOAuthOrigin&, const ZudoRerazOwnedOAuthOrigin&) = default;
};

// Provenance of a refresh made locally on a grant this application owns.
struct ZudoRerazLocalOwnedRefreshSource {
    std::string owner;
    std::string channel;
    std::string namespace_;
    platform::Uuid rootID;
    std::string rootDigest;
    platform::Uuid parentID;
    std::string parentDigest;
    platform::Uuid bindingID;
    std::string expectedCredentialDigest;
    // Digests of the chain's ancestors under their identifiers' 36-character text.
    ledger::TextMap ancestorDigests;

    nlohmann::json toJson() const;
    static ZudoRerazLocalOwnedRefreshSource fromJson(const platform::JsonValueReader& reader);

    friend bool operator==(const ZudoRerazLocalOwnedRefreshSource&, const ZudoRerazLocalOwnedRefreshSource&) = default;
};

// Provenance of an import of the login the Codex command line had cached.
struct ZudoRerazCachedCLIImportSource {
    std::string owner;
    std::string channel;
    std::string namespace_;
    platform::Uuid operationID;
    platform::Uuid sourceInstance;
    std::string email;
    std::string workspaceID;
    std::string userID;
    platform::SwiftDate metadataObservedAt;
    platform::SwiftDate capturedAt;
    std::string credentialDigest;
    platform::SwiftDate lastRefreshAt;

    nlohmann::json toJson() const;
    // Appends the canonical bytes of toJson(), written straight from the fields.
    void appendCanonicalJson(std::string& out) const;
    static ZudoRerazCachedCLIImportSource fromJson(const platform::JsonValueReader& reader);

    friend bool operator==(const ZudoRerazCachedCLIImportSource&, const ZudoRerazCachedCLIImportSource&) = default;
};

// Provenance of the first binding of a local account of the development channel.
struct Dev2LocalInitialBindingSource {
    enum class Kind { pkceOAuth, verifiedManualJSON };

    std::string contract;
    Kind kind = Kind::pkceOAuth;
    std::string owner;
    std::string namespace_;
    platform::Uuid operationID;
    platform::Uuid bindingID;
    platform::Uuid producerInstanceID;
    platform::Uuid producerGeneration;
    platform::Uuid actionID;
    std::string accountID;
    std::string userID;
    std::string initialCredentialDigest;
    std::optional<bool> requiresLiveDevelopmentSelection;

    nlohmann::json toJson() const;
    static Dev2LocalInitialBindingSource fromJson(const platform::JsonValueReader& reader);

    friend bool operator==(const Dev2LocalInitialBindingSource&, const Dev2LocalInitialBindingSource&) = default;
};

} // namespace tessory::app

namespace tessory::platform {

template <>
struct RawValueTable<app::Dev2LocalInitialBindingSource::Kind> {
    static constexpr std::array<std::pair<app::Dev2LocalInitialBindingSource::Kind, std::string_view>, 2> entries{{
        {app::Dev2LocalInitialBindingSource::Kind::pkceOAuth, "pkceOAuth"},
        {app::Dev2LocalInitialBindingSource::Kind::verifiedManualJSON, "verifiedManualJSON"},
    }};
};

} // namespace tessory::platform
