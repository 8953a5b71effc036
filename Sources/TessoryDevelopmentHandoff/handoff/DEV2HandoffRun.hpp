#pragma once
// The working state of one handoff, from its preparation to its end, and the
// busy flag every operation of one handoff object holds. Private to the
// handoff's own sources.

#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryDevelopmentHandoff/handoff/DEV2CurrentAccessHandoff.hpp"

#include "TessoryPlatform/keychain/KeychainSecretBytes.hpp"

namespace tessory::dev2 {

class DEV2CurrentAccessHandoff::BusyFlag {
public:
    explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyFlag() { flag_ = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& flag_;
};

struct DEV2CurrentAccessHandoff::Run {
    // The call's own inputs; the rest is filled in as the handoff goes.
    Run(DEV2HostScope scope, DEV2HostSource source, platform::Uuid operationID, DEV2OpaqueHostTarget target,
        storage::DesktopCurrentAccessProof proof, bool acknowledgeKnownSuccess, LocalGuard localGuard, Barrier barrier)
        : scope(std::move(scope)), source(std::move(source)), operationID(operationID), target(std::move(target)),
          proof(std::move(proof)), acknowledgeKnownSuccess(acknowledgeKnownSuccess), localGuard(std::move(localGuard)),
          barrier(std::move(barrier)) {}

    DEV2HostScope scope;
    DEV2HostSource source;
    platform::Uuid operationID;
    DEV2OpaqueHostTarget target;
    storage::DesktopCurrentAccessProof proof;
    bool acknowledgeKnownSuccess = false;
    LocalGuard localGuard;
    Barrier barrier;

    std::stop_token cancellation;
    std::unique_ptr<storage::DesktopSecureDirectory> root;
    // Released after the leaf lock: members end in reverse order.
    std::optional<platform::LockFile> hostLease;
    std::filesystem::path leafURL;
    std::unique_ptr<storage::DesktopSecureDirectory> leaf;
    std::optional<platform::LockFile> leafLock;
    std::optional<storage::DesktopConfigurationSnapshot> configuration;
    std::string descriptor;
    std::vector<storage::DesktopAccessHostInstance> captured;
    std::optional<storage::DesktopLoginGrant> initialLogin;
    // auth.json's bytes hold the account's tokens: kept only in buffers that
    // are wiped when released.
    platform::KeychainSecretBytes targetCredential;
    std::optional<DEV2HostPending> record;
    std::optional<DEV2HostStage> storedStage;
    std::chrono::nanoseconds start{};
    bool quitAsked = false;

    // The cells the guard passes compare with.
    std::optional<platform::Bytes> pendingImage;
    std::optional<platform::KeychainSecretBytes> expectedCredential;
    HostPhase phase = HostPhase::asFound;
    std::optional<storage::DesktopAccessHostInstance> launched;
};

// The Codex home and a leaf, locked in order, for a cleanup operation.
struct DEV2CurrentAccessHandoff::Leaf {
    std::unique_ptr<storage::DesktopSecureDirectory> root;
    platform::LockFile hostLease;
    std::filesystem::path url;
    std::unique_ptr<storage::DesktopSecureDirectory> directory;
    std::optional<platform::LockFile> lock;
};

} // namespace tessory::dev2
