#pragma once
// Decides how binding a ChatGPT account to an isolated seat may proceed:
// through manual official authorization, or by adopting the login the host
// shows now. The plan is a fixed set of flags; the admission executes and
// grants nothing, and every plan says so (nothing executes or is imported, no
// binding is persistent yet, no automatic binding or quota rotation, an
// isolated seat and a read after binding are required, the live adapter is
// deferred). The current login is recognised only from the strongest evidence
// a snapshot can carry; anything less asks for manual authorization.
//
// Pure and total; any thread.

#include "TessoryCodexIntegration/accounts/CodexAccountSessionSnapshot.hpp"

#include <optional>

namespace tessory::codexintegration {

enum class ChatGPTAccountBindingMode { manualOfficialAuthorization, recognizeCurrentChatGPTLogin };
enum class ChatGPTAccountBindingAdmissionState {
    manualAuthorizationRequired,
    currentLoginNotObserved,
    currentLoginRecognizedAdoptionConfirmationRequired,
};

} // namespace tessory::codexintegration

namespace tessory::platform {

template <>
struct RawValueTable<codexintegration::ChatGPTAccountBindingMode> {
    using Mode = codexintegration::ChatGPTAccountBindingMode;
    static constexpr std::array<std::pair<Mode, std::string_view>, 2> entries{{
        {Mode::manualOfficialAuthorization, "manual_official_authorization"},
        {Mode::recognizeCurrentChatGPTLogin, "recognize_current_chatgpt_login"},
    }};
};
template <>
struct RawValueTable<codexintegration::ChatGPTAccountBindingAdmissionState> {
    using State = codexintegration::ChatGPTAccountBindingAdmissionState;
    static constexpr std::array<std::pair<State, std::string_view>, 3> entries{{
        {State::manualAuthorizationRequired, "manual_authorization_required"},
        {State::currentLoginNotObserved, "current_login_not_observed"},
        {State::currentLoginRecognizedAdoptionConfirmationRequired,
         "current_login_recognized_adoption_confirmation_required"},
    }};
};

} // namespace tessory::platform

namespace tessory::codexintegration {

struct ChatGPTAccountBindingRequest {
    ChatGPTAccountBindingMode mode;

    static const ChatGPTAccountBindingRequest manual;
    static const ChatGPTAccountBindingRequest currentChatGPTLogin;

    friend bool operator==(const ChatGPTAccountBindingRequest&, const ChatGPTAccountBindingRequest&) = default;
};

inline constexpr ChatGPTAccountBindingRequest ChatGPTAccountBindingRequest::manual{
    ChatGPTAccountBindingMode::manualOfficialAuthorization};
inline constexpr ChatGPTAccountBindingRequest ChatGPTAccountBindingRequest::currentChatGPTLogin{
    ChatGPTAccountBindingMode::recognizeCurrentChatGPTLogin};

struct ChatGPTAccountBindingPlan {
    ChatGPTAccountBindingMode mode;
    ChatGPTAccountBindingAdmissionState state;
    bool currentLoginRecognized;
    bool manualAuthorizationRequired;
    bool adoptionConfirmationRequired;
    bool isolatedSeatRequired;
    bool postBindingAccountReadRequired;
    bool existingStateImported;
    bool persistentBindingReady;
    bool automaticBackgroundBindingEnabled;
    bool automaticQuotaRotationEnabled;
    bool willExecute;
    bool liveAdapterDeferred;

    friend bool operator==(const ChatGPTAccountBindingPlan&, const ChatGPTAccountBindingPlan&) = default;

    // The thirteen fields under their names; never decoded.
    nlohmann::ordered_json toJson() const;
};

namespace ChatGPTAccountBindingAdmission {

// A snapshot that shows one active, fresh, high-confidence account from the
// official account read, no sessions, read-only accounts and unsupported
// session switching.
bool isCanonicalCurrentLogin(const CodexAccountSessionSnapshot& snapshot);

ChatGPTAccountBindingPlan plan(const ChatGPTAccountBindingRequest& request,
                               const std::optional<CodexAccountSessionSnapshot>& currentHostSnapshot);

} // namespace ChatGPTAccountBindingAdmission

} // namespace tessory::codexintegration
