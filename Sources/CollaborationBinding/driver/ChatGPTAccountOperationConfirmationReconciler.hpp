#pragma once
// The single gate between a stored, consumed confirmation artefact and what
// acts on it. The reconciler trusts nothing stored: it proposes anew from the
// trusted input, confirms that proposal with the user's authority, consumes it
// at the stored consumption time and accepts only when this replay equals the
// stored artefact field for field and the artefact's seat, root and store
// record are the trusted input's. The accepted operation it yields is the only
// input of the host driver and of the ceremony runtime, and only the
// reconciler can make one.
//
// Pure; no side effect, no clock; any thread.

#include "CollaborationBinding/confirmation/ChatGPTAccountOperationConfirmationReducer.hpp"

namespace tessory::binding {

enum class ChatGPTAccountBindingHostDriverErrorCase { invalidConfirmation, bindingMismatch, expired, clockRollback };

} // namespace tessory::binding

namespace tessory::platform {

template <>
struct RawValueTable<binding::ChatGPTAccountBindingHostDriverErrorCase> {
    using Case = binding::ChatGPTAccountBindingHostDriverErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 4> entries{{
        {Case::invalidConfirmation, "invalidConfirmation"},
        {Case::bindingMismatch, "bindingMismatch"},
        {Case::expired, "expired"},
        {Case::clockRollback, "clockRollback"},
    }};
};

} // namespace tessory::platform

namespace tessory::binding {

class ChatGPTAccountBindingHostDriverError : public platform::CaseError<ChatGPTAccountBindingHostDriverErrorCase> {
public:
    using CaseError::CaseError;
};

struct ChatGPTAccountOperationConfirmationReconciler;

// A consumed, replayed confirmation: its artefact is consumed with a
// confirmation and a consumption time, bound to the profile's seat and root,
// and the authority equals its confirmation.
class ChatGPTAcceptedAccountBindingOperation {
public:
    ChatGPTAccountBindingOperation operation() const noexcept { return operation_; }
    const ChatGPTAccountSeatHostProfile& profile() const noexcept { return profile_; }
    const ChatGPTDurableAccountOperationConfirmationArtifact& artifact() const noexcept { return artifact_; }
    const ChatGPTAccountOperationConfirmationAuthority& authority() const noexcept { return authority_; }

private:
    friend struct ChatGPTAccountOperationConfirmationReconciler;
    ChatGPTAcceptedAccountBindingOperation(ChatGPTAccountBindingOperation operation, ChatGPTAccountSeatHostProfile profile,
                                           ChatGPTDurableAccountOperationConfirmationArtifact artifact,
                                           ChatGPTAccountOperationConfirmationAuthority authority)
        : operation_(operation), profile_(std::move(profile)), artifact_(std::move(artifact)),
          authority_(std::move(authority)) {}

    ChatGPTAccountBindingOperation operation_;
    ChatGPTAccountSeatHostProfile profile_;
    ChatGPTDurableAccountOperationConfirmationArtifact artifact_;
    ChatGPTAccountOperationConfirmationAuthority authority_;
};

struct ChatGPTAccountOperationConfirmationReconciler {
    // Throws ChatGPTAccountBindingHostDriverError (the gate's refusal by time,
    // bindingMismatch for a replay or binding that differs) or, unchanged,
    // the ChatGPTAccountOperationConfirmationError of the replay.
    static ChatGPTAcceptedAccountBindingOperation
    accept(const ChatGPTAccountOperationConfirmationTrustedInput& trusted,
           const ChatGPTDurableAccountOperationConfirmationArtifact& artifact,
           const ChatGPTAccountOperationConfirmationAuthority& authority, FoundationDate at);
};

} // namespace tessory::binding
