#include "AccountController/state/ZudoRerazSurfaceState.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using boundary::CodexAccountFacts;

std::optional<CodexAccountFacts> firstAccount(const std::vector<CodexAccountFacts>& accounts,
                                              const std::optional<std::string>& seatID) {
    if (!seatID) return std::nullopt;
    const auto found = std::find_if(accounts.begin(), accounts.end(),
                                    [&](const CodexAccountFacts& facts) { return facts.id == *seatID; });
    if (found == accounts.end()) return std::nullopt;
    return *found;
}

bool isConnectionFailure(const std::exception_ptr& error, bool requiredRead) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure&) {
        return true;
    } catch (const ZudoRerazError& failure) {
        switch (failure.errorCase()) {
        case ZudoRerazError::Case::identityMismatch:
        case ZudoRerazError::Case::unauthorized: return true;
        case ZudoRerazError::Case::invalidResponse: return requiredRead;
        default: return false;
        }
    } catch (const ZudoRerazJSONImportError& failure) {
        return failure.errorCase() == ZudoRerazJSONImportError::Case::invalidIdentity ||
            failure.errorCase() == ZudoRerazJSONImportError::Case::identityUnavailable;
    } catch (...) {
        return false;
    }
}

} // namespace

std::optional<CodexAccountFacts> ZudoRerazSurfaceState::guiCurrentAccount() const {
    return firstAccount(accounts, guiDisplayMatchedSeatID);
}

std::optional<ZudoRerazSurfaceState::SeatID> ZudoRerazSurfaceState::currentDisplayMatchedSeatID() const {
    if (!loginHostIsLive() || phase == Phase::switching || desktopRecoveryAvailable) return std::nullopt;
    if (!usesDefaultCLIIdentity) {
        if (guiDisplayObservedAt) {
            const auto current = guiCurrentAccount();
            if (!current) return std::nullopt;
            return current->id;
        }
        if (!usesSharedLocalDisplay) return std::nullopt;
    }
    if (officialCLIObservationPending) return std::nullopt;
    return cliDisplayMatch.seatID();
}

std::optional<boundary::CodexCLIAccountMetadata> ZudoRerazSurfaceState::verifiedUnboundDesktop() const {
    const bool unbound = cliDisplayMatch.kind() == boundary::CodexCLIAccountDisplayMatchResult::Kind::unbound;
    if (usesSharedLocalDisplay && desktopHostIsRunning == true && unbound && !guiDisplayObservedAt &&
        !officialCLIObservationPending) {
        return officialCLIAccount;
    }
    return std::nullopt;
}

boundary::CodexAccountsDisplaySnapshot ZudoRerazSurfaceState::accountsDisplaySnapshot() const {
    const auto currentSeat = currentDisplayMatchedSeatID();
    const auto currentAccount = firstAccount(accounts, currentSeat);
    std::optional<platform::SwiftDate> observedAt;
    if (currentAccount) {
        if (!usesDefaultCLIIdentity && guiDisplayMatchedSeatID == currentAccount->id) {
            observedAt = guiDisplayObservedAt;
        } else if (officialCLIAccount) {
            observedAt = officialCLIAccount->observedAt;
        }
    }
    return boundary::CodexAccountsDisplaySnapshot({
        .currentHostState =
            currentSeat ? boundary::CodexCurrentLogin::signedIn(*currentSeat) : boundary::CodexCurrentLogin::unknown(),
        .currentAccount = currentAccount,
        .savedAccountList =
            loaded ? boundary::CodexSavedAccountList::loaded(accounts) : boundary::CodexSavedAccountList::unavailable(),
        .observedAt = observedAt,
        .currentObservation = std::nullopt,
        .usesOfficialCLIObservation = false,
        .officialCLIAccount = std::nullopt,
        .officialCLIObservationPending = false,
        .officialCLIMatchedSeatID = std::nullopt,
        .verifiedUnboundDesktop = verifiedUnboundDesktop(),
    });
}

boundary::CodexAccountLampState ZudoRerazSurfaceState::accountLampState(std::string_view seatID) const {
    using Lamp = boundary::CodexAccountLampState;
    if (desktopHostIsRunning == true && currentDisplayMatchedSeatID() == seatID) return Lamp::running;
    const std::string seat(seatID);
    if (connectionFailedSeatIDs.contains(seat)) return Lamp::connectionFailed;
    if (healthyBindingSeatIDs.contains(seat)) return Lamp::standby;
    return Lamp::unknown;
}

bool ZudoRerazSurfaceState::observeConnectionReadFailure(const std::exception_ptr& error, const SeatID& seatID,
                                                         bool requiredRead) {
    if (!isConnectionFailure(error, requiredRead)) return false;
    healthyBindingSeatIDs.erase(seatID);
    connectionFailedSeatIDs.insert(seatID);
    return true;
}

std::optional<std::string> ZudoRerazSurfaceState::cardSwitchBusyHint(product::ProductLanguage language) const {
    if (reviewingAccountRecovery) return product::ProductStrings::text("正在核对账号保护记录…", language).str();
    if (appLaunchInProgress) return product::ProductStrings::text("正在打开 ChatGPT…", language).str();
    if (appOpenResultPending) return product::ProductStrings::text("请先核对上次打开结果。", language).str();
    switch (phase) {
    case Phase::authorizing: return product::ProductStrings::text("正在登录授权", language).str();
    case Phase::importing: return product::ProductStrings::text("正在导入账号", language).str();
    case Phase::switching:
        if (!manualSwitchTargetSeatID) return product::ProductStrings::text("正在切换账号", language).str();
        return std::nullopt;
    case Phase::idle:
    case Phase::refreshing: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tessory::app
