#pragma once
// A seat's own Codex host: a private Codex home inside the seat's storage
// root (<seat root>/ChatGPTHost/v1/codex-home, each 0700) and the two Codex
// command-line invocations prepared for it, a device-code login and an app
// server, with CODEX_HOME set to that home. Nothing here runs them, imports
// credentials or rotates seats; the profile's projection says so.
//
// The admission ties an open seat storage session to a registered seat; the
// preparation rechecks session and seat against the current registry and a
// configureRoot authorization for the seat's root before touching any
// directory. Immutable values; synchronous calls on the caller's thread.
// Descriptions never show an identifier or a path.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryAppStorageRuntime/seats/AccountSeatStorageRuntime.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <map>
#include <string>
#include <vector>

namespace tessory::storage {

enum class ChatGPTAccountSeatCredentialIsolation { isolatedFileStore };
enum class ChatGPTAccountSeatLoginFlow { chatGPTDeviceCode };
enum class ChatGPTAccountSeatHostOperation { loginDeviceCode, appServer };

enum class ChatGPTAccountSeatHostAdmissionErrorCase {
    ioFailure,
    unknownSeat,
    retiredSeat,
    seatBindingMismatch,
    rootBindingMismatch,
    invalidDirectory,
    symbolicLinkRejected,
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::ChatGPTAccountSeatHostAdmissionErrorCase> {
    static constexpr std::array<std::pair<storage::ChatGPTAccountSeatHostAdmissionErrorCase, std::string_view>, 7>
        entries{{
            {storage::ChatGPTAccountSeatHostAdmissionErrorCase::ioFailure, "ioFailure"},
            {storage::ChatGPTAccountSeatHostAdmissionErrorCase::unknownSeat, "unknownSeat"},
            {storage::ChatGPTAccountSeatHostAdmissionErrorCase::retiredSeat, "retiredSeat"},
            {storage::ChatGPTAccountSeatHostAdmissionErrorCase::seatBindingMismatch, "seatBindingMismatch"},
            {storage::ChatGPTAccountSeatHostAdmissionErrorCase::rootBindingMismatch, "rootBindingMismatch"},
            {storage::ChatGPTAccountSeatHostAdmissionErrorCase::invalidDirectory, "invalidDirectory"},
            {storage::ChatGPTAccountSeatHostAdmissionErrorCase::symbolicLinkRejected, "symbolicLinkRejected"},
        }};
};

namespace tessory::storage {

class ChatGPTAccountSeatHostAdmissionError : public platform::CaseError<ChatGPTAccountSeatHostAdmissionErrorCase> {
public:
    explicit ChatGPTAccountSeatHostAdmissionError(Case errorCase, std::int32_t code = 0) noexcept
        : CaseError(errorCase), code_(code) {}
    std::int32_t code() const noexcept { return code_; }
    const char* what() const noexcept override;
    friend bool operator==(const ChatGPTAccountSeatHostAdmissionError& left,
                           const ChatGPTAccountSeatHostAdmissionError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.code_ == right.code_;
    }

private:
    std::int32_t code_;
};

struct ChatGPTAccountSeatHostProjection {
    bool isolatedStatePrepared = true;
    ChatGPTAccountSeatCredentialIsolation credentialIsolation =
        ChatGPTAccountSeatCredentialIsolation::isolatedFileStore;
    ChatGPTAccountSeatLoginFlow loginFlow = ChatGPTAccountSeatLoginFlow::chatGPTDeviceCode;
    bool dedicatedHostPerSeat = true;
    bool existingCredentialsImported = false;
    bool automaticQuotaRotationEnabled = false;
    bool explicitConfirmationRequired = true;
    bool readOnly = true;
    bool willExecute = false;
    bool liveAdapterDeferred = true;

    nlohmann::json toJson() const;
    friend bool operator==(const ChatGPTAccountSeatHostProjection&, const ChatGPTAccountSeatHostProjection&) = default;
};

struct ChatGPTAccountSeatHostInvocation {
    ChatGPTAccountSeatHostOperation operation;
    std::vector<std::string> arguments; // without the executable
    std::map<std::string, std::string> environment;

    friend bool operator==(const ChatGPTAccountSeatHostInvocation&, const ChatGPTAccountSeatHostInvocation&) = default;
};

struct ChatGPTAccountSeatHostProfile {
    ChatGPTAccountSeatHostProjection projection;
    foundation::DomainID<foundation::ExecutionSeatDomain> seatID;
    foundation::StorageRootReference rootReference;
    std::filesystem::path hostRootURL;
    std::filesystem::path codexHomeURL;
    ChatGPTAccountSeatHostInvocation loginInvocation;
    ChatGPTAccountSeatHostInvocation appServerInvocation;

    std::string description() const {
        return "ChatGPTAccountSeatHostProfile(seat: opaque, root: opaque, executable: false)";
    }
};

class ChatGPTAccountSeatHostAdmission {
public:
    // Throws unknownSeat, retiredSeat or rootBindingMismatch.
    ChatGPTAccountSeatHostAdmission(const foundation::AccountSeatRegistry& registry,
                                    const AccountSeatStorageSession& session);

    // Throws ChatGPTAccountSeatHostAdmissionError, or the authorization's
    // AppManagedStorageRuntimeError before any directory is touched.
    ChatGPTAccountSeatHostProfile prepare(const foundation::AccountSeatRegistry& currentRegistry,
                                          const AccountSeatStorageSession& session,
                                          const AppManagedStorageOperationAuthorization& authorization,
                                          foundation::FoundationDate at) const;

    const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID() const noexcept { return seatID_; }
    const foundation::StorageRootReference& expectedRootReference() const noexcept { return expectedRootReference_; }
    const std::filesystem::path& runtimeRootURL() const noexcept { return runtimeRoot_; }

    std::string description() const {
        return "ChatGPTAccountSeatHostAdmission(seat: opaque, root: opaque, prepared: false)";
    }

private:
    foundation::DomainID<foundation::ExecutionSeatDomain> seatID_;
    foundation::StorageRootReference expectedRootReference_;
    std::filesystem::path runtimeRoot_;
};

} // namespace tessory::storage

namespace tessory::platform {
template <>
struct RawValueTable<storage::ChatGPTAccountSeatCredentialIsolation> {
    static constexpr std::array<std::pair<storage::ChatGPTAccountSeatCredentialIsolation, std::string_view>, 1> entries{
        {{storage::ChatGPTAccountSeatCredentialIsolation::isolatedFileStore, "isolated_file_store"}}};
};
template <>
struct RawValueTable<storage::ChatGPTAccountSeatLoginFlow> {
    static constexpr std::array<std::pair<storage::ChatGPTAccountSeatLoginFlow, std::string_view>, 1> entries{
        {{storage::ChatGPTAccountSeatLoginFlow::chatGPTDeviceCode, "chatgpt_device_code"}}};
};
template <>
struct RawValueTable<storage::ChatGPTAccountSeatHostOperation> {
    static constexpr std::array<std::pair<storage::ChatGPTAccountSeatHostOperation, std::string_view>, 2> entries{{
        {storage::ChatGPTAccountSeatHostOperation::loginDeviceCode, "login_device_code"},
        {storage::ChatGPTAccountSeatHostOperation::appServer, "app_server"},
    }};
};
} // namespace tessory::platform
