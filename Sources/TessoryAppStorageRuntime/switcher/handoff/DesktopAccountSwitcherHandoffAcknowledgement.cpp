// Acknowledging a launched handoff: its journal becomes the history record
// "handoff-<ID>.history" and "journal.json" is removed, after the whole state
// (and the caller's verification, when given) was proved again around every
// step. Repeating it after success changes nothing.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using Stage = DesktopCurrentAccessSnapshot::Stage;

[[noreturn]] void failAccountSwitcherHandoffAcknowledgement(Code code) { throw DesktopSwitchError(code); }

// The operation of a "handoff-<ID>.history" name, its UUID in canonical text.
std::optional<platform::Uuid> historyOperation(std::string_view name) {
    constexpr std::string_view prefix = "handoff-";
    constexpr std::string_view suffix = ".history";
    if (name.size() != prefix.size() + 36 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    return platform::Uuid::parseCanonical(name.substr(prefix.size(), 36));
}

// Names whose presence means the directory holds more than finished
// handoffs and this switcher's own files: a claim, a retained replacement, a
// deletion or a finalization under way. Retirement then leaves everything.
bool holdsOtherState(std::string_view name) {
    return name.starts_with("owned-") || name.starts_with("retained-") || name == "account-deletion.json" ||
        name == "journal.json" || name == "previous.auth" || name == "replacement.auth" ||
        name.starts_with("ordinary-finalization");
}

} // namespace

// A handoff acknowledged before this one has served its purpose: its journal
// left "journal.json" when it was acknowledged, so no later journal depends
// on its files, and its target and original logins (copies of tokens) only
// wait for a recovery that can no longer come. Its files go, the logins
// first and the history last, so that an interruption leaves a history that
// the next acknowledgement recognises and finishes. Only the simple form is
// retired: this switcher's own history, launched or kept original, without
// a prior journal or dependencies, whose manifest names exactly its logins,
// each still holding its recorded digest (a missing one was retired
// already); anything else stays where it is, for account forgetting. The
// newest history stays, so a repeated acknowledgement still finds it.
// Called under the journal lock; a failure ends the retirement, never the
// acknowledgement, and leaves the rest for the next one.
void DesktopAccountSwitcher::retireAcknowledgedHandoffs(const DesktopSecureDirectory& directory,
                                                       const platform::Uuid& keep) const {
    try {
        auto names = nativeClosureNames(directory);
        if (std::ranges::any_of(names, holdsOtherState)) return;
        const auto read = [&](const std::string& name) { return directory.read(name, true, false); };
        for (const auto& name : names) {
            const auto id = historyOperation(name);
            if (!id || *id == keep) continue;
            const auto historyBytes = read(name);
            if (!historyBytes) continue;
            const auto journal = accessJournal(*historyBytes, true);
            if (journal.operation.id != *id || journal.priorJournalName || !journal.dependencies.empty() ||
                journal.revoked ||
                (journal.stage != Stage::launched && journal.stage != Stage::retainedOriginal)) {
                continue;
            }
            std::map<std::string, std::string> logins{{journal.targetName, journal.targetDigest}};
            if (journal.originalName && journal.originalDigest) logins.emplace(*journal.originalName, *journal.originalDigest);
            if (journal.targetName != CurrentAccessNames::target(*id) ||
                (journal.originalName && *journal.originalName != CurrentAccessNames::original(*id))) {
                continue;
            }
            const auto manifestName = CurrentAccessNames::manifest(*id);
            if (const auto manifestBytes = read(manifestName)) {
                const auto manifest = accessManifest(*manifestBytes, true);
                if (!(manifest.operation == journal.operation) || manifest.artifacts.size() != logins.size()) continue;
                bool matches = true;
                for (const auto& artifact : manifest.artifacts) {
                    const auto found = logins.find(artifact.name);
                    matches = matches && artifact.role == "auth" && found != logins.end() &&
                        found->second == artifact.digest;
                }
                if (!matches) continue;
            }
            bool intact = true;
            for (const auto& [login, expected] : logins) {
                const auto bytes = read(login);
                intact = intact && (!bytes || digest(bytes) == expected);
            }
            if (!intact) continue;
            for (const auto& [login, expected] : logins) directory.remove(login);
            directory.remove(manifestName);
            directory.remove(name);
        }
    } catch (...) {
        // What could not be retired now stays for the next acknowledgement.
    }
}

void DesktopAccountSwitcher::acknowledgeCurrentAccess(
    const DesktopCurrentAccessSnapshot& snapshot, const std::optional<DesktopCurrentAccessAcknowledgement>& verification,
    const std::stop_token& stop) {
    requireNoOrdinaryFinalizationArtifacts();
    if (stop.stop_requested() || busy_ || snapshot.stage != Stage::launched) {
        failAccountSwitcherHandoffAcknowledgement(Code::replacementActivationUnknown);
    }
    const DesktopSecureDirectory root(home_, false);
    const DesktopSecureDirectory directory(journalURL(), false);
    auto lock = acquireJournalLock(directory);
    struct Release {
        DesktopJournalLockToken& token;
        ~Release() { token.release(); }
    } release{lock};

    const auto read = [&](std::string_view name) { return directory.read(name, true, false); };
    const auto historyName = CurrentAccessNames::history(snapshot.operation.id);
    if (read("account-deletion.json")) failAccountSwitcherHandoffAcknowledgement(Code::busy);
    const auto journalBytes = read("journal.json");
    if (!journalBytes) {
        const auto history = read(historyName);
        if (history) {
            const auto recorded = accessJournal(*history, true);
            if (recorded.snapshot() == snapshot) return;
        }
        failAccountSwitcherHandoffAcknowledgement(Code::conflict);
    }
    const auto journal = accessJournal(*journalBytes, true);
    const auto capture = configuration(root);
    const auto authBytes = readHostAuthorization(root, true, false);
    auto lastNow = now();
    auto lastUp = clock_->uptime();

    const auto validateState = [&] {
        requireNoOrdinaryFinalizationArtifacts();
        const auto wall = now();
        const auto up = clock_->uptime();
        if (stop.stop_requested() || wall < lastNow || up < lastUp) {
            failAccountSwitcherHandoffAcknowledgement(Code::expiredGrant);
        }
        lastNow = wall;
        lastUp = up;
        directory.verifyLocation(journalURL());
        root.verifyLocation(home_);
        validateConfiguration(capture, root);
        struct stat status {};
        if (::fstat(root.fd(), &status) != 0 || static_cast<std::uint64_t>(status.st_dev) != journal.rootDevice ||
            static_cast<std::uint64_t>(status.st_ino) != journal.rootInode) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
        if (capture.generation() != journal.configurationGeneration) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        if (!(journal.snapshot() == snapshot) || journal.revoked ||
            revokedReplacementIDs_.contains(journal.operation.id)) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
        if (read("account-deletion.json")) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        if (read("journal.json") != journalBytes) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        const auto auth = readHostAuthorization(root, true, false);
        if (auth != authBytes) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        if (!verification) {
            if (!auth || *digest(auth) != snapshot.targetDigest) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
            return;
        }
        const auto& check = *verification;
        const auto& source = check.source;
        if (!(check.snapshot == snapshot) || check.descriptor != journal.descriptor) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        if (check.operation.targetBindingID != snapshot.operation.targetBindingID ||
            check.operation.accountID != snapshot.operation.accountID ||
            check.operation.userID != snapshot.operation.userID || revokedReplacementIDs_.contains(check.operation.id)) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
        if (wall < check.verifiedAt || !(wall < check.validUntil) || !(check.validUntil > check.verifiedAt) ||
            check.validUntil > check.verifiedAt + std::chrono::seconds(120)) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
        if (!ownerIdentifier_ || source.owner != *ownerIdentifier_ || source.channel != *ownerIdentifier_) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
        if (source.rootDevice != static_cast<std::uint64_t>(status.st_dev) ||
            source.rootInode != static_cast<std::uint64_t>(status.st_ino) ||
            source.configurationGeneration != capture.generation()) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
        if (source.journalDigest != digest(journalBytes) || source.journalOwner != ownerIdentifier_ ||
            source.journalStage != std::optional<std::string>("launched")) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
        if (!auth || source.authDigest != digest(auth)) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        DesktopLoginGrant login;
        try {
            login = DesktopLoginGrant::decodeAuth(*auth, true, allowsOwnedSelectedWorkspace());
        } catch (const std::exception&) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
        if (login.accountID != snapshot.operation.accountID || login.userID != snapshot.operation.userID) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
        if (login.replacementDigest() != check.grantDigest || source.originalGrantDigest != check.grantDigest) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
    };
    const auto verify = [&] {
        const auto dependencies = accessDependencies(journalBytes, directory);
        if (!verification) return;
        auto* host = dynamic_cast<DesktopCurrentAccessHost*>(host_.get());
        if (host == nullptr) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        if (host->currentAccessDescriptor() != verification->descriptor) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        if (verification->source.backupDigest != std::optional<std::string>(dependencyDigest(dependencies))) {
            failAccountSwitcherHandoffAcknowledgement(Code::conflict);
        }
    };
    const auto validateAcknowledgement = [&] {
        validateState();
        verify();
        validateState();
    };

    validateState();
    verify();
    validateState();
    const auto history = read(historyName);
    if (history && history != journalBytes) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
    if (!history) {
        platform::faultPoint("switcher.handoff.acknowledge.history");
        writeAccessArtifact(*journalBytes, historyName, std::nullopt, directory,
                            DesktopCurrentAccessFailure::Phase::acknowledging, validateAcknowledgement);
    }
    validateAcknowledgement();
    if (read(historyName) != journalBytes) failAccountSwitcherHandoffAcknowledgement(Code::conflict);
    validateState();
    platform::faultPoint("switcher.handoff.acknowledge.removeJournal");
    directory.remove("journal.json");
    if (read("journal.json")) failAccountSwitcherHandoffAcknowledgement(Code::storage);
    heldOriginalStopped_ = false;
    retireAcknowledgedHandoffs(directory, snapshot.operation.id);
}

} // namespace tessory::storage
