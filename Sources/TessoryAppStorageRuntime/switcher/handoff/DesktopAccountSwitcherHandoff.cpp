// The current-access handoff: admitted again under the journal lock, the host
// quit with a checkpoint, the stopped source proved and preserved, every
// artefact and the manifest written, the journal moved through "prepared",
// "writing", "written", "launching" and "launched" while the target is
// written and the host relaunched and verified.
//
// What a failure leaves: before the quit, nothing. After the quit and before
// the relaunch was attempted, the host is started again (on whatever login
// "auth.json" holds, which the journal on disk accounts for) and the journal
// stays at its last stage. From the relaunch on, the journal is marked
// "launchUnknown" when it still holds the last saved bytes.

#include "TessoryAppStorageRuntime/switcher/handoff/DesktopAccountSwitcherHandoff.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using Phase = DesktopCurrentAccessFailure::Phase;
using Check = DesktopCurrentAccessFailure::Check;
using Stage = DesktopCurrentAccessSnapshot::Stage;
using CheckpointKind = DesktopCurrentAccessCheckpoint;

[[noreturn]] void failAccountSwitcherHandoff(Code code) { throw DesktopSwitchError(code); }

bool isLoginArtifact(const std::string& name) { return name.ends_with(".auth") || name.ends_with(".target"); }

} // namespace

platform::Task<DesktopCurrentAccessSnapshot> DesktopAccountSwitcher::handoffCurrentAccess(
    DesktopReplacementOperation operation, DesktopCurrentAccessTarget target, DesktopCurrentAccessProof proof,
    DesktopCurrentAccessAdmission admission, std::optional<DesktopTransferAuthorization> authorizeTransfer,
    HandoffAuthorization authorize, PreserveStoppedSource preserveStoppedSource) {
    // A. Entry guards: nothing locked or written yet.
    lastCurrentAccessFailure_.reset();
    auto state = std::make_unique<Handoff>(*this, std::move(operation), std::move(target), proof,
                                           std::move(admission), std::move(authorizeTransfer), std::move(authorize),
                                           std::move(preserveStoppedSource));
    Handoff& handoff = *state;
    handoff.stop = co_await platform::currentStopToken();
    const auto refuse = [this] {
        lastCurrentAccessFailure_ = DesktopCurrentAccessFailure{Phase::admission, Check::capturedSource};
        failAccountSwitcherHandoff(Code::conflict);
    };
    if (const auto session = attachedSession()) {
        diagnoseAccess(Phase::admission, Check::capturedSource,
                       [&] { session->validateBusinessOperation(handoff.operation.id); });
    }
    handoff.host = dynamic_cast<DesktopCurrentAccessHost*>(host_.get());
    if (busy_ || !ownerIdentifier_ || handoff.host == nullptr || handoff.operation.id != handoff.proof.operationID ||
        handoff.operation.accountID != handoff.target.grant.accountID ||
        handoff.operation.userID != handoff.target.grant.userID) {
        refuse();
    }
    const auto fresh = diagnoseAccess(Phase::admission, Check::capturedSource,
                                      [&] { return currentAccessHandoffAdmission(handoff.admission.source.channel); });
    if (!(fresh == handoff.admission)) refuse();

    busy_ = true;
    std::exception_ptr failure;
    std::optional<DesktopCurrentAccessSnapshot> result;
    try {
        co_await handoff.prepareAndQuit();
        co_await handoff.recordStoppedSource();
        result = co_await handoff.writeAndRelaunch();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && handoff.relaunchAttempted) {
        // From the relaunch on the outcome is unknown: the journal says so.
        std::exception_ptr marking;
        try {
            co_await handoff.launchUnknownExit();
        } catch (...) {
            marking = std::current_exception();
        }
        failure = marking ? marking : std::make_exception_ptr(DesktopSwitchError(Code::replacementActivationUnknown));
    } else if (failure && handoff.hostStoppedByHandoff) {
        co_await handoff.relaunchAfterFailure();
    }
    if (handoff.lock) {
        handoff.lock->release();
        handoff.lock.reset();
    }
    busy_ = false;
    if (failure) {
        recordAccessFailure(failure, handoff.currentPhase, Check::capturedSource);
        std::rethrow_exception(failure);
    }
    co_return *result;
}

// ---- B to E: capture under the lock, transfer authorisation, the quit ----

platform::Task<void> DesktopAccountSwitcher::Handoff::prepareAndQuit() {
    auto& s = switcher;
    if (s.hooks.beforeCurrentAccessCapture) s.hooks.beforeCurrentAccessCapture();
    homeDirectory = std::make_unique<DesktopSecureDirectory>(s.home_, false);
    configuration = under(Check::configuration, [&] { return s.configuration(*homeDirectory); });
    under(Check::configuration, [&] { DesktopAccountSwitcher::checkConfigurationStructure(configuration->bytes); });
    journalDirectory = std::make_unique<DesktopSecureDirectory>(journalPath(), true);
    lock.emplace(s.acquireJournalLock(*journalDirectory));
    if (under(Check::journal, [&] { return readJournalFile("account-deletion.json"); })) failAccountSwitcherHandoff(Code::busy);
    expectedJournalBytes = under(Check::journal, [&] { return readJournalFile("journal.json"); });
    dependencies = under(Check::artifacts, [&] { return s.accessDependencies(expectedJournalBytes, *journalDirectory); });
    expectedAuthBytes = readAuth();

    const auto& source = admission.source;
    struct stat rootStatus {};
    if (digest(expectedAuthBytes) != source.authDigest || digest(expectedJournalBytes) != source.journalDigest ||
        std::optional<std::string>(dependencyDigest(dependencies)) != source.backupDigest) {
        recorded(Check::capturedSource);
    }
    if (::fstat(homeDirectory->fd(), &rootStatus) != 0 ||
        static_cast<std::uint64_t>(rootStatus.st_dev) != source.rootDevice ||
        static_cast<std::uint64_t>(rootStatus.st_ino) != source.rootInode ||
        configuration->generation() != source.configurationGeneration) {
        recorded(Check::capturedSource);
    }
    rootDevice = static_cast<std::uint64_t>(rootStatus.st_dev);
    rootInode = static_cast<std::uint64_t>(rootStatus.st_ino);

    targetAuthBytes = target.authData(s.now(), s.allowsOwnedSelectedWorkspace());
    targetDigest = *digest(targetAuthBytes);
    hostPhase = admission.instances.empty() ? HostPhase::stopped : HostPhase::beforeQuit;
    currentPhase = admission.instances.empty() ? Phase::stopped : Phase::beforeQuit;

    if (authorizeTransfer) {
        checkCancellation();
        dependencyGrants = s.transferDependencyGrants(expectedJournalBytes, dependencies, *journalDirectory);
        checkTime();
        std::vector<DesktopLoginGrant> grants;
        if (admission.grant) grants.push_back(*admission.grant);
        grants.push_back(target.grant);
        grants.insert(grants.end(), dependencyGrants.begin(), dependencyGrants.end());
        (*authorizeTransfer)(DesktopHostTransferPurpose::currentAccessHandoff(operation.id), grants);
        checkCancellation();
        checkTime();
        checkCancellation();
    }
    co_await yieldAndCheckTime();

    if (admission.instances.empty()) {
        if (const auto session = s.attachedSession()) session->willMutate();
        co_await yieldAndCheckTime();
        co_return;
    }
    authorizeAccess(std::nullopt, CheckpointKind::beforeQuit);
    co_await yieldAndCheckTime();
    if (readInstances() != admission.instances) recorded(Check::hostInstances);
    if (s.hooks.onStep) s.hooks.onStep(Step::quitting);
    co_await yieldToEventQueue();
    quitCheckpointReached = false;
    if (const auto session = s.attachedSession()) {
        under(Check::hostInstances, [&] { session->willMutate(); });
    }
    // From here the host may stop; every later failure must start it again.
    hostStoppedByHandoff = true;
    platform::faultPoint("switcher.handoff.host.quit");
    std::exception_ptr quitError;
    try {
        co_await host->quitCurrentAccessHost(admission.instances, [this] { quitCheckpoint(); });
    } catch (...) {
        quitError = std::current_exception();
    }
    if (quitError) {
        s.recordAccessFailure(quitError, currentPhase, Check::hostInstances);
        std::rethrow_exception(quitError);
    }
    platform::faultPoint("switcher.handoff.host.quitReturned");
    if (!quitCheckpointReached) {
        s.recordAccessFailure(std::make_exception_ptr(DesktopSwitchError(Code::conflict)), currentPhase,
                              Check::hostInstances);
        failAccountSwitcherHandoff(Code::conflict);
    }
    co_await yieldAndCheckTime();
}

// ---- F to L: the stopped source, ownership records, manifest, artefacts ----

platform::Task<void> DesktopAccountSwitcher::Handoff::recordStoppedSource() {
    auto& s = switcher;
    if (!readInstances().empty()) {
        if (admission.instances.empty()) recorded(Check::hostInstances);
        failAccountSwitcherHandoff(Code::quitFailed);
    }
    stoppedSourceBytes = readAuth();
    if (admission.instances.empty() && stoppedSourceBytes != expectedAuthBytes) recorded(Check::auth);
    std::optional<DesktopLoginGrant> stoppedGrant;
    if (stoppedSourceBytes) stoppedGrant = s.decodeHostGrant(*stoppedSourceBytes);
    const auto& admitted = admission.grant;
    if (stoppedGrant.has_value() != admitted.has_value() ||
        (stoppedGrant && (stoppedGrant->accountID != admitted->accountID || stoppedGrant->userID != admitted->userID))) {
        recorded(Check::capturedSource);
    }
    expectedAuthBytes = stoppedSourceBytes;
    hostPhase = HostPhase::stopped;
    currentPhase = Phase::stopped;

    if (authorizeTransfer) {
        checkCancellation();
        std::vector<DesktopLoginGrant> grants;
        if (stoppedGrant) grants.push_back(*stoppedGrant);
        grants.push_back(target.grant);
        grants.insert(grants.end(), dependencyGrants.begin(), dependencyGrants.end());
        (*authorizeTransfer)(DesktopHostTransferPurpose::currentAccessHandoff(operation.id), grants);
        checkCancellation();
        checkTime();
        checkCancellation();
    }
    under(Check::authorization, [&] {
        const auto refreshed = readSourceRefresh(stoppedSourceBytes);
        preserveStoppedSource(stoppedGrant, refreshed);
    });
    co_await yieldAndCheckTime();
    if (readAuth() != stoppedSourceBytes) recorded(Check::capturedSource);

    const auto& id = operation.id;
    const auto targetName = CurrentAccessNames::target(id);
    const auto manifestName = CurrentAccessNames::manifest(id);
    std::optional<std::string> originalName;
    if (stoppedGrant) originalName = CurrentAccessNames::original(id);
    std::optional<std::string> priorJournalName;
    if (expectedJournalBytes) priorJournalName = CurrentAccessNames::priorJournal(id);

    CurrentAccessArtifactManifest manifest;
    manifest.owner = *s.ownerIdentifier_;
    manifest.operation = operation;
    manifest.artifacts.push_back({targetName, targetDigest, operation.accountID, operation.userID, "auth"});
    std::vector<std::pair<std::string, platform::Bytes>> files{{targetName, targetAuthBytes}};
    if (originalName) {
        manifest.artifacts.push_back(
            {*originalName, *digest(stoppedSourceBytes), stoppedGrant->accountID, stoppedGrant->userID, "auth"});
        files.emplace_back(*originalName, *stoppedSourceBytes);
    }
    if (priorJournalName) {
        manifest.artifacts.push_back({*priorJournalName, *digest(expectedJournalBytes), {}, {}, "journal"});
        files.emplace_back(*priorJournalName, *expectedJournalBytes);
    }

    const auto writeNew = [&](const std::string& name, const platform::Bytes& bytes) {
        s.writeAccessArtifact(bytes, name, std::nullopt, *journalDirectory, currentPhase, [this] { checkTime(); });
        writtenArtifacts[name] = *digest(bytes);
    };
    for (const auto& [name, value] : dependencies) {
        if (!isLoginArtifact(name)) continue;
        RetainedArtifactOwnership record;
        record.owner = *s.ownerIdentifier_;
        record.artifactName = name;
        record.artifactDigest = value;
        platform::faultPoint("switcher.handoff.write.ownership");
        writeNew("owned-" + platform::Uuid::random().uuidString() + ".json", record.encode());
        co_await yieldAndCheckTime();
    }
    const auto readBack = [&](const std::string& name, const platform::Bytes& bytes) {
        if (under(Check::artifacts, [&] { return readJournalFile(name); }) != bytes) failAccountSwitcherHandoff(Code::storage);
    };
    const auto manifestBytes = manifest.encode();
    if (under(Check::artifacts, [&] { return readJournalFile(manifestName); })) recorded(Check::capturedSource);
    platform::faultPoint("switcher.handoff.write.manifest");
    writeNew(manifestName, manifestBytes);
    co_await yieldAndCheckTime();
    readBack(manifestName, manifestBytes);
    for (const auto& file : files) {
        // Named, not a structured binding: older compilers refuse a lambda capturing one.
        const auto& name = file.first;
        const auto& bytes = file.second;
        if (under(Check::artifacts, [&] { return readJournalFile(name); })) recorded(Check::capturedSource);
        platform::faultPoint("switcher.handoff.write.artifact");
        writeNew(name, bytes);
        co_await yieldAndCheckTime();
        readBack(name, bytes);
    }

    journal = CurrentAccessJournal{};
    journal.owner = *s.ownerIdentifier_;
    journal.operation = operation;
    journal.configurationGeneration = configuration->generation();
    journal.rootDevice = rootDevice;
    journal.rootInode = rootInode;
    journal.descriptor = admission.descriptor;
    journal.originalDigest = digest(stoppedSourceBytes);
    journal.targetDigest = targetDigest;
    journal.originalName = originalName;
    journal.targetName = targetName;
    journal.priorJournalName = priorJournalName;
    journal.dependencies = dependencies;
    journal.stage = Stage::prepared;
    journal.revoked = false;
    authorizeAccess(journal.snapshot(), CheckpointKind::stopped);
    co_await save();
}

// ---- writing, relaunch and completion ----

platform::Task<DesktopCurrentAccessSnapshot> DesktopAccountSwitcher::Handoff::writeAndRelaunch() {
    auto& s = switcher;
    const auto requireStoppedSource = [&] {
        if (readAuth() != stoppedSourceBytes || !readInstances().empty()) recorded(Check::capturedSource);
    };
    co_await yieldAndCheckTime(); // 1
    authorizeAccess(journal.snapshot(), CheckpointKind::beforeWrite); // 2
    checkTime();
    requireStoppedSource(); // 3
    currentPhase = Phase::writing; // 4
    journal.stage = Stage::writing;
    co_await save();
    if (s.hooks.onStep) s.hooks.onStep(Step::writing); // 5
    co_await yieldAndCheckTime();
    requireStoppedSource(); // 6
    checkLocalState();

    std::string descriptor; // 7
    std::exception_ptr revalidation;
    try {
        descriptor = co_await host->revalidateCurrentAccessDescriptorAsync();
    } catch (...) {
        revalidation = std::current_exception();
    }
    if (revalidation) {
        s.recordAccessFailure(revalidation, currentPhase, Check::hostDescriptor);
        std::rethrow_exception(revalidation);
    }
    if (descriptor != admission.descriptor) recorded(Check::hostDescriptor);
    co_await yieldAndCheckTime();

    checkLocalState(); // 8
    platform::faultPoint("switcher.handoff.auth.write");
    s.writeHostAuthorization(targetAuthBytes, *homeDirectory, digest(expectedAuthBytes), [this] { authWriteGuard(); });
    expectedAuthBytes = targetAuthBytes; // 9
    checkTime();
    {
        ReadbackScope readback(DiagnosticOperation::authorizationReadback); // 10
        if (readAuth() != targetAuthBytes) recorded(Check::capturedSource);
        readback.succeeded();
    }
    co_await yieldAndCheckTime();
    journal.stage = Stage::written; // 11
    co_await save();
    authorizeAccess(journal.snapshot(), CheckpointKind::written); // 12
    co_await yieldAndCheckTime();
    journal.stage = Stage::launching; // 13
    co_await save();
    authorizeAccess(journal.snapshot(), CheckpointKind::beforeLaunch); // 14
    checkTime();
    if (!readInstances().empty() || readAuth() != targetAuthBytes) recorded(Check::capturedSource);
    if (s.hooks.onStep) s.hooks.onStep(Step::launching); // 15
    co_await yieldAndCheckTime();

    hostPhase = HostPhase::launching; // 16
    currentPhase = Phase::launching;
    relaunchAttempted = true;
    if (const auto session = s.attachedSession()) session->willMutate();
    platform::faultPoint("switcher.handoff.host.launch");
    launchedInstance = co_await host->launchCurrentAccessHost(admission.descriptor, [this] { checkTime(); }); // 17
    launchReturned = true;
    platform::faultPoint("switcher.handoff.host.launchReturned");
    hostPhase = HostPhase::launched; // 18
    currentPhase = Phase::launched;
    co_await yieldAndCheckTime();
    {
        // 19: exactly the launched instance, not one that ran before, on the
        // target; nothing running where the host launched nothing.
        DiagnosticScope verification = ProductDiagnostics::shared()->scope(
            DiagnosticModule::accounts, DiagnosticOperation::targetVerification, DiagnosticSource::system);
        bool verified = false;
        try {
            const auto instances = readInstances();
            const auto& admitted = admission.instances;
            const bool expected = launchedInstance
                ? instances.size() == 1 && instances.front() == *launchedInstance &&
                    std::find(admitted.begin(), admitted.end(), *launchedInstance) == admitted.end()
                : instances.empty();
            verified = expected && readAuth() == targetAuthBytes;
        } catch (...) {
            verification.finish(DiagnosticOutcome::unknown, DiagnosticFailure::sourceChanged);
            throw;
        }
        if (!verified) {
            verification.finish(DiagnosticOutcome::unknown, DiagnosticFailure::sourceChanged);
            failAccountSwitcherHandoff(Code::replacementActivationUnknown);
        }
        verification.finish(DiagnosticOutcome::succeeded, DiagnosticFailure::none);
    }
    journal.stage = Stage::launched; // 20
    co_await save();
    authorizeAccess(journal.snapshot(), CheckpointKind::launched); // 21
    checkTime();
    co_return journal.snapshot(); // 22
}

platform::Task<void> DesktopAccountSwitcher::Handoff::launchUnknownExit() {
    std::optional<platform::Bytes> onDisk;
    try {
        onDisk = readJournalFile("journal.json");
    } catch (...) {
        onDisk.reset();
    }
    if (onDisk == expectedJournalBytes) {
        auto marked = journal;
        marked.stage = Stage::launchUnknown;
        const auto bytes = marked.encode();
        try {
            platform::faultPoint("switcher.handoff.save.launchUnknown");
            switcher.writeAccessArtifact(bytes, "journal.json", expectedJournalBytes, *journalDirectory, currentPhase,
                                         [this] { switcher.requireNoOrdinaryFinalizationArtifacts(); });
        } catch (...) {
        }
    }
    co_return;
}

platform::Task<void> DesktopAccountSwitcher::Handoff::relaunchAfterFailure() {
    // The handoff failed with the host stopped (or stopping) and before any
    // relaunch: start it again so that the user is not left without the
    // application. The journal on disk is left at its last stage; "auth.json"
    // holds the login that stage accounts for.
    try {
        if (!host->currentAccessInstances().empty()) co_return;
        platform::faultPoint("switcher.handoff.host.relaunch");
        co_await host->launchCurrentAccessHost(admission.descriptor, [this] {
            if (!host->currentAccessInstances().empty()) failAccountSwitcherHandoff(Code::conflict);
        });
    } catch (...) {
    }
}

} // namespace tessory::storage
