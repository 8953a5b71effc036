/*
 * Builds the values and the small world that the handoff tests share: a started host, a Codex home
 * with an old credential, and a handoff over both. Free functions make scopes, rows and sources
 * from fixed IDs, so that equal arguments give equal values. DEV2World::perform joins them with a
 * target and a proof into one handoff, and records each checkpoint and barrier it passes. Tests
 * then compare the files left in the home with targetCredential() and pending().
 */
#include "DEV2HandoffTestSupport.hpp"

#include "TessorySharingWire/wire/SharingWire.hpp"

#include <gtest/gtest.h>

namespace tessory::dev2::testing {

using storage::DesktopSwitchError;

DEV2HostScope testScope() { return DEV2HostScope(kOrigin, kActor, kDevice); }

// Only the row's ID varies; the second ID and the digest are fixed. The parsed ID is used without
// a check, so callers must pass a well-formed UUID.
DEV2HostRowReference testRow(const std::string& rowID) {
    return DEV2HostRowReference(*platform::Uuid::parse(rowID), *platform::Uuid::parse("0A0B0C0D-1E1F-4A2B-8C3D-4E5F6A7B8C9D"),
                                sharing::SharingWire::digest(platform::asBytes("row content")));
}

DEV2HostSource ownedSource(const std::string& bindingID) {
    return DEV2HostSource::owned(*platform::Uuid::parse(bindingID), DEV2HostSource::OwnedKind::oauth, testRow());
}

// The arguments of the context go by position and are nearly all strings, so a swapped pair would
// still compile. Only the grant's ID comes from the caller; the actor and the device are the
// constants testScope() uses.
sharing::SharingGrant::Fields grantFields(const std::string& grantID) {
    namespace SharingWire = sharing::SharingWire;
    const sharing::SharingContext context({std::string(SharingWire::contract), std::string(SharingWire::suite),
                                           std::string(SharingWire::environment), std::string(SharingWire::audience),
                                           "11111111-1111-4111-8111-111111111111", kActor, grantID,
                                           "44444444-4444-4444-b444-444444444444",
                                           "55555555-5555-4555-8555-555555555555", "3",
                                           "66666666-6666-4666-8666-666666666666",
                                           "77777777-7777-4777-8777-777777777777", "1", kDevice,
                                           "99999999-9999-4999-8999-999999999999", "2", "1", "1",
                                           "2030-01-01T00:10:00.000Z", "1"});
    return {context, "1", "3", sharing::SharingGrantState::accepted, "owner-public", "recipient-public",
            "2025-08-06T16:00:00.000Z", "2025-08-06T16:05:00.000Z", std::nullopt,
            SharingWire::digest(platform::asBytes("envelope")), std::nullopt};
}

// The grant's ID also serves as the row's ID, so two shared sources with different grants differ
// in both.
DEV2HostSource sharedSource(const std::string& grantID) {
    return DEV2HostSource::shared(*platform::Uuid::parse("77777777-8888-4999-8aaa-bbbbbbbbbbbb"), testRow(grantID),
                                  sharing::SharingGrant(grantFields(grantID)));
}

DEV2World::DEV2World() {
    // Every world begins with the host started and another account's credential in place, so a
    // handoff has something to stop and to replace.
    host->start();
    writeAuth("acct-before", "rt_before");
    handoff = std::make_unique<DEV2CurrentAccessHandoff>(host, options());
}

DEV2CurrentAccessHandoff::Options DEV2World::options() const {
    DEV2CurrentAccessHandoff::Options options;
    options.home = sandbox.codex;
    options.userHome = sandbox.home;
    // The handoff gets a pointer to the world's clock, so it must not be used after the world is
    // gone.
    options.clock = &runtime.clock;
    return options;
}

storage::DesktopCurrentAccessProof DEV2World::proof(const platform::Uuid& operationID) const {
    storage::DesktopReplacementOperation operation;
    // Only the ID is set, which ties the proof to the operation that perform() is given.
    operation.id = operationID;
    return proofFor(operation);
}

DEV2OpaqueHostTarget DEV2World::target(const std::string& account) const {
    return DEV2OpaqueHostTarget(grant(account), runtime.clock.wallNow() - std::chrono::seconds(10));
}

std::string DEV2World::targetCredential(const std::string& account) const {
    // Built from the same target as in perform(), at the clock's present reading, to be compared
    // with the credential file as text.
    return platform::toString(target(account).target().authData(runtime.clock.wallNow(), false));
}

platform::Task<DEV2HostPending> DEV2World::perform(const platform::Uuid& operationID, const std::string& account,
                                                   bool acknowledge, std::optional<DEV2HostSource> chosen) {
    // The guard refuses nothing. It and the barrier below hold a pointer to the world, which must
    // therefore outlive the task.
    auto guard = [this](const DEV2HostScope&, const DEV2HostSource&, DEV2HostCheckpoint checkpoint) {
        checkpoints.push_back(checkpoint);
    };
    auto barrier = [this](DEV2HostBarrier point) -> platform::Task<void> {
        // Recorded before the hook and the failure, so the barrier at which a handoff was stopped
        // is in the list too.
        barriers.push_back(point);
        if (atBarrier) atBarrier(point);
        if (failBarrier == point) {
            // Cleared before the throw: the stop happens once, and a second handoff in the same
            // world passes this barrier.
            failBarrier.reset();
            throw std::runtime_error("the caller stopped the handoff");
        }
        co_return;
    };
    // The target and the proof are made when perform() is called, not when the task runs, so a
    // clock moved in between makes them older.
    return handoff->perform(scope, chosen.value_or(source), operationID, target(account), proof(operationID),
                            acknowledge, guard, barrier);
}

// Only a switch error is caught. The runtime_error of a failed barrier, for one, passes through to
// the caller if the handoff lets it out.
DesktopSwitchError::Case DEV2World::failure(platform::Task<DEV2HostPending> task) {
    try {
        (void)run(std::move(task));
    } catch (const DesktopSwitchError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "the handoff did not end with a switch error";
    // Reached only after the failure is recorded; the value just lets the caller go on.
    return DesktopSwitchError::Case::cancelled;
}

std::filesystem::path DEV2World::ownedLeaf() const { return handoff->storage().leafURL(scope, source); }

std::optional<DEV2HostPending> DEV2World::pending(const std::filesystem::path& leaf) const {
    const auto text = pendingText(leaf);
    // No record gives an empty result, while an error from decoding is passed on, so a damaged
    // record is not mistaken for a missing one.
    if (!text) return std::nullopt;
    return DEV2HostPending::decode(platform::asBytes(*text));
}

} // namespace tessory::dev2::testing
