/*
 * Asks a client for a preflight answer on an accepted operation and reports it as a projection.
 * Time and the stop token are checked both before and after the client call, so an answer that
 * arrives too late or after cancellation is dropped.
 */
#include "CollaborationBinding/driver/ChatGPTAccountBindingHostDriver.hpp"

namespace tessory::binding {

using DriverState = ChatGPTAccountBindingHostDriverState;

ChatGPTAccountBindingHostDriverProjection::ChatGPTAccountBindingHostDriverProjection(DriverState state,
                                                                                     ChatGPTAccountBindingOperation operation)
    : state(state), operation(operation),
      sourceAccountReadRequired(operation == ChatGPTAccountBindingOperation::adoptCurrentChatGPTLogin) {}

nlohmann::json ChatGPTAccountBindingHostDriverProjection::toJson() const {
    return nlohmann::json{
        {"state", std::string(platform::toRaw(state))},
        {"operation", std::string(platform::toRaw(operation))},
        {"explicitConfirmationConsumed", explicitConfirmationConsumed},
        {"sourceAccountReadRequired", sourceAccountReadRequired},
        {"destinationAccountReadRequired", destinationAccountReadRequired},
        {"credentialOperationPerformed", credentialOperationPerformed},
        {"readOnly", readOnly},
        {"willExecute", willExecute},
        {"liveAdapterDeferred", liveAdapterDeferred},
    };
}

ChatGPTAccountBindingHostDriverProjection
ChatGPTAccountBindingHostDriverAdapter::preflight(const ChatGPTAcceptedAccountBindingOperation& accepted,
                                                  std::stop_token stop) const {
    const auto& artifact = accepted.artifact();
    const auto operation = accepted.operation();
    const auto report = [&](DriverState state) { return ChatGPTAccountBindingHostDriverProjection(state, operation); };
    // Both deadlines must hold, as the authority may end before the proposal does.
    const auto beforeDeadlines = [&](FoundationDate time) {
        return time < accepted.authority().validUntil && time < artifact.proposalValidUntil;
    };

    const auto first = clock_();
    const auto reference = artifact.consumedAt.value_or(artifact.updatedAt);
    // No time before the consumption counts, so a clock behind it is reported as expired and the
    // client is not called. Deadlines are exclusive: at exactly validUntil the operation has
    // expired.
    if (first < reference || !beforeDeadlines(first)) return report(DriverState::expired);
    if (stop.stop_requested()) return report(DriverState::cancelled);

    const ChatGPTAccountBindingHostDriverRequest request{
        operation, true, operation == ChatGPTAccountBindingOperation::adoptCurrentChatGPTLogin, true, true, false, accepted};
    const auto answer = client_->preflight(request);

    // Read again because the call may have outlasted a deadline.
    const auto second = clock_();
    // Cancellation is tested ahead of time here, so it wins if both apply; before the call, expiry
    // wins.
    if (stop.stop_requested()) return report(DriverState::cancelled);
    if (second < first || !beforeDeadlines(second)) return report(DriverState::expired);
    switch (answer) {
    case ChatGPTAccountBindingHostDriverResult::unavailable: return report(DriverState::unavailable);
    case ChatGPTAccountBindingHostDriverResult::deferred: return report(DriverState::deferred);
    case ChatGPTAccountBindingHostDriverResult::cancelled: return report(DriverState::cancelled);
    }
    // Reached only by an answer outside the three listed, which is treated as unavailable.
    return report(DriverState::unavailable);
}

} // namespace tessory::binding
