#include "CodexAccounts/transport/ZudoRerazAccountReads.hpp"

#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ChatGPTDisplayMatcher.hpp"
#include "TessoryFoundation/records/CredentialJSONDocument.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/http/HttpHeaders.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/text/Text.hpp"

namespace tessory::app {

namespace {

using Json = nlohmann::json;
using Kind = ZudoRerazReadFailure::Kind;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;

void checkCancellationAccountReads(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

bool isJsonMediaType(const std::optional<std::string>& contentType) {
    if (!contentType) return false;
    // Split once at ";" with empty pieces dropped: the media type is the
    // first piece that is not empty.
    std::string_view type(*contentType);
    while (!type.empty() && type.front() == ';') type.remove_prefix(1);
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    return platform::equalsIgnoringAsciiCase(type, "application/json");
}

// A strict JSON object within the display body cap, or nothing.
std::optional<Json> displayObject(const platform::Bytes& body) {
    const std::string_view text = platform::asText(body);
    if (!platform::isValidUtf8(text)) return std::nullopt;
    try {
        Json value = foundation::CredentialJSONDocument::decode(
            text, static_cast<std::int64_t>(ZudoRerazAccountReads::kMaximumDisplayBodyBytes), false);
        if (!value.is_object()) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

// The header is built where it is wiped when released; the headers wipe their own copy.
void setBearer(platform::HttpHeaders& headers, std::string_view token) {
    platform::SecretString bearer;
    bearer.reserve(7 + token.size());
    bearer.append("Bearer ").append(token);
    headers.set("Authorization", std::string_view(bearer.data(), bearer.size()));
}

} // namespace

std::string ZudoRerazAccountReads::endpointURL(ZudoRerazDisplayEndpoint endpoint) const {
    return endpoint == ZudoRerazDisplayEndpoint::userInfo
        ? core_.settings().authorizationOrigin + std::string(kUserInfoPath)
        : core_.settings().backendOrigin + std::string(kUsagePath);
}

platform::HttpRequest ZudoRerazAccountReads::usageRequest(const ZudoRerazAccount& account) const {
    platform::HttpRequest request;
    request.url = endpointURL(ZudoRerazDisplayEndpoint::workspace);
    setBearer(request.headers, account.accessToken);
    request.headers.set("ChatGPT-Account-Id", account.accountID);
    return request;
}

ZudoRerazUsage ZudoRerazAccountReads::usage(const ZudoRerazAccount& account, std::stop_token stop) {
    return ZudoRerazTransportCore::diagnosticOperation(
        core_.diagnostics(), DiagnosticModule::quota, DiagnosticOperation::quota, [&] {
            const auto request = usageRequest(account);
            core_.checkForbiddenRead(ZudoRerazDisplayEndpoint::workspace, account);
            ZudoRerazUsage reading;
            try {
                core_.read(
                    request, [&](const Json& object) { reading = ZudoRerazUsage::fromJson(object); }, stop);
            } catch (...) {
                core_.rememberForbiddenRead(std::current_exception(), ZudoRerazDisplayEndpoint::workspace, account);
                throw;
            }
            if ((reading.account_id && *reading.account_id != account.accountID) ||
                (reading.user_id && *reading.user_id != account.userID)) {
                throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
            }
            reading.validateQuotaPayload();
            return reading;
        });
}

platform::Bytes ZudoRerazAccountReads::readDisplayData(const platform::HttpRequest& request,
                                                       ZudoRerazDisplayEndpoint endpoint,
                                                       const ZudoRerazAccount& account, std::stop_token stop) {
    checkCancellationAccountReads(stop);
    core_.checkForbiddenRead(endpoint, account);
    if (request.url != endpointURL(endpoint) || request.method != "GET") {
        throw ZudoRerazError(ZudoRerazError::Case::invalidResponse);
    }
    core_.checkForbiddenRead(endpoint, account);

    auto bounded = request;
    bounded.requestTimeout = std::min(bounded.requestTimeout, core_.settings().displayReadBudget);
    bounded.resourceTimeout = core_.settings().displayReadBudget;
    platform::HttpResponse response;
    try {
        response = core_.send(std::move(bounded), kMaximumDisplayBodyBytes, std::nullopt, stop);
    } catch (const platform::HttpTransportError& transport) {
        if (stop.stop_requested()) throw platform::CancellationError();
        if (transport.errorCase() == platform::HttpTransportErrorKind::timedOut) {
            throw ZudoRerazReadFailure(Kind::timeout);
        }
        if (transport.errorCase() == platform::HttpTransportErrorKind::dataLengthExceedsMaximum) {
            throw ZudoRerazReadFailure(Kind::invalidResponse);
        }
        throw;
    }
    if (response.url != request.url) throw ZudoRerazReadFailure(Kind::transportFailure);
    if (response.status == 403) {
        const ZudoRerazReadFailure refused(Kind::httpRejected, 403);
        core_.rememberForbiddenRead(std::make_exception_ptr(refused), endpoint, account);
        throw refused;
    }
    if (response.status < 200 || response.status > 299) throw ZudoRerazReadFailure(Kind::httpRejected, response.status);
    if (!isJsonMediaType(response.headers.value("Content-Type"))) throw ZudoRerazReadFailure(Kind::invalidResponse);
    if (response.body.size() > kMaximumDisplayBodyBytes) throw ZudoRerazReadFailure(Kind::invalidResponse);
    checkCancellationAccountReads(stop);
    return std::move(response.body);
}

std::optional<ZudoRerazDisplayIdentity> ZudoRerazAccountReads::readDisplayIdentity(const ZudoRerazAccount& account,
                                                                                   const std::string& expectedSubject,
                                                                                   std::stop_token stop) {
    platform::HttpRequest request;
    request.url = endpointURL(ZudoRerazDisplayEndpoint::userInfo);
    setBearer(request.headers, account.accessToken);
    const auto body = readDisplayData(request, ZudoRerazDisplayEndpoint::userInfo, account, stop);
    checkCancellationAccountReads(stop);

    const auto object = displayObject(body);
    if (!object) return std::nullopt;
    // "sub" is required text; "email" and "email_verified" are optional but
    // typed; "name" never fails the decoding.
    const auto sub = object->find("sub");
    if (sub == object->end() || !sub->is_string()) return std::nullopt;
    std::optional<std::string> email;
    if (const auto found = object->find("email"); found != object->end() && !found->is_null()) {
        if (!found->is_string()) return std::nullopt;
        email = found->get<std::string>();
    }
    std::optional<bool> verified;
    if (const auto found = object->find("email_verified"); found != object->end() && !found->is_null()) {
        if (!found->is_boolean()) return std::nullopt;
        verified = found->get<bool>();
    }
    std::optional<std::string> name;
    if (const auto found = object->find("name"); found != object->end() && found->is_string()) {
        name = found->get<std::string>();
    }

    if (sub->get_ref<const std::string&>() != expectedSubject) {
        throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
    }
    if (verified != true) return std::nullopt;
    auto complete = ChatGPTDisplayMatcher::completeValue(email, ChatGPTDisplayMatcher::Field::email);
    if (!complete) return std::nullopt;
    return ZudoRerazDisplayIdentity{sub->get<std::string>(), std::move(*complete),
                                    ZudoRerazTokenClaims::cleanProfileName(name)};
}

std::optional<ZudoRerazDisplayIdentity> ZudoRerazAccountReads::currentDisplayIdentity(const ZudoRerazAccount& account,
                                                                                      std::stop_token stop) {
    return ZudoRerazTransportCore::diagnosticOperation(
        core_.diagnostics(), DiagnosticModule::identity, DiagnosticOperation::query,
        [&]() -> std::optional<ZudoRerazDisplayIdentity> {
            const auto subject = ZudoRerazTokenClaims::displayOIDCSubject(account, false);
            if (!subject) return std::nullopt;
            return readDisplayIdentity(account, *subject, stop);
        });
}

std::optional<std::string> ZudoRerazAccountReads::profileName(const ZudoRerazAccount& account, std::stop_token stop) {
    return ZudoRerazTransportCore::diagnosticOperation(core_.diagnostics(), DiagnosticModule::identity,
                                                       DiagnosticOperation::query, [&]() -> std::optional<std::string> {
                                                           const auto subject =
                                                               ZudoRerazTokenClaims::displayOIDCSubject(account, false);
                                                           if (!subject) return std::nullopt;
                                                           const auto identity =
                                                               readDisplayIdentity(account, *subject, stop);
                                                           return identity ? identity->name : std::nullopt;
                                                       });
}

ZudoRerazAccessIdentityProof ZudoRerazAccountReads::currentDisplayWorkspace(const ZudoRerazAccount& account,
                                                                            std::stop_token stop) {
    return ZudoRerazTransportCore::diagnosticOperation(
        core_.diagnostics(), DiagnosticModule::identity, DiagnosticOperation::workspaceProof, [&] {
            auto request = usageRequest(account);
            const auto body = readDisplayData(request, ZudoRerazDisplayEndpoint::workspace, account, stop);
            checkCancellationAccountReads(stop);
            const auto object = displayObject(body);
            if (!object) throw ZudoRerazReadFailure(Kind::invalidResponse);
            ZudoRerazUsage reading;
            try {
                reading = ZudoRerazUsage::fromJson(*object);
            } catch (...) {
                throw ZudoRerazReadFailure(Kind::invalidResponse);
            }
            ZudoRerazAccessIdentityProof proof(account, std::move(reading));
            checkCancellationAccountReads(stop);
            return proof;
        });
}

} // namespace tessory::app
