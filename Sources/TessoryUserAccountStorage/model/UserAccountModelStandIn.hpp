#pragma once
// STAND-IN for the account model's session values, written here until the
// account model library lands; the storage uses only what is below. Each type
// keeps the model's names and contracts so the swap is a change of include.
//
// Dates are Foundation's default form (seconds since 2001-01-01 as a double).
// Values holding secrets print only a fixed text. All are plain values.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/json/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::useraccounts {

using platform::SwiftDate;
using platform::Uuid;

struct AccountEnvironment {
    std::string name;
    std::string audience;

    static AccountEnvironment production() { return {"production", "tessory-user-production-v1"}; }
    static AccountEnvironment dev2() { return {"dev2", "tessory-user-dev2-v1"}; }

    friend bool operator==(const AccountEnvironment&, const AccountEnvironment&) = default;
};

enum class AccountErrorCase {
    invalidEmail,
    invalidDisplayName,
    invalidCode,
    invalidIdentifier,
    selfRequest,
    unauthorized,
    notFound,
    conflict,
    rateLimited,
    unavailable,
    unknownCommit,
    storageUnavailable,
    invalidSession,
    busy,
    randomUnavailable,
    reauthenticationRequired,
};

} // namespace tessory::useraccounts

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::AccountErrorCase> {
    using E = tessory::useraccounts::AccountErrorCase;
    static constexpr std::array<std::pair<E, std::string_view>, 16> entries{{
        {E::invalidEmail, "invalidEmail"},
        {E::invalidDisplayName, "invalidDisplayName"},
        {E::invalidCode, "invalidCode"},
        {E::invalidIdentifier, "invalidIdentifier"},
        {E::selfRequest, "selfRequest"},
        {E::unauthorized, "unauthorized"},
        {E::notFound, "notFound"},
        {E::conflict, "conflict"},
        {E::rateLimited, "rateLimited"},
        {E::unavailable, "unavailable"},
        {E::unknownCommit, "unknownCommit"},
        {E::storageUnavailable, "storageUnavailable"},
        {E::invalidSession, "invalidSession"},
        {E::busy, "busy"},
        {E::randomUnavailable, "randomUnavailable"},
        {E::reauthenticationRequired, "reauthenticationRequired"},
    }};
};

namespace tessory::useraccounts {

class AccountError : public platform::CaseError<AccountErrorCase> {
public:
    using CaseError::CaseError;
};

inline std::string_view toString(AccountErrorCase errorCase) noexcept { return platform::rawText(errorCase, "unknown"); }

// The session token: 1 to 4096 bytes, no white space, newline or control
// scalar. Throws AccountError(invalidSession).
class OpaqueCredential {
public:
    explicit OpaqueCredential(std::string_view value);

    template <class Use>
    decltype(auto) withValue(Use&& use) const {
        return std::forward<Use>(use)(std::string_view(value_));
    }

private:
    std::string value_;
};

// The per-sign-in secret: 43 characters of unpadded base64url of 32 bytes.
class FlowVerifier {
public:
    // 32 fresh random bytes; AccountError(randomUnavailable) when the generator fails.
    FlowVerifier();
    // Throws AccountError(invalidSession) for any other text.
    static FlowVerifier fromProtectedValue(std::string_view value);

    template <class Use>
    decltype(auto) withValue(Use&& use) const {
        return std::forward<Use>(use)(std::string_view(value_));
    }

private:
    struct Checked {};
    FlowVerifier(Checked, std::string value) : value_(std::move(value)) {}
    std::string value_;
};

struct EmailFlow {
    std::string id;
    SwiftDate expiresAt;
    SwiftDate resendAfter;

    friend bool operator==(const EmailFlow&, const EmailFlow&) = default;
};

struct SessionActivity {
    SwiftDate absoluteExpiresAt;
    SwiftDate idleExpiresAt;
    SwiftDate lastSeenAt;

    // Milliseconds since 1970, halves away from zero; nothing outside
    // (1970, 10000) or for a non-finite date.
    static std::optional<std::int64_t> milliseconds(SwiftDate date) noexcept;
    bool isConsistent(SwiftDate absoluteExpiry) const noexcept;

    friend bool operator==(const SessionActivity&, const SessionActivity&) = default;
};

struct ProtectedSession {
    OpaqueCredential credential;
    AccountEnvironment environment;
    SwiftDate absoluteExpiresAt;
    SwiftDate idleExpiresAt;
};
std::ostream& operator<<(std::ostream& stream, const ProtectedSession&);

struct ProtectedLoginContext {
    std::string email;
    std::string deviceLabel;
    Uuid deviceID;
    bool revokeOnly = false;
    AccountEnvironment environment;
    Uuid startOperationID;
    FlowVerifier verifier;
    std::optional<EmailFlow> flow;
    std::optional<Uuid> verificationOperationID;

    // In the order of the model's initialiser, which differs from the fields'.
    ProtectedLoginContext(std::string email, std::string deviceLabel, AccountEnvironment environment, Uuid deviceID,
                          bool revokeOnly, Uuid startOperationID, FlowVerifier verifier,
                          std::optional<EmailFlow> flow = std::nullopt,
                          std::optional<Uuid> verificationOperationID = std::nullopt)
        : email(std::move(email)), deviceLabel(std::move(deviceLabel)), deviceID(deviceID), revokeOnly(revokeOnly),
          environment(std::move(environment)), startOperationID(startOperationID), verifier(std::move(verifier)),
          flow(std::move(flow)), verificationOperationID(verificationOperationID) {}
};
std::ostream& operator<<(std::ostream& stream, const ProtectedLoginContext&);

struct PendingRevocation {
    Uuid id;
    ProtectedSession session;
};
std::ostream& operator<<(std::ostream& stream, const PendingRevocation&);

struct ProtectedVaultContents {
    std::optional<ProtectedSession> session;
    std::optional<ProtectedLoginContext> login;
    std::vector<PendingRevocation> revocations;
};

// The vault the controller signs in and out through.
class ProtectedSessionVault {
public:
    virtual ~ProtectedSessionVault() = default;
    virtual ProtectedVaultContents read() = 0;
    virtual void saveSession(const ProtectedSession& session) = 0;
    virtual ProtectedSession updateSessionActivity(const ProtectedSession& expectedSession,
                                                   const SessionActivity& activity) = 0;
    virtual void saveLogin(const ProtectedLoginContext& login) = 0;
    virtual void clearLogin() = 0;
    virtual void fenceLogout(const std::optional<PendingRevocation>& revocation) = 0;
    virtual void enqueueRevocation(const PendingRevocation& revocation) = 0;
    virtual void removeRevocation(const Uuid& id) = 0;
};

// The vault as the profile editor sees it.
class ProfileSessionVault {
public:
    virtual ~ProfileSessionVault() = default;
    virtual Uuid profileSessionInstanceID(const ProtectedSession& expectedSession) = 0;
    virtual bool fenceProfileSession(const Uuid& expectedInstanceID) = 0;
};

} // namespace tessory::useraccounts
