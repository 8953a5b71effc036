// Closing a finished ordinary switch: ownership commit, witness and marker,
// the caller's pending state, removal of the backup and the journal, the
// caller's metadata, removal of marker and witness; its inspection, its
// completion once the journal is gone, and the removal witness of an account.
//
// Crash safety: every file is written by the private exclusive write with
// read-back, and removed with a directory flush; nothing is ever undone. A
// run that stops before the journal is removed is continued by running it
// again (an existing witness must equal the rebuilt one); one that stops
// later is completed by finishOrdinaryFinalization from the witness alone.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <set>
#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using Checkpoint = DesktopAccountSwitcher::OrdinarySettlementCheckpoint;

[[noreturn]] void failAccountSwitcherFinalization(Code code) { throw DesktopSwitchError(code); }

constexpr std::string_view kWitnessName = "ordinary-finalization.json";
constexpr std::string_view kMarkerName = "ordinary-finalization.required";
constexpr std::string_view kDeletionName = "account-deletion.json";

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

bool pathExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::optional<platform::Bytes> bytesOf(const std::optional<std::pair<DesktopOrdinaryFinalizationWitness,
                                                                     platform::Bytes>>& reading) {
    if (!reading) return std::nullopt;
    return reading->second;
}

std::optional<platform::Bytes> bytesOf(const std::optional<std::pair<OrdinaryFinalizationRequired,
                                                                     platform::Bytes>>& reading) {
    if (!reading) return std::nullopt;
    return reading->second;
}

const std::set<std::string> kJournalKeys{"ownerIdentifier", "original",       "proposed",      "stage",
                                         "stableOriginal",  "stableProposed", "hostWasRunning"};

} // namespace

struct DesktopAccountSwitcher::FinalizationState {
    std::stop_token stop;
    std::vector<DesktopReplacementOperation> nonexecutingAccessHandoffs;
    std::unique_ptr<DesktopSecureDirectory> root;
    std::unique_ptr<DesktopSecureDirectory> directory;
    std::optional<DesktopJournalLockToken> lock;
    platform::Bytes journalBytes;
    std::string journalDigest;
    std::optional<DesktopConfigurationSnapshot> configuration;
    std::optional<std::string> authDigest;
    std::optional<std::string> backupDigest;
    DesktopOrdinaryFinalizationWitness::Source source;
    std::optional<platform::Bytes> witnessBytes;
    std::optional<platform::Bytes> markerBytes;
    bool backupRemoved = false;
    std::optional<OrdinaryNativeClosure> closure;

    ~FinalizationState() {
        if (lock) lock->release();
    }

    void openAndLock(const DesktopAccountSwitcher& switcher) {
        root = std::make_unique<DesktopSecureDirectory>(switcher.home_, false);
        directory = std::make_unique<DesktopSecureDirectory>(switcher.journalURL(), false);
        lock.emplace(switcher.acquireJournalLock(*directory));
    }
};

// ---- the core ----

void DesktopAccountSwitcher::acknowledgeOrdinaryOutcome(RecoveryOutcome outcome, OrdinarySettlement settlement) {
    finalizeOrdinaryOutcome(outcome, std::move(settlement), false);
}

void DesktopAccountSwitcher::acknowledgeOutcome() {
    requireNoOrdinaryFinalizationArtifacts();
    const auto outcome = settledOutcome();
    if (!outcome) failAccountSwitcherFinalization(Code::recoveryRequired);
    finalizeOrdinaryOutcome(*outcome, OrdinarySettlement{}, true);
}

void DesktopAccountSwitcher::finalizeOrdinaryOutcome(RecoveryOutcome outcome, OrdinarySettlement settlement,
                                                     bool requiresAbsentProof) {
    throwIfStopped(settlement.stop);
    if (busy_) failAccountSwitcherFinalization(Code::busy);
    if (heldOriginalStopped_) failAccountSwitcherFinalization(Code::heldOriginalGrant);
    BusyScope busy(*this);
    FinalizationState state;
    state.stop = settlement.stop;
    state.nonexecutingAccessHandoffs = settlement.nonexecutingAccessHandoffs;
    state.openAndLock(*this);
    auto& root = *state.root;
    auto& directory = *state.directory;
    sweepPrivateWriteLeftovers(directory);
    if (requiresAbsentProof && (readOrdinaryWitness(root, directory) || readOrdinaryRequired(root, directory))) {
        failAccountSwitcherFinalization(Code::recoveryRequired);
    }

    // The finished switch.
    if (directory.read(kDeletionName, true, false)) failAccountSwitcherFinalization(Code::recoveryRequired);
    const auto journalBytes = directory.read("journal.json", true, false);
    if (!journalBytes) failAccountSwitcherFinalization(Code::recoveryRequired);
    std::optional<Journal> journal;
    try {
        const auto object = platform::parseStrictJson(platform::toString(*journalBytes));
        if (object.is_object()) {
            bool known = true;
            for (const auto& [key, value] : object.items()) known = known && kJournalKeys.contains(key);
            if (known) journal = Journal::decode(*journalBytes);
        }
    } catch (const std::exception&) {
    }
    if (!journal) failAccountSwitcherFinalization(Code::recoveryRequired);
    if (!owns(*journal) || !isLowercaseDigest(journal->proposed) ||
        (journal->original && !isLowercaseDigest(*journal->original))) {
        failAccountSwitcherFinalization(Code::conflict);
    }
    const bool completed = outcome == RecoveryOutcome::completed;
    if (journal->stage != (completed ? "launched" : "recovered")) failAccountSwitcherFinalization(Code::recoveryRequired);
    const auto expectedAuth = completed ? std::optional<std::string>(journal->proposed) : journal->original;
    const std::string outcomeText = completed ? "completed" : "restored";

    state.configuration = configuration(root);
    if (transactionConfiguration_) validateConfiguration(*transactionConfiguration_, root);
    state.authDigest = digest(readHostAuthorization(root, false, true));
    if (state.authDigest != expectedAuth) failAccountSwitcherFinalization(Code::conflict);
    state.backupDigest = digest(directory.read("previous.auth", true, false));
    if (state.backupDigest && journal->original != state.backupDigest) failAccountSwitcherFinalization(Code::conflict);
    state.journalBytes = *journalBytes;
    state.journalDigest = *digest(journalBytes);
    state.source = ordinaryDirectorySource(root, directory, *state.configuration, state.authDigest,
                                           state.journalDigest, outcomeText);
    DesktopOrdinaryFinalizationWitness witness;
    witness.owner = ordinaryOwnerText();
    witness.source = state.source;
    witness.pool = settlement.poolWitness;

    const auto existingWitness = readOrdinaryWitness(root, directory);
    const auto existingMarker = readOrdinaryRequired(root, directory);
    if (requiresAbsentProof && (existingWitness || existingMarker)) failAccountSwitcherFinalization(Code::recoveryRequired);
    if (existingWitness && existingWitness->first != witness) failAccountSwitcherFinalization(Code::conflict);
    state.witnessBytes = bytesOf(existingWitness);
    state.markerBytes = bytesOf(existingMarker);
    state.closure = ordinaryNativeClosure(settlement.inertRecoveryOperations, root, directory, state.journalDigest,
                                          state.backupDigest, state.stop);

    const auto validate = [&] { validateFinalizationState(state); };
    const auto checkpoint = [&](Checkpoint point) {
        if (settlement.validate) settlement.validate(point);
    };
    const auto run = [](const std::function<void()>& step) {
        if (step) step();
    };

    // Ownership and pending state.
    validate();
    checkpoint(Checkpoint::beforeOwnershipCommit);
    validate();
    platform::faultPoint("switcher.finalize.commitOwnership");
    run(settlement.commitOwnership);
    validate();
    checkpoint(Checkpoint::afterOwnershipCommit);
    validate();
    if (!state.witnessBytes) {
        const auto encoded = witness.encode();
        if (encoded.size() > DesktopOrdinaryFinalizationWitness::kMaximumBytes) failAccountSwitcherFinalization(Code::storage);
        platform::faultPoint("switcher.finalize.writeWitness");
        writeOrdinaryPrivateBytes(encoded, kWitnessName, root, directory);
        const auto readBack = readOrdinaryWitness(root, directory);
        if (!readBack || readBack->first != witness) failAccountSwitcherFinalization(Code::storage);
        state.witnessBytes = encoded;
        revalidateOrdinaryNativeClosure(state.closure, root, directory, {{std::string(kWitnessName), encoded}},
                                        state.stop);
    }
    if (!state.markerBytes) {
        OrdinaryFinalizationRequired marker;
        marker.owner = ordinaryOwnerText();
        marker.witnessDigest = *digest(state.witnessBytes);
        marker.journalDigest = state.source.journalDigest;
        if (const auto& pool = settlement.poolWitness) {
            marker.accountID = pool->accountID;
            marker.userID = pool->userID;
            marker.bindingID = pool->bindingID;
            marker.nonce = pool->nonce;
        }
        const auto encoded = marker.encode();
        platform::faultPoint("switcher.finalize.writeMarker");
        writeOrdinaryPrivateBytes(encoded, kMarkerName, root, directory);
        state.markerBytes = encoded;
        revalidateOrdinaryNativeClosure(state.closure, root, directory, {{std::string(kMarkerName), encoded}},
                                        state.stop);
    }
    validate();
    platform::faultPoint("switcher.finalize.finalizePending");
    run(settlement.finalizePending);
    validate();
    checkpoint(Checkpoint::afterPendingFinalization);
    validate();

    // The switch's own artefacts.
    platform::faultPoint("switcher.finalize.removeBackup");
    directory.remove("previous.auth");
    state.backupRemoved = true;
    revalidateOrdinaryNativeClosure(state.closure, root, directory, {{"previous.auth", std::nullopt}}, state.stop);
    validate();
    platform::faultPoint("switcher.finalize.removeJournal");
    directory.remove("journal.json");
    if (directory.read("journal.json", true, false)) failAccountSwitcherFinalization(Code::storage);
    revalidateOrdinaryNativeClosure(state.closure, root, directory, {{"journal.json", std::nullopt}}, state.stop);
    if (state.closure) validateAfterNativeCleanup(state);
    platform::faultPoint("switcher.finalize.finishMetadata");
    run(settlement.finishMetadata);
    validateAfterNativeCleanup(state);
    checkpoint(Checkpoint::afterNativeCleanup);
    validateAfterNativeCleanup(state);

    // Closing.
    platform::faultPoint("switcher.finalize.removeMarker");
    directory.remove(kMarkerName);
    requireAbsentAccessHandoffArtifacts(state.nonexecutingAccessHandoffs, directory);
    revalidateOrdinaryNativeClosure(state.closure, root, directory, {{std::string(kMarkerName), std::nullopt}},
                                    state.stop);
    if (state.closure) {
        if (!state.witnessBytes) failAccountSwitcherFinalization(Code::conflict);
        validateOrdinaryUnlinkTail(root, directory, *state.configuration, state.source, *state.witnessBytes,
                                   state.stop);
    }
    platform::faultPoint("switcher.finalize.removeWitness");
    directory.remove(kWitnessName);
    if (readOrdinaryPrivateBytes(kWitnessName, root, directory)) failAccountSwitcherFinalization(Code::storage);
    transactionConfiguration_.reset();
}

void DesktopAccountSwitcher::validateFinalizationState(FinalizationState& state) {
    throwIfStopped(state.stop);
    if (heldOriginalStopped_) failAccountSwitcherFinalization(Code::heldOriginalGrant);
    auto& root = *state.root;
    auto& directory = *state.directory;
    root.verifyLocation(home_);
    directory.verifyLocation(journalURL());
    validateConfiguration(*state.configuration, root);
    if (directory.read(kDeletionName, true, false)) failAccountSwitcherFinalization(Code::conflict);
    if (directory.read("journal.json", true, false) != state.journalBytes) failAccountSwitcherFinalization(Code::conflict);
    if (bytesOf(readOrdinaryWitness(root, directory)) != state.witnessBytes) failAccountSwitcherFinalization(Code::conflict);
    if (bytesOf(readOrdinaryRequired(root, directory)) != state.markerBytes) failAccountSwitcherFinalization(Code::conflict);
    const auto fresh = configuration(root);
    const auto authDigest = digest(readHostAuthorization(root, false, true));
    if (ordinaryDirectorySource(root, directory, fresh, authDigest, state.journalDigest, state.source.outcome) !=
        state.source) {
        failAccountSwitcherFinalization(Code::conflict);
    }
    if (authDigest != state.authDigest) failAccountSwitcherFinalization(Code::conflict);
    const auto backup = directory.read("previous.auth", true, false);
    if (state.backupRemoved ? backup.has_value() : digest(backup) != state.backupDigest) failAccountSwitcherFinalization(Code::conflict);
    requireAbsentAccessHandoffArtifacts(state.nonexecutingAccessHandoffs, directory);
    revalidateOrdinaryNativeClosure(state.closure, root, directory, {}, state.stop);
}

void DesktopAccountSwitcher::validateAfterNativeCleanup(FinalizationState& state) {
    throwIfStopped(state.stop);
    auto& root = *state.root;
    auto& directory = *state.directory;
    validateConfiguration(*state.configuration, root);
    if (heldOriginalStopped_) failAccountSwitcherFinalization(Code::conflict);
    for (const std::string_view name : {std::string_view("journal.json"), std::string_view("previous.auth"),
                                        kDeletionName}) {
        if (directory.read(name, true, false)) failAccountSwitcherFinalization(Code::conflict);
    }
    if (bytesOf(readOrdinaryWitness(root, directory)) != state.witnessBytes) failAccountSwitcherFinalization(Code::conflict);
    if (bytesOf(readOrdinaryRequired(root, directory)) != state.markerBytes) failAccountSwitcherFinalization(Code::conflict);
    const auto fresh = configuration(root);
    if (ordinaryDirectorySource(root, directory, fresh, digest(readHostAuthorization(root, false, true)),
                                state.journalDigest, state.source.outcome) != state.source) {
        failAccountSwitcherFinalization(Code::conflict);
    }
    requireAbsentAccessHandoffArtifacts(state.nonexecutingAccessHandoffs, directory);
    revalidateOrdinaryNativeClosure(state.closure, root, directory, {}, state.stop);
}

// ---- inspection and completion of a pending closing ----

std::optional<DesktopOrdinaryFinalizationSnapshot> DesktopAccountSwitcher::ordinaryFinalizationWitness() {
    if (busy_) failAccountSwitcherFinalization(Code::busy);
    if (!pathExists(journalURL())) return std::nullopt;
    FinalizationState state;
    state.openAndLock(*this);
    const auto witness = readOrdinaryWitness(*state.root, *state.directory);
    if (!witness) return std::nullopt;
    const bool journalPresent = state.directory->read("journal.json", true, false).has_value();
    return DesktopOrdinaryFinalizationSnapshot{witness->first, journalPresent};
}

void DesktopAccountSwitcher::finishOrdinaryFinalization(const DesktopOrdinaryFinalizationWitness& expected,
                                                        OrdinaryCompletion completion) {
    if (busy_ || heldOriginalStopped_) failAccountSwitcherFinalization(Code::busy);
    BusyScope busy(*this);
    FinalizationState state;
    state.stop = completion.stop;
    state.nonexecutingAccessHandoffs = completion.nonexecutingAccessHandoffs;
    state.openAndLock(*this);
    auto& root = *state.root;
    auto& directory = *state.directory;
    sweepPrivateWriteLeftovers(directory);
    const auto witness = readOrdinaryWitness(root, directory);
    if (!witness || witness->first != expected) failAccountSwitcherFinalization(Code::conflict);
    state.witnessBytes = witness->second;
    state.source = witness->first.source;
    state.configuration = configuration(root);
    state.markerBytes = bytesOf(readOrdinaryRequired(root, directory));
    state.closure =
        ordinaryNativeClosure(completion.inertRecoveryOperations, root, directory, std::nullopt, std::nullopt, state.stop);

    const auto validate = [&] { validateCompletionState(state); };
    const auto run = [](const std::function<void()>& step) {
        if (step) step();
    };
    validate();
    run(completion.validatePool);
    validate();
    platform::faultPoint("switcher.finish.finalizePending");
    run(completion.finalizePending);
    validate();
    run(completion.validatePool);
    validate();
    platform::faultPoint("switcher.finish.finishMetadata");
    run(completion.finishMetadata);
    validate();
    run(completion.validatePool);
    validate();

    platform::faultPoint("switcher.finish.removeMarker");
    directory.remove(kMarkerName);
    requireAbsentAccessHandoffArtifacts(state.nonexecutingAccessHandoffs, directory);
    revalidateOrdinaryNativeClosure(state.closure, root, directory, {{std::string(kMarkerName), std::nullopt}},
                                    state.stop);
    if (state.closure) {
        validateOrdinaryUnlinkTail(root, directory, *state.configuration, state.source, *state.witnessBytes,
                                   state.stop);
    }
    platform::faultPoint("switcher.finish.removeWitness");
    directory.remove(kWitnessName);
    if (readOrdinaryPrivateBytes(kWitnessName, root, directory)) failAccountSwitcherFinalization(Code::storage);
    transactionConfiguration_.reset();
}

void DesktopAccountSwitcher::validateCompletionState(FinalizationState& state) {
    throwIfStopped(state.stop);
    if (heldOriginalStopped_) failAccountSwitcherFinalization(Code::conflict);
    auto& root = *state.root;
    auto& directory = *state.directory;
    for (const std::string_view name : {std::string_view("journal.json"), std::string_view("previous.auth"),
                                        kDeletionName}) {
        if (directory.read(name, true, false)) failAccountSwitcherFinalization(Code::conflict);
    }
    const auto witness = readOrdinaryWitness(root, directory);
    if (!witness || witness->second != *state.witnessBytes) failAccountSwitcherFinalization(Code::conflict);
    if (bytesOf(readOrdinaryRequired(root, directory)) != state.markerBytes) failAccountSwitcherFinalization(Code::conflict);
    const auto fresh = configuration(root);
    if (ordinaryDirectorySource(root, directory, fresh, digest(readHostAuthorization(root, false, true)),
                                state.source.journalDigest, state.source.outcome) != state.source) {
        failAccountSwitcherFinalization(Code::conflict);
    }
    validateConfiguration(*state.configuration, root);
    requireAbsentAccessHandoffArtifacts(state.nonexecutingAccessHandoffs, directory);
    revalidateOrdinaryNativeClosure(state.closure, root, directory, {}, state.stop);
}

std::optional<DesktopOrdinaryRemovalWitness>
DesktopAccountSwitcher::ordinaryRemovalWitness(const std::string& accountID, const std::string& userID) {
    if (busy_) failAccountSwitcherFinalization(Code::busy);
    if (!pathExists(journalURL())) return std::nullopt;
    FinalizationState state;
    state.openAndLock(*this);
    auto& root = *state.root;
    auto& directory = *state.directory;
    if (readOrdinaryPrivateBytes(kWitnessName, root, directory)) {
        const auto witness = readOrdinaryWitness(root, directory);
        if (!witness) failAccountSwitcherFinalization(Code::conflict);
        const auto& pool = witness->first.pool;
        if (pool && pool->accountID == accountID && pool->userID == userID) {
            return DesktopOrdinaryRemovalWitness{pool->bindingID, pool->nonce};
        }
        return std::nullopt;
    }
    const auto marker = readOrdinaryRequired(root, directory);
    if (marker && marker->first.accountID == accountID && marker->first.userID == userID) {
        return DesktopOrdinaryRemovalWitness{marker->first.bindingID, marker->first.nonce};
    }
    return std::nullopt;
}

} // namespace tessory::storage
