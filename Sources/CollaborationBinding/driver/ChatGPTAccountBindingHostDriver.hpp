#pragma once
// The seam through which an accepted binding operation would reach a live
// driver of the host application. The adapter re-checks the accepted
// operation's times against its clock, hands a read-only request to the
// client for a preflight answer, checks the clock and cancellation again, and
// reports a projection. The only client is the unavailable one, so no
// credential operation is ever performed and every projection says so. The
// adapter never throws.
//
// Cancellation is the caller's std::stop_token, observed before the client is
// asked and after it answered; the adapter never cancels the client. The
// clock and the client must be safe to call from any thread.

#include "CollaborationBinding/driver/ChatGPTAccountOperationConfirmationReconciler.hpp"

#include <functional>
#include <memory>
#include <stop_token>

namespace tessory::binding {

enum class ChatGPTAccountBindingHostDriverState { unavailable, deferred, cancelled, expired };
enum class ChatGPTAccountBindingHostDriverResult { unavailable, deferred, cancelled };

} // namespace tessory::binding

namespace tessory::platform {

template <>
struct RawValueTable<binding::ChatGPTAccountBindingHostDriverState> {
    using State = binding::ChatGPTAccountBindingHostDriverState;
    static constexpr std::array<std::pair<State, std::string_view>, 4> entries{{
        {State::unavailable, "unavailable"},
        {State::deferred, "deferred"},
        {State::cancelled, "cancelled"},
        {State::expired, "expired"},
    }};
};

} // namespace tessory::platform

namespace tessory::binding {

struct ChatGPTAccountBindingHostDriverRequest {
    ChatGPTAccountBindingOperation operation;
    bool explicitConfirmationConsumed = true;
    bool sourceAccountReadRequired;
    bool destinationAccountReadRequired = true;
    bool readOnly = true;
    bool willExecute = false;
    ChatGPTAcceptedAccountBindingOperation accepted;
};

struct ChatGPTAccountBindingHostDriverProjection {
    ChatGPTAccountBindingHostDriverState state;
    ChatGPTAccountBindingOperation operation;
    bool explicitConfirmationConsumed = true;
    bool sourceAccountReadRequired;
    bool destinationAccountReadRequired = true;
    bool credentialOperationPerformed = false;
    bool readOnly = true;
    bool willExecute = false;
    bool liveAdapterDeferred = true;

    // The flags follow from the operation alone, the same in every state.
    ChatGPTAccountBindingHostDriverProjection(ChatGPTAccountBindingHostDriverState state,
                                              ChatGPTAccountBindingOperation operation);

    friend bool operator==(const ChatGPTAccountBindingHostDriverProjection&,
                           const ChatGPTAccountBindingHostDriverProjection&) = default;
    nlohmann::json toJson() const;
};

class ChatGPTAccountBindingHostDriverClient {
public:
    virtual ~ChatGPTAccountBindingHostDriverClient() = default;
    // Blocks as long as it needs; cannot fail.
    virtual ChatGPTAccountBindingHostDriverResult preflight(const ChatGPTAccountBindingHostDriverRequest& request) = 0;
};

// Answers unavailable at once: no live driver exists.
class ChatGPTUnavailableAccountBindingHostDriverClient final : public ChatGPTAccountBindingHostDriverClient {
public:
    ChatGPTAccountBindingHostDriverResult preflight(const ChatGPTAccountBindingHostDriverRequest&) override {
        return ChatGPTAccountBindingHostDriverResult::unavailable;
    }
};

class ChatGPTAccountBindingHostDriverAdapter {
public:
    using Clock = std::function<FoundationDate()>;

    ChatGPTAccountBindingHostDriverAdapter(std::shared_ptr<ChatGPTAccountBindingHostDriverClient> client, Clock clock)
        : client_(std::move(client)), clock_(std::move(clock)) {}

    // At most one client call; the clock is read twice when the client is
    // asked, once otherwise. Never throws.
    ChatGPTAccountBindingHostDriverProjection preflight(const ChatGPTAcceptedAccountBindingOperation& accepted,
                                                        std::stop_token stop = {}) const;

private:
    std::shared_ptr<ChatGPTAccountBindingHostDriverClient> client_;
    Clock clock_;
};

} // namespace tessory::binding
