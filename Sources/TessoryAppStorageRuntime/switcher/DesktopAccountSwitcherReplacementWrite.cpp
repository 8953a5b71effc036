// The replacement's write of "auth.json", the launch, and the journal stages
// around them.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using Stage = DesktopReplacementSnapshot::Stage;
using Checkpoint = DesktopReplacementCheckpoint;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

} // namespace

platform::Task<void> DesktopAccountSwitcher::writeAndLaunchReplacement(
    ReplacementJournal& journal, DesktopLoginGrant qualified, const DesktopSecureDirectory& root,
    const DesktopSecureDirectory& directory, ReplacementAuthorization authorize,
    std::optional<platform::Bytes> initialExpectedAuth, ReplacementSourceCheck validateSource) {
    const auto saveSourceChecked = [&](const std::optional<platform::Bytes>& auth, bool allowFaultHook) {
        std::function<void()> check;
        if (validateSource) {
            check = [&, snapshot = journal] {
                if (!auth) fail(Code::conflict);
                validateSource(snapshot, *auth);
            };
        }
        saveReplacement(journal, directory, allowFaultHook, check);
    };
    const auto snapshotAt = [&](Stage stage) {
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
        if (hostRunningWithNoOrdinaryFinalization()) fail(code);
    };
    const Stage entryStage = journal.stage;

    admitReplacementGrant(qualified, journal);
    capture = replacementConfiguration(journal, root);
    const auto replacementBytes = directory.read("replacement.auth", true, false);
    if (!replacementBytes || !journal.qualifiedAuthDigest || digest(replacementBytes) != journal.qualifiedAuthDigest) {
        fail(Code::storage);
    }
    if (DesktopLoginGrant::decodeAuth(*replacementBytes, true, allowsOwnedSelectedWorkspace()).replacementDigest() !=
        qualified.replacementDigest()) {
        fail(Code::storage);
    }
    locationCheck();
    hostCheck(Code::replacementActivationUnknown);
    const auto startDigest = currentDigest();
    switch (entryStage) {
    case Stage::qualified:
        if (!startDigest || startDigest != journal.originalDigest) fail(Code::conflict);
        break;
    case Stage::writing:
        if (!startDigest || (startDigest != journal.originalDigest && startDigest != journal.qualifiedAuthDigest)) {
            fail(Code::conflict);
        }
        break;
    case Stage::written:
        if (!startDigest || startDigest != journal.qualifiedAuthDigest) fail(Code::conflict);
        break;
    default: fail(Code::replacementRequired);
    }
    if (validateSource) {
        if (!initialExpectedAuth) fail(Code::conflict);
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
    if (entryStage != Stage::written) {
        journal.stage = Stage::writing;
        saveSourceChecked(initialExpectedAuth, true);
        hostCheck(Code::conflict);
        if (currentDigest() != startDigest) fail(Code::conflict);
        co_await platform::checkCancellation();
        checkReplacementRevocation(journal, directory);
        if (hooks.beforeReplacementAuthWrite) hooks.beforeReplacementAuthWrite();
        authorize(snapshotAt(Stage::writing), Checkpoint::writing);
        co_await platform::checkCancellation();
        checkReplacementRevocation(journal, directory);
        locationCheck();
        hostCheck(Code::conflict);
        if (currentDigest() != startDigest) fail(Code::conflict);
        if (validateSource) {
            if (!initialExpectedAuth) fail(Code::conflict);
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
            if (currentDigest() != journal.qualifiedAuthDigest) fail(Code::conflict);
            scope.succeeded();
        }
        expected = replacementBytes;
        journal.stage = Stage::written;
        saveSourceChecked(expected, true);
    }
    validateConfiguration(*capture, root);
    journal.coldContinuationAllowed = false;
    saveSourceChecked(expected, true);
    journal.coldContinuationAllowed = false;
    saveSourceChecked(expected, false);

    co_await platform::checkCancellation();
    authorize(snapshotAt(Stage::written), Checkpoint::launching);
    hostCheck(Code::conflict);
    if (currentDigest() != journal.qualifiedAuthDigest) fail(Code::conflict);
    journal.stage = Stage::launching;
    saveSourceChecked(expected, true);
    if (hooks.onStep) hooks.onStep(Step::launching);
    co_await platform::checkCancellation();
    checkReplacementRevocation(journal, directory);
    authorize(snapshotAt(Stage::launching), Checkpoint::launching);
    co_await platform::checkCancellation();
    checkReplacementRevocation(journal, directory);
    locationCheck();
    hostCheck(Code::conflict);
    if (currentDigest() != journal.qualifiedAuthDigest) fail(Code::conflict);
    if (validateSource) {
        if (!expected) fail(Code::conflict);
        validateSource(journal, *expected);
    }
    co_await launchHostNormally();
    if (!hostRunningWithNoOrdinaryFinalization()) fail(Code::launchFailed);
    validateConfiguration(*capture, root);
    co_await platform::checkCancellation();
    authorize(snapshotAt(Stage::launching), Checkpoint::handoff);
    journal.stage = Stage::launched;
    saveSourceChecked(expected, true);
}

} // namespace tessory::storage
