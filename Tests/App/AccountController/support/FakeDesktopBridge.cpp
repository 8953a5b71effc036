/*
 * Stands in for the desktop bridge by writing the name of the called member to a log and then
 * handing the arguments to a replaceable function in script, whose result or exception reaches the
 * caller. Three coroutine calls can also be parked between those two steps, when their flag in
 * holds is set, until the matching queue lets them go on. The log is the only state guarded by the
 * mutex; script, holds and the diagnostic are read without it, so set them when no other thread is
 * calling.
 */
#include "App/AccountController/support/FakeDesktopBridge.hpp"

#include <algorithm>

namespace tessory::testing {

// Const so that const queries can record themselves too. The lock ends with this function, before
// the script runs, so a scripted function may call the bridge or read the log without deadlocking.
void FakeDesktopBridge::log(const char* member) const {
    std::lock_guard lock(mutex_);
    log_.emplace_back(member);
}

// Returns a copy made under the lock, so the caller can walk through it while other calls append.
std::vector<std::string> FakeDesktopBridge::callLog() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Counts exact name matches: after isRunning, hasRecovery, isRunning, the count for isRunning is
// 2. A misspelled name gives 0 rather than an error.
std::size_t FakeDesktopBridge::callCount(const std::string& member) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(log_.begin(), log_.end(), member));
}

// Forgets the names only. Script and holds stay as they are, and a call parked before the clearing
// is not logged again when it resumes.
void FakeDesktopBridge::clearCallLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void FakeDesktopBridge::ensureExclusiveHostMutation() {
    // Logged before the script runs, here and in the other members, so a call whose script throws
    // still counts.
    log("ensureExclusiveHostMutation");
    script.ensureExclusiveHostMutation();
}

app::ChatGPTAuthorizationUpdateAdmission FakeDesktopBridge::authorizationUpdateAdmission(const std::string& channel) {
    log("authorizationUpdateAdmission");
    return script.authorizationUpdateAdmission(channel);
}

std::optional<storage::DesktopLoginCandidate> FakeDesktopBridge::cliLoginCandidate() {
    log("cliLoginCandidate");
    return script.cliLoginCandidate();
}

storage::DesktopCachedLoginGrant
FakeDesktopBridge::grantForAllowedCLICandidate(const storage::DesktopLoginCandidate& candidate) {
    log("grantForAllowedCLICandidate");
    return script.grantForAllowedCLICandidate(candidate);
}

// Begin and end are not paired here; a test sees an imbalance by comparing their call counts.
void FakeDesktopBridge::beginAccessSwitchQualification() {
    log("beginAccessSwitchQualification");
    script.beginAccessSwitchQualification();
}

void FakeDesktopBridge::endAccessSwitchQualification() {
    log("endAccessSwitchQualification");
    script.endAccessSwitchQualification();
}

std::string FakeDesktopBridge::beginReadQualification() {
    log("beginReadQualification");
    return script.beginReadQualification();
}

// The scope is passed on as received, not compared with what beginReadQualification returned; such
// a check belongs in the script.
void FakeDesktopBridge::endReadQualification(const std::string& scope) {
    log("endReadQualification");
    script.endReadQualification(scope);
}

platform::Task<void> FakeDesktopBridge::prepareAccessQualification() {
    log("prepareAccessQualification");
    // The flag is read once, on the way in: clearing it later does not release a call already
    // parked. The script runs after the wait, so a function replaced meanwhile is the one used.
    if (holds.prepareAccessQualification) co_await preparations.next();
    script.prepareAccessQualification();
}

// A query also leaves an entry, so repeated polling shows up when a test compares the whole log.
bool FakeDesktopBridge::isRunning() const {
    log("isRunning");
    return script.isRunning();
}

// Comes from the script alone; parking openOrReconcile does not change this answer by itself.
bool FakeDesktopBridge::isOpeningApplication() const {
    log("isOpeningApplication");
    return script.isOpeningApplication();
}

platform::Task<void> FakeDesktopBridge::openOrReconcile() {
    log("openOrReconcile");
    // While parked, the call is already in the log but its script has not run, which lets a test
    // look at the state in between.
    if (holds.openOrReconcile) co_await openings.next();
    script.openOrReconcile();
}

bool FakeDesktopBridge::hasRecovery() {
    log("hasRecovery");
    return script.hasRecovery();
}

// The one member without a script. It hands out a reference to the bridge's own object, so changes
// by the caller persist, and the reference is valid only as long as the bridge.
storage::DesktopRecoveryPresenceDiagnostic& FakeDesktopBridge::recoveryPresenceDiagnostic() {
    log("recoveryPresenceDiagnostic");
    return recoveryDiagnostic;
}

std::optional<storage::DesktopReplacementSnapshot> FakeDesktopBridge::replacementSnapshot() {
    log("replacementSnapshot");
    return script.replacementSnapshot();
}

std::optional<storage::DesktopHeldGateCapability> FakeDesktopBridge::heldGateCapability() {
    log("heldGateCapability");
    return script.heldGateCapability();
}

void FakeDesktopBridge::revokeHeldReplacement(const Operation& operation) {
    log("revokeHeldReplacement");
    script.revokeHeldReplacement(operation);
}

void FakeDesktopBridge::acknowledgeHeldReplacement(
    const Operation& operation, const std::optional<std::string>& qualifiedGrantDigest,
    const std::function<void(const storage::DesktopReplacementSnapshot&)>& authorize) {
    log("acknowledgeHeldReplacement");
    // The bridge never calls authorize itself; it runs only if the script does so.
    script.acknowledgeHeldReplacement(operation, qualifiedGrantDigest, authorize);
}

storage::DesktopCurrentAccessAdmission FakeDesktopBridge::currentAccessHandoffAdmission(const std::string& channel) {
    log("currentAccessHandoffAdmission");
    return script.currentAccessHandoffAdmission(channel);
}

std::optional<FakeDesktopBridge::Snapshot> FakeDesktopBridge::currentAccessHandoffSnapshot() {
    log("currentAccessHandoffSnapshot");
    return script.currentAccessHandoffSnapshot();
}

storage::DesktopRetainedLogin
FakeDesktopBridge::settleCurrentAccessKeepingOriginal(const Snapshot& snapshot,
                                                      const Switcher::SettlementAuthorization& authorize,
                                                      const std::function<void()>& finalizeReceipt,
                                                      const std::function<void()>& verifyReceipt,
                                                      const std::stop_token&) {
    log("settleCurrentAccessKeepingOriginal");
    // Runs before settledLogin is read, so the script can still set the login returned by this
    // very call. If it throws, no login is returned.
    script.settleCurrentAccessKeepingOriginal(snapshot, authorize, finalizeReceipt, verifyReceipt);
    return script.settledLogin;
}

void FakeDesktopBridge::acknowledgeCurrentAccess(
    const Snapshot& snapshot, const std::optional<storage::DesktopCurrentAccessAcknowledgement>& verification,
    const std::stop_token& stop) {
    log("acknowledgeCurrentAccess");
    // As the switcher: a stopped task acknowledges nothing.
    if (stop.stop_requested()) throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::replacementActivationUnknown);
    // Not reached by a stopped call, which nevertheless stands in the log: callCount tells that it
    // was attempted, not that it was acknowledged.
    script.acknowledgeCurrentAccess(snapshot, verification);
}

// The parameters are taken by value so that they live in the coroutine while it is parked;
// references could dangle once the caller's temporaries are gone.
platform::Task<FakeDesktopBridge::Snapshot> FakeDesktopBridge::handoffCurrentAccess(
    Operation operation, storage::DesktopCurrentAccessTarget target, storage::DesktopCurrentAccessProof proof,
    storage::DesktopCurrentAccessAdmission admission,
    std::optional<storage::DesktopTransferAuthorization> authorizeTransfer, Switcher::HandoffAuthorization authorize,
    Switcher::PreserveStoppedSource preserveStoppedSource) {
    log("handoffCurrentAccess");
    if (holds.handoffCurrentAccess) co_await handoffs.next();
    co_return script.handoffCurrentAccess(operation, target, proof, admission, authorizeTransfer, authorize,
                                          preserveStoppedSource);
}

std::optional<FakeDesktopBridge::Switcher::RecoveryOutcome> FakeDesktopBridge::settledOutcome() {
    log("settledOutcome");
    return script.settledOutcome();
}

std::optional<storage::DesktopOrdinaryFinalizationSnapshot> FakeDesktopBridge::ordinaryFinalizationWitness() {
    log("ordinaryFinalizationWitness");
    return script.ordinaryFinalizationWitness();
}

void FakeDesktopBridge::finishOrdinaryFinalization(const storage::DesktopOrdinaryFinalizationWitness& witness,
                                                   Switcher::OrdinaryCompletion completion) {
    log("finishOrdinaryFinalization");
    script.finishOrdinaryFinalization(witness, completion);
}

void FakeDesktopBridge::acknowledgeOrdinaryOutcome(Switcher::RecoveryOutcome outcome,
                                                   Switcher::OrdinarySettlement settlement) {
    log("acknowledgeOrdinaryOutcome");
    script.acknowledgeOrdinaryOutcome(outcome, settlement);
}

std::optional<storage::DesktopOrdinaryRemovalWitness>
FakeDesktopBridge::ordinaryRemovalWitness(const std::string& accountID, const std::string& userID) {
    log("ordinaryRemovalWitness");
    return script.ordinaryRemovalWitness(accountID, userID);
}

void FakeDesktopBridge::forgetSavedAccount(const std::string& accountID, const std::string& userID,
                                           const std::set<platform::Uuid>& operationIDs,
                                           const std::set<platform::Uuid>& bindingIDs) {
    log("forgetSavedAccount");
    script.forgetSavedAccount(accountID, userID, operationIDs, bindingIDs);
}

void FakeDesktopBridge::withNoOwnedAccountRecoveryArtifacts(
    const std::string& accountID, const std::string& userID,
    const std::function<void(const std::function<void()>&)>& body, const std::stop_token&) {
    log("withNoOwnedAccountRecoveryArtifacts");
    // The body runs only if the script invokes it, and the stop token is ignored, so a stop
    // request does not prevent the call.
    script.withNoOwnedAccountRecoveryArtifacts(accountID, userID, body);
}

// The time comes from the caller, and the bridge reads no clock, so results can follow a test's
// manual time.
storage::DesktopLoginGrant FakeDesktopBridge::grantForAllowedCandidate(const storage::DesktopLoginCandidate& candidate,
                                                                       platform::WallTime now) {
    log("grantForAllowedCandidate");
    return script.grantForAllowedCandidate(candidate, now);
}

} // namespace tessory::testing
