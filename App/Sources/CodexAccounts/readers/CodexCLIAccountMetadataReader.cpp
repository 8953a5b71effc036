#include "CodexAccounts/readers/CodexCLIAccountMetadataReader.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "CodexAccounts/transport/ZudoRerazTransportCore.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <charconv>
#include <functional>

namespace tessory::app {

namespace {

using Metadata = boundary::CodexCLIAccountMetadata;
using QueryError = CodexCLIAccountQueryError;
using ReadFailure = ZudoRerazReadFailure;

using platform::swiftDate;

std::optional<std::int64_t> statusOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ReadFailure& failure) {
        return failure.statusCode;
    } catch (...) {
        return std::nullopt;
    }
}

bool isIdentityMismatch(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazError& failure) {
        return failure.errorCase() == ZudoRerazError::Case::identityMismatch;
    } catch (...) {
        return false;
    }
}

// The network reads, built outside the awaiting expressions so that each
// coroutine frame holds one ordinary function object.
using IdentityWork = std::function<std::optional<ZudoRerazDisplayIdentity>(std::stop_token)>;
using WorkspaceWork = std::function<ZudoRerazAccessIdentityProof(std::stop_token)>;

IdentityWork identityWork(std::shared_ptr<CodexCLIAccountIdentityTransporting> transport, ZudoRerazAccount account) {
    return [transport = std::move(transport), account = std::move(account)](std::stop_token stop) {
        return transport->currentDisplayIdentity(account, stop);
    };
}

WorkspaceWork workspaceWork(std::shared_ptr<CodexCLIAccountIdentityTransporting> transport, ZudoRerazAccount account) {
    return [transport = std::move(transport), account = std::move(account)](std::stop_token stop) {
        return transport->currentDisplayWorkspace(account, stop);
    };
}

platform::Task<ChatGPTDesktopQualification> unresolved() {
    throw QueryError(QueryError::Case::unavailable);
    co_return ChatGPTDesktopQualification{};
}

bool sameApplication(const ChatGPTDesktopQualification& left, const ChatGPTDesktopQualification& right) {
    return left.bundleURL == right.bundleURL && left.generation == right.generation;
}

platform::Task<bool> accepted(ChatGPTDesktopQualification) { co_return true; }

} // namespace

CodexCLIAccountMetadataReader::CodexCLIAccountMetadataReader(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      unauthorized_(dependencies_.unauthorized ? *dependencies_.unauthorized : CodexCLIUnauthorizedSources::shared()),
      diagnostics_(dependencies_.diagnostics ? dependencies_.diagnostics : storage::ProductDiagnostics::shared()) {
    if (!dependencies_.resolveApplication) dependencies_.resolveApplication = unresolved;
    if (!dependencies_.validateApplication) dependencies_.validateApplication = accepted;
}

std::optional<double> CodexCLIAccountMetadataReader::remainingPercent(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string number;
    for (const char c : *text) {
        if (c != '%') number.push_back(c);
    }
    // A decimal number as the platform's text-to-double reads it: an optional sign, no spaces.
    if (!number.empty() && number.front() == '+') number.erase(0, 1);
    if (number.empty() || number.front() == '+' || (number.front() == '-' && number.size() > 1 && number[1] == '+')) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

platform::Task<Metadata> CodexCLIAccountMetadataReader::read() {
    return performRead([] {});
}

platform::Task<Metadata> CodexCLIAccountMetadataReader::performRead(std::function<void()> admitting) {
    auto scope = diagnostics_->scope(storage::DiagnosticModule::identity, storage::DiagnosticOperation::query,
                                     storage::DiagnosticSource::file);
    changedAcceptedSource_ = false;
    attemptedFingerprint_.reset();
    std::exception_ptr failure;
    try {
        auto result = co_await readCurrentSource(admitting);
        attemptedFingerprint_.reset();
        scope.finish(storage::DiagnosticOutcome::succeeded, storage::DiagnosticFailure::none);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }

    const auto status = statusOf(failure);
    if (status == 401 && attemptedFingerprint_) {
        unauthorized_.remember(*attemptedFingerprint_, attemptedSubject_);
    } else if (status == 403 || isIdentityMismatch(failure)) {
        sourceRecoveryForbidden_ = true;
    }
    bool dropped = false;
    if (attemptedFingerprint_ && unauthorized_.refuses(*attemptedFingerprint_)) {
        changedAcceptedSource_ = true;
        capture_.reset();
        dropped = true;
    }
    attemptedFingerprint_.reset();
    if (!dropped && rejectsObservation(failure)) capture_.reset();
    const auto failureClass = ZudoRerazTransportCore::diagnosticFailure(failure);
    scope.finish(failureClass == storage::DiagnosticFailure::cancelled ? storage::DiagnosticOutcome::cancelled
                                                                       : storage::DiagnosticOutcome::failed,
                 failureClass);

    if (!(co_await platform::isCancelled()) && capture_) {
        try {
            admitting();
            const auto candidate = dependencies_.source->loginCandidate();
            if (candidate != capture_->candidate ||
                dependencies_.source->cachedGrant(capture_->candidate) != capture_->grant) {
                capture_.reset();
                changedAcceptedSource_ = true;
            }
        } catch (...) {
            capture_.reset();
            changedAcceptedSource_ = true;
        }
    }
    std::rethrow_exception(failure);
}

platform::Task<Metadata> CodexCLIAccountMetadataReader::readCurrentSource(std::function<void()> admitting) {
    auto& source = *dependencies_.source;
    const auto application = co_await dependencies_.resolveApplication();
    co_await platform::checkCancellation();
    admitting();

    const auto candidate = source.loginCandidate();
    if (!candidate) throw QueryError(QueryError::Case::unavailable);
    const auto cached = source.cachedGrant(*candidate);
    if (sourceRecoveryForbidden_) throw ReadFailure(ReadFailure::Kind::httpRejected, 403);

    const auto& grant = cached.grant;
    attemptedFingerprint_ = authorizationFingerprint(grant);
    attemptedSubject_ = CodexCLIUnauthorizedSources::subjectFingerprint(grant);
    if (unauthorized_.refuses(*attemptedFingerprint_)) throw ReadFailure(ReadFailure::Kind::httpRejected, 401);

    if (capture_ &&
        (capture_->candidate != *candidate || capture_->grant != cached ||
         !sameApplication(capture_->application, application))) {
        capture_.reset();
        changedAcceptedSource_ = true;
    }
    if (candidate->accountID != grant.accountID || candidate->userID != grant.userID) {
        throw QueryError(QueryError::Case::sourceChanged);
    }

    ZudoRerazAccount account;
    account.accountID = grant.accountID;
    account.userID = grant.userID;
    account.accessToken = grant.accessToken;
    account.refreshToken = grant.refreshToken;
    account.idToken = grant.idToken;
    account.oauthProvenance = grant.oauthProvenance;
    account.loginOwnerID = grant.loginOwnerID;
    account.sourceLastRefreshAt = swiftDate(cached.lastRefreshAt);
    account.refreshAt = ZudoRerazTokenClaims::refreshDate(grant.accessToken, dependencies_.now());
    account.requiresGrantVerification = true;

    admitting();
    const auto transport = dependencies_.transport;
    auto identityRead = identityWork(transport, account);
    auto work = platform::onWorker(std::move(identityRead));
    const auto identity = co_await work;
    if (!identity) throw ReadFailure(ReadFailure::Kind::invalidResponse);
    const auto observedAt = dependencies_.now();
    co_await platform::checkCancellation();

    std::optional<boundary::CodexCLIUsageMetadata> usage;
    std::optional<platform::WallTime> usageObservedAt;
    std::exception_ptr workspaceFailure;
    try {
        admitting();
        auto workspaceRead = workspaceWork(transport, account);
        auto work2 = platform::onWorker(std::move(workspaceRead));
        const auto proof = co_await work2;
        if (!ZudoRerazProtectedValue::same(proof.account(), account)) {
            throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
        }
        usageObservedAt = dependencies_.now();
        const auto facts = proof.usage().facts(account);
        usage = boundary::CodexCLIUsageMetadata(facts.membership, remainingPercent(facts.remainingQuota),
                                                facts.quotaRefreshCount, facts.resetsAt);
    } catch (...) {
        workspaceFailure = std::current_exception();
    }
    if (workspaceFailure) {
        usage.reset();
        usageObservedAt.reset();
        try {
            std::rethrow_exception(workspaceFailure);
        } catch (const platform::CancellationError&) {
            throw platform::CancellationError();
        } catch (const ZudoRerazError& error) {
            if (error.errorCase() == ZudoRerazError::Case::cancelled)
                throw ZudoRerazError(ZudoRerazError::Case::cancelled);
        } catch (const QueryError& error) {
            if (error.errorCase() == QueryError::Case::sourceChanged) throw QueryError(QueryError::Case::sourceChanged);
        } catch (...) {}
        if (rejectsObservation(workspaceFailure)) {
            capture_.reset();
            std::rethrow_exception(workspaceFailure);
        }
    }

    const auto sameSource = [&] {
        const auto again = source.loginCandidate();
        if (again != candidate) throw QueryError(QueryError::Case::sourceChanged);
        if (source.cachedGrant(*candidate) != cached) throw QueryError(QueryError::Case::sourceChanged);
    };
    co_await platform::checkCancellation();
    admitting();
    sameSource();
    if (!(co_await dependencies_.validateApplication(application))) throw QueryError(QueryError::Case::sourceChanged);
    co_await platform::checkCancellation();
    admitting();
    sameSource();

    Metadata fields;
    fields.mode = Metadata::Mode::chatGPT;
    fields.email = identity->email;
    fields.displayName = identity->name;
    fields.workspaceID = candidate->accountID;
    fields.sourceInstance = platform::Uuid::random();
    fields.observedAt = swiftDate(observedAt);
    fields.usage = usage;
    fields.identitySource = Metadata::IdentitySource::fileUserInfo;
    if (usageObservedAt) {
        fields.usageObservedAt = swiftDate(*usageObservedAt);
        fields.workspaceProofObservedAt = fields.usageObservedAt;
        fields.verifiedUserID = candidate->userID;
        fields.workspaceVerified = true;
    }
    auto result = Metadata::make(std::move(fields));
    capture_ = Capture{*candidate, cached, application, result, false};
    changedAcceptedSource_ = false;
    // A later login of this account and user was accepted: its refusals are history.
    unauthorized_.forgetSubject(CodexCLIUnauthorizedSources::subjectFingerprint(grant));
    co_return result;
}

bool CodexCLIAccountMetadataReader::permitsHeldSourceRecovery() {
    if (sourceRecoveryForbidden_) return false;
    // Refusals expire, so an empty set after a refusal means it has run out and
    // the login may be tried again; a full set still refuses every login.
    if (unauthorized_.count() >= CodexCLIUnauthorizedSources::kCapacity) return false;
    return hasNewAuthorizationSource();
}

bool CodexCLIAccountMetadataReader::hasNewAuthorizationSource() {
    try {
        auto& source = *dependencies_.source;
        const auto candidate = source.loginCandidate();
        if (!candidate) return false;
        const auto cached = source.cachedGrant(*candidate);
        if (candidate->accountID != cached.grant.accountID || candidate->userID != cached.grant.userID) return false;
        if (unauthorized_.refuses(authorizationFingerprint(cached.grant))) return false;
        if (source.loginCandidate() != candidate) return false;
        return source.cachedGrant(*candidate) == cached;
    } catch (...) {
        return false;
    }
}

bool CodexCLIAccountMetadataReader::failureInvalidatesPreviousObservation(const std::exception_ptr& error) {
    if (changedAcceptedSource_ || rejectsObservation(error)) return true;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const QueryError& queryError) {
        return queryError.errorCase() == QueryError::Case::sourceChanged;
    } catch (...) {}
    return false;
}

bool CodexCLIAccountMetadataReader::matchesCurrentDisplayCapture(const ZudoRerazAccount& account,
                                                                 const Metadata& observation) {
    if (!capture_ || capture_->requiresDisplayOnly || !(capture_->observation == observation)) return false;
    try {
        const auto& grant = capture_->grant.grant;
        if (unauthorized_.refuses(authorizationFingerprint(grant))) return false;
        (void)grant.authData(dependencies_.now(), true);
        return account.loginGrant().replacementDigest() == grant.replacementDigest();
    } catch (...) {
        return false;
    }
}

} // namespace tessory::app
