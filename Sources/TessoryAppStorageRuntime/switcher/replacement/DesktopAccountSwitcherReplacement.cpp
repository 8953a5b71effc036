// The held-source replacement: a held original in "auth.json" replaced by a
// qualified candidate across a quit and a relaunch, journaled at every stage,
// taking over an interrupted earlier replacement when that is safe.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <algorithm>
#include <map>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using AccountSwitcherReplacementStage = DesktopReplacementSnapshot::Stage;
using Checkpoint = DesktopReplacementCheckpoint;
using MaybeBytes = std::optional<platform::Bytes>;

[[noreturn]] void failAccountSwitcherReplacement(Code code) { throw DesktopSwitchError(code); }

bool stageIn(AccountSwitcherReplacementStage stage, std::initializer_list<AccountSwitcherReplacementStage> stages) {
    return std::find(stages.begin(), stages.end(), stage) != stages.end();
}

} // namespace

struct DesktopAccountSwitcher::ReplacementState {
    DesktopReplacementOperation operation;
    DesktopLoginGrant candidate;
    std::optional<DesktopTransferAuthorization> authorizeTransfer;
    ReplacementAuthorization authorize;
    std::stop_token stop;

    std::unique_ptr<DesktopSecureDirectory> root;
    std::unique_ptr<DesktopSecureDirectory> directory;
    std::optional<DesktopJournalLockToken> lock;
    std::optional<DesktopConfigurationSnapshot> configuration;
    platform::Bytes originalAuth;
    std::string originalDigest;
    std::optional<DesktopLoginGrant> heldGrant;
    MaybeBytes entryJournal;
    std::map<std::string, MaybeBytes> transferArtifacts;
    MaybeBytes expectedPreviousAuth;
    MaybeBytes expectedReplacementAuth;
    bool originalRetained = false;
    struct Prior {
        ReplacementJournal journal;
        MaybeBytes journalCopy;
        MaybeBytes originalCopy;
        MaybeBytes targetCopy;
    };
    std::optional<Prior> retainedPrior;
    std::optional<ReplacementJournal> journal;

    std::string idText() const { return operation.id.uuidString(); }
    std::string originalName() const { return "original-" + idText() + ".auth"; }
    std::string retainedPrefix() const { return "retained-" + retainedPrior->journal.operation.id.uuidString(); }
    void checkStop() const {
        if (stop.stop_requested()) throw platform::CancellationError();
    }
};

// ---- checks of the replacement's sources ----

void DesktopAccountSwitcher::replacementLocationCheck(ReplacementState& state) const {
    state.root->verifyLocation(home_);
    state.directory->verifyLocation(journalURL());
    validateConfiguration(*state.configuration, *state.root);
}

MaybeBytes DesktopAccountSwitcher::readArtifact(ReplacementState& state, const std::string& name) const {
    return state.directory->read(name, true, false);
}

void DesktopAccountSwitcher::checkTransferRetained(ReplacementState& state) const {
    if (!state.retainedPrior) return;
    const auto prefix = state.retainedPrefix();
    if (readArtifact(state, prefix + ".json") != state.retainedPrior->journalCopy ||
        readArtifact(state, prefix + ".auth") != state.retainedPrior->originalCopy ||
        readArtifact(state, prefix + ".target") != state.retainedPrior->targetCopy) {
        failAccountSwitcherReplacement(Code::conflict);
    }
}

void DesktopAccountSwitcher::checkTransferSource(ReplacementState& state) const {
    if (!state.authorizeTransfer) return;
    state.checkStop();
    requireNoOrdinaryFinalizationArtifacts();
    replacementLocationCheck(state);
    if (!activeReplacementOperation_ || !(*activeReplacementOperation_ == state.operation)) failAccountSwitcherReplacement(Code::conflict);
    if (revokedReplacementIDs_.contains(state.operation.id)) failAccountSwitcherReplacement(Code::conflict);
    if (readArtifact(state, "cancelled-" + state.idText())) failAccountSwitcherReplacement(Code::conflict);
    if (readArtifact(state, "journal.json") != state.entryJournal) failAccountSwitcherReplacement(Code::conflict);
    if (readHostAuthorization(*state.root, true, false) != state.originalAuth) failAccountSwitcherReplacement(Code::conflict);
    if (readArtifact(state, state.originalName()) !=
        (state.originalRetained ? MaybeBytes(state.originalAuth) : MaybeBytes())) {
        failAccountSwitcherReplacement(Code::conflict);
    }
    for (const auto& [name, bytes] : state.transferArtifacts) {
        if (readArtifact(state, name) != bytes) failAccountSwitcherReplacement(Code::conflict);
    }
    checkTransferRetained(state);
    state.checkStop();
}

void DesktopAccountSwitcher::checkRetainedDestination(ReplacementState& state, const std::string& name,
                                                      const MaybeBytes& expected) const {
    checkTransferSource(state);
    if (const auto existing = readArtifact(state, name); existing && existing != expected) failAccountSwitcherReplacement(Code::conflict);
    state.checkStop();
}

void DesktopAccountSwitcher::checkActiveTransferSource(ReplacementState& state, const ReplacementJournal& journal,
                                                       const MaybeBytes& expectedAuth) {
    if (!state.authorizeTransfer) return;
    state.checkStop();
    requireNoOrdinaryFinalizationArtifacts();
    replacementLocationCheck(state);
    if (!activeReplacementOperation_ || !(*activeReplacementOperation_ == state.operation)) failAccountSwitcherReplacement(Code::conflict);
    checkReplacementRevocation(journal, *state.directory);
    if (readHostAuthorization(*state.root, true, false) != expectedAuth) failAccountSwitcherReplacement(Code::conflict);
    if (readArtifact(state, state.originalName()) != state.originalAuth) failAccountSwitcherReplacement(Code::conflict);
    if (readArtifact(state, "previous.auth") != state.expectedPreviousAuth) failAccountSwitcherReplacement(Code::conflict);
    if (readArtifact(state, "replacement.auth") != state.expectedReplacementAuth) failAccountSwitcherReplacement(Code::conflict);
    checkTransferRetained(state);
    state.checkStop();
}

void DesktopAccountSwitcher::authorizeReplacement(ReplacementState& state, const DesktopReplacementSnapshot& snapshot,
                                                  Checkpoint checkpoint) const {
    requireNoOrdinaryFinalizationArtifacts();
    state.authorize(snapshot, checkpoint);
    requireNoOrdinaryFinalizationArtifacts();
    if (state.retainedPrior) {
        state.authorize(state.retainedPrior->journal.snapshot(), Checkpoint::preserving);
        checkTransferRetained(state);
    }
}

void DesktopAccountSwitcher::requireOriginalAuth(ReplacementState& state) const {
    if (digest(readHostAuthorization(*state.root, true, false)) != state.originalDigest) failAccountSwitcherReplacement(Code::conflict);
}

// ---- the operation ----

// The steps of a replacement before the host is stopped, on the operation's
// state: the held source captured under the journal lock, the retained files
// a transfer relies on, the journal found at entry (a prior replacement is
// taken over), the transfer's approval, and the first journal of this one.
class DesktopAccountSwitcher::ReplacementEntry {
public:
    DesktopAccountSwitcher& s;
    ReplacementState& state;

    void captureHeldSource(const OriginalIsHeld& originalIsHeld) {
        const auto& operation = state.operation;
        if (!s.ownerIdentifier_) failAccountSwitcherReplacement(Code::invalidGrant); // A4
        if (state.candidate.accountID != operation.accountID || state.candidate.userID != operation.userID) {
            failAccountSwitcherReplacement(Code::invalidGrant); // A5
        }
        if (originalIsHeld(state.candidate)) failAccountSwitcherReplacement(Code::invalidGrant); // A6
        state.candidate.authData(s.now(), false, s.allowsOwnedSelectedWorkspace()); // A7
        s.host_->preflight(); // A8
        state.root = std::make_unique<DesktopSecureDirectory>(s.home_, false); // A9
        state.directory = std::make_unique<DesktopSecureDirectory>(s.journalURL(), true);
        state.lock.emplace(s.acquireJournalLock(*state.directory)); // A10
        state.configuration = s.configuration(*state.root); // A11
        const auto auth = s.readHostAuthorization(*state.root, true, false); // A12
        if (!auth) failAccountSwitcherReplacement(Code::heldOriginalGrant);
        state.originalAuth = *auth;
        try {
            state.heldGrant = s.decodeHostGrant(*auth); // A13
        } catch (const DesktopSwitchError&) {
            failAccountSwitcherReplacement(Code::heldOriginalGrant);
        }
        if (!originalIsHeld(*state.heldGrant)) failAccountSwitcherReplacement(Code::heldOriginalGrant);
        state.originalDigest = *digest(state.originalAuth); // A14
        state.entryJournal = s.readArtifact(state, "journal.json"); // A15
        s.expectedReplacementJournalDigest_ = digest(state.entryJournal);
    }

    void checkTransferArtifacts() {
        if (state.authorizeTransfer) {
            state.checkStop();
            state.expectedPreviousAuth = s.readArtifact(state, "previous.auth");
            state.expectedReplacementAuth = s.readArtifact(state, "replacement.auth");
            if (!state.entryJournal) {
                if (state.expectedPreviousAuth || state.expectedReplacementAuth) failAccountSwitcherReplacement(Code::conflict);
            } else if (const auto ordinary = Journal::decode(*state.entryJournal)) {
                if (!s.owns(*ordinary) || ordinary->original != state.originalDigest ||
                    (state.expectedPreviousAuth && digest(state.expectedPreviousAuth) != ordinary->original) ||
                    state.expectedReplacementAuth) {
                    failAccountSwitcherReplacement(Code::conflict);
                }
            } else {
                const auto prior = s.replacement(*state.entryJournal, true);
                const std::string retainedName = prior.originalArtifactName.value_or("previous.auth");
                const auto retained = s.readArtifact(state, retainedName);
                if (!retained || digest(retained) != prior.originalDigest) failAccountSwitcherReplacement(Code::conflict);
                if (state.expectedPreviousAuth && state.expectedPreviousAuth != retained) failAccountSwitcherReplacement(Code::conflict);
                state.transferArtifacts[retainedName] = retained;
                if (!prior.qualifiedAuthDigest ? state.expectedReplacementAuth.has_value()
                                               : digest(state.expectedReplacementAuth) != prior.qualifiedAuthDigest) {
                    failAccountSwitcherReplacement(Code::conflict);
                }
            }
            state.transferArtifacts["previous.auth"] = state.expectedPreviousAuth;
            state.transferArtifacts["replacement.auth"] = state.expectedReplacementAuth;
        }
    }

    void checkEntryJournal() {
        const auto& operation = state.operation;
        if (state.entryJournal) {
            if (const auto ordinary = Journal::decode(*state.entryJournal)) {
                if (!s.owns(*ordinary) ||
                    !(ordinary->stage == "originalHeld" || ordinary->stage == "preparing" ||
                      ordinary->stage == "preparingRestored") ||
                    ordinary->original != state.originalDigest) {
                    failAccountSwitcherReplacement(Code::replacementRequired);
                }
                const auto previous = s.readArtifact(state, "previous.auth");
                if (previous && digest(previous) != state.originalDigest) failAccountSwitcherReplacement(Code::conflict);
            } else {
                const auto prior = s.replacement(*state.entryJournal, true);
                s.replacementConfiguration(prior, *state.root);
                if (prior.operation.id == operation.id) failAccountSwitcherReplacement(Code::replacementActivationUnknown);
                if (!stageIn(prior.stage,
                             {AccountSwitcherReplacementStage::stopping, AccountSwitcherReplacementStage::qualifying, AccountSwitcherReplacementStage::qualified, AccountSwitcherReplacementStage::writing, AccountSwitcherReplacementStage::written})) {
                    failAccountSwitcherReplacement(Code::replacementActivationUnknown);
                }
                if (s.hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherReplacement(Code::replacementActivationUnknown);
                const bool matches = stageIn(prior.stage, {AccountSwitcherReplacementStage::stopping, AccountSwitcherReplacementStage::qualifying, AccountSwitcherReplacementStage::qualified})
                    ? state.originalDigest == prior.originalDigest
                    : prior.stage == AccountSwitcherReplacementStage::writing ? (state.originalDigest == prior.originalDigest ||
                                                       state.originalDigest == prior.qualifiedAuthDigest)
                                                    : state.originalDigest == prior.qualifiedAuthDigest;
                if (!matches) failAccountSwitcherReplacement(Code::conflict);
                s.takeOverPrior(state, prior);
            }
        }
    }

    void authorizeTransfer() {
        const auto& operation = state.operation;
        if (state.authorizeTransfer) {
            state.checkStop();
            const auto target = s.readArtifact(state, "replacement.auth");
            if ((!state.retainedPrior || !state.retainedPrior->journal.qualifiedAuthDigest) && target)
                failAccountSwitcherReplacement(Code::conflict);
            (*state.authorizeTransfer)(DesktopHostTransferPurpose::heldSourceReplacement(operation.id),
                                       {*state.heldGrant, state.candidate});
            state.checkStop();
            s.replacementLocationCheck(state);
            if (s.readHostAuthorization(*state.root, true, false) != state.originalAuth ||
                s.readArtifact(state, "journal.json") != state.entryJournal ||
                s.readArtifact(state, "replacement.auth") != target) {
                failAccountSwitcherReplacement(Code::conflict);
            }
            state.checkStop();
        }
    }

    void beginJournal() {
        const auto& operation = state.operation;
        ReplacementJournal journal;
        journal.owner = *s.ownerIdentifier_;
        journal.operation = operation;
        journal.originalDigest = state.originalDigest;
        journal.configurationGeneration = state.configuration->generation();
        journal.originalArtifactName = state.originalName();
        journal.stage = AccountSwitcherReplacementStage::stopping;
        state.journal = journal;
        s.authorizeReplacement(state, state.journal->snapshot(), Checkpoint::preparing);
        s.checkTransferSource(state);
        state.checkStop();
        if (s.revokedReplacementIDs_.contains(operation.id)) failAccountSwitcherReplacement(Code::cancelled);
        s.replacementLocationCheck(state);
        s.requireOriginalAuth(state);
        s.requireNoOrdinaryFinalizationArtifacts();
    }
};

platform::Task<void>
DesktopAccountSwitcher::replaceHeldSource(DesktopReplacementOperation operation, DesktopLoginGrant candidate,
                                          OriginalIsHeld originalIsHeld,
                                          std::optional<DesktopTransferAuthorization> authorizeTransfer,
                                          ReplacementAuthorization authorize, ReplacementPrepare prepare) {
    requireNoOrdinaryFinalizationArtifacts(); // A1
    if (busy_) failAccountSwitcherReplacement(Code::busy); // A2
    // A3: every way out releases the lock (with the state), then clears the
    // kept digest, the active operation and busy.
    struct Exit {
        DesktopAccountSwitcher& switcher;
        ~Exit() {
            switcher.expectedReplacementJournalDigest_.reset();
            switcher.activeReplacementOperation_.reset();
            switcher.busy_ = false;
        }
    } cleanup{*this};
    busy_ = true;
    activeReplacementOperation_ = operation;
    ReplacementState state;
    state.operation = operation;
    state.candidate = std::move(candidate);
    state.authorizeTransfer = std::move(authorizeTransfer);
    state.authorize = std::move(authorize);
    state.stop = co_await platform::currentStopToken();

    ReplacementEntry entry{*this, state};
    entry.captureHeldSource(originalIsHeld); // A4 to A15
    entry.checkTransferArtifacts(); // B
    entry.checkEntryJournal(); // C and D
    entry.authorizeTransfer(); // E
    entry.beginJournal(); // F1 to F7
    heldOriginalStopped_ = true; // F8

    std::exception_ptr failure;
    try {
        co_await stopAndQualify(state, prepare);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_await recoverReplacement(state, failure);
}

void DesktopAccountSwitcher::takeOverPrior(ReplacementState& state, const ReplacementJournal& prior) {
    state.authorize(prior.snapshot(), Checkpoint::preserving); // D1
    const std::string retainedName = prior.originalArtifactName.value_or("previous.auth");
    const auto readTarget = [&]() -> MaybeBytes {
        return prior.qualifiedAuthDigest ? readArtifact(state, "replacement.auth") : MaybeBytes();
    };
    if (state.authorizeTransfer) { // D2
        state.checkStop();
        const auto retained = readArtifact(state, retainedName);
        if (!retained || digest(retained) != prior.originalDigest) failAccountSwitcherReplacement(Code::conflict);
        std::vector<DesktopLoginGrant> logins{*state.heldGrant, state.candidate, decodeHostGrant(*retained)};
        const auto target = readArtifact(state, "replacement.auth");
        if (!prior.qualifiedAuthDigest) {
            if (prior.qualifiedGrantDigest || target) failAccountSwitcherReplacement(Code::conflict);
        } else {
            if (!target || digest(target) != prior.qualifiedAuthDigest || !prior.qualifiedGrantDigest)
                failAccountSwitcherReplacement(Code::conflict);
            const auto qualified = decodeHostGrant(*target);
            if (qualified.accountID != prior.operation.accountID || qualified.userID != prior.operation.userID ||
                qualified.replacementDigest() != *prior.qualifiedGrantDigest) {
                failAccountSwitcherReplacement(Code::conflict);
            }
            logins.push_back(qualified);
        }
        (*state.authorizeTransfer)(DesktopHostTransferPurpose::heldSourceReplacement(state.operation.id), logins);
        state.checkStop();
        replacementLocationCheck(state);
        if (readHostAuthorization(*state.root, true, false) != state.originalAuth ||
            readArtifact(state, "journal.json") != state.entryJournal ||
            readArtifact(state, retainedName) != retained || readArtifact(state, "replacement.auth") != target) {
            failAccountSwitcherReplacement(Code::conflict);
        }
        state.checkStop();
    }
    const std::string prefix = "retained-" + prior.operation.id.uuidString(); // D3
    if (state.authorizeTransfer) { // D4
        const auto retained = readArtifact(state, retainedName);
        if (!retained || digest(retained) != prior.originalDigest) failAccountSwitcherReplacement(Code::conflict);
        const auto target = readTarget();
        checkRetainedDestination(state, prefix + ".json", state.entryJournal);
        checkRetainedDestination(state, prefix + ".auth", retained);
        checkRetainedDestination(state, prefix + ".target", target);
    }
    const auto writeCopy = [&](const std::string& name, const platform::Bytes& bytes) {
        requireNoOrdinaryFinalizationArtifacts();
        if (hooks.beforeJournalWrite) hooks.beforeJournalWrite(name);
        requireNoOrdinaryFinalizationArtifacts();
        if (state.authorizeTransfer) checkRetainedDestination(state, name, bytes);
        writeJournalFile(*state.directory, bytes, name);
    };
    writeCopy(prefix + ".json", *state.entryJournal); // D5
    const auto retained = readArtifact(state, retainedName); // D6
    if (!retained) failAccountSwitcherReplacement(Code::storage);
    if (digest(retained) != prior.originalDigest) failAccountSwitcherReplacement(Code::conflict);
    writeCopy(prefix + ".auth", *retained);
    const auto target = readTarget(); // D7
    if (stageIn(prior.stage, {AccountSwitcherReplacementStage::qualified, AccountSwitcherReplacementStage::writing, AccountSwitcherReplacementStage::written})) {
        bool valid = target && prior.qualifiedGrantDigest && digest(target) == prior.qualifiedAuthDigest;
        if (valid) {
            try {
                const auto qualified = decodeHostGrant(*target);
                valid = qualified.accountID == prior.operation.accountID &&
                    qualified.userID == prior.operation.userID &&
                    qualified.replacementDigest() == *prior.qualifiedGrantDigest;
            } catch (const DesktopSwitchError&) {
                valid = false;
            }
        }
        if (!valid) failAccountSwitcherReplacement(Code::conflict);
    } else if (target && digest(target) != prior.qualifiedAuthDigest) {
        failAccountSwitcherReplacement(Code::conflict);
    }
    if (target) writeCopy(prefix + ".target", *target);
    const auto copied = readArtifact(state, prefix + ".auth"); // D8
    if (!copied || digest(copied) != prior.originalDigest) failAccountSwitcherReplacement(Code::storage);
    state.retainedPrior = ReplacementState::Prior{prior, state.entryJournal, copied, target}; // D9
}

platform::Task<void> DesktopAccountSwitcher::stopAndQualify(ReplacementState& state, ReplacementPrepare prepare) {
    ReplacementJournal& journal = *state.journal;
    const auto activeCheck = [&](const MaybeBytes& expectedAuth) -> std::function<void()> {
        if (!state.authorizeTransfer) return {};
        return [&, expectedAuth] { checkActiveTransferSource(state, journal, expectedAuth); };
    };
    if (readArtifact(state, state.originalName())) failAccountSwitcherReplacement(Code::conflict); // F9
    requireNoOrdinaryFinalizationArtifacts(); // F10
    if (hooks.beforeJournalWrite) hooks.beforeJournalWrite(state.originalName());
    requireNoOrdinaryFinalizationArtifacts();
    if (state.authorizeTransfer) checkTransferSource(state);
    writeJournalFile(*state.directory, state.originalAuth, state.originalName());
    state.originalRetained = true;
    if (readArtifact(state, state.originalName()) != state.originalAuth) failAccountSwitcherReplacement(Code::storage); // F11
    authorizeReplacement(state, journal.snapshot(), Checkpoint::preparing); // F12
    state.checkStop(); // F13
    replacementLocationCheck(state);
    requireOriginalAuth(state);
    saveReplacement(journal, *state.directory, true,
                    state.authorizeTransfer ? std::function<void()>([&] { checkTransferSource(state); })
                                            : std::function<void()>()); // F14
    requireNoOrdinaryFinalizationArtifacts(); // F15
    if (hooks.beforeJournalWrite) hooks.beforeJournalWrite("previous.auth");
    requireNoOrdinaryFinalizationArtifacts();
    if (const auto check = activeCheck(state.originalAuth)) check();
    writeJournalFile(*state.directory, state.originalAuth, "previous.auth");
    if (state.authorizeTransfer) state.expectedPreviousAuth = state.originalAuth;
    checkActiveTransferSource(state, journal, state.originalAuth); // F16
    state.directory->remove("replacement.auth"); // F17
    if (state.authorizeTransfer) state.expectedReplacementAuth.reset();
    if (hooks.onStep) hooks.onStep(Step::quitting); // F18
    checkActiveTransferSource(state, journal, state.originalAuth); // F19
    co_await quitHostNormally(); // F20

    if (hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherReplacement(Code::quitFailed); // G1
    replacementLocationCheck(state); // G2
    requireOriginalAuth(state);
    co_await platform::checkCancellation(); // G3
    journal.stage = AccountSwitcherReplacementStage::qualifying; // G4
    saveReplacement(journal, *state.directory, true, activeCheck(state.originalAuth));
    authorizeReplacement(state, journal.snapshot(), Checkpoint::preparing); // G5
    co_await platform::checkCancellation(); // G6
    checkReplacementRevocation(journal, *state.directory);
    replacementLocationCheck(state); // G7
    if (hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherReplacement(Code::conflict);
    requireOriginalAuth(state);
    const DesktopLoginGrant qualified = co_await prepare(state.operation); // G8

    authorizeReplacement(state, journal.snapshot(), Checkpoint::preparing); // H1
    admitReplacementGrant(qualified, journal); // H2
    co_await platform::checkCancellation(); // H3
    replacementLocationCheck(state);
    if (hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherReplacement(Code::conflict);
    requireOriginalAuth(state);
    checkReplacementRevocation(journal, *state.directory); // H4
    const platform::Bytes qualifiedAuth = qualified.authData(now(), true, allowsOwnedSelectedWorkspace()); // H5
    if (state.authorizeTransfer) { // H6
        state.checkStop();
        (*state.authorizeTransfer)(DesktopHostTransferPurpose::heldSourceReplacement(state.operation.id),
                                   {*state.heldGrant, state.candidate, qualified});
        state.checkStop();
        checkReplacementRevocation(journal, *state.directory);
        replacementLocationCheck(state);
        if (hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherReplacement(Code::conflict);
        requireOriginalAuth(state);
        state.checkStop();
    }
    requireNoOrdinaryFinalizationArtifacts(); // H7
    if (hooks.beforeJournalWrite) hooks.beforeJournalWrite("replacement.auth");
    requireNoOrdinaryFinalizationArtifacts();
    if (const auto check = activeCheck(state.originalAuth)) check();
    writeJournalFile(*state.directory, qualifiedAuth, "replacement.auth");
    if (state.authorizeTransfer) state.expectedReplacementAuth = qualifiedAuth;
    journal.qualifiedAuthDigest = digest(qualifiedAuth); // H8
    journal.qualifiedGrantDigest = qualified.replacementDigest();
    journal.coldContinuationAllowed = false;
    journal.stage = AccountSwitcherReplacementStage::qualified;
    saveReplacement(journal, *state.directory, true, activeCheck(state.originalAuth)); // H9

    ReplacementSourceCheck validateSource; // H10
    if (state.authorizeTransfer) {
        validateSource = [&](const ReplacementJournal& current, const platform::Bytes& expectedAuth) {
            checkActiveTransferSource(state, current, expectedAuth);
        };
    }
    co_await writeAndLaunchReplacement(
        journal, qualified, *state.root, *state.directory,
        [&](const DesktopReplacementSnapshot& snapshot, Checkpoint checkpoint) {
            authorizeReplacement(state, snapshot, checkpoint);
        },
        state.authorizeTransfer ? MaybeBytes(state.originalAuth) : MaybeBytes(), validateSource);
}

platform::Task<void> DesktopAccountSwitcher::recoverReplacement(ReplacementState& state, std::exception_ptr failure) {
    const bool running = hostRunningWithNoOrdinaryFinalization(); // R2
    if (running) { // R3
        if (state.authorizeTransfer) {
            state.checkStop();
            const auto currentAuth = readHostAuthorization(*state.root, true, false);
            std::vector<DesktopLoginGrant> logins{*state.heldGrant, state.candidate};
            if (currentAuth) logins.push_back(decodeHostGrant(*currentAuth));
            (*state.authorizeTransfer)(DesktopHostTransferPurpose::heldSourceReplacement(state.operation.id), logins);
            state.checkStop();
            replacementLocationCheck(state);
            if (readHostAuthorization(*state.root, true, false) != currentAuth) failAccountSwitcherReplacement(Code::conflict);
            if (expectedReplacementJournalDigest_ == digest(state.entryJournal)) {
                checkTransferSource(state);
            } else {
                if (!currentAuth) failAccountSwitcherReplacement(Code::conflict);
                checkActiveTransferSource(state, *state.journal, currentAuth);
            }
            state.checkStop();
        }
        try {
            co_await quitHostNormally();
        } catch (...) {}
    }
    if (state.journal && (state.journal->stage == AccountSwitcherReplacementStage::launching || state.journal->stage == AccountSwitcherReplacementStage::launched)) {
        failAccountSwitcherReplacement(Code::replacementActivationUnknown); // R4
    }
    std::rethrow_exception(failure);
}

} // namespace tessory::storage
