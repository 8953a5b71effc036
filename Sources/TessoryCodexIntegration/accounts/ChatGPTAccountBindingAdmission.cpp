/*
 * Turns a binding request and an optional host snapshot into a plan, in one pass with no state
 * kept. The public plan function picks one of three states, asking isCanonicalCurrentLogin only
 * when the request is to recognise the current login; planFor then derives the flags from that
 * state alone, and toJson writes the result out. A new state therefore needs a look at planFor,
 * which treats every state but the recognised one as needing manual authorization.
 */
#include "TessoryCodexIntegration/accounts/ChatGPTAccountBindingAdmission.hpp"

namespace tessory::codexintegration {

namespace {

using Mode = ChatGPTAccountBindingMode;
using State = ChatGPTAccountBindingAdmissionState;

ChatGPTAccountBindingPlan planFor(Mode mode, State state) {
    // Three flags hang on this one test, so a plan asks for either manual authorization or an
    // adoption confirmation, never both. For currentLoginNotObserved, recognised and confirmation
    // are false and manual is true.
    const bool recognised = state == State::currentLoginRecognizedAdoptionConfirmationRequired;
    return ChatGPTAccountBindingPlan{
        .mode = mode,
        .state = state,
        .currentLoginRecognized = recognised,
        .manualAuthorizationRequired = !recognised,
        .adoptionConfirmationRequired = recognised,
        .isolatedSeatRequired = true,
        .postBindingAccountReadRequired = true,
        .existingStateImported = false,
        .persistentBindingReady = false,
        .automaticBackgroundBindingEnabled = false,
        .automaticQuotaRotationEnabled = false,
        .willExecute = false,
        .liveAdapterDeferred = true,
    };
}

} // namespace

nlohmann::ordered_json ChatGPTAccountBindingPlan::toJson() const {
    // An ordered_json keeps insertion order, so the order of these rows is the order of the keys
    // in the output.
    return nlohmann::ordered_json{
        {"mode", std::string(platform::toRaw(mode))},
        {"state", std::string(platform::toRaw(state))},
        {"currentLoginRecognized", currentLoginRecognized},
        {"manualAuthorizationRequired", manualAuthorizationRequired},
        {"adoptionConfirmationRequired", adoptionConfirmationRequired},
        {"isolatedSeatRequired", isolatedSeatRequired},
        {"postBindingAccountReadRequired", postBindingAccountReadRequired},
        {"existingStateImported", existingStateImported},
        {"persistentBindingReady", persistentBindingReady},
        {"automaticBackgroundBindingEnabled", automaticBackgroundBindingEnabled},
        {"automaticQuotaRotationEnabled", automaticQuotaRotationEnabled},
        {"willExecute", willExecute},
        {"liveAdapterDeferred", liveAdapterDeferred},
    };
}

bool ChatGPTAccountBindingAdmission::isCanonicalCurrentLogin(const CodexAccountSessionSnapshot& snapshot) {
    if (snapshot.accountCapability() != CodexAccountSessionCapability::readOnlyAvailable) return false;
    if (snapshot.sessionCapability() != CodexAccountSessionCapability::switchingUnsupported) return false;
    if (snapshot.mutationEnabled()) return false;
    // The size test must come before front(), which is undefined on an empty vector.
    if (snapshot.accounts().size() != 1 || !snapshot.sessions().empty()) return false;
    const auto& account = snapshot.accounts().front();
    return account.activeState() == CodexObservedActiveState::active &&
        account.source() == CodexAccountSessionEvidenceSource::officialAppServerAccountRead &&
        account.freshness() == CodexObservationFreshness::fresh &&
        account.confidence() == CodexEvidenceConfidence::high;
}

ChatGPTAccountBindingPlan
ChatGPTAccountBindingAdmission::plan(const ChatGPTAccountBindingRequest& request,
                                     const std::optional<CodexAccountSessionSnapshot>& currentHostSnapshot) {
    // Answered before the snapshot is looked at: even a recognisable login yields
    // manualAuthorizationRequired here.
    if (request.mode == Mode::manualOfficialAuthorization) {
        return planFor(request.mode, State::manualAuthorizationRequired);
    }
    if (currentHostSnapshot && isCanonicalCurrentLogin(*currentHostSnapshot)) {
        return planFor(request.mode, State::currentLoginRecognizedAdoptionConfirmationRequired);
    }
    // Reached without a snapshot as well as with one that fails the test, for example because its
    // account is no longer fresh; the plan does not tell the two apart.
    return planFor(request.mode, State::currentLoginNotObserved);
}

} // namespace tessory::codexintegration
