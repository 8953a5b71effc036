// Revocation of a held-source replacement, its resumption (never) and its
// acknowledgement.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using AccountSwitcherRevocationStage = DesktopReplacementSnapshot::Stage;

[[noreturn]] void failAccountSwitcherRevocation(Code code) { throw DesktopSwitchError(code); }

std::string cancellationMarker(const platform::Uuid& id) { return "cancelled-" + id.uuidString(); }

} // namespace

void DesktopAccountSwitcher::checkReplacementRevocation(const ReplacementJournal& journal,
                                                        const DesktopSecureDirectory& directory) {
    requireNoOrdinaryFinalizationArtifacts();
    if (journal.cancelled || revokedReplacementIDs_.contains(journal.operation.id) ||
        directory.read(cancellationMarker(journal.operation.id), true, false)) {
        failAccountSwitcherRevocation(Code::cancelled);
    }
    const auto bytes = directory.read("journal.json", true, false);
    if (!bytes) failAccountSwitcherRevocation(Code::conflict);
    std::optional<ReplacementJournal> stored;
    try {
        stored = replacement(*bytes, true);
    } catch (const DesktopSwitchError&) {
        failAccountSwitcherRevocation(Code::conflict);
    }
    if (!(stored->operation == journal.operation) || stored->cancelled || !expectedReplacementJournalDigest_ ||
        digest(bytes) != expectedReplacementJournalDigest_) {
        failAccountSwitcherRevocation(Code::conflict);
    }
}

void DesktopAccountSwitcher::writeCancellation(ReplacementJournal journal, const DesktopSecureDirectory& directory,
                                               bool callHook) {
    journal.cancelled = true;
    const platform::Uuid id = journal.operation.id;
    std::exception_ptr markerFailure;
    try {
        const std::string marker = cancellationMarker(id);
        writeJournalFile(directory, platform::toBytes(id.uuidString()), marker);
    } catch (...) {
        markerFailure = std::current_exception();
    }
    const platform::Bytes bytes = journal.encode();
    requireNoOrdinaryFinalizationArtifacts();
    if (callHook && hooks.beforeJournalWrite) hooks.beforeJournalWrite("journal.json");
    requireNoOrdinaryFinalizationArtifacts();
    writeJournalFile(directory, bytes, "journal.json");
    if (busy_) expectedReplacementJournalDigest_ = digest(bytes);
    if (markerFailure) std::rethrow_exception(markerFailure);
}

void DesktopAccountSwitcher::revokeHeldReplacement(const DesktopReplacementOperation& operation) {
    requireNoOrdinaryFinalizationArtifacts();
    if (busy_ && !(activeReplacementOperation_ && *activeReplacementOperation_ == operation)) failAccountSwitcherRevocation(Code::busy);
    // Recorded before any file is touched; it stays even when a step below fails.
    revokedReplacementIDs_.insert(operation.id);
    const DesktopSecureDirectory directory(journalURL(), false);
    std::optional<DesktopJournalLockToken> lock;
    if (!busy_) lock.emplace(acquireJournalLock(directory));

    if (activeReplacementOperation_ && *activeReplacementOperation_ == operation) {
        std::optional<ReplacementJournal> running;
        if (const auto bytes = directory.read("journal.json", true, false)) {
            try {
                running = replacement(*bytes, true);
            } catch (const DesktopSwitchError&) {}
        }
        if (!running || !(running->operation == operation)) {
            requireNoOrdinaryFinalizationArtifacts();
            const std::string marker = cancellationMarker(operation.id);
            if (hooks.beforeJournalWrite) hooks.beforeJournalWrite(marker);
            requireNoOrdinaryFinalizationArtifacts();
            writeJournalFile(directory, platform::toBytes(operation.id.uuidString()), marker);
            return;
        }
    }
    const auto bytes = directory.read("journal.json", true, false);
    if (!bytes) failAccountSwitcherRevocation(Code::replacementRequired);
    const auto journal = replacement(*bytes, true);
    if (!(journal.operation == operation)) failAccountSwitcherRevocation(Code::conflict);
    writeCancellation(journal, directory, true);
}

std::optional<DesktopHeldGateCapability>
DesktopAccountSwitcher::replacementPoolRemovalCapability(const DesktopReplacementOperation& operation) {
    const auto capability = heldGateCapability();
    if (!capability) failAccountSwitcherRevocation(Code::replacementActivationUnknown);
    const auto snapshot = replacementSnapshot();
    if (!snapshot || !(snapshot->operation == operation) ||
        !(snapshot->stage == AccountSwitcherRevocationStage::stopping || snapshot->stage == AccountSwitcherRevocationStage::qualifying ||
          snapshot->stage == AccountSwitcherRevocationStage::qualified || snapshot->stage == AccountSwitcherRevocationStage::writing ||
          snapshot->stage == AccountSwitcherRevocationStage::written)) {
        failAccountSwitcherRevocation(Code::replacementActivationUnknown);
    }
    if (host_->isRunning()) failAccountSwitcherRevocation(Code::replacementActivationUnknown);
    const auto again = heldGateCapability();
    if (!again || !(*again == *capability)) failAccountSwitcherRevocation(Code::conflict);
    if (host_->isRunning()) failAccountSwitcherRevocation(Code::conflict);
    return capability;
}

void DesktopAccountSwitcher::revokeHeldReplacementForPoolRemoval(const DesktopReplacementOperation& operation,
                                                                 const DesktopHeldGateCapability& capability) {
    requireNoOrdinaryFinalizationArtifacts();
    if (busy_) failAccountSwitcherRevocation(Code::busy);
    const DesktopSecureDirectory directory(journalURL(), false);
    const DesktopSecureDirectory root(home_, false);
    const auto lock = acquireJournalLock(directory);
    const auto bytes = directory.read("journal.json", true, false);
    if (!bytes) failAccountSwitcherRevocation(Code::replacementRequired);
    const auto journal = replacement(*bytes, true);
    if (!(journal.operation == operation)) failAccountSwitcherRevocation(Code::conflict);
    requireNoOrdinaryFinalizationArtifacts();
    const auto capture = configuration(root);
    if (capture.generation() != journal.configurationGeneration) failAccountSwitcherRevocation(Code::conflict);
    if (hooks.beforeJournalWrite) hooks.beforeJournalWrite("journal.json");
    const auto current = replacementPoolRemovalCapability(operation);
    if (!current || !(*current == capability)) failAccountSwitcherRevocation(Code::conflict);
    if (directory.read("journal.json", true, false) != bytes) failAccountSwitcherRevocation(Code::conflict);
    root.verifyLocation(home_);
    directory.verifyLocation(journalURL());
    validateConfiguration(capture, root);
    const bool running = host_->isRunning();
    requireNoOrdinaryFinalizationArtifacts();
    if (running) failAccountSwitcherRevocation(Code::replacementActivationUnknown);
    revokedReplacementIDs_.insert(operation.id);
    writeCancellation(journal, directory, false);
}

platform::Task<void> DesktopAccountSwitcher::resumeHeldReplacement(
    DesktopReplacementOperation operation, ReplacementAuthorization,
    std::function<platform::Task<DesktopLoginGrant>(DesktopReplacementOperation)>) {
    if (busy_) failAccountSwitcherRevocation(Code::busy);
    const DesktopSecureDirectory directory(journalURL(), false);
    const auto bytes = directory.read("journal.json", true, false);
    if (!bytes) failAccountSwitcherRevocation(Code::replacementRequired);
    const auto journal = replacement(*bytes, true);
    if (!(journal.operation == operation)) failAccountSwitcherRevocation(Code::conflict);
    if (journal.cancelled || revokedReplacementIDs_.contains(operation.id) ||
        directory.read(cancellationMarker(operation.id), true, false)) {
        failAccountSwitcherRevocation(Code::cancelled);
    }
    // A held replacement is never continued.
    failAccountSwitcherRevocation(Code::replacementActivationUnknown);
    co_return;
}

void DesktopAccountSwitcher::requireNoCompetingFinalization(const DesktopSecureDirectory& directory) {
    requireNoOrdinaryFinalizationArtifacts();
    if (directory.read("account-deletion.json", true, false)) failAccountSwitcherRevocation(Code::recoveryRequired);
}

void DesktopAccountSwitcher::acknowledgeHeldReplacement(
    const DesktopReplacementOperation& operation, const std::optional<std::string>& qualifiedGrantDigest,
    const std::function<void(const DesktopReplacementSnapshot&)>& authorize) {
    requireNoOrdinaryFinalizationArtifacts();
    if (busy_) failAccountSwitcherRevocation(Code::busy);
    const DesktopSecureDirectory directory(journalURL(), false);
    const DesktopSecureDirectory root(home_, false);
    const auto lock = acquireJournalLock(directory);
    requireNoCompetingFinalization(directory);
    const auto bytes = directory.read("journal.json", true, false);

    if (bytes) {
        const auto journal = replacement(*bytes, true);
        expectedReplacementJournalDigest_ = digest(bytes);
        struct ClearExpected {
            std::optional<std::string>& expected;
            ~ClearExpected() { expected.reset(); }
        } clear{expectedReplacementJournalDigest_};
        checkReplacementRevocation(journal, directory);
        if (!(journal.operation == operation) ||
            !(journal.stage == AccountSwitcherRevocationStage::launching || journal.stage == AccountSwitcherRevocationStage::launched ||
              journal.stage == AccountSwitcherRevocationStage::activationUnknown)) {
            failAccountSwitcherRevocation(Code::replacementRequired);
        }
        const auto capture = replacementConfiguration(journal, root);
        authorize(journal.snapshot());
        requireNoCompetingFinalization(directory);
        validateConfiguration(capture, root);
        root.verifyLocation(home_);
        directory.verifyLocation(journalURL());
        checkReplacementRevocation(journal, directory);
        const std::string originalName = journal.originalArtifactName.value_or("previous.auth");
        if (const auto original = directory.read(originalName, true, false);
            original && digest(original) != journal.originalDigest) {
            failAccountSwitcherRevocation(Code::conflict);
        }
        if (journal.originalArtifactName) {
            if (const auto previous = directory.read("previous.auth", true, false);
                previous && digest(previous) != journal.originalDigest) {
                failAccountSwitcherRevocation(Code::conflict);
            }
        }
        if (const auto candidate = directory.read("replacement.auth", true, false);
            candidate && (!journal.qualifiedAuthDigest || digest(candidate) != journal.qualifiedAuthDigest)) {
            failAccountSwitcherRevocation(Code::conflict);
        }
        acknowledgingReplacement_ = journal.snapshot();
        directory.remove(originalName);
        directory.remove("previous.auth");
        validateConfiguration(capture, root);
        directory.verifyLocation(journalURL());
        checkReplacementRevocation(journal, directory);
        directory.remove("replacement.auth");
        validateConfiguration(capture, root);
        directory.verifyLocation(journalURL());
        checkReplacementRevocation(journal, directory);
        requireNoCompetingFinalization(directory);
        directory.remove("journal.json");
        heldOriginalStopped_ = false;
        transactionConfiguration_.reset();
        acknowledgingReplacement_.reset();
        return;
    }

    const std::string originalName = originalArtifactNameFor(operation.id);
    const auto anyArtifact = [&] {
        return directory.read(originalName, true, false) || directory.read("previous.auth", true, false) ||
            directory.read("replacement.auth", true, false);
    };
    if (revokedReplacementIDs_.contains(operation.id) ||
        directory.read(cancellationMarker(operation.id), true, false)) {
        failAccountSwitcherRevocation(Code::cancelled);
    }
    std::optional<DesktopReplacementSnapshot> snapshot;
    if (acknowledgingReplacement_ && acknowledgingReplacement_->operation == operation) {
        snapshot = acknowledgingReplacement_;
    } else if (ownerIdentifier_ && qualifiedGrantDigest && qualifiedGrantDigest->size() == 64 && !anyArtifact()) {
        snapshot = DesktopReplacementSnapshot{operation, AccountSwitcherRevocationStage::launched, qualifiedGrantDigest};
    } else {
        failAccountSwitcherRevocation(Code::replacementRequired);
    }
    const auto capture = configuration(root);
    authorize(*snapshot);
    requireNoCompetingFinalization(directory);
    root.verifyLocation(home_);
    directory.verifyLocation(journalURL());
    validateConfiguration(capture, root);
    if (directory.read("journal.json", true, false) || revokedReplacementIDs_.contains(operation.id) ||
        directory.read(cancellationMarker(operation.id), true, false) || anyArtifact()) {
        failAccountSwitcherRevocation(Code::conflict);
    }
    directory.remove("journal.json");
    heldOriginalStopped_ = false;
    transactionConfiguration_.reset();
    acknowledgingReplacement_.reset();
}

} // namespace tessory::storage
