// Restore and recovery of an interrupted ordinary switch, the settled
// outcome, the live login of one account.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherRecovery(Code code) { throw DesktopSwitchError(code); }

bool isPreparingStage(const std::string& stage) { return stage == "preparing" || stage == "preparingRestored"; }

bool isRestorableStage(const std::string& stage) {
    return isPreparingStage(stage) || stage == "prepared" || stage == "written" || stage == "restored";
}

bool entryExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

void throwIfStoppedAccountSwitcherRecovery(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

} // namespace

// ---- presence and settled outcome ----

bool DesktopAccountSwitcher::hasRecovery() {
    const bool pending = heldOriginalStopped_ || entryExists(journalURL() / "journal.json") ||
        entryExists(journalURL() / "account-deletion.json") || ordinaryArtifactMayExist("ordinary-finalization.json") ||
        ordinaryArtifactMayExist("ordinary-finalization.required");
    presence_ = DesktopRecoveryPresenceDiagnostic{pending ? DesktopRecoveryPresenceDiagnostic::Source::localEngine
                                                          : DesktopRecoveryPresenceDiagnostic::Source::none,
                                                  false};
    return pending;
}

std::optional<DesktopAccountSwitcher::RecoveryOutcome> DesktopAccountSwitcher::settledOutcome() {
    if (heldOriginalStopped_) failAccountSwitcherRecovery(Code::heldOriginalGrant);
    if (!hasRecovery()) return std::nullopt;
    const DesktopSecureDirectory journalRoot(journalURL(), false);
    const auto bytes = journalRoot.read("journal.json", false, true);
    if (!bytes) failAccountSwitcherRecovery(Code::storage);
    const auto journal = Journal::decode(*bytes);
    if (!journal) failAccountSwitcherRecovery(Code::storage);
    if (!owns(*journal)) failAccountSwitcherRecovery(Code::conflict);
    if (journal->stage != "launched" && journal->stage != "recovered") return std::nullopt;
    const DesktopSecureDirectory root(home_, false);
    if (transactionConfiguration_) {
        validateConfiguration(*transactionConfiguration_, root);
    } else {
        configuration(root);
    }
    return journal->stage == "launched" ? RecoveryOutcome::completed : RecoveryOutcome::restored;
}

std::optional<DesktopLoginGrant> DesktopAccountSwitcher::currentGrant(const std::string& accountID,
                                                                      const std::string& userID) {
    host_->preflight();
    const DesktopSecureDirectory root(home_, false);
    const auto snapshot = configuration(root);
    const auto bytes = readHostAuthorization(root, true, false);
    validateConfiguration(snapshot, root);
    if (!bytes) return std::nullopt;
    std::optional<DesktopLoginGrant> grant;
    try {
        grant = decodeHostGrant(*bytes);
    } catch (const DesktopSwitchError&) {
        return std::nullopt;
    }
    if (grant->accountID != accountID || grant->userID != userID) return std::nullopt;
    return grant;
}

// ---- putting the previous login back ----

platform::Bytes DesktopAccountSwitcher::restore(const Journal& journal, const DesktopSecureDirectory& root,
                                                const DesktopSecureDirectory& journalRoot) {
    requireNoOrdinaryFinalizationArtifacts();
    root.verifyLocation(home_);
    journalRoot.verifyLocation(journalURL());
    localSessionCheck();
    {
        // Lock order: "auth.lock" under the journal lock the caller holds,
        // released before the journal is rewritten.
        platform::faultPoint("switcher.lock.auth");
        DesktopCodexAuthFileLock lock(root, DesktopCodexAuthFileLock::Access::write);
        root.verifyLocation(home_);
        const auto current = digest(root.read("auth.json", false, true));
        const bool related = isPreparingStage(journal.stage)
            ? current == journal.original
            : (current ? (current == journal.proposed || current == journal.original) : !journal.original);
        if (!related) failAccountSwitcherRecovery(Code::conflict);
        requireNoOrdinaryFinalizationArtifacts();
        if (current != journal.original) {
            localSessionCheck();
            if (const auto session = attachedSession()) session->willMutate();
            lock.revalidate();
            if (journal.original) {
                const auto previous = journalRoot.read("previous.auth", false, true);
                if (!previous || digest(previous) != journal.original) failAccountSwitcherRecovery(Code::storage);
                platform::faultPoint("switcher.auth.beforeWrite");
                root.write(*previous, "auth.json", DiagnosticOperation::writeAuthorization);
                platform::faultPoint("switcher.auth.afterWrite");
            } else {
                auto scope = ProductDiagnostics::shared()->scope(
                    DiagnosticModule::accounts, DiagnosticOperation::writeAuthorization, DiagnosticSource::system);
                platform::faultPoint("switcher.auth.beforeWrite");
                root.remove("auth.json");
                platform::faultPoint("switcher.auth.afterWrite");
                scope.finish(DiagnosticOutcome::partial, DiagnosticFailure::none);
            }
        }
        ReadbackScope scope;
        if (digest(root.read("auth.json", false, true)) != journal.original) failAccountSwitcherRecovery(Code::conflict);
        lock.revalidate();
        scope.succeeded();
        lock.release();
    }
    requireNoOrdinaryFinalizationArtifacts();
    Journal restored = journal;
    restored.stage = isPreparingStage(journal.stage) ? "preparingRestored" : "restored";
    const platform::Bytes bytes = restored.encode();
    writeGuardedJournal(journalRoot, bytes, "journal.json");
    return bytes;
}

void DesktopAccountSwitcher::writeGuardedJournal(const DesktopSecureDirectory& directory, platform::ByteView bytes,
                                                 std::string_view name) {
    requireNoOrdinaryFinalizationArtifacts();
    if (hooks.beforeJournalWrite) hooks.beforeJournalWrite(name);
    requireNoOrdinaryFinalizationArtifacts();
    writeJournalFile(directory, bytes, name);
}

std::optional<DesktopConfigurationSnapshot>
DesktopAccountSwitcher::recoveryConfiguration(const DesktopSecureDirectory& root) const {
    try {
        return configuration(root);
    } catch (const DesktopExternalConfigurationError&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

// ---- the transfer authorisation of a recovery ----

void DesktopAccountSwitcher::authorizeRecoveryFamilies(RecoveryState& state, bool requireRestoreRelation) {
    if (!state.authorizeTransfer) return;
    throwIfStoppedAccountSwitcherRecovery(state.stop);
    requireNoOrdinaryFinalizationArtifacts();
    state.root->verifyLocation(home_);
    state.journalRoot->verifyLocation(journalURL());
    const auto& journal = state.journal;
    if (!isRestorableStage(journal.stage)) failAccountSwitcherRecovery(Code::conflict);
    const auto journalBytes = state.journalRoot->read("journal.json", true, false);
    if (journalBytes != state.expectedJournal) failAccountSwitcherRecovery(Code::conflict);
    const auto auth = readHostAuthorization(*state.root, true, false);
    const auto authDigest = digest(auth);
    if (requireRestoreRelation) {
        const bool related = isPreparingStage(journal.stage)
            ? authDigest == journal.original
            : (authDigest ? (authDigest == journal.proposed || authDigest == journal.original) : !journal.original);
        if (!related) failAccountSwitcherRecovery(Code::conflict);
    }
    std::vector<DesktopLoginGrant> logins;
    if (auth) logins.push_back(DesktopLoginGrant::decodeAuth(*auth, true, allowsOwnedSelectedWorkspace()));
    const auto previous = state.journalRoot->read("previous.auth", true, false);
    if (journal.original) {
        if (!previous) {
            if (authDigest != journal.original) failAccountSwitcherRecovery(Code::storage);
        } else {
            if (digest(previous) != journal.original) failAccountSwitcherRecovery(Code::conflict);
            logins.push_back(DesktopLoginGrant::decodeAuth(*previous, true, allowsOwnedSelectedWorkspace()));
        }
    } else if (previous) {
        failAccountSwitcherRecovery(Code::conflict);
    }
    (*state.authorizeTransfer)(DesktopHostTransferPurpose::ordinaryRecovery(*digest(state.expectedJournal)), logins);
    throwIfStoppedAccountSwitcherRecovery(state.stop);
    requireNoOrdinaryFinalizationArtifacts();
    state.root->verifyLocation(home_);
    state.journalRoot->verifyLocation(journalURL());
    if (state.snapshot) validateConfiguration(*state.snapshot, *state.root);
    if (readHostAuthorization(*state.root, true, false) != auth ||
        state.journalRoot->read("journal.json", true, false) != journalBytes ||
        state.journalRoot->read("previous.auth", true, false) != previous) {
        failAccountSwitcherRecovery(Code::conflict);
    }
    throwIfStoppedAccountSwitcherRecovery(state.stop);
    state.expectedAuth = auth;
    state.expectedPrevious = previous;
    state.transferAuthorised = true;
}

void DesktopAccountSwitcher::checkRecoverySource(RecoveryState& state) {
    if (!state.authorizeTransfer) return;
    throwIfStoppedAccountSwitcherRecovery(state.stop);
    requireNoOrdinaryFinalizationArtifacts();
    if (!state.transferAuthorised || !owns(state.journal)) failAccountSwitcherRecovery(Code::conflict);
    state.root->verifyLocation(home_);
    state.journalRoot->verifyLocation(journalURL());
    if (state.snapshot) validateConfiguration(*state.snapshot, *state.root);
    if (readHostAuthorization(*state.root, true, false) != state.expectedAuth) failAccountSwitcherRecovery(Code::conflict);
    if (state.journalRoot->read("journal.json", true, false) != state.expectedJournal) failAccountSwitcherRecovery(Code::conflict);
    if (state.journalRoot->read("previous.auth", true, false) != state.expectedPrevious) failAccountSwitcherRecovery(Code::conflict);
    throwIfStoppedAccountSwitcherRecovery(state.stop);
}

// ---- recovery ----

platform::Task<DesktopAccountSwitcher::RecoveryOutcome>
DesktopAccountSwitcher::recover(OriginalIsHeld originalIsHeld,
                                std::optional<DesktopTransferAuthorization> authorizeTransfer) {
    requireNoOrdinaryFinalizationArtifacts();
    if (busy_) failAccountSwitcherRecovery(Code::busy);
    BusyScope busy(*this);
    RecoveryState state;
    state.originalIsHeld = std::move(originalIsHeld);
    state.authorizeTransfer = std::move(authorizeTransfer);
    state.stop = co_await platform::currentStopToken();

    host_->preflight();
    requireNoOrdinaryFinalizationArtifacts();
    state.root = std::make_unique<DesktopSecureDirectory>(home_, false);
    state.journalRoot = std::make_unique<DesktopSecureDirectory>(journalURL(), false);
    state.lock.emplace(acquireJournalLock(*state.journalRoot));
    requireNoOrdinaryFinalizationArtifacts();

    const auto bytes = state.journalRoot->read("journal.json", false, true);
    if (!bytes) failAccountSwitcherRecovery(Code::storage);
    const auto journal = Journal::decode(*bytes);
    if (!journal) failAccountSwitcherRecovery(Code::storage);
    if (!owns(*journal)) failAccountSwitcherRecovery(Code::conflict);
    if (heldOriginalStopped_ || journal->stage == "originalHeld") failAccountSwitcherRecovery(Code::heldOriginalGrant);
    state.journal = *journal;
    state.expectedJournal = *bytes;

    if (journal->stage == "launched" || journal->stage == "recovered") {
        requireNoOrdinaryFinalizationArtifacts();
        const auto capture = configuration(*state.root);
        if (transactionConfiguration_) validateConfiguration(*transactionConfiguration_, *state.root);
        requireNoOrdinaryFinalizationArtifacts();
        validateConfiguration(capture, *state.root);
        transactionConfiguration_ = capture;
        co_return journal->stage == "launched" ? RecoveryOutcome::completed : RecoveryOutcome::restored;
    }

    // The held-original test: the previous login is one the caller holds.
    const auto previous = state.journalRoot->read("previous.auth", false, true);
    if (previous && journal->original && digest(previous) == journal->original) {
        std::optional<DesktopLoginGrant> login;
        try {
            login = DesktopLoginGrant::decodeAuth(*previous, true, allowsOwnedSelectedWorkspace());
        } catch (const DesktopSwitchError&) {}
        if (login && state.originalIsHeld && state.originalIsHeld(*login)) {
            heldOriginalStopped_ = true;
            failAccountSwitcherRecovery(Code::heldOriginalGrant);
        }
    }
    requireNoOrdinaryFinalizationArtifacts();

    // Restore.
    if (hooks.onStep) hooks.onStep(Step::restoring);
    requireNoOrdinaryFinalizationArtifacts();
    state.snapshot = recoveryConfiguration(*state.root);
    authorizeRecoveryFamilies(state, true);
    if (journal->stage != "restored" || host_->isRunning()) {
        recoveryConfiguration(*state.root);
        checkRecoverySource(state);
        co_await quitHostNormally();
    }
    if (hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherRecovery(Code::quitFailed);
    recoveryConfiguration(*state.root);
    authorizeRecoveryFamilies(state, true);

    if (state.authorizeTransfer) {
        std::optional<platform::Bytes> taken;
        if (journal->original) {
            taken = state.expectedPrevious ? state.expectedPrevious : state.expectedAuth;
            if (!taken || digest(taken) != journal->original) failAccountSwitcherRecovery(Code::conflict);
        }
        checkRecoverySource(state);
        const platform::Bytes written = restore(*journal, *state.root, *state.journalRoot);
        state.expectedAuth = taken;
        state.expectedJournal = written;
        checkRecoverySource(state);
    } else {
        restore(*journal, *state.root, *state.journalRoot);
    }
    if (!state.snapshot) failAccountSwitcherRecovery(Code::recoveryRequired);

    bool abandon = false;
    try {
        requireNoOrdinaryFinalizationArtifacts();
        validateConfiguration(*state.snapshot, *state.root);
    } catch (...) {
        abandon = true;
    }
    if (abandon) co_return co_await abandonRecovery(state);

    Journal recovered = *journal;
    recovered.stage = "recovered";
    if (journal->hostWasRunning == false) {
        checkRecoverySource(state);
        writeJournalFile(*state.journalRoot, recovered.encode(), "journal.json");
        transactionConfiguration_ = state.snapshot;
        co_return RecoveryOutcome::restored;
    }

    try {
        requireNoOrdinaryFinalizationArtifacts();
        validateConfiguration(*state.snapshot, *state.root);
        checkRecoverySource(state);
    } catch (...) {
        abandon = true;
    }
    if (abandon) co_return co_await abandonRecovery(state);
    try {
        co_await launchHostNormally();
    } catch (...) {
        abandon = true;
    }
    if (abandon) co_return co_await abandonRecovery(state);
    try {
        const bool running = hostRunningWithNoOrdinaryFinalization();
        if (!running) {
            abandon = true;
        } else {
            validateConfiguration(*state.snapshot, *state.root);
        }
    } catch (...) {
        abandon = true;
    }
    if (abandon) co_return co_await abandonRecovery(state);
    checkRecoverySource(state);
    writeJournalFile(*state.journalRoot, recovered.encode(), "journal.json");
    transactionConfiguration_ = state.snapshot;
    co_return RecoveryOutcome::restored;
}

platform::Task<DesktopAccountSwitcher::RecoveryOutcome> DesktopAccountSwitcher::abandonRecovery(RecoveryState& state) {
    requireNoOrdinaryFinalizationArtifacts();
    if (hostRunningWithNoOrdinaryFinalization()) {
        authorizeRecoveryFamilies(state, false);
        try {
            co_await quitHostNormally();
        } catch (...) {}
    }
    failAccountSwitcherRecovery(Code::recoveryRequired);
}

} // namespace tessory::storage
