#include "TessoryDevelopmentHandoff/handoff/DEV2CurrentAccessHandoff.hpp"

#include "TessoryDevelopmentHandoff/handoff/DEV2HandoffRun.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"

#include <algorithm>

namespace tessory::dev2 {
namespace {

using storage::DesktopAccessHostInstance;
using storage::DesktopSecureDirectory;
using storage::DesktopSwitchError;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticSource;
using Code = DesktopSwitchError::Case;

[[noreturn]] void failHandoff(Code code) { throw DesktopSwitchError(code); }

std::string digestOf(platform::ByteView bytes) { return sharing::SharingWire::digest(bytes); }

std::optional<std::string> digestOf(const std::optional<platform::KeychainSecretBytes>& bytes) {
    if (!bytes) return std::nullopt;
    return digestOf(bytes->bytes());
}

// The grant's auth.json, moved into a buffer wiped when released; the plain
// copy it was made in is wiped at once.
platform::KeychainSecretBytes authOf(const DEV2OpaqueHostTarget& target, platform::WallTime now) {
    platform::Bytes plain = target.target().authData(now, false);
    platform::KeychainSecretBytes secret(plain);
    platform::cleanse(plain);
    return secret;
}

// The creation time: UTC with milliseconds, 24 characters.
std::string timestamp(platform::WallTime time) {
    return platform::formatIso8601(std::chrono::time_point_cast<std::chrono::system_clock::duration>(time),
                                   platform::Iso8601Fraction::milliseconds);
}

bool sameLogin(const storage::DesktopLoginGrant& left, const storage::DesktopLoginGrant& right) {
    return left.accountID == right.accountID && left.userID == right.userID;
}

} // namespace

DEV2CurrentAccessHandoff::DEV2CurrentAccessHandoff(std::shared_ptr<storage::DesktopCurrentAccessHost> host,
                                                   Options options)
    : host_(std::move(host)),
      diagnostics_(options.diagnostics ? std::move(options.diagnostics) : storage::ProductDiagnostics::shared()),
      clock_(options.clock ? *options.clock : platform::SystemClock::shared()),
      storage_(options.home.empty() ? currentCodexHome().first : options.home,
               options.home.empty() ? currentCodexHome().second : options.userHome, clock_) {}

storage::DiagnosticScope DEV2CurrentAccessHandoff::activity(DiagnosticOperation operation,
                                                            DiagnosticSource source) const {
    return storage::DiagnosticScope(diagnostics_, diagnostics_->begin(DiagnosticModule::accounts, operation, source));
}

// ---- Guard passes ----

void DEV2CurrentAccessHandoff::localPass(Run& run, DEV2HostCheckpoint checkpoint) const {
    if (run.cancellation.stop_requested()) throw platform::CancellationError();
    run.source.validate(run.scope, clock_.wallNow(), true);
    run.localGuard(run.scope, run.source, checkpoint);
    storage_.checkProof(run.proof);
    if (clock_.continuous() - run.start > kTimeBudget) failHandoff(Code::expiredGrant);
    if (authOf(run.target, clock_.wallNow()) != run.targetCredential) failHandoff(Code::expiredGrant);
    run.root->verifyLocation(storage_.home());
    run.leaf->verifyLocation(run.leafURL);
    (void)storage_.privateDirectory(run.leafURL);
    storage_.requireNoForeignPending(*run.root, run.leafURL);
    run.configuration->validate(*run.root, storage_.home(), storage_.userHome());
    if (storage_.readPending(*run.leaf) != run.pendingImage) failHandoff(Code::conflict);
    const auto credential = storage_.readHostAuth(*run.root);
    if (run.phase == HostPhase::quitting) {
        if (credential.has_value() != run.initialLogin.has_value()) failHandoff(Code::conflict);
        if (credential && !sameLogin(storage::DesktopLoginGrant::decodeAuth(credential->bytes(), true, false), *run.initialLogin)) {
            failHandoff(Code::conflict);
        }
    } else if (credential != run.expectedCredential) {
        failHandoff(Code::conflict);
    }
}

void DEV2CurrentAccessHandoff::hostPass(Run& run) const {
    if (host_->currentAccessDescriptor() != run.descriptor) failHandoff(Code::conflict);
    const auto running = host_->currentAccessInstances();
    const auto captured = [&](const DesktopAccessHostInstance& instance) {
        return std::find(run.captured.begin(), run.captured.end(), instance) != run.captured.end();
    };
    bool agrees = false;
    switch (run.phase) {
    case HostPhase::asFound: agrees = running == run.captured; break;
    case HostPhase::quitting: agrees = std::all_of(running.begin(), running.end(), captured); break;
    case HostPhase::stopped: agrees = running.empty(); break;
    case HostPhase::launching: agrees = running.size() <= 1 && std::none_of(running.begin(), running.end(), captured); break;
    // A host that launched nothing (the command line) must leave nothing running.
    case HostPhase::runningLaunched:
        agrees = run.launched ? running == std::vector<DesktopAccessHostInstance>{*run.launched} : running.empty();
        break;
    }
    if (!agrees) failHandoff(Code::conflict);
}

void DEV2CurrentAccessHandoff::checkpoint(Run& run) const {
    localPass(run, DEV2HostCheckpoint::checking);
    hostPass(run);
    localPass(run, DEV2HostCheckpoint::checking);
}

void DEV2CurrentAccessHandoff::save(Run& run, DEV2HostStage stage) const {
    checkpoint(run);
    run.record->stage = stage;
    const auto bytes = storage_.metadata(*run.record);
    auto scope = activity(DiagnosticOperation::writeJournal, DiagnosticSource::system);
    run.leaf->write(bytes, DEV2HandoffStorage::kPendingName);
    run.pendingImage = bytes;
    platform::faultPoint("dev2Handoff.pendingWritten");
    checkpoint(run);
    scope.finish(DiagnosticOutcome::succeeded);
}

// ---- Admission and preparation ----

platform::Task<DEV2HostPending> DEV2CurrentAccessHandoff::perform(DEV2HostScope scope, DEV2HostSource source,
                                                                  platform::Uuid operationID,
                                                                  DEV2OpaqueHostTarget target,
                                                                  storage::DesktopCurrentAccessProof proof,
                                                                  bool acknowledgeKnownSuccess, LocalGuard localGuard,
                                                                  Barrier barrier) {
    if (busy_ || proof.operationID != operationID) failHandoff(Code::busy);
    source.validate(scope, clock_.wallNow(), true);
    localGuard(scope, source, DEV2HostCheckpoint::checking);
    storage_.checkProof(proof);

    Run run{std::move(scope), std::move(source), operationID, std::move(target), proof, acknowledgeKnownSuccess,
            std::move(localGuard), std::move(barrier)};
    run.cancellation = co_await platform::currentStopToken();
    auto operation = activity(DiagnosticOperation::accountSwitch, DiagnosticSource::user);
    BusyFlag busy(busy_);
    auto result = co_await performPrepared(run);
    operation.finish(DiagnosticOutcome::succeeded);
    co_return result;
}

void DEV2CurrentAccessHandoff::prepare(Run& run) {
    host_->preflight();
    run.root = std::make_unique<DesktopSecureDirectory>(storage_.home(), false);
    run.hostLease.emplace(storage_.lockHost(*run.root));
    run.leafURL = storage_.prepareDirectory(run.scope, run.source);
    run.leaf = storage_.privateDirectory(run.leafURL);
    run.leafLock.emplace(storage_.lockDirectory(*run.leaf));
    storage_.requireNoForeignPending(*run.root, run.leafURL);
    // A credential lock held elsewhere (the command line writing its login)
    // refuses the handoff now, before the host is stopped or anything is
    // recorded; it is taken again, for the write alone, later.
    storage::DesktopCodexAuthFileLock(*run.root, storage::DesktopCodexAuthFileLock::Access::write).release();

    const auto storedBytes = storage_.readPending(*run.leaf);
    std::optional<DEV2HostPending> stored;
    if (storedBytes) {
        stored = storage_.decodeMetadata(*storedBytes, run.scope, run.source);
        const auto stage = stored->stage;
        if (stored->operationID != run.operationID ||
            (stage != DEV2HostStage::prepared && stage != DEV2HostStage::stopped && stage != DEV2HostStage::written &&
             stage != DEV2HostStage::launched)) {
            failHandoff(Code::recoveryRequired);
        }
    }

    run.configuration = storage::DesktopConfigurationSnapshot::capture(*run.root, storage_.home(), storage_.userHome());
    storage::DesktopAccountSwitcher::checkConfiguration(run.configuration->bytes);

    run.descriptor = host_->currentAccessDescriptor();
    run.captured = host_->currentAccessInstances();
    if (run.captured.size() > 1) failHandoff(Code::busy);

    const auto initial = storage_.readHostAuth(*run.root);
    if (initial) run.initialLogin = storage::DesktopLoginGrant::decodeAuth(initial->bytes(), true, false);
    run.expectedCredential = initial;

    run.targetCredential = authOf(run.target, clock_.wallNow());
    if (run.targetCredential.size() > kMaximumTargetBytes) failHandoff(Code::invalidGrant);

    run.record = DEV2HostPending{
        .scope = run.scope,
        .source = run.source,
        .operationID = run.operationID,
        .createdAt = timestamp(clock_.wallNow()),
        .initialHostDigest = digestOf(initial),
        .stoppedHostDigest = std::nullopt,
        .targetHostDigest = digestOf(run.targetCredential.bytes()),
        .descriptorDigest = digestOf(platform::asBytes(run.descriptor)),
        .stage = DEV2HostStage::prepared,
        .launchedInstanceDigest = std::nullopt,
    };

    if (stored) {
        requireAgreement(run, *stored, initial);
        run.record = *stored;
    }
    run.storedStage = stored ? std::optional(stored->stage) : std::nullopt;
    run.pendingImage = storedBytes;
    const auto stage = run.storedStage.value_or(DEV2HostStage::prepared);
    run.phase = stage == DEV2HostStage::launched                                     ? HostPhase::runningLaunched
        : stage == DEV2HostStage::stopped || stage == DEV2HostStage::written ? HostPhase::stopped
                                                                                     : HostPhase::asFound;
    if (stage == DEV2HostStage::launched && !run.captured.empty()) run.launched = run.captured.front();
    run.start = clock_.continuous();
}

void DEV2CurrentAccessHandoff::requireAgreement(const Run& run, const DEV2HostPending& stored,
                                                const std::optional<platform::KeychainSecretBytes>& credential) const {
    if (stored.descriptorDigest != run.record->descriptorDigest ||
        stored.targetHostDigest != run.record->targetHostDigest) {
        failHandoff(Code::conflict);
    }
    const auto found = digestOf(credential);
    bool agrees = false;
    switch (stored.stage) {
    case DEV2HostStage::prepared: agrees = found == stored.initialHostDigest; break;
    case DEV2HostStage::stopped: agrees = run.captured.empty() && found == stored.stoppedHostDigest; break;
    case DEV2HostStage::written: agrees = found == stored.targetHostDigest && run.captured.empty(); break;
    case DEV2HostStage::launched:
        // A host that launched nothing left no digest and nothing running.
        agrees = found == stored.targetHostDigest &&
            (run.captured.empty() ? !stored.launchedInstanceDigest
                                  : run.captured.size() == 1 && stored.launchedInstanceDigest &&
                      instanceDigest(run.captured.front()) == *stored.launchedInstanceDigest);
        break;
    default: break;
    }
    if (!agrees) failHandoff(Code::conflict);
}

// ---- The stages ----

platform::Task<DEV2HostPending> DEV2CurrentAccessHandoff::performPrepared(Run& run) {
    prepare(run);
    const auto stage = run.storedStage.value_or(DEV2HostStage::prepared);
    if (stage == DEV2HostStage::written || stage == DEV2HostStage::launched) {
        co_return co_await settled(run, [](DEV2CurrentAccessHandoff& self, Run& run) -> platform::Task<void> {
            co_await run.barrier(DEV2HostBarrier::beforeLaunch);
            co_await self.launch(run);
            self.complete(run);
        });
    }

    // From the quit to the write's intent: a failure once this call has
    // stopped the host starts it again, so a refused handoff never leaves
    // the user without the application they had running.
    std::exception_ptr failure;
    try {
        if (stage == DEV2HostStage::prepared) {
            co_await stop(run);
        } else {
            co_await run.barrier(DEV2HostBarrier::beforeWrite);
        }
        checkpoint(run);
        localPass(run, DEV2HostCheckpoint::beforeWrite);
        if (host_->revalidateCurrentAccessDescriptor() != run.descriptor) failHandoff(Code::conflict);
        save(run, DEV2HostStage::writeIntent);
        checkpoint(run);
        localPass(run, DEV2HostCheckpoint::beforeWrite);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await relaunchAfterStop(run);
        std::rethrow_exception(failure);
    }

    co_return co_await settled(run, [](DEV2CurrentAccessHandoff& self, Run& run) -> platform::Task<void> {
        self.write(run);
        co_await run.barrier(DEV2HostBarrier::beforeLaunch);
        co_await self.launch(run);
        self.complete(run);
    });
}

platform::Task<DEV2HostPending> DEV2CurrentAccessHandoff::settled(
    Run& run, platform::Task<void> (*steps)(DEV2CurrentAccessHandoff&, Run&)) {
    bool failed = false;
    try {
        co_await steps(*this, run);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        markOutcomeUnknown(run);
        failHandoff(Code::replacementActivationUnknown);
    }
    co_return *run.record;
}

platform::Task<void> DEV2CurrentAccessHandoff::stop(Run& run) {
    checkpoint(run);
    save(run, DEV2HostStage::prepared);
    run.phase = HostPhase::quitting;
    run.quitAsked = !run.captured.empty();
    co_await host_->quitCurrentAccessHost(run.captured, [this, &run] { checkpoint(run); });
    checkpoint(run);
    if (!host_->currentAccessInstances().empty()) failHandoff(Code::quitFailed);
    const auto credential = storage_.readHostAuth(*run.root);
    if (credential.has_value() != run.initialLogin.has_value()) failHandoff(Code::conflict);
    if (credential && !sameLogin(storage::DesktopLoginGrant::decodeAuth(credential->bytes(), true, false), *run.initialLogin)) {
        failHandoff(Code::conflict);
    }
    run.expectedCredential = credential;
    run.record->stoppedHostDigest = digestOf(credential);
    run.phase = HostPhase::stopped;
    checkpoint(run);
    localPass(run, DEV2HostCheckpoint::stopped);
    save(run, DEV2HostStage::stopped);
    co_await run.barrier(DEV2HostBarrier::beforeWrite);
}

platform::Task<void> DEV2CurrentAccessHandoff::relaunchAfterStop(Run& run) {
    if (!run.quitAsked) co_return;
    bool running = true;
    try {
        running = !host_->currentAccessInstances().empty();
    } catch (...) {
    }
    if (running) co_return;
    try {
        (void)co_await host_->launchCurrentAccessHost(run.descriptor, [] {});
    } catch (...) {
        // The failure that led here is the one to report.
    }
}

void DEV2CurrentAccessHandoff::write(Run& run) {
    auto scope = activity(DiagnosticOperation::writeAuthorization, DiagnosticSource::user);
    storage::DesktopCodexAuthFileLock lock(*run.root, storage::DesktopCodexAuthFileLock::Access::write);
    checkpoint(run);
    localPass(run, DEV2HostCheckpoint::beforeWrite);
    lock.revalidate();
    run.root->write(run.targetCredential.bytes(), "auth.json");
    platform::faultPoint("dev2Handoff.credentialWritten");
    run.expectedCredential = run.targetCredential;
    if (storage_.readHostAuth(*run.root) != run.targetCredential) failHandoff(Code::conflict);
    lock.revalidate();
    lock.release();
    checkpoint(run);
    save(run, DEV2HostStage::written);
    localPass(run, DEV2HostCheckpoint::written);
    scope.finish(DiagnosticOutcome::succeeded);
}

platform::Task<void> DEV2CurrentAccessHandoff::launch(Run& run) {
    if (run.storedStage == DEV2HostStage::launched) {
        checkpoint(run);
        localPass(run, DEV2HostCheckpoint::launched);
        co_return;
    }
    checkpoint(run);
    localPass(run, DEV2HostCheckpoint::beforeLaunch);
    save(run, DEV2HostStage::launchIntent);
    checkpoint(run);
    run.phase = HostPhase::launching;
    run.launched = co_await host_->launchCurrentAccessHost(run.descriptor, [this, &run] { checkpoint(run); });
    run.record->launchedInstanceDigest = run.launched ? std::optional(instanceDigest(*run.launched)) : std::nullopt;
    run.phase = HostPhase::runningLaunched;
    checkpoint(run);
    localPass(run, DEV2HostCheckpoint::launched);
    save(run, DEV2HostStage::launched);
}

void DEV2CurrentAccessHandoff::complete(Run& run) {
    if (!run.acknowledgeKnownSuccess) return;
    checkpoint(run);
    localPass(run, DEV2HostCheckpoint::launched);
    if (!run.pendingImage) failHandoff(Code::conflict);
    if (!(storage_.decodeMetadata(*run.pendingImage, run.scope, run.source) == *run.record)) failHandoff(Code::conflict);
    if (storage_.readPending(*run.leaf) != run.pendingImage) failHandoff(Code::conflict);
    checkpoint(run);
    localPass(run, DEV2HostCheckpoint::launched);
    if (storage_.readPending(*run.leaf) != run.pendingImage) failHandoff(Code::conflict);
    run.pendingImage.reset();
    run.leaf->remove(DEV2HandoffStorage::kPendingName);
    platform::faultPoint("dev2Handoff.pendingRemoved");
    if (storage_.readPending(*run.leaf)) failHandoff(Code::conflict);
    checkpoint(run);
    localPass(run, DEV2HostCheckpoint::launched);
}

void DEV2CurrentAccessHandoff::markOutcomeUnknown(Run& run) noexcept {
    try {
        run.record->stage = DEV2HostStage::outcomeUnknown;
        run.leaf->verifyLocation(run.leafURL);
        run.root->verifyLocation(storage_.home());
        if (storage_.readPending(*run.leaf) != run.pendingImage) return;
        run.leaf->write(storage_.metadata(*run.record), DEV2HandoffStorage::kPendingName);
    } catch (...) {
        // The marking is best effort; the call fails as unsettled either way.
    }
}

} // namespace tessory::dev2
