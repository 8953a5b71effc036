// The operations on a left-over pending record: looking at one's own and
// throwing it away, and, before a saved login or an accepted share is
// removed, looking at the record of its leaf and removing it only while it is
// still exactly the record looked at (all fourteen fields, and the same bytes
// in two reads under the locks).

#include "TessoryDevelopmentHandoff/handoff/DEV2CurrentAccessHandoff.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryDevelopmentHandoff/handoff/DEV2HandoffRun.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include <unistd.h>

namespace tessory::dev2 {
namespace {

using storage::DesktopSecureDirectory;
using storage::DesktopSwitchError;
using Code = DesktopSwitchError::Case;

[[noreturn]] void failPendingCleanup(Code code) { throw DesktopSwitchError(code); }

void requireNotBusy(bool busy) {
    if (busy) failPendingCleanup(Code::busy);
}

bool belongsToAssociation(const DEV2HostPending& pending, const std::set<platform::Uuid>& bindingIDs,
                          const std::set<platform::Uuid>& ownedRowIDs) {
    return bindingIDs.contains(pending.source.bindingID) || ownedRowIDs.contains(pending.source.row.rowID);
}

} // namespace

void DEV2CurrentAccessHandoff::freshness(const DEV2HostScope& scope, const AuthorizeFreshIntent& authorize,
                                         const std::stop_token& cancellation) const {
    if (cancellation.stop_requested()) throw platform::CancellationError();
    authorize();
    if (cancellation.stop_requested()) throw platform::CancellationError();
    scope.validate();
}

void DEV2CurrentAccessHandoff::finalConfirmation(const DEV2HostScope& scope, const AuthorizeFreshIntent& authorize,
                                                 const std::stop_token& cancellation, const Leaf& leaf) const {
    freshness(scope, authorize, cancellation);
    leaf.root->verifyLocation(storage_.home());
    (void)storage::DesktopConfigurationSnapshot::aclIdentity(leaf.root->fd(), false, platform::currentUserId());
    if (!storage_.metadataPresence(leaf.url)) failPendingCleanup(Code::conflict);
    leaf.directory->verifyLocation(leaf.url);
}

std::optional<DEV2CurrentAccessHandoff::Leaf>
DEV2CurrentAccessHandoff::openRemovalLeaf(const DEV2HostScope& scope, const std::filesystem::path& leafURL,
                                          const AuthorizeFreshIntent& authorize, const std::stop_token& cancellation,
                                          bool required) const {
    auto root = storage_.removalRootIfPresent();
    if (!root) {
        if (required) failPendingCleanup(Code::conflict);
        freshness(scope, authorize, cancellation);
        return std::nullopt;
    }
    auto hostLease = storage_.lockHost(*root);
    Leaf leaf{std::move(root), std::move(hostLease), leafURL, nullptr, std::nullopt};
    if (!storage_.metadataPresence(leafURL)) {
        if (required) failPendingCleanup(Code::conflict);
        freshness(scope, authorize, cancellation);
        leaf.root->verifyLocation(storage_.home());
        return std::nullopt;
    }
    leaf.directory = storage_.privateDirectory(leafURL);
    leaf.lock.emplace(storage_.lockDirectory(*leaf.directory));
    freshness(scope, authorize, cancellation);
    return leaf;
}

std::optional<DEV2HostPending> DEV2CurrentAccessHandoff::inspectOwnPending(const DEV2HostScope& scope,
                                                                           const DEV2HostSource& source,
                                                                           const AuthorizeFreshIntent& authorize) {
    requireNotBusy(busy_);
    authorize();
    source.validate(scope, clock_.wallNow(), false);
    const auto url = storage_.leafURL(scope, source);
    if (!storage_.metadataPresence(url)) return std::nullopt;
    const auto leaf = storage_.privateDirectory(url);
    const auto lock = storage_.lockDirectory(*leaf);
    authorize();
    const auto first = storage_.readPending(*leaf);
    if (!first) return std::nullopt;
    auto decoded = storage_.decodeMetadata(*first, scope, source);
    authorize();
    leaf->verifyLocation(url);
    if (storage_.readPending(*leaf) != first) failPendingCleanup(Code::conflict);
    return decoded;
}

void DEV2CurrentAccessHandoff::abandonOwnPending(const DEV2HostPending& pending,
                                                 const AuthorizeFreshIntent& authorize) {
    requireNotBusy(busy_);
    authorize();
    pending.validate(pending.scope, pending.source);
    const auto url = storage_.leafURL(pending.scope, pending.source);
    const auto leaf = storage_.privateDirectory(url);
    const DesktopSecureDirectory root(storage_.home(), false);
    const auto hostLease = storage_.lockHost(root);
    const auto lock = storage_.lockDirectory(*leaf);
    const auto first = storage_.readPending(*leaf);
    if (!first) failPendingCleanup(Code::conflict);
    if (!(storage_.decodeMetadata(*first, pending.scope, pending.source) == pending)) failPendingCleanup(Code::conflict);
    authorize();
    leaf->verifyLocation(url);
    if (storage_.readPending(*leaf) != first) failPendingCleanup(Code::conflict);
    leaf->remove(DEV2HandoffStorage::kPendingName);
}

std::optional<DEV2HostPending> DEV2CurrentAccessHandoff::inspectOwnBindingPending(
    const DEV2HostScope& scope, const DEV2HostRemovalBinding& binding, const AuthorizeFreshIntent& authorize,
    std::stop_token cancellation) {
    requireNotBusy(busy_);
    BusyFlag busy(busy_);
    freshness(scope, authorize, cancellation);
    const auto leaf = openRemovalLeaf(scope, storage_.leafURL(scope, binding), authorize, cancellation, false);
    if (!leaf) return std::nullopt;
    const auto first = storage_.readPending(*leaf->directory);
    if (!first) {
        finalConfirmation(scope, authorize, cancellation, *leaf);
        return std::nullopt;
    }
    auto decoded = storage_.decodeRemovalMetadata(*first, scope, binding);
    finalConfirmation(scope, authorize, cancellation, *leaf);
    if (storage_.readPending(*leaf->directory) != first) failPendingCleanup(Code::conflict);
    return decoded;
}

void DEV2CurrentAccessHandoff::purgeOwnBindingPending(const DEV2HostScope& scope, const DEV2HostRemovalBinding& binding,
                                                      const DEV2HostPending& expected,
                                                      const AuthorizeFreshIntent& authorize,
                                                      std::stop_token cancellation) {
    requireNotBusy(busy_);
    BusyFlag busy(busy_);
    freshness(scope, authorize, cancellation);
    if (!(expected.scope == scope) || !binding.matches(expected.source)) failPendingCleanup(Code::conflict);
    const auto leaf = openRemovalLeaf(scope, storage_.leafURL(scope, binding), authorize, cancellation, true);
    const auto first = storage_.readPending(*leaf->directory);
    if (!first) failPendingCleanup(Code::conflict);
    if (!(storage_.decodeRemovalMetadata(*first, scope, binding) == expected)) failPendingCleanup(Code::conflict);
    finalConfirmation(scope, authorize, cancellation, *leaf);
    if (storage_.readPending(*leaf->directory) != first) failPendingCleanup(Code::conflict);
    leaf->directory->remove(DEV2HandoffStorage::kPendingName);
}

std::optional<DEV2HostPending> DEV2CurrentAccessHandoff::inspectOwnedAssociationsPending(
    const DEV2HostScope& scope, const std::set<platform::Uuid>& bindingIDs, const std::set<platform::Uuid>& ownedRowIDs,
    const AuthorizeFreshIntent& authorize, std::stop_token cancellation) {
    requireNotBusy(busy_);
    validateOwnedRemovalAssociation(bindingIDs, ownedRowIDs);
    BusyFlag busy(busy_);
    freshness(scope, authorize, cancellation);
    const auto leaf = openRemovalLeaf(scope, storage_.ownedRemovalLeafURL(scope), authorize, cancellation, false);
    if (!leaf) return std::nullopt;
    const auto first = storage_.readPending(*leaf->directory);
    if (!first) {
        finalConfirmation(scope, authorize, cancellation, *leaf);
        return std::nullopt;
    }
    auto decoded = storage_.decodeOwnedRemovalMetadata(*first, scope);
    finalConfirmation(scope, authorize, cancellation, *leaf);
    if (storage_.readPending(*leaf->directory) != first) failPendingCleanup(Code::conflict);
    if (!belongsToAssociation(decoded, bindingIDs, ownedRowIDs)) return std::nullopt;
    return decoded;
}

void DEV2CurrentAccessHandoff::purgeOwnedAssociationsPending(const DEV2HostScope& scope,
                                                             const std::set<platform::Uuid>& bindingIDs,
                                                             const std::set<platform::Uuid>& ownedRowIDs,
                                                             const DEV2HostPending& expected,
                                                             const AuthorizeFreshIntent& authorize,
                                                             std::stop_token cancellation) {
    requireNotBusy(busy_);
    validateOwnedRemovalAssociation(bindingIDs, ownedRowIDs);
    BusyFlag busy(busy_);
    freshness(scope, authorize, cancellation);
    if (!(expected.scope == scope) || expected.source.kind != DEV2HostSource::Kind::owned ||
        !belongsToAssociation(expected, bindingIDs, ownedRowIDs)) {
        failPendingCleanup(Code::conflict);
    }
    const auto leaf = openRemovalLeaf(scope, storage_.ownedRemovalLeafURL(scope), authorize, cancellation, true);
    const auto first = storage_.readPending(*leaf->directory);
    if (!first) failPendingCleanup(Code::conflict);
    if (!(storage_.decodeOwnedRemovalMetadata(*first, scope) == expected)) failPendingCleanup(Code::conflict);
    finalConfirmation(scope, authorize, cancellation, *leaf);
    if (storage_.readPending(*leaf->directory) != first) failPendingCleanup(Code::conflict);
    leaf->directory->remove(DEV2HandoffStorage::kPendingName);
    if (storage_.readPending(*leaf->directory)) failPendingCleanup(Code::conflict);
}

} // namespace tessory::dev2
