#include "AccountController/bindingreads/BindingReadObservation.hpp"

#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

void forgetHealthy(const BindingReadRecord& record, const SeatID& seatID) {
    record.health.healthyBindingSubjects.erase(seatID);
    record.state.healthyBindingSeatIDs.erase(seatID);
}

} // namespace

BindingReadSubject bindingReadSubject(const ZudoRerazAccount& account, std::string namespace_, std::uint64_t epoch) {
    return BindingReadSubject{std::move(namespace_), epoch, account.queueBindingID, account.localCredentialDigest()};
}

bool bindingReadSubjectIsCurrent(const BindingReadCatalog& catalog, const BindingReadSubject& subject,
                                 const SeatID& seatID) {
    if (!catalog.enabled || !catalog.restored || !catalog.loaded) return false;
    if (subject.namespace_ != catalog.updateNamespace) return false;
    const auto account = catalog.accounts.find(seatID);
    if (account == catalog.accounts.end()) return false;
    const auto epoch = catalog.accountEpochs.find(seatID);
    if (subject.epoch != (epoch == catalog.accountEpochs.end() ? 0 : epoch->second)) return false;
    if (subject.bindingID && catalog.erasedBindingIDs.contains(*subject.bindingID)) return false;
    return subject == bindingReadSubject(account->second, subject.namespace_, subject.epoch);
}

std::optional<platform::WallTime> workspaceReadRetryDeadline(const std::exception_ptr& error, platform::WallTime now) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure& failure) {
        if (!failure.isTransient()) return std::nullopt;
        return std::max(now + kTransientReadRetryDelay, failure.retryNotBefore.value_or(kDistantPast));
    } catch (...) {
        return std::nullopt;
    }
}

void clearBindingReadObservation(const BindingReadRecord& record, const SeatID& seatID) {
    forgetHealthy(record, seatID);
    record.health.connectionFailureSubjects.erase(seatID);
    record.state.connectionFailedSeatIDs.erase(seatID);
    record.workspaceReadRetryDeadlines.erase(seatID);
}

void invalidateBindingRead(const BindingReadRecord& record, const BindingReadSubject& subject, const SeatID& seatID,
                           const platform::Uuid& generation, const platform::Uuid& refreshGeneration) {
    if (generation != refreshGeneration) return;
    auto& healthy = record.health.healthyBindingSubjects;
    if (const auto entry = healthy.find(seatID); entry != healthy.end() && entry->second == subject)
        forgetHealthy(record, seatID);
    auto& failed = record.health.connectionFailureSubjects;
    if (const auto entry = failed.find(seatID); entry != failed.end() && entry->second == subject) {
        failed.erase(entry);
        record.state.connectionFailedSeatIDs.erase(seatID);
    }
}

void recordBindingRead(const BindingReadRecord& record, const BindingReadSubject& subject, const SeatID& seatID,
                       bool identityVerified) {
    if (!identityVerified) {
        forgetHealthy(record, seatID);
        return;
    }
    clearBindingReadObservation(record, seatID);
    record.health.healthyBindingSubjects.insert_or_assign(seatID, subject);
    record.state.healthyBindingSeatIDs.insert(seatID);
}

bool recordConnectionReadFailure(const BindingReadRecord& record, const std::exception_ptr& error,
                                 const BindingReadSubject& subject, const SeatID& seatID, bool requiredRead,
                                 platform::WallTime now) {
    forgetHealthy(record, seatID);
    if (!record.state.observeConnectionReadFailure(error, seatID, requiredRead)) return false;
    record.health.connectionFailureSubjects.insert_or_assign(seatID, subject);
    if (const auto deadline = workspaceReadRetryDeadline(error, now))
        record.workspaceReadRetryDeadlines.insert_or_assign(seatID, *deadline);
    else
        record.workspaceReadRetryDeadlines.erase(seatID);
    return true;
}

} // namespace tessory::app
