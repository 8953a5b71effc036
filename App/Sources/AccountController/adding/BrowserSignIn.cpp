#include "AccountController/adding/BrowserSignIn.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

namespace tessory::app {

namespace {

std::uint64_t epochOfBrowserSignIn(const std::map<SeatID, std::uint64_t>& epochs, const SeatID& seatID) {
    const auto found = epochs.find(seatID);
    return found == epochs.end() ? 0 : found->second;
}

} // namespace

void checkSignedInAccount(const SignedInFacts& facts, const ZudoRerazAccount& account) {
    if (!facts.attemptIsCurrent || !facts.enabled) throw ZudoRerazError(ZudoRerazError::Case::cancelled);
    const auto seatID = account.seatID();
    if (epochOfBrowserSignIn(facts.capturedEpochs, seatID) != epochOfBrowserSignIn(facts.currentEpochs, seatID)) {
        throw ZudoRerazError(ZudoRerazError::Case::cancelled);
    }
    if (facts.desktopHasRecovery) throw ZudoRerazError(ZudoRerazError::Case::unavailable);
}

void checkDiscoveredIdentity(const SharedDesktopDiscovery& discovery, const ZudoRerazAccount& account) {
    const auto& identity = discovery.subject.identity;
    if (account.userID != identity.userID || account.accountID != identity.workspaceID) {
        throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
    }
}

std::string signInFailureNotice(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ZudoRerazError& signInError) {
        return std::string(signInError.message());
    } catch (const ZudoRerazJSONImportError& importError) {
        if (importError.errorCase() == ZudoRerazJSONImportError::Case::duplicate)
            return std::string(kSignInAlreadySavedNotice);
        return std::string(importError.message());
    } catch (...) {}
    return std::string(kSignInCancelledNotice);
}

} // namespace tessory::app
