#pragma once
// The state machine of a confirmation artefact: propose from trusted live
// input, confirm with the user's authority, then consume once or expire; a
// proposal or a confirmed artefact may instead be revoked. Pure functions of
// their arguments: the current time is always given, nothing is read from a
// clock or stored, and every result passes the artefact validation first.
//
// The transitions the durable store applies in its write path (confirm and
// expire) are here too, beside the revision and clock check that opens every
// transition, so the whole machine reads in one place; nothing outside the
// confirmation layer calls those three.
//
// Errors are ChatGPTAccountOperationConfirmationError; digest errors and the
// validation's own pass unchanged. Any thread.

#include "CollaborationBinding/confirmation/ChatGPTDurableAccountOperationConfirmationArtifact.hpp"

namespace tessory::binding {

struct ChatGPTAccountOperationConfirmationReducer {
    using Artifact = ChatGPTDurableAccountOperationConfirmationArtifact;

    // A proposal (revision 1) whose window is the workflow plan's; `at` must
    // lie inside that window and takes no other part.
    static Artifact propose(const ChatGPTAccountOperationConfirmationTrustedInput& trusted, FoundationDate at);
    static Artifact consume(const Artifact& current, std::uint64_t expectedRevision, FoundationDate at);
    static Artifact revoke(const Artifact& current, std::uint64_t expectedRevision, FoundationDate at);

    // Within the confirmation layer only.
    static ChatGPTAccountOperationConfirmationDescriptor
    descriptor(const ChatGPTAccountOperationConfirmationTrustedInput& trusted, FoundationDate at);
    static void validateCurrent(const Artifact& current, std::uint64_t expectedRevision, FoundationDate at);
    static Artifact confirm(const Artifact& current, const ChatGPTAccountOperationConfirmationAuthority& authority,
                            FoundationDate at);
    static Artifact expire(const Artifact& current, FoundationDate at);
};

} // namespace tessory::binding
