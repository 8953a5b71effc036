// The guards a running handoff repeats after every suspension (time window,
// revocation, directories, configuration, journal, files, "auth.json", host
// instances and descriptor), the write guard under "auth.lock", and the
// journal save.

#include "TessoryAppStorageRuntime/switcher/handoff/DesktopAccountSwitcherHandoff.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"

#include <algorithm>
#include <chrono>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherHandoffGuards(Code code) { throw DesktopSwitchError(code); }

double seconds(std::chrono::nanoseconds duration) { return std::chrono::duration<double>(duration).count(); }

} // namespace

void DesktopAccountSwitcher::Handoff::recorded(Check check) {
    switcher.lastCurrentAccessFailure_ = DesktopCurrentAccessFailure{currentPhase, check};
    failAccountSwitcherHandoffGuards(Code::conflict);
}

DesktopAccountSwitcher::Handoff::MaybeBytes DesktopAccountSwitcher::Handoff::readAuth() {
    return under(Check::auth, [&] { return switcher.readHostAuthorization(*homeDirectory, true, false); });
}

std::vector<DesktopAccessHostInstance> DesktopAccountSwitcher::Handoff::readInstances() {
    return under(Check::hostInstances, [&] { return host->currentAccessInstances(); });
}

bool DesktopAccountSwitcher::Handoff::instancesAccepted(const std::vector<DesktopAccessHostInstance>& instances) const {
    const auto& admitted = admission.instances;
    const auto isAdmitted = [&](const DesktopAccessHostInstance& instance) {
        return std::find(admitted.begin(), admitted.end(), instance) != admitted.end();
    };
    switch (hostPhase) {
    case HostPhase::beforeQuit: return instances == admitted;
    case HostPhase::quitting: return std::all_of(instances.begin(), instances.end(), isAdmitted);
    case HostPhase::stopped: return instances.empty();
    case HostPhase::launching:
        if (instances.empty()) return true;
        if (instances.size() != 1 || isAdmitted(instances.front())) return false;
        return admitted.empty() || instances.front().canonicalBundle == admitted.front().canonicalBundle;
    case HostPhase::launched:
        if (!launchReturned) return false;
        if (!launchedInstance) return instances.empty();
        return instances.size() == 1 && instances.front() == *launchedInstance;
    }
    return false;
}

void DesktopAccountSwitcher::Handoff::checkLocalState() {
    checkCancellation();
    if (switcher.revokedReplacementIDs_.contains(operation.id)) failAccountSwitcherHandoffGuards(Code::cancelled);
    switcher.requireNoOrdinaryFinalizationArtifacts();

    // The time window: 60 s of uptime since the intent, wall and uptime
    // agreeing within 60 s, the proof's window, 600 s of access left, and
    // neither clock running backwards since the last check.
    constexpr std::chrono::seconds kClockAgreement{60};
    const auto now = switcher.now();
    const auto uptime = switcher.clock_->uptime();
    const double up = seconds(uptime);
    if (now < lastObservedDate || !(up >= lastObservedUptime)) failAccountSwitcherHandoffGuards(Code::expiredGrant);
    lastObservedDate = now;
    lastObservedUptime = up;
    proof.check(now, uptime, kClockAgreement);

    if (target.authData(now, switcher.allowsOwnedSelectedWorkspace()) != targetAuthBytes) failAccountSwitcherHandoffGuards(Code::expiredGrant);
    homeDirectory->verifyLocation(switcher.home_);
    journalDirectory->verifyLocation(journalPath());
    under(Check::configuration, [&] { switcher.validateConfiguration(*configuration, *homeDirectory); });
    if (under(Check::journal, [&] { return readJournalFile("journal.json"); }) != expectedJournalBytes) {
        recorded(Check::journal);
    }
    if (under(Check::journal, [&] { return readJournalFile("account-deletion.json"); })) recorded(Check::journal);

    auto files = dependencies;
    for (const auto& [name, value] : writtenArtifacts) {
        const auto [found, inserted] = files.emplace(name, value);
        if (!inserted && found->second != value) found->second.clear();
    }
    for (const auto& file : files) {
        // Named, not a structured binding: older compilers refuse a lambda capturing one.
        const auto& name = file.first;
        const auto& value = file.second;
        const auto bytes = under(Check::artifacts, [&] { return readJournalFile(name); });
        if (!bytes || value.empty() || *digest(bytes) != value) recorded(Check::artifacts);
    }

    const auto auth = readAuth();
    if (hostPhase == HostPhase::quitting) {
        // The quitting host may still refresh its login: only its identity
        // must stay.
        std::optional<DesktopLoginGrant> login;
        if (auth) login = switcher.decodeHostGrant(*auth);
        const auto& admitted = admission.grant;
        if (login.has_value() != admitted.has_value() ||
            (login && (login->accountID != admitted->accountID || login->userID != admitted->userID))) {
            recorded(Check::auth);
        }
    } else if (auth != expectedAuthBytes) {
        recorded(Check::auth);
    }

    const auto later = switcher.now();
    const auto laterUptime = switcher.clock_->uptime();
    if (later < now || laterUptime < uptime) failAccountSwitcherHandoffGuards(Code::expiredGrant);
    proof.check(later, laterUptime, kClockAgreement);
    lastObservedDate = later;
    lastObservedUptime = seconds(laterUptime);
}

void DesktopAccountSwitcher::Handoff::checkTime() {
    // Nothing here suspends: the host's answers to this guard describe one
    // moment, read once.
    const auto reading = host->holdReading();
    checkLocalState();
    if (!instancesAccepted(readInstances())) recorded(Check::hostInstances);
    under(Check::authorization, [&] { authorize(std::nullopt, DesktopCurrentAccessCheckpoint::checking); });
    if (under(Check::hostDescriptor, [&] { return host->currentAccessDescriptor(); }) != admission.descriptor) {
        recorded(Check::hostDescriptor);
    }
    checkLocalState();
}

platform::Task<void> DesktopAccountSwitcher::Handoff::yieldToEventQueue() {
    // One turn of the main queue, resumed 1 ms later on the uptime clock; a
    // stop request only shortens the wait (the next guard reports it).
    try {
        co_await platform::sleepFor(std::chrono::milliseconds(1), platform::MonotonicClock::uptime);
    } catch (const platform::CancellationError&) {}
}

platform::Task<void> DesktopAccountSwitcher::Handoff::yieldAndCheckTime() {
    co_await yieldToEventQueue();
    checkTime();
}

void DesktopAccountSwitcher::Handoff::quitCheckpoint() {
    checkTime();
    quitCheckpointReached = true;
    hostPhase = HostPhase::quitting;
    currentPhase = Phase::quitting;
}

void DesktopAccountSwitcher::Handoff::authWriteGuard() {
    if (!host->currentAccessInstances().empty()) recorded(Check::capturedSource);
    if (homeDirectory->read("auth.json", true, false) != stoppedSourceBytes) recorded(Check::capturedSource);
    checkCancellation();
    switcher.requireNoOrdinaryFinalizationArtifacts();
    journalDirectory->verifyLocation(journalPath());
    switcher.validateConfiguration(*configuration, *homeDirectory);
    if (readJournalFile("journal.json") != expectedJournalBytes) recorded(Check::journal);
}

void DesktopAccountSwitcher::Handoff::authorizeAccess(const std::optional<DesktopCurrentAccessSnapshot>& snapshot,
                                                      DesktopCurrentAccessCheckpoint checkpoint) {
    const auto phase = currentPhase;
    switcher.diagnoseAccess(phase, Check::authorization, [&] { authorize(snapshot, checkpoint); });
}

platform::Task<void> DesktopAccountSwitcher::Handoff::save() {
    const auto bytes = journal.encode();
    co_await yieldToEventQueue();
    checkCancellation();
    platform::faultPoint("switcher.handoff.save." + std::string(platform::toRaw(journal.stage)));
    under(Check::journal, [&] {
        switcher.writeAccessArtifact(bytes, "journal.json", expectedJournalBytes, *journalDirectory, currentPhase,
                                     [this] { checkTime(); });
    });
    expectedJournalBytes = bytes;
    co_await yieldToEventQueue();
    checkTime();
    const auto stored = under(Check::journal, [&] { return readJournalFile("journal.json"); });
    if (stored != bytes) failAccountSwitcherHandoffGuards(Code::storage);
}

} // namespace tessory::storage
