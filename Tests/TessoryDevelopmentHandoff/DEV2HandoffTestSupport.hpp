#pragma once
// Fixtures of the development handoff's tests: a Codex home with the
// file-backed desktop host of the switcher's handoff tests (its instance
// survives a killed test process), a handoff over it, a scope, an owned and a
// shared source, proofs, targets and a runner; and records to compare with.

#include "TessoryAppStorageRuntime/switcher/handoff/HandoffTestSupport.hpp"
#include "TessoryDevelopmentHandoff/handoff/DEV2CurrentAccessHandoff.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::dev2::testing {

inline const std::string kOrigin = "https://accounts.example.test";
inline const std::string kActor = "5b0e4c1e-8a3d-4f6b-9c2a-1d7e3f4a5b6c";
inline const std::string kDevice = "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b";

DEV2HostScope testScope();
DEV2HostRowReference testRow(const std::string& rowID = "A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D");
DEV2HostSource ownedSource(const std::string& bindingID = "11111111-2222-4333-8444-555555555555");
// An accepted grant of the row to the test scope's user and device.
sharing::SharingGrant::Fields grantFields(const std::string& grantID);
DEV2HostSource sharedSource(const std::string& grantID = "9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d");

struct DEV2World : storage::testing::HandoffFixture {
    DEV2World();

    DEV2CurrentAccessHandoff::Options options() const;
    storage::DesktopCurrentAccessProof proof(const platform::Uuid& operationID) const;
    DEV2OpaqueHostTarget target(const std::string& account) const;
    std::string targetCredential(const std::string& account) const;

    // The handoff of the owned source to `account` with a guard and a
    // barrier that record what they see and fail where told.
    platform::Task<DEV2HostPending> perform(const platform::Uuid& operationID, const std::string& account,
                                            bool acknowledge = true, std::optional<DEV2HostSource> source = {});
    DEV2HostPending run(platform::Task<DEV2HostPending> task) { return HandoffFixture::run(std::move(task)); }
    // The switch error the handoff ends with (fails the test otherwise).
    storage::DesktopSwitchError::Case failure(platform::Task<DEV2HostPending> task);

    std::filesystem::path ownedLeaf() const;
    std::optional<std::string> pendingText(const std::filesystem::path& leaf) const { return read(leaf / "pending.json"); }
    std::optional<DEV2HostPending> pending(const std::filesystem::path& leaf) const;

    DEV2HostScope scope = testScope();
    DEV2HostSource source = ownedSource();
    std::unique_ptr<DEV2CurrentAccessHandoff> handoff;
    std::vector<DEV2HostCheckpoint> checkpoints;
    std::vector<DEV2HostBarrier> barriers;
    // Fail the barrier at this point (once), or run a step there.
    std::optional<DEV2HostBarrier> failBarrier;
    std::function<void(DEV2HostBarrier)> atBarrier;
};

} // namespace tessory::dev2::testing
