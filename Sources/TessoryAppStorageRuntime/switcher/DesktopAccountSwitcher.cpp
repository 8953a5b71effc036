#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

bool endsWithAny(std::string_view text, std::initializer_list<std::string_view> suffixes, std::string_view& found) {
    for (const auto suffix : suffixes) {
        if (text.ends_with(suffix)) {
            found = suffix;
            return true;
        }
    }
    return false;
}

// "<prefix><UUID><suffix>" with a canonical 8-4-4-4-12 UUID in either case.
bool artifactWithIdentifier(std::string_view name, std::string_view prefix,
                            std::initializer_list<std::string_view> suffixes) {
    if (!name.starts_with(prefix)) return false;
    std::string_view suffix;
    if (!endsWithAny(name, suffixes, suffix)) return false;
    if (name.size() < prefix.size() + suffix.size()) return false;
    const auto identifier = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return identifier.size() == 36 && platform::Uuid::parse(identifier).has_value();
}

} // namespace

DesktopAccountSwitcher::DesktopAccountSwitcher(Configuration configuration)
    : home_(std::move(configuration.home)), configurationUserHome_(std::move(configuration.configurationUserHome)),
      externalConfigurationProvider_(configuration.externalConfigurationProvider), host_(std::move(configuration.host)),
      ownerIdentifier_(std::move(configuration.ownerIdentifier)), hostTeamIdentifier_(std::move(configuration.hostTeamIdentifier)), namespace_(configuration.journalNamespace),
      clock_(configuration.clock != nullptr ? configuration.clock : &platform::SystemClock::shared()) {
    if (!host_) throw std::invalid_argument("desktop account switcher: no host");
    // The development namespace belongs to its one owner; anything else is a
    // wiring mistake, refused without ending the process.
    if (namespace_ == DesktopAccountJournalNamespace::dev2Local && ownerIdentifier_ != kLocalOwner) {
        throw std::invalid_argument("desktop account switcher: unexpected owner for the local namespace");
    }
}

bool DesktopAccountSwitcher::allowsOwnedSelectedWorkspace() const {
    return namespace_ == DesktopAccountJournalNamespace::legacy &&
        (ownerIdentifier_ == kLegacyOwner || ownerIdentifier_ == kStableOwner);
}

bool DesktopAccountSwitcher::owns(const Journal& journal) const {
    if (!journal.ownerIdentifier) return !ownerIdentifier_ || *ownerIdentifier_ == kLegacyOwner;
    return ownerIdentifier_ && *ownerIdentifier_ == *journal.ownerIdentifier;
}

void DesktopAccountSwitcher::installLocalSession(const std::shared_ptr<DesktopLocalHostSession>& session) {
    if (!session) fail(Code::conflict);
    const bool installed = localSession_.lock() != nullptr;
    session->validateInstallation(namespace_, home_, installed);
    localSession_ = session;
    localSessionInstalled_ = true;
}

std::optional<std::string> DesktopAccountSwitcher::digest(const std::optional<platform::Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    return platform::sha256Hex(*bytes);
}

bool DesktopAccountSwitcher::isAccountArtifactName(std::string_view name) {
    if (name == "previous.auth" || name == "replacement.auth") return true;
    return artifactWithIdentifier(name, "owned-", {".json"}) ||
        artifactWithIdentifier(name, "handoff-", {".target", ".journal", ".manifest", ".history"}) ||
        artifactWithIdentifier(name, "original-", {".auth", ".target", ".json"}) ||
        artifactWithIdentifier(name, "retained-", {".auth", ".target", ".json"});
}

// ---- guards ----

void DesktopAccountSwitcher::localSessionCheck() const {
    if (namespace_ != DesktopAccountJournalNamespace::dev2Local) return;
    const auto session = attachedSession();
    if (!session) fail(Code::recoveryRequired);
    session->validate();
}

bool DesktopAccountSwitcher::ordinaryArtifactMayExist(std::string_view name) const {
    const std::filesystem::path path = journalURL() / std::string(name);
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return true;
    return errno != ENOENT;
}

void DesktopAccountSwitcher::requireNoOrdinaryFinalizationArtifacts() const {
    localSessionCheck();
    // In the development namespace the ordinary directory's fence is the
    // session's own; the guard looks at this switcher's directory.
    if (ordinaryArtifactMayExist("ordinary-finalization.json") ||
        ordinaryArtifactMayExist("ordinary-finalization.required")) {
        fail(Code::recoveryRequired);
    }
}

bool DesktopAccountSwitcher::hostRunningWithNoOrdinaryFinalization() const {
    const bool running = host_->isRunning();
    requireNoOrdinaryFinalizationArtifacts();
    return running;
}

void DesktopAccountSwitcher::validateConfiguration(const DesktopConfigurationSnapshot& snapshot,
                                                   const DesktopSecureDirectory& root) const {
    snapshot.validate(root, home_, configurationUserHome_, externalConfigurationProvider_);
}

// Lock order, second step: the journal lock, taken only while the busy flag is
// set (or by a query that holds no other lock) and before "auth.lock".
DesktopJournalLockToken DesktopAccountSwitcher::acquireJournalLock(const DesktopSecureDirectory& directory) const {
    platform::faultPoint("switcher.lock.journal");
    if (namespace_ == DesktopAccountJournalNamespace::dev2Local) {
        const auto session = attachedSession();
        if (!session) fail(Code::recoveryRequired);
        return session->borrowedLock(directory);
    }
    return DesktopJournalLockToken(directory.lock());
}

DesktopLoginGrant DesktopAccountSwitcher::decodeHostGrant(platform::ByteView bytes) const {
    return DesktopLoginGrant::decodeAuth(bytes, true, allowsOwnedSelectedWorkspace());
}

// Lock order, third step: "auth.lock" shared, for this one read.
std::optional<platform::Bytes> DesktopAccountSwitcher::readHostAuthorization(const DesktopSecureDirectory& root,
                                                                             bool requirePrivate,
                                                                             bool rejectForeignReadACL) const {
    localSessionCheck();
    platform::faultPoint("switcher.lock.auth");
    DesktopCodexAuthFileLock lock(root, DesktopCodexAuthFileLock::Access::read);
    auto bytes = root.read("auth.json", requirePrivate, rejectForeignReadACL);
    lock.revalidate();
    lock.release();
    return bytes;
}

// Lock order, third step: "auth.lock" exclusive for the compare-and-write and
// its read-back, under the journal lock the caller holds.
void DesktopAccountSwitcher::writeHostAuthorization(platform::ByteView bytes, const DesktopSecureDirectory& root,
                                                    const std::optional<std::string>& expectedDigest,
                                                    const std::function<void()>& beforeWrite) const {
    localSessionCheck();
    platform::faultPoint("switcher.lock.auth");
    DesktopCodexAuthFileLock lock(root, DesktopCodexAuthFileLock::Access::write);
    root.verifyLocation(home_);
    lock.revalidate();
    const auto current = root.read("auth.json", false, true);
    if (digest(current) != expectedDigest) fail(Code::conflict);
    if (beforeWrite) beforeWrite();
    localSessionCheck();
    if (namespace_ == DesktopAccountJournalNamespace::dev2Local || localSessionInstalled_) {
        const auto session = attachedSession();
        if (!session) fail(Code::recoveryRequired);
        session->willMutate();
    }
    lock.revalidate();
    platform::faultPoint("switcher.auth.beforeWrite");
    root.write(bytes, "auth.json", DiagnosticOperation::writeAuthorization);
    platform::faultPoint("switcher.auth.afterWrite");
    ReadbackScope scope;
    const auto readBack = root.read("auth.json", true, true);
    if (!readBack || !std::equal(readBack->begin(), readBack->end(), bytes.begin(), bytes.end())) fail(Code::conflict);
    lock.revalidate();
    scope.succeeded();
    lock.release();
    // Another program waiting on the lock may write from here on.
    platform::faultPoint("switcher.auth.released");
}

platform::Task<void> DesktopAccountSwitcher::quitHostNormally() {
    localSessionCheck();
    if (const auto session = attachedSession()) session->willMutate();
    platform::faultPoint("switcher.host.quit");
    co_await host_->quitNormally();
}

platform::Task<void> DesktopAccountSwitcher::launchHostNormally() {
    localSessionCheck();
    if (const auto session = attachedSession()) session->willMutate();
    platform::faultPoint("switcher.host.launch");
    co_await host_->launch();
}

void DesktopAccountSwitcher::writeJournalFile(const DesktopSecureDirectory& directory, platform::ByteView bytes,
                                              std::string_view name) const {
    platform::faultPoint(name == "journal.json" ? "switcher.journal.write" : "switcher.artifact.write");
    directory.write(bytes, name,
                    name == "journal.json" ? DiagnosticOperation::writeJournal : DiagnosticOperation::writeArtifact);
}

// ---- access failures ----

void DesktopAccountSwitcher::recordAccessFailure(const std::exception_ptr& error,
                                                 DesktopCurrentAccessFailure::Phase phase,
                                                 DesktopCurrentAccessFailure::Check check) {
    try {
        std::rethrow_exception(error);
    } catch (const DesktopSwitchError& switchError) {
        if (switchError.errorCase() == Code::conflict && !lastCurrentAccessFailure_) {
            lastCurrentAccessFailure_ = DesktopCurrentAccessFailure{phase, check};
        }
    } catch (...) {}
}

} // namespace tessory::storage
