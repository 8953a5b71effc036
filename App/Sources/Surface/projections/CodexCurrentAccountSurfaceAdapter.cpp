/*
 * Maps one account snapshot from the bridge to a flat projection value for the panel. The adapter
 * holds a bridge, an evidence kind and a clock; read() takes the time, awaits the snapshot and
 * hands it with the evidence kind to the free mapping function, which waits for nothing and keeps
 * no state. The mapping decides by the snapshot's capability first and looks at the accounts only
 * when that capability is neither unobserved, unavailable nor degraded. bootstrap() joins the
 * parts with the unavailable client and the system clock.
 */
#include "Surface/projections/CodexCurrentAccountSurfaceAdapter.hpp"

#include <algorithm>
#include <chrono>

namespace tessory::app {

namespace {

using codexintegration::CodexAccountSessionCapability;
using codexintegration::CodexObservationFreshness;
using codexintegration::CodexObservedActiveState;
using State = CodexCurrentAccountSurfaceState;

// The host's own name; it is not translated.
constexpr const char* kObservedSourceLabel = "Owning Host";

} // namespace

CodexCurrentAccountSurfaceProjection
codexCurrentAccountProjection(const codexintegration::CodexAccountSessionSnapshot& snapshot,
                              CodexCurrentAccountSurfaceEvidenceKind evidenceKind) {
    // Starts from the struct's defaults, and one of them shows: the notObserved and unavailable
    // cases return without setting sourceLabel, so they keep the default label. The other paths
    // replace it.
    CodexCurrentAccountSurfaceProjection projection;
    projection.evidenceKind = evidenceKind;
    projection.capability = snapshot.accountCapability();
    // Switching is never offered from here: at most the host asks for a
    // confirmation first.
    projection.accountSwitchState = snapshot.accountCapability() == CodexAccountSessionCapability::switchingRequiresConfirmation
                                        ? CodexAccountSessionCapability::switchingRequiresConfirmation
                                        : CodexAccountSessionCapability::switchingUnsupported;
    projection.mutationEnabled = false;
    // There is no default label, so a capability added to the enum without its own case here would
    // drop out of the switch and be judged by its accounts.
    switch (snapshot.accountCapability()) {
    case CodexAccountSessionCapability::notObserved:
    case CodexAccountSessionCapability::unavailable:
        // Nothing was heard from a host: the start's statement, as observed.
        projection.state = State::unavailable;
        projection.freshness = CodexObservationFreshness::unknown;
        return projection;
    case CodexAccountSessionCapability::degraded: {
        projection.sourceLabel = kObservedSourceLabel;
        const auto& code = snapshot.diagnosticCode();
        // The code is compared as exact text, and any other code, an empty one included, ends as
        // unknown. The accounts of a degraded snapshot are not consulted.
        if (code == "stale-observation") {
            projection.state = State::stale;
            projection.freshness = CodexObservationFreshness::stale;
        } else if (code == "conflicting-host-event") {
            projection.state = State::conflict;
            projection.freshness = CodexObservationFreshness::unknown;
        } else {
            projection.state = State::unknown;
            projection.freshness = CodexObservationFreshness::unknown;
        }
        return projection;
    }
    // Whether switching is possible has no bearing on which account is current, so these three
    // share the account check below.
    case CodexAccountSessionCapability::readOnlyAvailable:
    case CodexAccountSessionCapability::switchingRequiresConfirmation:
    case CodexAccountSessionCapability::switchingUnsupported: break;
    }
    projection.sourceLabel = kObservedSourceLabel;
    const auto& accounts = snapshot.accounts();
    const auto active = std::count_if(accounts.begin(), accounts.end(), [](const auto& account) {
        return account.activeState() == CodexObservedActiveState::active;
    });
    // The count has to come before the search: find_if stops at the first match and would present
    // one of two active accounts as the current one. With two of three accounts active the count
    // is 2 and the result is a conflict, with unknown freshness because no single account can
    // supply it.
    if (active > 1) {
        projection.state = State::conflict;
        projection.freshness = CodexObservationFreshness::unknown;
        return projection;
    }
    const auto found = std::find_if(accounts.begin(), accounts.end(), [](const auto& account) {
        return account.activeState() == CodexObservedActiveState::active;
    });
    // An empty account list ends here too, as does a list in which no account is marked active.
    // The return also guards the dereferences of found below.
    if (found == accounts.end()) {
        projection.state = State::unknown;
        projection.freshness = CodexObservationFreshness::unknown;
        return projection;
    }
    projection.freshness = found->freshness();
    // A single active account is not enough to be current: its observation must be fresh as well.
    // Any freshness other than fresh or stale gives the unknown state, while the freshness field
    // still carries the account's own value.
    projection.state = found->freshness() == CodexObservationFreshness::fresh   ? State::current
                       : found->freshness() == CodexObservationFreshness::stale ? State::stale
                                                                                : State::unknown;
    return projection;
}

std::optional<PreviewCodexCurrentAccountLaunchSelection>
resolvePreviewCodexCurrentAccountLaunchSelection(const std::vector<std::string>& arguments) {
    (void)arguments;
    return std::nullopt;
}

// The clock is stored, not called, so an empty function is accepted here and throws
// std::bad_function_call only when read() uses it.
CodexCurrentAccountSurfaceAdapter::CodexCurrentAccountSurfaceAdapter(
    codexintegration::CodexOwningHostAccountReadBridge bridge, CodexCurrentAccountSurfaceEvidenceKind evidenceKind,
    Now now)
    : bridge_(std::move(bridge)), evidenceKind_(evidenceKind), now_(std::move(now)) {}

CodexCurrentAccountSurfaceAdapter CodexCurrentAccountSurfaceAdapter::bootstrap(const std::vector<std::string>& arguments) {
    // No selection can be made from the launch arguments: the adapter is
    // always the production one.
    (void)resolvePreviewCodexCurrentAccountLaunchSelection(arguments);
    // The clock lambda captures nothing, so it stays valid wherever the returned adapter is moved.
    return CodexCurrentAccountSurfaceAdapter(
        codexintegration::CodexOwningHostAccountReadBridge(
            std::make_shared<codexintegration::CodexUnavailableOwningHostAccountReadClient>()),
        CodexCurrentAccountSurfaceEvidenceKind::production,
        [] { return std::chrono::time_point_cast<foundation::FoundationMilliseconds>(std::chrono::system_clock::now()); });
}

platform::Task<CodexCurrentAccountSurfaceProjection> CodexCurrentAccountSurfaceAdapter::read() const {
    // The clock is read before the wait, so the bridge gets the time of asking, not of the answer.
    // The snapshot is held by value in the coroutine, which keeps the references taken inside the
    // mapping valid.
    const auto snapshot = co_await bridge_.read(now_());
    co_return codexCurrentAccountProjection(snapshot, evidenceKind_);
}

} // namespace tessory::app
