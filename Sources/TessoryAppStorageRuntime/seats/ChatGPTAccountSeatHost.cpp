/*
 * Binds a host admission to one seat and its storage session, then prepares a private Codex home
 * inside the seat's root and describes the two commands meant to use it, device login and app
 * server. No process is started here. The constructor pins seat, root reference and runtime root;
 * prepare holds the session against those, looks the seat up again in the current registry and
 * validates the authorization, all before it touches a directory.
 */
#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatHost.hpp"

#include "TessoryAppStorageRuntime/seats/ManagedPrivateDirectories.hpp"

#include <cerrno>

namespace tessory::storage {

namespace {

using ChatGPTAccountSeatHostError = ChatGPTAccountSeatHostAdmissionError;

// Keeps the seat's credentials in its own Codex home, never a shared keyring.
constexpr const char* kCredentialStoreOverride = "cli_auth_credentials_store=\"file\"";

// The result refers to the record the registry handed out, so it must not be kept beyond the
// registry's lifetime.
const foundation::AccountSeatRecord&
registeredSeatChatGPTAccountSeatHost(const foundation::AccountSeatRegistry& registry,
               const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID) {
    const auto* seat = registry.seat(seatID);
    if (!seat) throw ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::unknownSeat);
    if (seat->registrationState == foundation::AccountSeatRegistrationState::retired)
        throw ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::retiredSeat);
    return *seat;
}

// The container in these failures is the seat's runtime root. An unavailable one is reported as
// ioFailure with ENOENT, while a plain ioFailure leaves the switch and keeps its own code.
ChatGPTAccountSeatHostError mapped(const ManagedDirectoryFailure& failure) {
    switch (failure.kind) {
    case ManagedDirectoryFailure::Kind::symbolicLinkRejected: return ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::symbolicLinkRejected);
    case ManagedDirectoryFailure::Kind::invalidContainer: return ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::invalidDirectory);
    case ManagedDirectoryFailure::Kind::containerUnavailable: return ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::ioFailure, ENOENT);
    case ManagedDirectoryFailure::Kind::ioFailure: break;
    }
    return ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::ioFailure, failure.code);
}

} // namespace

const char* ChatGPTAccountSeatHostAdmissionError::what() const noexcept {
    return platform::rawText(errorCase(), "ChatGPTAccountSeatHostAdmissionError");
}

// Holds flags and enum words alone; the seat identifier, paths and environment stay in the profile
// around it.
nlohmann::json ChatGPTAccountSeatHostProjection::toJson() const {
    return nlohmann::json{{"isolatedStatePrepared", isolatedStatePrepared},
                          {"credentialIsolation", foundation::encodeRawEnum(credentialIsolation)},
                          {"loginFlow", foundation::encodeRawEnum(loginFlow)},
                          {"dedicatedHostPerSeat", dedicatedHostPerSeat},
                          {"existingCredentialsImported", existingCredentialsImported},
                          {"automaticQuotaRotationEnabled", automaticQuotaRotationEnabled},
                          {"explicitConfirmationRequired", explicitConfirmationRequired},
                          {"readOnly", readOnly},
                          {"willExecute", willExecute},
                          {"liveAdapterDeferred", liveAdapterDeferred}};
}

ChatGPTAccountSeatHostAdmission::ChatGPTAccountSeatHostAdmission(const foundation::AccountSeatRegistry& registry,
                                                                 const AccountSeatStorageSession& session)
    : seatID_(session.seatID()), expectedRootReference_(session.rootReference()),
      runtimeRoot_(session.runtimeRootURL()) {
    // The registry is used for this check and not stored, which is why prepare asks for the
    // current one.
    const auto& seat = registeredSeatChatGPTAccountSeatHost(registry, session.seatID());
    if (seat.stateRootReferenceID != session.rootReference().id()) throw ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::rootBindingMismatch);
}

ChatGPTAccountSeatHostProfile ChatGPTAccountSeatHostAdmission::prepare(
    const foundation::AccountSeatRegistry& currentRegistry, const AccountSeatStorageSession& session,
    const AppManagedStorageOperationAuthorization& authorization, foundation::FoundationDate at) const {
    // Session checks precede the registry lookup, so a session of another seat gives
    // seatBindingMismatch even if the admitted seat has been retired since.
    if (session.seatID() != seatID_) throw ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::seatBindingMismatch);
    // Comparing the path as well refuses a session that carries the same reference but lies over
    // another directory.
    if (session.rootReference() != expectedRootReference_ || session.runtimeRootURL() != runtimeRoot_) {
        throw ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::rootBindingMismatch);
    }
    // The seat may have been retired or bound to another root since the admission was made.
    const auto& seat = registeredSeatChatGPTAccountSeatHost(currentRegistry, seatID_);
    if (seat.stateRootReferenceID != expectedRootReference_.id()) throw ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::rootBindingMismatch);
    // Throws AppManagedStorageRuntimeError, which is not translated here, so callers must expect
    // it beside this class's own error.
    authorization.validate(foundation::StorageConsentPurpose::configureRoot, expectedRootReference_.id(), at);

    const auto root = manageddirectory::standardized(runtimeRoot_);
    const auto hostContainer = root / "ChatGPTHost";
    const auto hostRoot = manageddirectory::standardized(hostContainer / "v1");
    const auto codexHome = manageddirectory::standardized(hostRoot / "codex-home");
    if (!manageddirectory::allInside(root, {hostRoot, codexHome})) throw ChatGPTAccountSeatHostError(ChatGPTAccountSeatHostError::Case::rootBindingMismatch);
    try {
        // The intermediate ChatGPTHost directory is listed too, parent first, so that it is
        // prepared like the two below it.
        manageddirectory::prepareInside(root, {hostContainer, hostRoot, codexHome});
    } catch (const ManagedDirectoryFailure& failure) {
        throw mapped(failure);
    }

    // Both commands get the same home, so the app server finds the credentials that the login
    // stored there.
    const std::map<std::string, std::string> environment{{"CODEX_HOME", codexHome.string()}};
    // Filled by position, so the order must follow the profile's members. Both argument lists
    // carry the credential override ahead of the subcommand; if one lacked it, login and app
    // server could use different credential stores.
    return ChatGPTAccountSeatHostProfile{
        ChatGPTAccountSeatHostProjection{},
        seatID_,
        expectedRootReference_,
        hostRoot,
        codexHome,
        {ChatGPTAccountSeatHostOperation::loginDeviceCode,
         {"-c", kCredentialStoreOverride, "login", "--device-auth"},
         environment},
        {ChatGPTAccountSeatHostOperation::appServer, {"-c", kCredentialStoreOverride, "app-server"}, environment},
    };
}

} // namespace tessory::storage
