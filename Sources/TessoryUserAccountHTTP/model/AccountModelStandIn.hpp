/*
 * Carries a sign-in from checked text to account data. Text becomes a credential, verifier or code
 * through static factories; a login context then goes through start and verify, which may yield a
 * session, and that session's credential opens the calls that read or change the account. Those
 * answers come paired with the session's activity, which can be checked against a stored expiry.
 * Apart from the error classes and the service, the types are plain aggregates whose fields can be
 * set without passing any check.
 */
#pragma once
// The account model's values, errors, input checks and service interface as
// this client needs them, until the account model library offers them; then
// this header goes and its includes name the model's own.
//
// Instants are SwiftDate seconds, as the stored session blob keeps them.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/json/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessory::useraccounts {

using AccountInstant = platform::SwiftDate;

// A new case also needs a row in the table below, with the array size raised to match.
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

// Has to stand after the enum and before toString: a specialisation must be declared before its
// first use would instantiate the general template. The array size is written by hand. One row too
// many does not compile, but with one too few the last entry is filled silently as invalidEmail
// with an empty text.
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

inline std::string_view toString(AccountErrorCase value) { return platform::toRaw(value); }

// Built from a case alone through the inherited constructors. Being a class of its own, it can be
// caught apart from ProfileServiceError.
class AccountError : public platform::CaseError<AccountErrorCase> {
public:
    using CaseError::CaseError;
};

// Shares names such as conflict and notFound with AccountErrorCase, but the two are separate
// scoped enums: nothing converts between them, so a case has to be mapped explicitly.
enum class ProfileServiceErrorCase {
    invalidInput,
    invalidEmail,
    invalidAvatar,
    proofRefused,
    sessionInvalid,
    notFound,
    conflict,
    emailUnavailable,
    rateLimited,
    deliveryUnconfirmed,
    unknownCommit,
    unavailable,
    storageUnavailable,
    invalidBinding,
};

class ProfileServiceError : public platform::CaseError<ProfileServiceErrorCase> {
public:
    using CaseError::CaseError;
};

struct AccountEnvironment {
    std::string name;
    std::string audience;
    friend bool operator==(const AccountEnvironment&, const AccountEnvironment&) = default;
};

// Only make applies the check. A value set directly, or a default-constructed one with its empty
// text, has passed none.
struct OpaqueCredential {
    std::string value;
    // 1 to 4096 bytes, no control character, white space or line break; else invalidSession.
    static OpaqueCredential make(std::string text);
    friend bool operator==(const OpaqueCredential&, const OpaqueCredential&) = default;
};

// The challenge is computed from value at each call and not stored, so it follows whatever value
// holds.
struct FlowVerifier {
    std::string value;
    // 32 secure random bytes in unpadded base64url; randomUnavailable when the generator fails.
    static FlowVerifier generate();
    // Exactly 43 base64url characters for 32 bytes that encode back the same; else invalidSession.
    static FlowVerifier fromProtectedValue(std::string_view text);
    // Unpadded base64url of the SHA-256 digest of the value.
    std::string challenge() const;
};

struct VerificationCode {
    std::string value;
    // Exactly eight ASCII digits; else invalidCode.
    static VerificationCode make(std::string text);
};

struct ProtectedSession {
    OpaqueCredential credential;
    AccountEnvironment environment;
    AccountInstant absoluteExpiresAt;
    AccountInstant idleExpiresAt;
};

struct SessionActivity {
    AccountInstant absoluteExpiresAt;
    AccountInstant idleExpiresAt;
    AccountInstant lastSeenAt;

    static std::optional<std::int64_t> milliseconds(AccountInstant instant);
    // The argument is the stored expiry to compare with, not this object's field of the same name.
    bool isConsistent(AccountInstant absoluteExpiresAt) const;
    friend bool operator==(const SessionActivity&, const SessionActivity&) = default;
};

template <class Value>
struct AuthenticatedResponse {
    Value value;
    SessionActivity activity;
};

// The server refused an authenticated call but reported the session's activity.
class AuthenticatedOperationFailure : public std::exception {
public:
    // In cause(cause) the outer name is the field and the inner one the parameter. The class
    // derives from std::exception and not from AccountError, so a handler for AccountError does
    // not catch it; a caller that wants the activity must catch this type.
    AuthenticatedOperationFailure(AccountErrorCase cause, SessionActivity activity) : cause(cause), activity(activity) {}
    const char* what() const noexcept override { return platform::rawText(cause, "unknown"); }
    AccountErrorCase cause;
    SessionActivity activity;
};

// revoke takes no separate credential, so the session to be ended has to travel in here.
struct PendingRevocation {
    platform::Uuid id;
    ProtectedSession session;
};

struct EmailFlow {
    std::string id;
    AccountInstant expiresAt;
    AccountInstant resendAfter;
    friend bool operator==(const EmailFlow&, const EmailFlow&) = default;
};

// The two start calls and the two verification calls of UserAccountService all read from this one
// value. It can exist without a flow or a verification operation, so code that needs either must
// test for it first.
struct ProtectedLoginContext {
    std::string email;
    std::string deviceLabel;
    platform::Uuid deviceID;
    bool revokeOnly = false;
    AccountEnvironment environment;
    platform::Uuid startOperationID;
    FlowVerifier verifier;
    std::optional<EmailFlow> flow;
    std::optional<platform::Uuid> verificationOperationID;
};

struct UserProfile {
    std::string userID;
    std::string publicID;
    std::string displayName;
    std::string email;
    std::int64_t revision = 0;
    friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

struct PublicUser {
    std::string publicID;
    std::string displayName;
    friend bool operator==(const PublicUser&, const PublicUser&) = default;
};

// Revision and generation take part in equality: the same friend at a newer revision compares
// unequal.
struct Friend {
    std::string id;
    PublicUser peer;
    std::int64_t revision = 0;
    std::int64_t generation = 0;
    friend bool operator==(const Friend&, const Friend&) = default;
};

struct FriendRequest {
    std::string id;
    PublicUser peer;
    std::int64_t revision = 0;
    AccountInstant expiresAt;
    friend bool operator==(const FriendRequest&, const FriendRequest&) = default;
};

// Equality follows the order of the lists: the same friends in another order make two snapshots
// unequal.
struct SocialSnapshot {
    std::vector<FriendRequest> incoming;
    std::vector<FriendRequest> outgoing;
    std::vector<Friend> friends;
    std::vector<PublicUser> blocked;
    friend bool operator==(const SocialSnapshot&, const SocialSnapshot&) = default;
};

struct AccountSnapshot {
    UserProfile profile;
    SocialSnapshot social;
};

struct AuthenticationResult {
    ProtectedSession session;
    UserProfile profile;
};

// Carries no data: being the active alternative is the whole message. Test which alternative is
// held before reading it, since std::get on the other one throws std::bad_variant_access.
struct ReauthenticationRequired {};
// `authenticated` or `reauthenticationRequired`.
using VerificationResult = std::variant<AuthenticationResult, ReauthenticationRequired>;

// With a single case, a normal return from recoverVerification can tell only this one outcome. It
// brings no session; anything else has to arrive as an exception.
enum class VerificationRecovery { closedReauthenticationRequired };

namespace AccountInput {
// Trimmed, checked and normalised (domain lower-cased); else invalidEmail.
std::string email(std::string_view text);
// Unchanged when valid; else invalidDisplayName.
std::string displayName(std::string_view text);
} // namespace AccountInput

// The service the controller signs in and reads the account through. Every
// call blocks its thread until the answer is in; `stop` ends the transfer.
class UserAccountService {
public:
    // Lets an implementation be destroyed through a pointer to this interface.
    virtual ~UserAccountService() = default;
    virtual EmailFlow start(const ProtectedLoginContext& context, std::stop_token stop) = 0;
    // Takes the same context and returns the same kind of flow as start, so a caller can treat
    // both answers alike.
    virtual EmailFlow recoverStart(const ProtectedLoginContext& context, std::stop_token stop) = 0;
    virtual VerificationResult verify(const ProtectedLoginContext& context, const VerificationCode& code,
                                      std::stop_token stop) = 0;
    virtual VerificationRecovery recoverVerification(const ProtectedLoginContext& context, std::stop_token stop) = 0;
    virtual AuthenticatedResponse<AccountSnapshot> snapshot(const OpaqueCredential& credential, std::stop_token stop) = 0;
    // The caller chooses the operation's identifier and the revision it expects, so a repeated
    // attempt can carry the same identifier as the first.
    virtual AuthenticatedResponse<UserProfile> updateProfile(const std::string& displayName,
                                                             std::int64_t expectedRevision,
                                                             const platform::Uuid& operationID,
                                                             const OpaqueCredential& credential,
                                                             std::stop_token stop) = 0;
    virtual AuthenticatedResponse<UserProfile> validateSession(const OpaqueCredential& credential,
                                                               std::stop_token stop) = 0;
    // Returns nothing, so a failure can reach the caller only as an exception.
    virtual void revoke(const PendingRevocation& revocation, std::stop_token stop) = 0;
};

} // namespace tessory::useraccounts
