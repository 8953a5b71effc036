// Whether a current-access handoff may start now: a capture of the host and
// the Codex home and two confirmations that read everything again, without a
// lock; and the snapshot of the handoff recorded in "journal.json".

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using Phase = DesktopCurrentAccessFailure::Phase;
using Check = DesktopCurrentAccessFailure::Check;
using Stage = DesktopCurrentAccessSnapshot::Stage;

[[noreturn]] void failAccountSwitcherHandoffAdmission(Code code) { throw DesktopSwitchError(code); }

bool isEarly(Stage stage) { return stage == Stage::prepared || stage == Stage::writing; }
bool isSettled(Stage stage) { return stage == Stage::launched || stage == Stage::retainedOriginal; }

} // namespace

DesktopCurrentAccessAdmission DesktopAccountSwitcher::currentAccessHandoffAdmission(const std::string& channel) {
    lastCurrentAccessFailure_.reset();
    const auto forced = [this]() {
        lastCurrentAccessFailure_ = DesktopCurrentAccessFailure{Phase::admission, Check::capturedSource};
        failAccountSwitcherHandoffAdmission(Code::conflict);
    };
    const auto under = [this](Check check, auto&& body) { return diagnoseAccess(Phase::admission, check, body); };
    try {
        // Capture.
        requireNoOrdinaryFinalizationArtifacts();
        auto* host = dynamic_cast<DesktopCurrentAccessHost*>(host_.get());
        if (busy_ || !ownerIdentifier_ || host == nullptr) failAccountSwitcherHandoffAdmission(Code::unsupportedConfiguration);
        // The host's capture is of one moment; its confirmation below is of a later one.
        auto capturing = host->holdReading();
        under(Check::hostDescriptor, [&] { host->preflight(); });
        const auto descriptor = under(Check::hostDescriptor, [&] { return host->currentAccessDescriptor(); });
        const auto instances = under(Check::hostInstances, [&] { return host->currentAccessInstances(); });
        capturing.reset();
        if (instances.size() >= 2) failAccountSwitcherHandoffAdmission(Code::busy);
        const DesktopSecureDirectory root(home_, false);
        const auto capture = under(Check::configuration, [&] { return configuration(root); });
        // The login handed over must stay the command line's file-based
        // ChatGPT login, not reach another provider or endpoint.
        under(Check::configuration, [&] { checkConfigurationStructure(capture.bytes); });
        struct stat rootStatus {};
        if (::fstat(root.fd(), &rootStatus) != 0) failAccountSwitcherHandoffAdmission(Code::storage);
        const auto auth = under(Check::auth, [&] { return readHostAuthorization(root, true, false); });

        const bool directoryExists = *journalDirectoryExists(root);
        std::unique_ptr<DesktopSecureDirectory> directory;
        std::optional<platform::Bytes> journalBytes;
        std::map<std::string, std::string> dependencies;
        std::optional<CurrentAccessJournal> pending;
        if (directoryExists) {
            directory = std::make_unique<DesktopSecureDirectory>(journalURL(), false);
            if (under(Check::journal, [&] { return directory->read("account-deletion.json", true, false); })) {
                failAccountSwitcherHandoffAdmission(Code::busy);
            }
            journalBytes = under(Check::journal, [&] { return directory->read("journal.json", true, false); });
            dependencies = under(Check::artifacts, [&] { return accessDependencies(journalBytes, *directory); });
            if (journalBytes) {
                try {
                    pending = accessJournal(*journalBytes, true);
                } catch (const DesktopSwitchError&) {}
            }
        }
        const auto authDigest = digest(auth);
        if (pending) {
            if (pending->rootDevice != static_cast<std::uint64_t>(rootStatus.st_dev) ||
                pending->rootInode != static_cast<std::uint64_t>(rootStatus.st_ino) ||
                pending->configurationGeneration != capture.generation()) {
                forced();
            }
            if (isSettled(pending->stage)) {
                if (!auth) forced();
                DesktopLoginGrant login;
                try {
                    login = decodeHostGrant(*auth);
                } catch (const std::exception&) {
                    forced();
                }
                if (login.accountID != pending->operation.accountID || login.userID != pending->operation.userID) {
                    forced();
                }
            } else if (!auth) {
                if (pending->originalDigest) forced();
            } else if (isEarly(pending->stage)) {
                const bool original = pending->originalDigest && *pending->originalDigest == *authDigest;
                const bool target = pending->stage == Stage::writing && pending->targetDigest == *authDigest;
                if (!original && !target) forced();
            } else {
                const bool original = pending->originalDigest && *pending->originalDigest == *authDigest;
                if (pending->targetDigest != *authDigest && !original) forced();
            }
        }
        std::optional<DesktopLoginGrant> grant;
        // The command line's API-key login is no login a handoff keeps aside
        // and restores: refused as what it is, not as a bad target.
        if (auth && DesktopLoginGrant::isAPIKeyLogin(*auth)) throw DesktopSwitchError(DesktopSwitchError::Case::apiKeyLogin);
        if (auth) grant = decodeHostGrant(*auth);
        const auto lastRefreshAt = readSourceRefresh(auth);

        // Two confirmations: everything read again must be the same.
        const auto confirm = [&](bool first) {
            under(Check::configuration, [&] {
                if (!first) root.verifyLocation(home_);
                validateConfiguration(capture, root);
            });
            if (first) {
                root.verifyLocation(home_);
                if (directory) directory->verifyLocation(journalURL());
            } else if (directory) {
                directory->verifyLocation(journalURL());
            }
            if (under(Check::auth, [&] { return readHostAuthorization(root, true, false); }) != auth) forced();
            if (directory &&
                under(Check::journal, [&] { return directory->read("journal.json", true, false); }) != journalBytes) {
                forced();
            }
            if (*journalDirectoryExists(root) != directoryExists) forced();
            if (first) {
                const auto confirming = host->holdReading();
                if (under(Check::hostDescriptor, [&] { return host->currentAccessDescriptor(); }) != descriptor) {
                    forced();
                }
                if (under(Check::hostInstances, [&] { return host->currentAccessInstances(); }) != instances) {
                    forced();
                }
                if (directory && under(Check::artifacts, [&] {
                                     return accessDependencies(journalBytes, *directory);
                                 }) != dependencies) {
                    forced();
                }
            } else if (directory &&
                       under(Check::journal, [&] { return directory->read("account-deletion.json", true, false); })) {
                forced();
            }
        };
        confirm(true);
        confirm(false);

        DesktopCurrentAccessAdmission admission;
        auto& source = admission.source;
        source.owner = *ownerIdentifier_;
        source.channel = channel;
        // Linux's full device number: narrowing it could make two file
        // systems look alike.
        source.rootDevice = static_cast<std::uint64_t>(rootStatus.st_dev);
        source.rootInode = static_cast<std::uint64_t>(rootStatus.st_ino);
        source.configurationGeneration = capture.generation();
        source.authDigest = authDigest;
        source.journalDigest = digest(journalBytes);
        if (journalBytes) source.journalOwner = *ownerIdentifier_;
        if (pending) source.journalStage = std::string(platform::toRaw(pending->stage));
        source.backupDigest = dependencyDigest(dependencies);
        if (grant) source.originalGrantDigest = grant->replacementDigest();
        admission.descriptor = descriptor;
        admission.instances = instances;
        admission.grant = std::move(grant);
        admission.lastRefreshAt = lastRefreshAt;
        requireNoOrdinaryFinalizationArtifacts();
        return admission;
    } catch (...) {
        recordAccessFailure(std::current_exception(), Phase::admission, Check::capturedSource);
        throw;
    }
}

std::optional<DesktopCurrentAccessSnapshot> DesktopAccountSwitcher::currentAccessHandoffSnapshot() {
    if (busy_) return std::nullopt;
    const DesktopSecureDirectory root(home_, false);
    if (!*journalDirectoryExists(root)) return std::nullopt;
    const DesktopSecureDirectory directory(journalURL(), false);
    const auto bytes = directory.read("journal.json", true, false);
    if (!bytes) return std::nullopt;
    try {
        return accessJournal(*bytes, true).snapshot();
    } catch (const DesktopSwitchError&) {
        return std::nullopt;
    }
}

} // namespace tessory::storage
