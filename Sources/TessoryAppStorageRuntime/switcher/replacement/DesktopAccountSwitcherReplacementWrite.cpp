// The replacement's write of "auth.json", the launch, and the journal stages
// around them.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using AccountSwitcherReplacementWriteStage = DesktopReplacementSnapshot::Stage;
using Checkpoint = DesktopReplacementCheckpoint;

[[noreturn]] void failAccountSwitcherReplacementWrite(Code code) { throw DesktopSwitchError(code); }

} // namespace

platform::Task<void> DesktopAccountSwitcher::writeAndLaunchReplacement(
    ReplacementJournal& journal, DesktopLoginGrant qualified, const DesktopSecureDirectory& root,
    const DesktopSecureDirectory& directory, ReplacementAuthorization authorize,
    std::optional<platform::Bytes> initialExpectedAuth, ReplacementSourceCheck validateSource) {
    const auto saveSourceChecked = [&](const std::optional<platform::Bytes>& auth, bool allowFaultHook) {
        std::function<void()> check;
        if (validateSource) {
            check = [&, snapshot = journal] {
                if (!auth) failAccountSwitcherReplacementWrite(Code::conflict);
                validateSource(snapshot, *auth);
            };
        }
        saveReplacement(journal, directory, allowFaultHook, check);
    };
    const auto snapshotAt = [&](AccountSwitcherReplacementWriteStage stage) {
        auto snapshot = journal.snapshot();
        snapshot.stage = stage;
        return snapshot;
    };
    const auto currentDigest = [&] { return digest(readHostAuthorization(root, true, false)); };
    std::optional<DesktopConfigurationSnapshot> capture;
    const auto locationCheck = [&] {
        root.verifyLocation(home_);
        directory.verifyLocation(journalURL());
        validateConfiguration(*capture, root);
    };
    // Reads the host's state, then the guard; fails with `code` when it runs.
    const auto hostCheck = [&](Code code) {
        if (hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherReplacementWrite(code);
    };
    const AccountSwitcherReplacementWriteStage entryStage = journal.stage;

    admitReplacementGrant(qualified, journal);
    capture = replacementConfiguration(journal, root);
    const auto replacementBytes = directory.read("replacement.auth", true, false);
    if (!replacementBytes || !journal.qualifiedAuthDigest || digest(replacementBytes) != journal.qualifiedAuthDigest) {
        failAccountSwitcherReplacementWrite(Code::storage);
    }
    if (DesktopLoginGrant::decodeAuth(*replacementBytes, true, allowsOwnedSelectedWorkspace()).replacementDigest() !=
        qualified.replacementDigest()) {
        failAccountSwitcherReplacementWrite(Code::storage);
    }
    locationCheck();
    hostCheck(Code::replacementActivationUnknown);
    const auto startDigest = currentDigest();
    switch (entryStage) {
    case AccountSwitcherReplacementWriteStage::qualified:
        if (!startDigest || startDigest != journal.originalDigest) failAccountSwitcherReplacementWrite(Code::conflict);
        break;
    case AccountSwitcherReplacementWriteStage::writing:
        if (!startDigest || (startDigest != journal.originalDigest && startDigest != journal.qualifiedAuthDigest)) {
            failAccountSwitcherReplacementWrite(Code::conflict);
        }
        break;
    case AccountSwitcherReplacementWriteStage::written:
        if (!startDigest || startDigest != journal.qualifiedAuthDigest) failAccountSwitcherReplacementWrite(Code::conflict);
        break;
    default: failAccountSwitcherReplacementWrite(Code::replacementRequired);
    }
    if (validateSource) {
        if (!initialExpectedAuth) failAccountSwitcherReplacementWrite(Code::conflict);
        validateSource(journal, *initialExpectedAuth);
    }
    journal.coldContinuationAllowed = false;
    saveSourceChecked(initialExpectedAuth, false);

    co_await platform::checkCancellation();
    authorize(snapshotAt(entryStage), Checkpoint::writing);
    if (hooks.onStep) hooks.onStep(Step::writing);
    co_await platform::checkCancellation();
    checkReplacementRevocation(journal, directory);
    authorize(snapshotAt(entryStage), Checkpoint::writing);

    std::optional<platform::Bytes> expected = initialExpectedAuth;
    if (entryStage != AccountSwitcherReplacementWriteStage::written) {
        journal.stage = AccountSwitcherReplacementWriteStage::writing;
        saveSourceChecked(initialExpectedAuth, true);
        hostCheck(Code::conflict);
        if (currentDigest() != startDigest) failAccountSwitcherReplacementWrite(Code::conflict);
        co_await platform::checkCancellation();
        checkReplacementRevocation(journal, directory);
        if (hooks.beforeReplacementAuthWrite) hooks.beforeReplacementAuthWrite();
        authorize(snapshotAt(AccountSwitcherReplacementWriteStage::writing), Checkpoint::writing);
        co_await platform::checkCancellation();
        checkReplacementRevocation(journal, directory);
        locationCheck();
        hostCheck(Code::conflict);
        if (currentDigest() != startDigest) failAccountSwitcherReplacementWrite(Code::conflict);
        if (validateSource) {
            if (!initialExpectedAuth) failAccountSwitcherReplacementWrite(Code::conflict);
            validateSource(journal, *initialExpectedAuth);
        }
        const std::stop_token stop = co_await platform::currentStopToken();
        writeHostAuthorization(*replacementBytes, root, startDigest, [&] {
            directory.verifyLocation(journalURL());
            validateConfiguration(*capture, root);
            if (stop.stop_requested()) throw platform::CancellationError();
            checkReplacementRevocation(journal, directory);
            hostCheck(Code::conflict);
        });
        {
            ReadbackScope scope;
            if (currentDigest() != journal.qualifiedAuthDigest) failAccountSwitcherReplacementWrite(Code::conflict);
            scope.succeeded();
        }
        expected = replacementBytes;
        journal.stage = AccountSwitcherReplacementWriteStage::written;
        saveSourceChecked(expected, true);
    }
    validateConfiguration(*capture, root);
    journal.coldContinuationAllowed = false;
    saveSourceChecked(expected, true);
    journal.coldContinuationAllowed = false;
    saveSourceChecked(expected, false);

    co_await platform::checkCancellation();
    authorize(snapshotAt(AccountSwitcherReplacementWriteStage::written), Checkpoint::launching);
    hostCheck(Code::conflict);
    if (currentDigest() != journal.qualifiedAuthDigest) failAccountSwitcherReplacementWrite(Code::conflict);
    journal.stage = AccountSwitcherReplacementWriteStage::launching;
    saveSourceChecked(expected, true);
    if (hooks.onStep) hooks.onStep(Step::launching);
    co_await platform::checkCancellation();
    checkReplacementRevocation(journal, directory);
    authorize(snapshotAt(AccountSwitcherReplacementWriteStage::launching), Checkpoint::launching);
    co_await platform::checkCancellation();
    checkReplacementRevocation(journal, directory);
    locationCheck();
    hostCheck(Code::conflict);
    if (currentDigest() != journal.qualifiedAuthDigest) failAccountSwitcherReplacementWrite(Code::conflict);
    if (validateSource) {
        if (!expected) failAccountSwitcherReplacementWrite(Code::conflict);
        validateSource(journal, *expected);
    }
    co_await launchHostNormally();
    if (!hostRunningWithNoOrdinaryFinalization()) failAccountSwitcherReplacementWrite(Code::launchFailed);
    validateConfiguration(*capture, root);
    co_await platform::checkCancellation();
    authorize(snapshotAt(AccountSwitcherReplacementWriteStage::launching), Checkpoint::handoff);
    journal.stage = AccountSwitcherReplacementWriteStage::launched;
    saveSourceChecked(expected, true);
}

} // namespace tessory::storage
