#include "CodexAccounts/host/ChatGPTDesktopProcess.hpp"

#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <nlohmann/json.hpp>
#include "TessoryPlatform/process/DetachedProcess.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include "TessoryPlatform/files/PathResolution.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tessory::app {

namespace {

using storage::DesktopSwitchError;
using Code = DesktopSwitchError::Case;
using Discovery = DesktopApplicationDiscoveryError;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

constexpr std::size_t kKnownCLIPathLimit = 256;
// Installations whose records are kept between checks; past it the oldest
// keys go first (there is one installation, rarely a few).
constexpr std::size_t kApplicationRecordLimit = 16;

// File times advance in coarse steps: a file changed again within the step
// of its last change keeps its times (and perhaps its size and inode). A
// generation proves a record only when every node last changed well before
// it was taken.
bool settled(const DesktopBundleQualification::Generation& generation) {
    constexpr std::int64_t kSettledSeconds = 2;
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::all_of(generation.begin(), generation.end(), [&](const auto& entry) {
        const auto changedSeconds = entry.second.identity[9];
        return changedSeconds + kSettledSeconds <= now;
    });
}

} // namespace

class ChatGPTDesktopProcess::Reading {
public:
    explicit Reading(const ChatGPTDesktopProcess& host) : host_(host), outermost_(!host.reading_) {
        if (outermost_) host_.reading_.emplace();
    }
    ~Reading() {
        if (outermost_) host_.reading_.reset();
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    const ChatGPTDesktopProcess& host_;
    bool outermost_;
};

class ChatGPTDesktopProcess::HeldProcessReading final : public storage::DesktopSwitchHost::HeldReading {
public:
    explicit HeldProcessReading(const ChatGPTDesktopProcess& host) : reading_(host) {}

private:
    Reading reading_;
};

std::unique_ptr<storage::DesktopSwitchHost::HeldReading> ChatGPTDesktopProcess::holdReading() {
    return std::make_unique<HeldProcessReading>(*this);
}

const DesktopProcessCensus::ProcessTableReading& ChatGPTDesktopProcess::processTable() const {
    if (!reading_) throw std::logic_error("the process table is read inside a host check");
    if (!reading_->table) reading_->table = DesktopProcessCensus::readProcessTable();
    return *reading_->table;
}

void ChatGPTDesktopProcess::identityChanged() {
    if (!reading_) return;
    reading_->executables.reset();
    reading_->running.reset();
}

std::optional<std::filesystem::path> ChatGPTDesktopProcess::resolvedPath(const std::filesystem::path& path) const {
    if (!reading_) return platform::resolvedPath(path);
    const auto found = reading_->resolved.find(path.native());
    if (found != reading_->resolved.end()) return found->second;
    auto resolved = platform::resolvedPath(path);
    reading_->resolved.emplace(path.native(), resolved);
    return resolved;
}

std::filesystem::path ChatGPTDesktopProcess::canonicalOr(const std::filesystem::path& path) const {
    return resolvedPath(path).value_or(platform::standardPath(path));
}

std::vector<std::filesystem::path>
ChatGPTDesktopProcess::canonicalURLs(const std::vector<std::filesystem::path>& urls) const {
    return DesktopApplicationResolver::canonicalURLs(
        urls, [this](const std::filesystem::path& url) { return resolvedPath(url); });
}

std::optional<DesktopBundleQualification::Generation>
ChatGPTDesktopProcess::bundleGeneration(const std::filesystem::path& bundle) const {
    const auto take = [&]() -> std::optional<DesktopBundleQualification::Generation> {
        try {
            return DesktopBundleQualification::generation(bundle);
        } catch (const platform::CancellationError&) {
            throw;
        } catch (...) {
            return std::nullopt;
        }
    };
    if (!reading_) return take();
    const auto found = reading_->generations.find(bundle.native());
    if (found != reading_->generations.end()) return found->second;
    auto generation = take();
    reading_->generations.emplace(bundle.native(), generation);
    return generation;
}

DesktopApplicationResolver::Application
ChatGPTDesktopProcess::applicationAt(const std::filesystem::path& bundle) const {
    const auto generation = bundleGeneration(bundle);
    if (generation) {
        const auto found = applicationRecords_.find(bundle.native());
        // What the generation does not show is asked again: the volume, and
        // whether this process may run the executables (a mount option).
        if (found != applicationRecords_.end() && found->second.generation == *generation) {
            const auto& record = found->second.application;
            DesktopApplicationResolver::validateLocation(bundle);
            if (platform::isExecutableFile(record.executableURL) &&
                (!record.bundledCLIURL || platform::isExecutableFile(*record.bundledCLIURL))) {
                return record;
            }
        }
    }
    auto application = DesktopApplicationResolver::application(bundle);
    // Taken before the read: a change during the read leaves a record whose
    // generation no later walk gives.
    if (generation && application.bundleURL == bundle && settled(*generation)) {
        if (applicationRecords_.size() >= kApplicationRecordLimit && !applicationRecords_.contains(bundle.native())) {
            applicationRecords_.erase(applicationRecords_.begin());
        }
        applicationRecords_.insert_or_assign(bundle.native(), ApplicationRecord{*generation, application});
    }
    return application;
}

// The awaiter and its work are named: g++ 12 destroys a closure temporary in
// a co_await expression twice.
platform::Task<DesktopApplicationResolver::Identity> resolveOnWorkers(ChatGPTDesktopProcess::ApplicationInputs inputs,
                                                                      DesktopInstallationPins pins) {
    auto work = [inputs, pins](std::stop_token stop) {
        return DesktopApplicationResolver::resolve(inputs.installed, inputs.running, pins, stop);
    };
    auto awaiter = platform::onWorker(std::move(work));
    auto identity = co_await awaiter;
    co_return identity;
}

platform::Task<DesktopBundleQualification::Snapshot> inspectOnWorkers(std::filesystem::path bundle,
                                                                      DesktopInstallationPins pins) {
    auto work = [bundle, pins](std::stop_token stop) {
        return DesktopBundleQualification::inspect(bundle, pins, stop);
    };
    auto awaiter = platform::onWorker(std::move(work));
    auto snapshot = co_await awaiter;
    co_return snapshot;
}

ChatGPTDesktopProcess::ChatGPTDesktopProcess(ChatGPTDesktopProcessOptions options)
    : options_(std::move(options)), identityPreparationEpoch_(platform::Uuid::random().uuidString()) {
    if (options_.clock == nullptr) options_.clock = &platform::SystemClock::shared();
    if (!options_.environment) options_.environment = ChatGPTDesktopEnvironmentPolicy::current;
    if (!options_.exclusiveInstance) {
        options_.exclusiveInstance =
            std::make_shared<DesktopExclusiveInstance>(DesktopExclusiveInstance::defaultLockFile());
    }
}

ChatGPTDesktopProcess::~ChatGPTDesktopProcess() { *alive_ = false; }

DesktopEnvironment ChatGPTDesktopProcess::environment() const { return options_.environment(); }

std::set<std::string> ChatGPTDesktopProcess::pinnedCLIHashes() const {
    std::set<std::string> hashes;
    for (const auto& pin : options_.pins.accepted) hashes.insert(pin.cliHash);
    return hashes;
}

std::shared_ptr<storage::ProductDiagnostics> ChatGPTDesktopProcess::diagnostics() const {
    return options_.diagnostics ? options_.diagnostics : storage::ProductDiagnostics::shared();
}

double ChatGPTDesktopProcess::uptimeSeconds() const {
    return std::chrono::duration<double>(options_.clock->uptime()).count();
}

// Executable path (bytes) -> installation folder, for every installation the
// host can see: the candidates and the adopted one.
std::map<std::string, std::filesystem::path> ChatGPTDesktopProcess::knownExecutables() const {
    if (reading_ && reading_->executables) return *reading_->executables;
    std::map<std::string, std::filesystem::path> executables;
    // The adopted installation counts even while its files cannot be read (an
    // executable removed under a running copy).
    if (applicationIdentity_) {
        executables.emplace(applicationIdentity_->application.executableURL.native(),
                            applicationIdentity_->application.bundleURL);
    }
    auto candidates = DesktopApplicationResolver::installedCandidates(options_.search);
    if (appURL_) candidates.push_back(*appURL_);
    for (const auto& candidate : canonicalURLs(candidates)) {
        try {
            const auto application = applicationAt(candidate);
            executables.emplace(application.executableURL.native(), application.bundleURL);
        } catch (const platform::CancellationError&) {
            throw;
        } catch (...) {
            // Not an installation the host can read: it has no running copies.
        }
    }
    if (reading_) reading_->executables = executables;
    return executables;
}

std::vector<ChatGPTDesktopProcess::RunningApplication> ChatGPTDesktopProcess::running() const {
    const Reading reading(*this);
    if (reading_->running) return *reading_->running;
    const auto executables = knownExecutables();
    std::set<std::string> paths;
    for (const auto& [path, bundle] : executables) paths.insert(path);
    std::vector<RunningApplication> result;
    if (!paths.empty()) {
        for (const auto& copy : DesktopProcessCensus::runningCopies(paths, processTable())) {
            result.push_back({copy.pid, copy.launchedAt, executables.at(copy.executable.native()), copy.executable});
        }
    }
    reading_->running = result;
    return result;
}

std::optional<ChatGPTDesktopProcess::RunningApplication> ChatGPTDesktopProcess::runningWithPid(std::int32_t pid) const {
    for (auto& application : running()) {
        if (application.pid == pid) return application;
    }
    return std::nullopt;
}

ChatGPTDesktopProcess::ApplicationInputs ChatGPTDesktopProcess::applicationInputs() const {
    const Reading reading(*this);
    const auto copies = running();
    if (copies.size() > 1) throw Discovery(Discovery::Case::ambiguousInstallation);
    auto installed = DesktopApplicationResolver::installedCandidates(options_.search);
    ApplicationInputs inputs;
    if (copies.size() == 1) {
        installed.push_back(copies.front().bundleURL);
        inputs.running = canonicalURLs({copies.front().bundleURL});
    }
    inputs.installed = canonicalURLs(installed);
    return inputs;
}

void ChatGPTDesktopProcess::adoptApplicationIdentity(DesktopApplicationResolver::Identity identity,
                                                     const std::vector<std::filesystem::path>& installed) {
    auto paths = knownCLIPaths_;
    std::vector<std::filesystem::path> urls{identity.application.bundleURL};
    urls.insert(urls.end(), installed.begin(), installed.end());
    for (const auto& url : urls) {
        try {
            const auto application = DesktopApplicationResolver::application(url);
            if (application.bundledCLIURL) paths.insert(application.bundledCLIURL->native());
        } catch (const platform::CancellationError&) {
            throw;
        } catch (...) {}
    }
    if (paths.size() > kKnownCLIPathLimit) fail(Code::busy);
    knownCLIPaths_ = std::move(paths);
    identityChanged();
    appURL_ = identity.application.bundleURL;
    applicationIdentity_ = std::move(identity);
    applicationInventory_ = installed;
    applicationIdentityScope_ = qualificationScope_;
}

void ChatGPTDesktopProcess::invalidate() {
    applicationIdentity_.reset();
    identityChanged();
    preparedBundleSnapshot_.reset();
    prepareIdentityInBackground();
    throw Discovery(Discovery::Case::qualificationPending);
}

DesktopApplicationResolver::Identity ChatGPTDesktopProcess::currentApplicationIdentity() {
    const Reading reading(*this);
    const auto inputs = applicationInputs();
    if (!applicationIdentity_) invalidate();
    const auto& bundle = applicationIdentity_->application.bundleURL;
    const bool agrees =
        std::all_of(inputs.running.begin(), inputs.running.end(), [&](const auto& url) { return url == bundle; });
    bool own = false;
    if (!qualificationScope_) {
        if (!agrees) invalidate();
    } else {
        const bool sameScope = applicationIdentityScope_ == qualificationScope_;
        if (agrees) {
            own = sameScope;
        } else {
            if (sameScope) fail(Code::conflict);
            invalidate();
        }
    }
    if (!own && inputs.installed != applicationInventory_) invalidate();
    const auto fresh = bundleGeneration(bundle);
    if (fresh && *fresh == applicationIdentity_->generation) return *applicationIdentity_;
    if (own) fail(Code::conflict);
    invalidate();
}

void ChatGPTDesktopProcess::prepareIdentityInBackground() {
    if (qualificationScope_ || identityPreparationRunning_ || runtime_ == nullptr) return;
    ApplicationInputs inputs;
    try {
        inputs = applicationInputs();
    } catch (...) {
        return;
    }
    identityPreparationEpoch_ = platform::Uuid::random().uuidString();
    identityPreparationRunning_ = true;
    auto task = [](ChatGPTDesktopProcess* self, std::weak_ptr<bool> alive, std::string epoch, ApplicationInputs inputs,
                   DesktopInstallationPins pins) -> platform::Task<void> {
        std::optional<DesktopApplicationResolver::Identity> identity;
        try {
            identity = co_await resolveOnWorkers(inputs, pins);
        } catch (...) {}
        const auto lock = alive.lock();
        if (!lock || !*lock) co_return;
        self->identityPreparationRunning_ = false;
        if (identity && self->identityPreparationEpoch_ == epoch && !self->qualificationScope_) {
            try {
                self->adoptApplicationIdentity(std::move(*identity), inputs.installed);
            } catch (...) {}
        }
    };
    platform::spawnDetached(*runtime_, task(this, alive_, identityPreparationEpoch_, std::move(inputs), options_.pins));
}

std::string ChatGPTDesktopProcess::beginReadQualification() {
    auto scope = platform::Uuid::random().uuidString();
    // A preparation in flight must not adopt into this qualification.
    identityPreparationEpoch_ = platform::Uuid::random().uuidString();
    descriptorQualification_.reset();
    qualificationScope_ = scope;
    qualificationRequiresQuit_ = false;
    return scope;
}

void ChatGPTDesktopProcess::endReadQualification(const std::string& scope) {
    if (!qualificationScope_ || *qualificationScope_ != scope) return;
    endAccessSwitchQualification();
}

void ChatGPTDesktopProcess::beginAccessSwitchQualification() {
    beginReadQualification();
    qualificationRequiresQuit_ = true;
}

void ChatGPTDesktopProcess::endAccessSwitchQualification() {
    descriptorQualification_.reset();
    qualificationScope_.reset();
    qualificationRequiresQuit_ = false;
}

platform::Task<void> ChatGPTDesktopProcess::prepareAccessQualification() {
    const auto scope = qualificationScope_;
    if (!scope) fail(Code::conflict);
    if (isOpeningApplication()) fail(Code::busy);
    co_await platform::checkCancellation();
    if (qualificationScope_ != scope) fail(Code::cancelled);
    const auto inputs = applicationInputs();
    const auto pins = options_.pins;
    auto identity = co_await resolveOnWorkers(inputs, pins);
    co_await platform::checkCancellation();
    if (qualificationScope_ != scope) fail(Code::cancelled);
    adoptApplicationIdentity(std::move(identity), inputs.installed);
    preflight();
    if (!appURL_) fail(Code::hostMissing);
    const auto bundle = *appURL_;
    auto snapshot = co_await inspectOnWorkers(bundle, pins);
    co_await platform::checkCancellation();
    if (qualificationScope_ != scope) fail(Code::cancelled);
    preflight();
    if (appURL_ != bundle || !applicationIdentity_ || applicationIdentity_->generation != snapshot.generation) {
        fail(Code::conflict);
    }
    preparedBundleSnapshot_ = snapshot;
    auto text = descriptor(snapshot, bundle);
    descriptorQualification_ = DescriptorQualification{snapshot.generation, std::move(text)};
}

void ChatGPTDesktopProcess::preflight() {
    const Reading reading(*this);
    if (isOpeningApplication()) fail(Code::busy);
    const auto identity = currentApplicationIdentity();
    std::set<std::string> allowed;
    if (identity.application.bundledCLIURL) allowed.insert(identity.application.bundledCLIURL->native());
    preflightStorageContext(false, allowed);
    const auto copies = running();
    for (const auto& copy : copies) {
        if (canonicalOr(copy.bundleURL) != identity.application.bundleURL) fail(Code::conflict);
    }
    if (!ChatGPTDesktopEnvironmentPolicy::supportsResourceEnvironment(environment(), identity.application.bundleURL)) {
        fail(Code::unsupportedConfiguration);
    }
    checkStoppedWorkers(copies.empty());
}

void ChatGPTDesktopProcess::preflightStorageContext(bool cliObservation, const std::set<std::string>& bundledCLIPaths) {
    options_.exclusiveInstance->ensureExclusive();
    auto current = environment();
    if (cliObservation) {
        current.erase("CODEX_CLI_PATH");
        current.erase("CODEX_APP_RUNTIME_CLI_PATH");
        if (!ChatGPTDesktopEnvironmentPolicy::supportsCLIEnvironment(current, {})) {
            fail(Code::unsupportedConfiguration);
        }
    } else if (!ChatGPTDesktopEnvironmentPolicy::supportsCLIEnvironment(current, bundledCLIPaths)) {
        fail(Code::unsupportedConfiguration);
    }
    if (const auto home = current.find("CODEX_HOME"); home != current.end()) {
        if (platform::standardPath(home->second) != platform::standardPath(options_.home)) {
            fail(Code::unsupportedConfiguration);
        }
    }
    for (const char* name : {"config.toml", "requirements.toml", "managed_config.toml"}) {
        // Only "nothing there" passes: a file, a link, a folder or an
        // unreadable folder all refuse.
        if (platform::nodePresenceError(options_.managedConfigurationFolder / name) != ENOENT) {
            fail(Code::unsupportedConfiguration);
        }
    }
    // Managed preferences ("config_toml_base64", "requirements_toml_base64")
    // have no counterpart here: they are always absent.
}

std::set<CLIWorker> ChatGPTDesktopProcess::bundledCLIWorkers() const {
    const Reading reading(*this);
    return DesktopProcessCensus::bundledCLIWorkers(knownCLIPaths_, pinnedCLIHashes(), processTable());
}

void ChatGPTDesktopProcess::checkStoppedWorkers(bool guiIsEmpty) {
    if (!guiIsEmpty && !drainingWorkers_) return;
    const auto workers = bundledCLIWorkers();
    if (drainingWorkers_) {
        for (const auto& worker : workers) {
            if (!drainingWorkers_->contains(worker)) fail(Code::conflict);
        }
        return;
    }
    if (!workers.empty()) fail(Code::busy);
}

std::string ChatGPTDesktopProcess::descriptor(const DesktopBundleQualification::Snapshot& snapshot,
                                              const std::filesystem::path& bundle) const {
    nlohmann::json members = nlohmann::json::object();
    members["asar"] = snapshot.asarHash;
    members["authentication"] = "official-cli-file";
    members["build"] = snapshot.build;
    members["bundle"] = canonicalOr(bundle).native();
    members["cli"] = snapshot.cliHash;
    members["desktopIdentityVerification"] = "human-pending";
    members["executable"] = snapshot.executableHash;
    members["home"] = options_.home.native();
    members["identifier"] = std::string(DesktopApplicationResolver::kIdentifier);
    members["policy"] = "shared-cli-file-v1";
    members["team"] = options_.pins.team;
    members["version"] = snapshot.version;
    platform::CanonicalJsonOptions json;
    json.escapeSlashes = true;
    return platform::canonicalJson(members, json);
}

std::string ChatGPTDesktopProcess::fullCurrentAccessDescriptor() {
    const Reading reading(*this);
    preflight();
    if (!appURL_ || !preparedBundleSnapshot_ || !applicationIdentity_ ||
        preparedBundleSnapshot_->generation != applicationIdentity_->generation) {
        throw Discovery(Discovery::Case::qualificationPending);
    }
    return descriptor(*preparedBundleSnapshot_, *appURL_);
}

std::string ChatGPTDesktopProcess::currentAccessDescriptor() {
    const Reading reading(*this);
    preflight();
    if (!appURL_) fail(Code::hostMissing);
    if (!applicationIdentity_) throw Discovery(Discovery::Case::qualificationPending);
    if (descriptorQualification_) {
        if (descriptorQualification_->generation == applicationIdentity_->generation) {
            return descriptorQualification_->descriptor;
        }
        fail(Code::conflict);
    }
    auto text = fullCurrentAccessDescriptor();
    if (DesktopBundleQualification::generation(*appURL_) != applicationIdentity_->generation) fail(Code::conflict);
    if (qualificationScope_) descriptorQualification_ = DescriptorQualification{applicationIdentity_->generation, text};
    return text;
}

std::string ChatGPTDesktopProcess::revalidateCurrentAccessDescriptor() {
    if (!qualificationScope_) return currentAccessDescriptor();
    const Reading reading(*this);
    preflight();
    if (!appURL_ || !descriptorQualification_) fail(Code::conflict);
    const auto qualification = *descriptorQualification_;
    if (DesktopBundleQualification::generation(*appURL_) != qualification.generation) fail(Code::conflict);
    if (fullCurrentAccessDescriptor() != qualification.descriptor) fail(Code::conflict);
    if (DesktopBundleQualification::generation(*appURL_) != qualification.generation) fail(Code::conflict);
    return qualification.descriptor;
}

platform::Task<std::string> ChatGPTDesktopProcess::revalidateCurrentAccessDescriptorAsync() {
    preflight();
    if (!appURL_ || !qualificationScope_ || !descriptorQualification_) fail(Code::conflict);
    const auto bundle = *appURL_;
    const auto scope = *qualificationScope_;
    const auto qualification = *descriptorQualification_;
    const auto pins = options_.pins;
    auto snapshot = co_await inspectOnWorkers(bundle, pins);
    co_await platform::checkCancellation();
    if (qualificationScope_ != scope) fail(Code::cancelled);
    preflight();
    if (appURL_ != bundle || snapshot.generation != qualification.generation || !applicationIdentity_ ||
        applicationIdentity_->generation != qualification.generation ||
        descriptor(snapshot, bundle) != qualification.descriptor) {
        fail(Code::conflict);
    }
    co_return qualification.descriptor;
}

std::vector<storage::DesktopAccessHostInstance> ChatGPTDesktopProcess::currentAccessInstances() {
    const Reading reading(*this);
    preflight();
    const auto copies = running();
    if (!appURL_ || copies.size() > 1) fail(Code::busy);
    std::vector<storage::DesktopAccessHostInstance> instances;
    for (const auto& copy : copies) {
        const auto bundle = canonicalOr(copy.bundleURL);
        if (bundle != canonicalOr(*appURL_)) fail(Code::conflict);
        instances.push_back({copy.pid, copy.launchedAt, bundle});
    }
    return instances;
}

} // namespace tessory::app
