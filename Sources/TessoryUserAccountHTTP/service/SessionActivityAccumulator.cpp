/*
 * Turns the three session headers of a reply into one activity and keeps the one seen last by the
 * server's own time, not by order of arrival. include changes the kept value only after every
 * check has passed, so a refused reply leaves it as it was. rethrowFailure then reads that value
 * when the operation fails.
 */
#include "TessoryUserAccountHTTP/service/SessionActivityAccumulator.hpp"

#include "TessoryUserAccountHTTP/wire/AccountWire.hpp"

namespace tessory::accounthttp {

using useraccounts::AccountError;
using useraccounts::AccountErrorCase;
using useraccounts::SessionActivity;

namespace {

platform::SwiftDate headerDate(const std::map<std::string, std::string>& headers, const char* name) {
    const auto found = headers.find(name);
    if (found == headers.end()) throw AccountError(AccountErrorCase::unavailable);
    return AccountWire::date(found->second);
}

} // namespace

void SessionActivityAccumulator::include(const std::map<std::string, std::string>& headers) {
    SessionActivity candidate;
    candidate.absoluteExpiresAt = headerDate(headers, kAbsoluteExpiryHeader);
    candidate.idleExpiresAt = headerDate(headers, kIdleExpiryHeader);
    candidate.lastSeenAt = headerDate(headers, kLastSeenHeader);
    // The first reply is measured against its own absolute expiry; later ones are measured against
    // the expiry already kept.
    const auto reference = latest_ ? latest_->absoluteExpiresAt : candidate.absoluteExpiresAt;
    const auto seen = SessionActivity::milliseconds(candidate.lastSeenAt);
    if (!candidate.isConsistent(reference) || !seen) throw AccountError(AccountErrorCase::unavailable);
    if (!latest_) {
        latest_ = candidate;
        return;
    }
    const auto kept = SessionActivity::milliseconds(latest_->lastSeenAt);
    if (!kept || *kept < *seen) latest_ = candidate;
}

void SessionActivityAccumulator::rethrowFailure(std::exception_ptr error) const {
    AccountErrorCase cause = AccountErrorCase::unavailable;
    try {
        // The pointer must hold an exception, since rethrowing a null one is undefined behaviour.
        // Callers pass std::current_exception() from inside a handler.
        std::rethrow_exception(error);
    } catch (const AccountError& accountError) {
        cause = accountError.errorCase();
    } catch (...) {}
    if (cause == AccountErrorCase::unauthorized || cause == AccountErrorCase::invalidSession || !latest_) {
        throw AccountError(cause);
    }
    throw useraccounts::AuthenticatedOperationFailure(cause, *latest_);
}

} // namespace tessory::accounthttp
