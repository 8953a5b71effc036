// The ordinary journaled switch and its undo.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherSwitch(Code code) { throw DesktopSwitchError(code); }

std::optional<Code> switchCodeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DesktopSwitchError& switchError) {
        return switchError.errorCase();
    } catch (...) {
        return std::nullopt;
    }
}

// A check after the host stopped and before the login was written reports a
// changed configuration only for these cases, and only with the host stopped.
bool configurationChange(const std::exception_ptr& error) {
    const auto code = switchCodeOf(error);
    return code == Code::unsupportedConfiguration || code == Code::unsafePath || code == Code::conflict;
}

} // namespace

platform::Task<void> DesktopAccountSwitcher::switchAccount(DesktopLoginGrant target, bool useCurrentGrantWhenMatching,
                                                           PrepareGrant prepareGrant, OriginalIsHeld originalIsHeld,
                                                           PreserveCurrent preserveCurrent) {
    if (busy_) failAccountSwitcherSwitch(Code::busy);
    requireNoOrdinaryFinalizationArtifacts();
    // Lock order, first step: the busy flag, held to the end of the call and
    // across every suspension.
    BusyScope busy(*this);
    if (heldOriginalStopped_) failAccountSwitcherSwitch(Code::heldOriginalGrant);

    SwitchState state;
    state.target = std::move(target);
    state.useCurrentGrantWhenMatching = useCurrentGrantWhenMatching;
    state.prepareGrant = std::move(prepareGrant);
    state.originalIsHeld = std::move(originalIsHeld);
    state.preserveCurrent = std::move(preserveCurrent);
    state.targetBytes = state.target.authData(now(), !state.prepareGrant, allowsOwnedSelectedWorkspace());
    host_->preflight();
    requireNoOrdinaryFinalizationArtifacts();

    state.root = std::make_unique<DesktopSecureDirectory>(home_, true);
    state.journalRoot = std::make_unique<DesktopSecureDirectory>(journalURL(), true);
    if (::fchmod(state.journalRoot->fd(), 0700) != 0) failAccountSwitcherSwitch(Code::storage);
    state.lock.emplace(acquireJournalLock(*state.journalRoot));

    requireNoOrdinaryFinalizationArtifacts();
    if (state.journalRoot->read("journal.json", false, true)) failAccountSwitcherSwitch(Code::recoveryRequired);
    state.configuration = configuration(*state.root);
    transactionConfiguration_ = state.configuration;

    if (const auto existing = readHostAuthorization(*state.root, false, true)) {
        std::optional<DesktopLoginGrant> login;
        try {
            login = decodeHostGrant(*existing);
        } catch (const DesktopSwitchError&) {}
        if (login && state.originalIsHeld && state.originalIsHeld(*login)) failAccountSwitcherSwitch(Code::heldOriginalGrant);
    }
    state.hostWasRunning = host_->isRunning();
    requireNoOrdinaryFinalizationArtifacts();
    {
        // Another holder of "auth.lock" (the command line refreshing) makes
        // the switch busy before the host is touched.
        platform::faultPoint("switcher.lock.auth");
        DesktopCodexAuthFileLock probe(*state.root, DesktopCodexAuthFileLock::Access::write);
        probe.release();
    }
    if (hooks.onStep) hooks.onStep(Step::quitting);
    co_await platform::checkCancellation();
    requireNoOrdinaryFinalizationArtifacts();
    validateConfiguration(*state.configuration, *state.root);

    co_await quitHostNormally();
    if (hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherSwitch(Code::quitFailed);

    std::exception_ptr failure;
    try {
        co_await afterQuit(state);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_await undoSwitch(state, failure);
}

platform::Task<void> DesktopAccountSwitcher::afterQuit(SwitchState& state) {
    state.failedBeforeJournal = true;
    state.root->verifyLocation(home_);
    state.journalRoot->verifyLocation(journalURL());
    requireNoOrdinaryFinalizationArtifacts();
    validateConfiguration(*state.configuration, *state.root);

    state.previous = readHostAuthorization(*state.root, false, true);
    state.failedBeforeJournal = false;
    if (state.previous) {
        try {
            state.current = decodeHostGrant(*state.previous);
        } catch (const DesktopSwitchError&) {}
    }
    if (state.current && state.originalIsHeld && state.originalIsHeld(*state.current)) {
        heldOriginalStopped_ = true;
        retainHeldOriginal(*state.previous, state.hostWasRunning, *state.journalRoot);
        failAccountSwitcherSwitch(Code::heldOriginalGrant);
    }
    co_await platform::checkCancellation();
    if (state.prepareGrant && state.current && state.current->refreshToken == state.target.refreshToken) {
        failAccountSwitcherSwitch(Code::delegatedGrant);
    }
    if (state.current && state.preserveCurrent) state.preserveCurrent(*state.current);
    requireNoOrdinaryFinalizationArtifacts();
    if (!state.prepareGrant && state.useCurrentGrantWhenMatching && state.current &&
        state.current->accountID == state.target.accountID && state.current->userID == state.target.userID) {
        state.targetBytes = state.current->authData(now(), true, allowsOwnedSelectedWorkspace());
    }
    requireNoOrdinaryFinalizationArtifacts();

    writePreviousCopy(state);
    composeJournal(state, state.prepareGrant ? "preparing" : "prepared");

    if (state.prepareGrant) {
        co_await platform::checkCancellation();
        const DesktopLoginGrant prepared = co_await state.prepareGrant();
        if (prepared.accountID != state.target.accountID || prepared.userID != state.target.userID) {
            failAccountSwitcherSwitch(Code::invalidGrant);
        }
        state.targetBytes = prepared.authData(now(), true, allowsOwnedSelectedWorkspace());
        co_await platform::checkCancellation();
        state.root->verifyLocation(home_);
        state.journalRoot->verifyLocation(journalURL());
        requireNoOrdinaryFinalizationArtifacts();
        validateConfiguration(*state.configuration, *state.root);
        if (hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherSwitch(Code::conflict);
        if (digest(readHostAuthorization(*state.root, false, true)) != digest(state.previous)) failAccountSwitcherSwitch(Code::conflict);
        requireNoOrdinaryFinalizationArtifacts();
        writePreviousCopy(state);
        composeJournal(state, "prepared");
    }

    if (hooks.onStep) hooks.onStep(Step::writing);
    state.root->verifyLocation(home_);
    requireNoOrdinaryFinalizationArtifacts();
    validateConfiguration(*state.configuration, *state.root);
    if (hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherSwitch(Code::conflict);
    if (digest(readHostAuthorization(*state.root, false, true)) != state.journal->original) failAccountSwitcherSwitch(Code::conflict);
    writeHostAuthorization(state.targetBytes, *state.root, state.journal->original, [&] {
        requireNoOrdinaryFinalizationArtifacts();
        validateConfiguration(*state.configuration, *state.root);
        const bool running = host_->isRunning();
        requireNoOrdinaryFinalizationArtifacts();
        if (running) failAccountSwitcherSwitch(Code::conflict);
    });
    {
        ReadbackScope scope;
        const auto written = readHostAuthorization(*state.root, false, true);
        if (!written || digest(written) != state.journal->proposed) failAccountSwitcherSwitch(Code::conflict);
        scope.succeeded();
    }
    state.journal->stage = "written";
    writeJournal(state);

    if (hooks.onStep) hooks.onStep(Step::launching);
    requireNoOrdinaryFinalizationArtifacts();
    validateConfiguration(*state.configuration, *state.root);
    co_await launchHostNormally();
    if (!hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherSwitch(Code::launchFailed);
    requireNoOrdinaryFinalizationArtifacts();
    validateConfiguration(*state.configuration, *state.root);
    state.journal->stage = "launched";
    writeJournal(state);
}

void DesktopAccountSwitcher::writePreviousCopy(SwitchState& state) {
    if (state.previous) {
        writeJournalFile(*state.journalRoot, *state.previous, "previous.auth");
    } else {
        state.journalRoot->remove("previous.auth");
    }
}

void DesktopAccountSwitcher::composeJournal(SwitchState& state, std::string stage) {
    state.journal = Journal{ownerIdentifier_, digest(state.previous), *digest(state.targetBytes), std::move(stage),
                            state.hostWasRunning};
    writeJournal(state);
}

void DesktopAccountSwitcher::writeJournal(SwitchState& state) {
    state.journalBytes = state.journal->encode();
    writeJournalFile(*state.journalRoot, state.journalBytes, "journal.json");
}

void DesktopAccountSwitcher::retainHeldOriginal(const platform::Bytes& data, bool wasRunning,
                                                const DesktopSecureDirectory& directory) {
    requireNoOrdinaryFinalizationArtifacts();
    const std::string original = *digest(data);
    const Journal journal{ownerIdentifier_, original, original, "originalHeld", wasRunning};
    const platform::Bytes bytes = journal.encode();
    // The journal is written before the copy it names.
    for (const auto* name : {"journal.json", "previous.auth"}) {
        requireNoOrdinaryFinalizationArtifacts();
        if (hooks.beforeJournalWrite) hooks.beforeJournalWrite(name);
        requireNoOrdinaryFinalizationArtifacts();
        writeJournalFile(directory, std::string_view(name) == "journal.json" ? bytes : data, name);
    }
}

platform::Task<void> DesktopAccountSwitcher::undoSwitch(SwitchState& state, std::exception_ptr original) {
    // U1
    requireNoOrdinaryFinalizationArtifacts();

    // U2: the failure came before the first read after the quit finished.
    if (state.failedBeforeJournal) {
        try {
            state.root->verifyLocation(home_);
            state.journalRoot->verifyLocation(journalURL());
        } catch (const DesktopSwitchError&) {
            failAccountSwitcherSwitch(Code::recoveryRequired);
        }
        std::exception_ptr checkFailure;
        try {
            requireNoOrdinaryFinalizationArtifacts();
            validateConfiguration(*state.configuration, *state.root);
        } catch (...) {
            checkFailure = std::current_exception();
        }
        if (checkFailure) {
            const bool running = hostRunningWithNoOrdinaryFinalization();
            failAccountSwitcherSwitch(!running && configurationChange(checkFailure) ? Code::configurationChangedHostStopped
                                                               : Code::recoveryRequired);
        }
        try {
            state.previous = readHostAuthorization(*state.root, false, true);
            state.current.reset();
            if (state.previous) state.current = decodeHostGrant(*state.previous);
        } catch (const DesktopSwitchError&) {
            failAccountSwitcherSwitch(Code::recoveryRequired);
        }
    }

    // U3: a held original stays stopped and is retained, never restored.
    if (state.current && state.originalIsHeld && state.originalIsHeld(*state.current)) {
        heldOriginalStopped_ = true;
        if (host_->isRunning()) {
            try {
                co_await quitHostNormally();
            } catch (...) {}
        }
        if (hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherSwitch(Code::recoveryRequired);
        if (state.previous) {
            try {
                retainHeldOriginal(*state.previous, state.hostWasRunning, *state.journalRoot);
            } catch (...) {
                failAccountSwitcherSwitch(Code::recoveryRequired);
            }
        }
        failAccountSwitcherSwitch(Code::heldOriginalGrant);
    }

    // U4
    bool quitFailed = false;
    if (hostRunningWithNoOrdinaryFinalization()) {
        try {
            co_await quitHostNormally();
        } catch (...) {
            quitFailed = true;
        }
        if (quitFailed) failAccountSwitcherSwitch(Code::recoveryRequired);
    }
    // U5
    try {
        requireNoOrdinaryFinalizationArtifacts();
    } catch (const DesktopSwitchError&) {
        failAccountSwitcherSwitch(Code::recoveryRequired);
    }
    if (host_->isRunning()) failAccountSwitcherSwitch(Code::recoveryRequired);
    // U6
    const bool journalExists = state.journal.has_value();
    try {
        if (journalExists) {
            restore(*state.journal, *state.root, *state.journalRoot);
        } else {
            state.journalRoot->remove("previous.auth");
        }
    } catch (...) {
        failAccountSwitcherSwitch(Code::recoveryRequired);
    }
    // U7
    try {
        requireNoOrdinaryFinalizationArtifacts();
        validateConfiguration(*state.configuration, *state.root);
    } catch (...) {
        failAccountSwitcherSwitch(journalExists ? Code::recoveryRequired : Code::configurationChangedHostStopped);
    }
    // U8
    if (state.hostWasRunning) {
        bool relaunched = false;
        try {
            co_await launchHostNormally();
            relaunched = true;
        } catch (...) {}
        if (relaunched) {
            try {
                relaunched = hostRunningWithNoOrdinaryFinalization();
                if (relaunched) validateConfiguration(*state.configuration, *state.root);
            } catch (...) {
                relaunched = false;
            }
        }
        if (!relaunched) {
            if (host_->isRunning()) {
                try {
                    co_await quitHostNormally();
                } catch (...) {}
            }
            failAccountSwitcherSwitch(journalExists ? Code::recoveryRequired : Code::launchFailed);
        }
    }
    // U9
    if (journalExists) {
        state.journal->stage = "recovered";
        writeJournal(state);
    }
    std::rethrow_exception(original);
}

} // namespace tessory::storage
