/*
 * Carries a device-code login from a checked identifier to whatever shows it to the user.
 * Identifiers are built through validating(), which the JSON decoder also uses, and a challenge
 * cannot be constructed without one. A presenter receives the finished challenge by const
 * reference and answers with one of three outcomes, while the adapter's failures travel separately
 * as a case error with a text name for each case.
 */
#pragma once
// The values of a managed ChatGPT device-code login: the login identifier
// (8 to 128 ASCII letters, digits, "-", ".", "_", ":", kept exactly as
// received), the challenge a user completes on a verification page, the port
// that shows a challenge, and the adapter's error vocabulary. The only
// presenter here declines. Challenges print redacted.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <exception>
#include <ostream>
#include <string>

namespace tessory::storage {

enum class ChatGPTManagedLoginDeviceCodeAdapterErrorCase {
    corrupt,
    bindingMismatch,
    unsafeChallenge,
    expired,
    clockRollback
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::ChatGPTManagedLoginDeviceCodeAdapterErrorCase> {
    // The row count is part of the type, so a new enum case needs both a new row and a larger
    // number. Too many rows fail to compile, but a number that is too large leaves a blank row
    // that pairs the first case, corrupt, with an empty name.
    static constexpr std::array<std::pair<storage::ChatGPTManagedLoginDeviceCodeAdapterErrorCase, std::string_view>, 5>
        entries{{
            {storage::ChatGPTManagedLoginDeviceCodeAdapterErrorCase::corrupt, "corrupt"},
            {storage::ChatGPTManagedLoginDeviceCodeAdapterErrorCase::bindingMismatch, "bindingMismatch"},
            {storage::ChatGPTManagedLoginDeviceCodeAdapterErrorCase::unsafeChallenge, "unsafeChallenge"},
            {storage::ChatGPTManagedLoginDeviceCodeAdapterErrorCase::expired, "expired"},
            {storage::ChatGPTManagedLoginDeviceCodeAdapterErrorCase::clockRollback, "clockRollback"},
        }};
};

} // namespace tessory::platform

namespace tessory::storage {

class ChatGPTManagedLoginDeviceCodeAdapterError
    : public platform::CaseError<ChatGPTManagedLoginDeviceCodeAdapterErrorCase> {
public:
    using Case = ChatGPTManagedLoginDeviceCodeAdapterErrorCase;
    using CaseError::CaseError;
};

class ChatGPTManagedLoginID {
public:
    // Throws ChatGPTManagedLoginDeviceCodeAdapterError::corrupt.
    static ChatGPTManagedLoginID validating(std::string text);

    // The reference lives only as long as this object, so copy the string to keep it longer.
    const std::string& rawValue() const noexcept { return rawValue_; }
    // Compares the text exactly, so "Login-001" and "login-001" are different identifiers.
    friend bool operator==(const ChatGPTManagedLoginID&, const ChatGPTManagedLoginID&) = default;

private:
    // Private and unchecked: the caller must already have tested length and characters, as
    // validating() does.
    explicit ChatGPTManagedLoginID(std::string rawValue) : rawValue_(std::move(rawValue)) {}
    std::string rawValue_;
};

class ChatGPTManagedLoginDeviceCodeChallenge {
public:
    // Stores the URL and user code as given, without checking them here; only the login identifier
    // arrives already validated.
    ChatGPTManagedLoginDeviceCodeChallenge(std::string verificationURL, std::string userCode,
                                           ChatGPTManagedLoginID loginID)
        : verificationURL_(std::move(verificationURL)), userCode_(std::move(userCode)), loginID_(std::move(loginID)) {}

    const std::string& verificationURL() const noexcept { return verificationURL_; }
    const std::string& userCode() const noexcept { return userCode_; }

    // The text is constant, so streaming a challenge into a log reveals neither the URL nor the
    // code. The accessors above still return the real values, so avoid logging those directly.
    std::string description() const { return "ChatGPTManagedLoginDeviceCodeChallenge(redacted)"; }
    friend std::ostream& operator<<(std::ostream& stream, const ChatGPTManagedLoginDeviceCodeChallenge& challenge) {
        return stream << challenge.description();
    }

private:
    std::string verificationURL_;
    std::string userCode_;
    ChatGPTManagedLoginID loginID_;
};

enum class ChatGPTManagedLoginChallengePresentationResult { presented, cancelled, unavailable };

class ChatGPTManagedLoginChallengePresenter {
public:
    // Virtual so that an implementation can be destroyed through a pointer to this interface.
    virtual ~ChatGPTManagedLoginChallengePresenter() = default;
    // The challenge is only borrowed for the call; an implementation that shows it after returning
    // must keep its own copy.
    virtual ChatGPTManagedLoginChallengePresentationResult
    present(const ChatGPTManagedLoginDeviceCodeChallenge& challenge) = 0;
};

// Shows nothing; every challenge is unavailable.
class ChatGPTUnavailableManagedLoginChallengePresenter final : public ChatGPTManagedLoginChallengePresenter {
public:
    // The parameter is unnamed because nothing is read from it, so the URL and code go no further.
    ChatGPTManagedLoginChallengePresentationResult present(const ChatGPTManagedLoginDeviceCodeChallenge&) override {
        return ChatGPTManagedLoginChallengePresentationResult::unavailable;
    }
};

} // namespace tessory::storage

namespace tessory::foundation {
template <>
struct JsonCoding<storage::ChatGPTManagedLoginID> {
    // Any failure is a data-corrupted error described "Invalid managed-login identifier".
    static storage::ChatGPTManagedLoginID decode(JsonValueReader reader);
};
} // namespace tessory::foundation
