#pragma once
// The engine that changes which login the Codex home's "auth.json" holds on
// behalf of the desktop application (the host): the ordinary journaled switch
// with its undo, restore and recovery, and the login candidates read from the
// home.
//
// Files. Everything is done by descriptor from directories opened from "/"
// without following links (DesktopSecureDirectory): the Codex home and the
// journal directory (".tessory-switch", or ".tessory-dev2-local-switch" in the
// development namespace), created 0700. "journal.json" holds the switch
// journal; "previous.auth" the exact bytes "auth.json" had before the switch.
// Every write is an atomic owner-only replace flushed with its directory.
// A journal is known by the SHA-256 of the exact bytes written and is never
// re-serialised for a comparison.
//
// Locks, always in this order and never waiting (a lock held elsewhere is
// busy at once):
//   1. the in-memory busy flag (one operation at a time, kept across every
//      suspension of an operation);
//   2. the journal lock, "lock" in the journal directory, for a whole
//      transaction (in the development namespace the local host session's
//      lock, lent);
//   3. "auth.lock" in the Codex home, shared for one read of "auth.json",
//      exclusive for one compare-and-write with its read-back;
//   4. (the keychain's lock, taken only by callers, never while 2 or 3 are
//      held here).
// No step takes a lock of a lower number while holding a higher one.
//
// Guards. Before every effect (a journal write, a write of "auth.json", a quit
// or a launch) an operation repeats its guards: no ordinary-finalization
// marker may exist, both directory handles must still be where they were
// opened, the captured configuration must still hold, and the host's running
// state and the digest of "auth.json" must be what the step expects. After
// every suspension the guards run again. A mismatch is a DesktopSwitchError
// (as a rule conflict) and nothing further is done.
//
// Threads: every operation runs on the main executor (tasks) or the caller's
// thread (queries); the switcher has no lock of its own. Requires: the
// switcher outlives every task it returns. Errors never carry a token, a path
// or account data.

#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopRecoveryPresenceDiagnostic.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopAccountJournalNamespace.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopCachedLoginGrant.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessJournal.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryAppStorageRuntime/switcher/host/DesktopHostTransferPurpose.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopJournalLockToken.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginCandidate.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryAppStorageRuntime/switcher/finalization/DesktopOrdinaryFinalizationWitness.hpp"
#include "TessoryAppStorageRuntime/switcher/finalization/DesktopOrdinaryNativeClosure.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopRetainedArtifactRecords.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopReplacementRecords.hpp"
#include "TessoryAppStorageRuntime/switcher/errors/DesktopSwitchDiagnostics.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchHost.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stop_token>
#include <vector>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <set>

namespace tessory::storage {

class DesktopLocalHostSession;

class DesktopAccountSwitcher {
public:
    enum class Step { quitting, writing, launching, restoring };
    enum class RecoveryOutcome { restored, completed };

    static constexpr std::string_view kStableOwner = "tessory.mac.stable";
    static constexpr std::string_view kLegacyOwner = "tessory.mac";
    static constexpr std::string_view kLocalOwner = "tessory.mac.dev2.local";

    // The ordinary switch journal, "journal.json". The digests' keys are
    // "stableOriginal"/"stableProposed" for the owner "tessory.mac.stable",
    // "original"/"proposed" otherwise; the stage is free text.
    struct Journal {
        std::optional<std::string> ownerIdentifier;
        std::optional<std::string> original;
        std::string proposed;
        std::string stage;
        std::optional<bool> hostWasRunning;

        bool operator==(const Journal&) const = default;

        // Compact, keys in the record's order; absent optionals left out.
        platform::Bytes encode() const;
        // Nothing for bytes that are not such a record.
        static std::optional<Journal> decode(platform::ByteView bytes);
    };

    // The held-source replacement journal, also "journal.json" (told from
    // the ordinary journal by its "mode").
    struct ReplacementJournal {
        std::string mode = "heldSourceReplacement";
        std::int64_t version = 1;
        std::string owner;
        DesktopReplacementOperation operation;
        std::string originalDigest;
        std::string configurationGeneration;
        std::optional<std::string> originalArtifactName;
        std::optional<std::string> qualifiedAuthDigest;
        std::optional<std::string> qualifiedGrantDigest;
        DesktopReplacementSnapshot::Stage stage = DesktopReplacementSnapshot::Stage::stopping;
        bool cancelled = false;
        bool coldContinuationAllowed = false;

        bool operator==(const ReplacementJournal&) const = default;
        platform::Bytes encode() const;
        DesktopReplacementSnapshot snapshot() const;
    };

    using OriginalIsHeld = std::function<bool(const DesktopLoginGrant&)>;
    using ReplacementAuthorization =
        std::function<void(const DesktopReplacementSnapshot&, DesktopReplacementCheckpoint)>;
    using ReplacementPrepare = std::function<platform::Task<DesktopLoginGrant>(DesktopReplacementOperation)>;
    using ReplacementSourceCheck = std::function<void(const ReplacementJournal&, const platform::Bytes&)>;
    using PreserveCurrent = std::function<void(const DesktopLoginGrant&)>;
    using PrepareGrant = std::function<platform::Task<DesktopLoginGrant>()>;

    struct Configuration {
        std::filesystem::path home;
        std::shared_ptr<DesktopSwitchHost> host;
        std::optional<std::string> ownerIdentifier;
        DesktopExternalConfigurationProviding* externalConfigurationProvider = nullptr;
        DesktopAccountJournalNamespace journalNamespace = DesktopAccountJournalNamespace::legacy;
        // The user's home folder, passed to every configuration capture.
        std::filesystem::path configurationUserHome;
        const platform::Clock* clock = nullptr; // the system clock when absent
        // The desktop application publisher's ten-character signing team (a
        // build setting). Empty: a settlement accepts only the very descriptor
        // its journal recorded.
        std::string hostTeamIdentifier;
    };

    // Throws std::invalid_argument when a development-namespace switcher
    // has another owner than "tessory.mac.dev2.local", or no host.
    explicit DesktopAccountSwitcher(Configuration configuration);

    DesktopAccountSwitcher(const DesktopAccountSwitcher&) = delete;
    DesktopAccountSwitcher& operator=(const DesktopAccountSwitcher&) = delete;

    // Observation and fault points; an error one throws fails the operation there.
    struct Hooks {
        std::function<void(Step)> onStep;
        std::function<void(std::string_view)> beforeJournalWrite;
        std::function<void(std::string_view)> beforeAccountArtifactRemoval;
        std::function<void()> beforeReplacementAuthWrite;
        std::function<void(DesktopReplacementSnapshot::Stage)> afterReplacementJournalWrite;
        // A current-access handoff past its entry guards, before its own
        // capture of the Codex home: another process changing files in between.
        std::function<void()> beforeCurrentAccessCapture;
        // The replacement journal write at this stage reports a lost acknowledgement.
        std::optional<DesktopReplacementSnapshot::Stage> replacementWriteAcknowledgementFailureStage;
    };
    Hooks hooks;

    const std::filesystem::path& home() const noexcept { return home_; }
    std::filesystem::path journalURL() const { return home_ / std::string(journalDirectoryName(namespace_)); }
    bool allowsOwnedSelectedWorkspace() const;
    bool owns(const Journal& journal) const;

    // Attaches the development channel's local host session (weakly).
    void installLocalSession(const std::shared_ptr<DesktopLocalHostSession>& session);

    // ---- configuration ----
    // The line check of "config.toml" bytes (absent passes); refusals are
    // unsupportedConfiguration.
    static void checkConfiguration(const std::optional<platform::Bytes>& configuration);
    // The structural scan of the same bytes (absent passes): no routing to
    // another provider, endpoint or profile under any table or key spelling.
    static void checkConfigurationStructure(const std::optional<platform::Bytes>& configuration);
    // Captures "config.toml" through the opened Codex home and applies the line check.
    DesktopConfigurationSnapshot configuration(const DesktopSecureDirectory& root) const;

    // ---- the ordinary switch ----
    // Quits the host, writes the target (or the prepared, or the current
    // login re-serialised) under the journal, launches the host and leaves the
    // journal at "launched"; a failure after the quit is undone (previous
    // login back, host relaunched when it ran) and reported.
    platform::Task<void> switchAccount(DesktopLoginGrant target, bool useCurrentGrantWhenMatching,
                                       PrepareGrant prepareGrant, OriginalIsHeld originalIsHeld,
                                       PreserveCurrent preserveCurrent);

    // ---- restore and recovery ----
    bool hasRecovery();
    const DesktopRecoveryPresenceDiagnostic& recoveryPresenceDiagnostic() const noexcept { return presence_; }
    std::optional<RecoveryOutcome> settledOutcome();
    platform::Task<RecoveryOutcome> recover(OriginalIsHeld originalIsHeld,
                                            std::optional<DesktopTransferAuthorization> authorizeTransfer);
    std::optional<DesktopLoginGrant> currentGrant(const std::string& accountID, const std::string& userID);
    bool heldOriginalStopped() const noexcept { return heldOriginalStopped_; }
    bool isBusy() const noexcept { return busy_; }
    // The desktop maker's signing team that a settlement's descriptors must name.
    const std::string& hostTeamIdentifier() const noexcept { return hostTeamIdentifier_; }
    const std::optional<DesktopCurrentAccessFailure>& lastCurrentAccessFailure() const noexcept {
        return lastCurrentAccessFailure_;
    }

    // ---- the held-source replacement ----
    // Replaces the held original in "auth.json" by the prepared candidate
    // across a quit and a relaunch; the journal ends at "launched" and the
    // host stays stopped after any failure once the original was stopped.
    platform::Task<void> replaceHeldSource(DesktopReplacementOperation operation, DesktopLoginGrant candidate,
                                           OriginalIsHeld originalIsHeld,
                                           std::optional<DesktopTransferAuthorization> authorizeTransfer,
                                           ReplacementAuthorization authorize, ReplacementPrepare prepare);
    // Never continues a replacement: reports why it cannot.
    platform::Task<void> resumeHeldReplacement(DesktopReplacementOperation operation,
                                               ReplacementAuthorization authorize, ReplacementPrepare qualified);
    void acknowledgeHeldReplacement(const DesktopReplacementOperation& operation,
                                    const std::optional<std::string>& qualifiedGrantDigest,
                                    const std::function<void(const DesktopReplacementSnapshot&)>& authorize);
    void revokeHeldReplacement(const DesktopReplacementOperation& operation);
    std::optional<DesktopHeldGateCapability>
    replacementPoolRemovalCapability(const DesktopReplacementOperation& operation);
    void revokeHeldReplacementForPoolRemoval(const DesktopReplacementOperation& operation,
                                             const DesktopHeldGateCapability& capability);
    std::optional<DesktopReplacementSnapshot> replacementSnapshot();
    std::optional<DesktopHeldGateCapability> heldGateCapability();
    DesktopAccountUpdateSource accountUpdateSource(const std::string& channel);
    // Throws storage for bytes that are no such record, conflict for a
    // foreign or malformed one.
    ReplacementJournal replacement(platform::ByteView bytes, bool requireOwner) const;
    static std::string originalArtifactNameFor(const platform::Uuid& id);

    // ---- ordinary finalization (closing a finished ordinary switch) ----
    enum class OrdinarySettlementCheckpoint {
        beforeOwnershipCommit,
        afterOwnershipCommit,
        afterPendingFinalization,
        afterNativeCleanup,
    };
    // The caller's steps and facts for one closing. Every closure may throw;
    // a throw ends the run at once with that error. They run on the caller's
    // thread while the journal lock is held and the busy flag is set, and must
    // tolerate being run again after an interrupted closing.
    struct OrdinarySettlement {
        std::function<void(OrdinarySettlementCheckpoint)> validate;
        std::function<void()> commitOwnership;
        std::function<void()> finalizePending;
        std::optional<DesktopOrdinaryPoolWitness> poolWitness;
        std::function<void()> finishMetadata;
        std::vector<DesktopReplacementOperation> nonexecutingAccessHandoffs;
        std::vector<DesktopReplacementOperation> inertRecoveryOperations;
        std::stop_token stop; // cancellation, honoured between steps
    };
    struct OrdinaryCompletion {
        std::function<void()> validatePool;
        std::function<void()> finalizePending;
        std::function<void()> finishMetadata;
        std::vector<DesktopReplacementOperation> nonexecutingAccessHandoffs;
        std::vector<DesktopReplacementOperation> inertRecoveryOperations;
        std::stop_token stop;
    };

    // Commits ownership, writes witness and marker, clears the caller's
    // pending state, removes "previous.auth" and "journal.json", finishes
    // the caller's metadata and removes marker and witness, proving the whole
    // state again around every step. Continues a closing interrupted before
    // the journal was removed.
    void acknowledgeOrdinaryOutcome(RecoveryOutcome outcome, OrdinarySettlement settlement);
    // The same for a caller that keeps no account state; refuses
    // (recoveryRequired) when a closing is already pending.
    void acknowledgeOutcome();
    // Whether a closing is pending, and whether its switch journal still exists.
    std::optional<DesktopOrdinaryFinalizationSnapshot> ordinaryFinalizationWitness();
    // Completes a pending closing whose switch journal is gone.
    void finishOrdinaryFinalization(const DesktopOrdinaryFinalizationWitness& witness, OrdinaryCompletion completion);
    // The binding and nonce of a pending closing of this account, if any.
    std::optional<DesktopOrdinaryRemovalWitness> ordinaryRemovalWitness(const std::string& accountID,
                                                                        const std::string& userID);

    // ---- forgetting a saved account ----
    // Removes every retained artefact of the account from the journal
    // directory under "account-deletion.json"; an interrupted deletion is
    // finished by the next call for the same account and blocks every other.
    void forgetSavedAccount(const std::string& accountID, const std::string& userID,
                            const std::set<platform::Uuid>& operationIDs, const std::set<platform::Uuid>& bindingIDs);
    // Runs `body` only while no recovery artefact of this switcher ties the
    // account's login to it, and only while the journal directory stays as
    // inspected; `body` receives the revalidation. A stop requested of the
    // calling task ends it before anything is read and at every revalidation.
    void withNoOwnedAccountRecoveryArtifacts(const std::string& accountID, const std::string& userID,
                                             const std::function<void(const std::function<void()>&)>& body,
                                             const std::stop_token& stop = {});

    // ---- the current-access handoff ----
    // The caller's veto at each checkpoint of a handoff (no snapshot while a
    // guard asks with `checking`).
    using HandoffAuthorization =
        std::function<void(const std::optional<DesktopCurrentAccessSnapshot>&, DesktopCurrentAccessCheckpoint)>;
    // Receives the login the stopped host left in "auth.json" (none when
    // absent) and its refresh time before anything is written.
    using PreserveStoppedSource =
        std::function<void(const std::optional<DesktopLoginGrant>&, const std::optional<platform::WallTime>&)>;
    // The controller's approval of keeping the original login: the settlement
    // source, the original and the target login, and whether the history
    // record existed already (a repeated settlement).
    using SettlementAuthorization = std::function<void(const DesktopAccountUpdateSource&, const DesktopLoginGrant&,
                                                       const DesktopLoginGrant&, bool)>;

    // Whether a handoff may start now, and the fingerprint of the Codex home
    // and the host it would rely on. Reads only (three passes, no lock).
    DesktopCurrentAccessAdmission currentAccessHandoffAdmission(const std::string& channel);
    // The handoff recorded in "journal.json", if it is one of this owner.
    std::optional<DesktopCurrentAccessSnapshot> currentAccessHandoffSnapshot();
    // Quits the host, journals every artefact and stage, writes the target
    // into "auth.json", relaunches and verifies; returns the launched
    // snapshot. A failure after the host was stopped and before its relaunch
    // was attempted relaunches it (its error stays the one reported); from the
    // relaunch on a failure leaves the journal at "launchUnknown".
    platform::Task<DesktopCurrentAccessSnapshot>
    handoffCurrentAccess(DesktopReplacementOperation operation, DesktopCurrentAccessTarget target,
                         DesktopCurrentAccessProof proof, DesktopCurrentAccessAdmission admission,
                         std::optional<DesktopTransferAuthorization> authorizeTransfer, HandoffAuthorization authorize,
                         PreserveStoppedSource preserveStoppedSource);
    // Closes a handoff interrupted in "writing" whose target is not in
    // "auth.json", keeping what is there: the original login, or the login
    // another program wrote meanwhile; answers which. Writes nothing into the
    // Codex home; safe to repeat. A handoff that began with no login has no
    // original to prove the settlement with: while another program's login
    // is in "auth.json" it throws foreignLoginWithoutOriginal (signing out of
    // that login lets the next switch through). A stop requested of the
    // calling task refuses it before anything is read and ends it at its next
    // check of the files.
    DesktopRetainedLogin settleCurrentAccessKeepingOriginal(const DesktopCurrentAccessSnapshot& snapshot,
                                                            const SettlementAuthorization& authorize,
                                                            const std::function<void()>& finalizeReceipt,
                                                            const std::function<void()>& verifyReceipt,
                                                            const std::stop_token& stop = {});
    // Turns a launched handoff's journal into its history record and removes
    // "journal.json"; safe to repeat. A stop requested of the calling task
    // refuses it before anything is read and ends it at its next state check.
    void acknowledgeCurrentAccess(const DesktopCurrentAccessSnapshot& snapshot,
                                  const std::optional<DesktopCurrentAccessAcknowledgement>& verification = std::nullopt,
                                  const std::stop_token& stop = {});

    // SHA-256 of the map as compact JSON with sorted keys ("{}" when empty).
    static std::string dependencyDigest(const std::map<std::string, std::string>& dependencies);

    // ---- login candidates ----
    std::optional<DesktopLoginCandidate> localLoginCandidate(platform::WallTime now);
    std::optional<DesktopLoginCandidate> cliLoginCandidate(platform::WallTime now);
    // The command line's login for display only (which account is current),
    // read without "auth.lock": "auth.json" is only ever replaced by a rename,
    // so a plain read sees the old or the new file whole, and another
    // holder of the lock does not hide the current account. Nothing that
    // writes or hands out a grant may rely on it; those keep their locks.
    std::optional<DesktopLoginCandidate> cliDisplayLoginCandidate(platform::WallTime now);
    // Whether another holder has "auth.lock" now: tried shared without
    // waiting and released at once (false when the file is absent).
    bool authLockHeldElsewhere() const;
    DesktopLoginGrant grantForAllowedCandidate(const DesktopLoginCandidate& candidate, platform::WallTime now);
    DesktopCachedLoginGrant grantForAllowedCLICandidate(const DesktopLoginCandidate& candidate, platform::WallTime now);
    // The "last_refresh" of credential bytes; nothing without bytes or member.
    // A text that is not JSON throws platform::JsonReadError; a member that is
    // not an internet date-time is invalidGrant.
    static std::optional<platform::WallTime> readSourceRefresh(const std::optional<platform::Bytes>& bytes);

    // ---- shared helpers ----
    // Lower-case hexadecimal SHA-256; nothing for nothing.
    static std::optional<std::string> digest(const std::optional<platform::Bytes>& bytes);
    static bool isAccountArtifactName(std::string_view name);

private:
    friend class DesktopAccountSwitcherFileSteps;

    // Stores (phase, check) for a conflict when nothing is stored yet; the
    // error is not consumed.
    void recordAccessFailure(const std::exception_ptr& error, DesktopCurrentAccessFailure::Phase phase,
                             DesktopCurrentAccessFailure::Check check);
    template <typename Body>
    auto diagnoseAccess(DesktopCurrentAccessFailure::Phase phase, DesktopCurrentAccessFailure::Check check, Body&& body)
        -> decltype(body()) {
        try {
            return body();
        } catch (...) {
            recordAccessFailure(std::current_exception(), phase, check);
            throw;
        }
    }
    void resetAccessFailure() noexcept { lastCurrentAccessFailure_.reset(); }
    DesktopRecoveryReadDiagnostic debugRecoveryReadDiagnostic() const { return DesktopRecoveryReadDiagnostic(); }
    DesktopCLIReadDiagnostic debugCLIReadDiagnostic() const {
        return DesktopCLIReadDiagnostic(DesktopCLIReadDiagnostic::Checkpoint::runtimeUnavailable);
    }

    // File name to digest of the retained files a journal's bytes depend on.
    std::map<std::string, std::string> declaredJournalDependencies(platform::ByteView bytes) const;
    const std::set<platform::Uuid>& revokedReplacementIDs() const noexcept { return revokedReplacementIDs_; }

    // ---- file-level primitives of the closing and of forgetting ----
    // Every caller holds the journal lock; DesktopAccountSwitcherFileSteps
    // lends them to the crash and power-loss tests that drive them one by one.
    using WitnessReading = std::pair<DesktopOrdinaryFinalizationWitness, platform::Bytes>;
    using MarkerReading = std::pair<OrdinaryFinalizationRequired, platform::Bytes>;
    // The owner text both ordinary files carry ("legacy-inert" without owner).
    std::string ordinaryOwnerText() const;
    std::optional<platform::Bytes> readOrdinaryPrivateBytes(std::string_view name, const DesktopSecureDirectory& root,
                                                            const DesktopSecureDirectory& directory) const;
    // Never replaces: an existing name is storage (exclusive rename).
    void writeOrdinaryPrivateBytes(platform::ByteView bytes, std::string_view name, const DesktopSecureDirectory& root,
                                   const DesktopSecureDirectory& directory) const;
    std::optional<MarkerReading> readOrdinaryRequired(const DesktopSecureDirectory& root,
                                                      const DesktopSecureDirectory& directory) const;
    std::optional<WitnessReading> readOrdinaryWitness(const DesktopSecureDirectory& root,
                                                      const DesktopSecureDirectory& directory) const;
    DesktopOrdinaryFinalizationWitness::Source
    ordinaryDirectorySource(const DesktopSecureDirectory& root, const DesktopSecureDirectory& directory,
                            const DesktopConfigurationSnapshot& config, const std::optional<std::string>& authDigest,
                            const std::string& journalDigest, const std::string& outcome) const;

    std::string nativeDirectoryIdentity(const DesktopSecureDirectory& directory, bool privateMode) const;
    std::vector<std::string> nativeClosureNames(const DesktopSecureDirectory& directory) const;
    // One read of a closure file: its bytes, their SHA-256 (lower-case hex) and
    // its identity text (which ends in that digest).
    struct NativeClosureFile {
        platform::Bytes bytes;
        std::string digest;
        std::string identity;
    };
    NativeClosureFile nativeClosureFile(const std::string& name, const DesktopSecureDirectory& directory) const;
    // A build reads every file twice, the second time by name again, and
    // requires the second reading to show exactly the first one's identity
    // and bytes. The first reading is complete (nativeClosureFile's); the
    // second leaves out the ACL, which the first took and which the equal
    // change time proves unchanged.
    struct FirstClosureRead {
        platform::Bytes bytes;
        std::string digest;
        std::string identity;
        std::size_t statusLength = 0; // of the identity's status fields
    };
    static FirstClosureRead firstNativeClosureRead(const std::string& name, const DesktopSecureDirectory& directory,
                                                   std::uint32_t user);
    // The second reading, into `scratch` (whose room serves the next file).
    // Conflict unless it shows `first`'s status and bytes; returns the file
    // identity, `first`'s.
    static std::string rereadNativeClosureFile(const std::string& name, const DesktopSecureDirectory& directory,
                                               std::uint32_t user, const FirstClosureRead& first,
                                               platform::Bytes& scratch);
    static nlohmann::json nativeMetadata(platform::ByteView bytes, const std::set<std::string>& allowed,
                                         const std::set<std::string>& required);
    static void nativeOperation(const nlohmann::json* value);

    using ClosureChanges = std::map<std::string, std::optional<platform::Bytes>>;
    std::optional<OrdinaryNativeClosure>
    ordinaryNativeClosure(const std::vector<DesktopReplacementOperation>& operations, const DesktopSecureDirectory& root,
                          const DesktopSecureDirectory& directory, const std::optional<std::string>& cleanupJournalDigest,
                          const std::optional<std::string>& cleanupBackupDigest, const std::stop_token& stop = {}) const;
    void revalidateOrdinaryNativeClosure(std::optional<OrdinaryNativeClosure>& closure,
                                         const DesktopSecureDirectory& root, const DesktopSecureDirectory& directory,
                                         const ClosureChanges& changes, const std::stop_token& stop = {}) const;
    void requireAbsentAccessHandoffArtifacts(const std::vector<DesktopReplacementOperation>& operations,
                                             const DesktopSecureDirectory& directory) const;
    void validateOrdinaryUnlinkTail(const DesktopSecureDirectory& root, const DesktopSecureDirectory& directory,
                                    const DesktopConfigurationSnapshot& config,
                                    const DesktopOrdinaryFinalizationWitness::Source& source,
                                    platform::ByteView witnessBytes, const std::stop_token& stop = {}) const;

    // The current-access records' strict readers (conflict on any refusal)
    // and the compare-and-write every such file goes through.
    CurrentAccessJournal accessJournal(platform::ByteView bytes, bool requireOwner) const;
    CurrentAccessArtifactManifest accessManifest(platform::ByteView bytes, bool requireOwner) const;
    // The same readers over the document the strict reader made of the bytes.
    CurrentAccessJournal accessJournalDocument(const nlohmann::json& document, bool requireOwner) const;
    CurrentAccessArtifactManifest accessManifestDocument(const nlohmann::json& document, bool requireOwner) const;
    CurrentAccessJournal checkedAccessJournal(CurrentAccessJournal journal, bool requireOwner) const;
    CurrentAccessArtifactManifest checkedAccessManifest(CurrentAccessArtifactManifest manifest,
                                                        bool requireOwner) const;
    void writeAccessArtifact(platform::ByteView data, std::string_view name,
                             const std::optional<platform::Bytes>& expected, const DesktopSecureDirectory& directory,
                             DesktopCurrentAccessFailure::Phase phase, const std::function<void()>& validate);
    // Removes the files of finished handoffs acknowledged before `keep`
    // (DesktopAccountSwitcherHandoffAcknowledgement.cpp). Never throws.
    void retireAcknowledgedHandoffs(const DesktopSecureDirectory& directory, const platform::Uuid& keep) const;

    // The dependency map of the journal in "journal.json", each file proved
    // on disk; the logins the whole journal chain holds, oldest first.
    std::map<std::string, std::string> accessDependencies(const std::optional<platform::Bytes>& journal,
                                                          const DesktopSecureDirectory& directory) const;
    std::vector<DesktopLoginGrant> transferDependencyGrants(const std::optional<platform::Bytes>& journal,
                                                            const std::map<std::string, std::string>& dependencies,
                                                            const DesktopSecureDirectory& directory) const;

    struct Discovery {
        DesktopLoginCandidate candidate;
        DesktopLoginGrant grant;
        std::optional<platform::WallTime> lastRefresh;
    };
    class BusyScope;
    class ReadbackScope;
    struct SwitchState;
    struct RecoveryState;
    struct ReplacementState;
    class ReplacementEntry;
    struct FinalizationState;
    struct ForgetContext;
    class DeletionPlanner;
    struct ClosureBuild;
    struct GuardSnapshot;
    class Handoff;
    struct DependencyWalk;

    platform::WallTime now() const { return clock_->wallNow(); }
    void localSessionCheck() const;
    std::shared_ptr<DesktopLocalHostSession> attachedSession() const { return localSession_.lock(); }
    void requireNoOrdinaryFinalizationArtifacts() const;
    bool hostRunningWithNoOrdinaryFinalization() const;
    DesktopJournalLockToken acquireJournalLock(const DesktopSecureDirectory& directory) const;
    DesktopLoginGrant decodeHostGrant(platform::ByteView bytes) const;
    std::optional<platform::Bytes> readHostAuthorization(const DesktopSecureDirectory& root, bool requirePrivate,
                                                         bool rejectForeignReadACL) const;
    void writeHostAuthorization(platform::ByteView bytes, const DesktopSecureDirectory& root,
                                const std::optional<std::string>& expectedDigest,
                                const std::function<void()>& beforeWrite) const;
    platform::Task<void> quitHostNormally();
    platform::Task<void> launchHostNormally();
    void validateConfiguration(const DesktopConfigurationSnapshot& snapshot, const DesktopSecureDirectory& root) const;
    void writeJournalFile(const DesktopSecureDirectory& directory, platform::ByteView bytes,
                          std::string_view name) const;
    bool ordinaryArtifactMayExist(std::string_view name) const;

    platform::Task<void> afterQuit(SwitchState& state);
    platform::Task<void> undoSwitch(SwitchState& state, std::exception_ptr original);
    void writePreviousCopy(SwitchState& state);
    void composeJournal(SwitchState& state, std::string stage);
    void writeJournal(SwitchState& state);
    // Records a held original found after the quit: an "originalHeld"
    // journal, then its bytes as "previous.auth".
    void retainHeldOriginal(const platform::Bytes& data, bool wasRunning, const DesktopSecureDirectory& directory);
    void writeGuardedJournal(const DesktopSecureDirectory& directory, platform::ByteView bytes, std::string_view name);
    platform::Bytes restore(const Journal& journal, const DesktopSecureDirectory& root,
                            const DesktopSecureDirectory& journalRoot);
    std::optional<DesktopConfigurationSnapshot> recoveryConfiguration(const DesktopSecureDirectory& root) const;
    void authorizeRecoveryFamilies(RecoveryState& state, bool requireRestoreRelation);
    void checkRecoverySource(RecoveryState& state);
    platform::Task<RecoveryOutcome> abandonRecovery(RecoveryState& state);

    void saveReplacement(const ReplacementJournal& journal, const DesktopSecureDirectory& directory,
                         bool allowFaultHook, const std::function<void()>& validateSource);
    DesktopConfigurationSnapshot replacementConfiguration(const ReplacementJournal& journal,
                                                          const DesktopSecureDirectory& root) const;
    void admitReplacementGrant(const DesktopLoginGrant& grant, const ReplacementJournal& journal) const;
    std::optional<bool> journalDirectoryExists(const DesktopSecureDirectory& root) const;
    void checkReplacementRevocation(const ReplacementJournal& journal, const DesktopSecureDirectory& directory);
    void writeCancellation(ReplacementJournal journal, const DesktopSecureDirectory& directory, bool callHook);
    void requireNoCompetingFinalization(const DesktopSecureDirectory& directory);
    platform::Task<void> writeAndLaunchReplacement(ReplacementJournal& journal, DesktopLoginGrant qualified,
                                                   const DesktopSecureDirectory& root,
                                                   const DesktopSecureDirectory& directory,
                                                   ReplacementAuthorization authorize,
                                                   std::optional<platform::Bytes> initialExpectedAuth,
                                                   ReplacementSourceCheck validateSource);
    void replacementLocationCheck(ReplacementState& state) const;
    std::optional<platform::Bytes> readArtifact(ReplacementState& state, const std::string& name) const;
    void checkTransferRetained(ReplacementState& state) const;
    void checkTransferSource(ReplacementState& state) const;
    void checkRetainedDestination(ReplacementState& state, const std::string& name,
                                  const std::optional<platform::Bytes>& expected) const;
    void checkActiveTransferSource(ReplacementState& state, const ReplacementJournal& journal,
                                   const std::optional<platform::Bytes>& expectedAuth);
    void authorizeReplacement(ReplacementState& state, const DesktopReplacementSnapshot& snapshot,
                              DesktopReplacementCheckpoint checkpoint) const;
    void requireOriginalAuth(ReplacementState& state) const;
    void takeOverPrior(ReplacementState& state, const ReplacementJournal& prior);
    platform::Task<void> stopAndQualify(ReplacementState& state, ReplacementPrepare prepare);
    platform::Task<void> recoverReplacement(ReplacementState& state, std::exception_ptr failure);

    // Removes temporaries a crash left inside a private write of this
    // directory (owner-only regular files named ".tessory-" or
    // ".tessory-ordinary-" + UUID); the caller holds the journal lock.
    void sweepPrivateWriteLeftovers(const DesktopSecureDirectory& directory) const;
    void finalizeOrdinaryOutcome(RecoveryOutcome outcome, OrdinarySettlement settlement, bool requiresAbsentProof);
    void validateFinalizationState(FinalizationState& state);
    void validateAfterNativeCleanup(FinalizationState& state);
    void validateCompletionState(FinalizationState& state);
    const CurrentAccessJournal& closureGraph(ClosureBuild& build, const std::string& leaf, int depth) const;
    std::optional<std::pair<AccountArtifactDeletion, platform::Bytes>> planDeletion(ForgetContext& context);
    void executeDeletion(ForgetContext& context);
    void validateRetainedDependencies(ForgetContext& context) const;
    void validateSubjectInventory(ForgetContext& context) const;
    bool isForeignDependency(ForgetContext& context, const std::string& name, const std::string& hash) const;
    std::map<std::string, std::string> guardSnapshot(GuardSnapshot& guard) const;

    enum class AuthRead { underLock, withoutLock };
    std::optional<Discovery> discoverySnapshot(platform::WallTime now, bool cliObservation, bool captureSourceRefresh,
                                               AuthRead authRead = AuthRead::underLock);

    std::filesystem::path home_;
    std::filesystem::path configurationUserHome_;
    DesktopExternalConfigurationProviding* externalConfigurationProvider_;
    std::shared_ptr<DesktopSwitchHost> host_;
    std::optional<std::string> ownerIdentifier_;
    std::string hostTeamIdentifier_;
    DesktopAccountJournalNamespace namespace_;
    const platform::Clock* clock_;
    std::weak_ptr<DesktopLocalHostSession> localSession_;
    bool localSessionInstalled_ = false;
    std::optional<DesktopCurrentAccessFailure> lastCurrentAccessFailure_;
    bool busy_ = false;
    bool heldOriginalStopped_ = false;
    std::optional<DesktopConfigurationSnapshot> transactionConfiguration_;
    DesktopRecoveryPresenceDiagnostic presence_;
    std::optional<DesktopReplacementOperation> activeReplacementOperation_;
    std::optional<DesktopReplacementSnapshot> acknowledgingReplacement_;
    std::set<platform::Uuid> revokedReplacementIDs_;
    std::optional<std::string> expectedReplacementJournalDigest_;
};

} // namespace tessory::storage
