#pragma once
// The development channel's explicit handoff of one chosen login to the host
// application through the Codex home: the host is stopped, "auth.json" is
// written, the host is launched again, and every step is journalled in a
// pending record ("pending.json" in the source's leaf) so that an
// interrupted handoff continues when called again with the same operation,
// or is marked "outcomeUnknown" and refused until the record is abandoned or
// purged. Before and after each durable effect everything relied on is
// verified again; any difference is a conflict.
//
// Where no desktop application is installed the command-line host stands in:
// its launch starts nothing and answers no instance, the record then holds no
// launched-instance digest, and the final checks require that nothing runs.
//
// Left-over records are looked at and removed by the six cleanup operations,
// each removal a compare-and-delete of the record the caller inspected.
//
// Locks, each taken without waiting (busy at once): the host lease, then the
// leaf lock, then "auth.lock" for the credential write only. One `busy` flag
// serialises every operation of one object. Errors are DesktopSwitchError,
// SharingError(invalidData), platform::CancellationError, or the caller's
// own callback errors. Main executor only (perform suspends only in the
// host's quit and launch and in the barrier).

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/switcher/host/DesktopCurrentAccessHost.hpp"
#include "TessoryDevelopmentHandoff/records/DEV2HostRecords.hpp"
#include "TessoryDevelopmentHandoff/storage/DEV2HandoffStorage.hpp"
#include "TessoryPlatform/keychain/KeychainSecretBytes.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>

namespace tessory::dev2 {

struct DEV2HandoffOptions {
    // The Codex home and the user's home; currentCodexHome() when empty.
    std::filesystem::path home{};
    std::filesystem::path userHome{};
    // Requires: outlives the handoff. SystemClock::shared() when null.
    const platform::Clock* clock = nullptr;
    // ProductDiagnostics::shared() when null.
    std::shared_ptr<storage::ProductDiagnostics> diagnostics{};
};

class DEV2CurrentAccessHandoff {
public:
    using LocalGuard = std::function<void(const DEV2HostScope&, const DEV2HostSource&, DEV2HostCheckpoint)>;
    using Barrier = std::function<platform::Task<void>(DEV2HostBarrier)>;
    using AuthorizeFreshIntent = std::function<void()>;

    static constexpr std::size_t kMaximumTargetBytes = 131'072;
    static constexpr std::chrono::seconds kTimeBudget{60};

    using Options = DEV2HandoffOptions;

    explicit DEV2CurrentAccessHandoff(std::shared_ptr<storage::DesktopCurrentAccessHost> host, Options options = {});

    DEV2CurrentAccessHandoff(const DEV2CurrentAccessHandoff&) = delete;
    DEV2CurrentAccessHandoff& operator=(const DEV2CurrentAccessHandoff&) = delete;

    platform::Task<DEV2HostPending> perform(DEV2HostScope scope, DEV2HostSource source, platform::Uuid operationID,
                                            DEV2OpaqueHostTarget target, storage::DesktopCurrentAccessProof proof,
                                            bool acknowledgeKnownSuccess, LocalGuard localGuard, Barrier barrier);

    // The cleanup operations. `cancellation` stands for the calling task's
    // cancellation, which the binding and association operations observe.
    std::optional<DEV2HostPending> inspectOwnPending(const DEV2HostScope& scope, const DEV2HostSource& source,
                                                     const AuthorizeFreshIntent& authorizeFreshIntent);
    void abandonOwnPending(const DEV2HostPending& pending, const AuthorizeFreshIntent& authorizeFreshIntent);
    std::optional<DEV2HostPending> inspectOwnBindingPending(const DEV2HostScope& scope,
                                                            const DEV2HostRemovalBinding& binding,
                                                            const AuthorizeFreshIntent& authorizeFreshIntent,
                                                            std::stop_token cancellation = {});
    void purgeOwnBindingPending(const DEV2HostScope& scope, const DEV2HostRemovalBinding& binding,
                                const DEV2HostPending& expected, const AuthorizeFreshIntent& authorizeFreshIntent,
                                std::stop_token cancellation = {});
    std::optional<DEV2HostPending> inspectOwnedAssociationsPending(const DEV2HostScope& scope,
                                                                   const std::set<platform::Uuid>& bindingIDs,
                                                                   const std::set<platform::Uuid>& ownedRowIDs,
                                                                   const AuthorizeFreshIntent& authorizeFreshIntent,
                                                                   std::stop_token cancellation = {});
    void purgeOwnedAssociationsPending(const DEV2HostScope& scope, const std::set<platform::Uuid>& bindingIDs,
                                       const std::set<platform::Uuid>& ownedRowIDs, const DEV2HostPending& expected,
                                       const AuthorizeFreshIntent& authorizeFreshIntent,
                                       std::stop_token cancellation = {});

    bool busy() const noexcept { return busy_; }
    const DEV2HandoffStorage& storage() const noexcept { return storage_; }

private:
    // Where the host application is expected to be.
    enum class HostPhase { asFound, quitting, stopped, launching, runningLaunched };
    struct Run;
    class BusyFlag;
    struct Leaf;

    storage::DiagnosticScope activity(storage::DiagnosticOperation operation, storage::DiagnosticSource source) const;
    void localPass(Run& run, DEV2HostCheckpoint checkpoint) const;
    void hostPass(Run& run) const;
    void checkpoint(Run& run) const;
    void save(Run& run, DEV2HostStage stage) const;

    platform::Task<DEV2HostPending> performPrepared(Run& run);
    void prepare(Run& run);
    void requireAgreement(const Run& run, const DEV2HostPending& stored,
                          const std::optional<platform::KeychainSecretBytes>& credential) const;
    platform::Task<DEV2HostPending> settled(Run& run, platform::Task<void> (*steps)(DEV2CurrentAccessHandoff&, Run&));
    platform::Task<void> stop(Run& run);
    platform::Task<void> relaunchAfterStop(Run& run);
    void write(Run& run);
    platform::Task<void> launch(Run& run);
    void complete(Run& run);
    void markOutcomeUnknown(Run& run) noexcept;

    void freshness(const DEV2HostScope& scope, const AuthorizeFreshIntent& authorize,
                   const std::stop_token& cancellation) const;
    void finalConfirmation(const DEV2HostScope& scope, const AuthorizeFreshIntent& authorize,
                           const std::stop_token& cancellation, const Leaf& leaf) const;
    // The host lease and leaf lock of a binding or association operation
    // over the Codex home: nothing when there is no home, or no leaf.
    // With `required`, a missing home or leaf is conflict instead.
    std::optional<Leaf> openRemovalLeaf(const DEV2HostScope& scope, const std::filesystem::path& leafURL,
                                        const AuthorizeFreshIntent& authorize, const std::stop_token& cancellation,
                                        bool required) const;

    std::shared_ptr<storage::DesktopCurrentAccessHost> host_;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics_;
    const platform::Clock& clock_;
    DEV2HandoffStorage storage_;
    bool busy_ = false;
};

} // namespace tessory::dev2
