// The recovery-artefact guard: runs a caller's step on the records of one
// saved account only while no recovery artefact of this switcher ties the
// account's login to it, and only while the journal directory stays byte for
// byte as inspected (a snapshot of name to digest, taken before, around and
// after the step).

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/switcher/DesktopJournalDirectoryListing.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"

#include <map>
#include <set>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Code;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

bool isLoginName(std::string_view name) { return name.ends_with(".auth") || name.ends_with(".target"); }

} // namespace

struct DesktopAccountSwitcher::GuardSnapshot {
    std::string accountID;
    std::string userID;
    const DesktopSecureDirectory* directory = nullptr;
    std::map<std::string, std::set<std::string>> owned;
    std::map<std::string, std::set<std::string>> foreign;

    bool matching(const std::optional<std::string>& account, const std::optional<std::string>& user) const {
        return account && user && *account == accountID && *user == userID;
    }
};

void DesktopAccountSwitcher::withNoOwnedAccountRecoveryArtifacts(
    const std::string& accountID, const std::string& userID,
    const std::function<void(const std::function<void()>&)>& body) {
    if (busy_ || heldOriginalStopped_ || acknowledgingReplacement_ || activeReplacementOperation_ || accountID.empty() ||
        userID.empty() || !ownerIdentifier_) {
        fail(Code::busy);
    }
    BusyScope busy(*this);
    const DesktopSecureDirectory directory(journalURL(), true);
    auto lock = acquireJournalLock(directory);
    struct LockRelease {
        DesktopJournalLockToken& lock;
        ~LockRelease() { lock.release(); }
    } release{lock};
    sweepPrivateWriteLeftovers(directory);

    GuardSnapshot guard{accountID, userID, &directory, {}, {}};
    const auto first = guardSnapshot(guard);
    const auto revalidate = [&] {
        if (heldOriginalStopped_ || acknowledgingReplacement_ || activeReplacementOperation_) fail(Code::conflict);
        GuardSnapshot again{accountID, userID, &directory, {}, {}};
        if (guardSnapshot(again) != first) fail(Code::conflict);
    };
    revalidate();
    body(revalidate);
    revalidate();
}

std::map<std::string, std::string> DesktopAccountSwitcher::guardSnapshot(GuardSnapshot& guard) const {
    const auto& directory = *guard.directory;
    directory.verifyLocation(journalURL());
    const auto names = listJournalDirectory(directory, 8192, Code::conflict);
    for (const auto& name : names) {
        if (name == AccountArtifactDeletion::kFileName || name.starts_with(".tessory-") ||
            name.starts_with("cancelled-")) {
            fail(Code::conflict);
        }
    }
    std::map<std::string, std::string> recorded;
    const auto read = [&](const std::string& name) { return directory.read(name, true, false); };
    const auto own = [&](const std::string& owner) { return ownerIdentifier_ && *ownerIdentifier_ == owner; };
    const auto references = [&](const platform::Bytes& bytes, bool owned) {
        std::optional<CurrentAccessJournal> access;
        try {
            access = CurrentAccessJournal::decode(bytes);
        } catch (const std::exception&) {
        }
        if (access && access->mode == CurrentAccessJournal::kMode) {
            accessJournal(bytes, false);
        } else {
            std::optional<ReplacementJournal> held;
            try {
                held = replacement(bytes, false);
            } catch (const DesktopSwitchError& error) {
                if (error.errorCase() != Code::storage) throw;
            }
            if (!held) {
                const auto journal = Journal::decode(bytes);
                if (!journal || (journal->ownerIdentifier && journal->ownerIdentifier->empty())) fail(Code::conflict);
            }
        }
        for (const auto& [name, value] : declaredJournalDependencies(bytes)) {
            if (!isAccountArtifactName(name) || !isLowercaseDigest(value)) fail(Code::conflict);
            (owned ? guard.owned : guard.foreign)[name].insert(value);
        }
    };

    if (ordinaryArtifactMayExist("ordinary-finalization.json") ||
        ordinaryArtifactMayExist("ordinary-finalization.required")) {
        const DesktopSecureDirectory root(home_, false);
        const auto witness = readOrdinaryWitness(root, directory);
        if (!witness || !witness->first.pool ||
            guard.matching(witness->first.pool->accountID, witness->first.pool->userID)) {
            fail(Code::conflict);
        }
        recorded["ordinary-finalization.json"] = *digest(witness->second);
        if (const auto marker = readOrdinaryRequired(root, directory)) {
            recorded["ordinary-finalization.required"] = *digest(marker->second);
        }
    }

    for (const auto& name : names) {
        if (name != "journal.json" && !isAccountArtifactName(name)) continue;
        const auto bytes = read(name);
        if (!bytes) fail(Code::conflict);
        recorded[name] = *digest(bytes);
        if (isLoginName(name)) continue;
        if (name.starts_with("owned-")) {
            RetainedArtifactOwnership record;
            try {
                record = RetainedArtifactOwnership::decode(*bytes);
            } catch (const std::exception&) {
                fail(Code::conflict);
            }
            if (record.mode != RetainedArtifactOwnership::kMode || record.version != 1 || record.owner.empty() ||
                !isAccountArtifactName(record.artifactName) || !isLoginName(record.artifactName) ||
                !isLowercaseDigest(record.artifactDigest)) {
                fail(Code::conflict);
            }
            (own(record.owner) ? guard.owned : guard.foreign)[record.artifactName].insert(record.artifactDigest);
            continue;
        }
        if (name.ends_with(".manifest")) {
            const auto manifest = accessManifest(*bytes, false);
            if (name != CurrentAccessNames::manifest(manifest.operation.id)) fail(Code::conflict);
            const bool owned = own(manifest.owner);
            if (owned) {
                bool subject = guard.matching(manifest.operation.accountID, manifest.operation.userID);
                for (const auto& artifact : manifest.artifacts) {
                    subject = subject || guard.matching(artifact.accountID, artifact.userID);
                }
                if (subject) fail(Code::conflict);
            }
            for (const auto& artifact : manifest.artifacts) {
                (owned ? guard.owned : guard.foreign)[artifact.name].insert(artifact.digest);
                if (artifact.role != "journal") continue;
                if (const auto journal = read(artifact.name)) {
                    if (digest(journal) != artifact.digest) fail(Code::conflict);
                    references(*journal, owned);
                }
            }
            continue;
        }
        std::optional<CurrentAccessJournal> access;
        try {
            access = CurrentAccessJournal::decode(*bytes);
        } catch (const std::exception&) {
        }
        if (access && access->mode == CurrentAccessJournal::kMode && access->version == 1 && !access->owner.empty()) {
            const auto journal = accessJournal(*bytes, false);
            if (name != "journal.json" && name != CurrentAccessNames::history(journal.operation.id) &&
                !name.ends_with(".journal")) {
                fail(Code::conflict);
            }
            const bool owned = own(journal.owner);
            if (owned && guard.matching(journal.operation.accountID, journal.operation.userID)) fail(Code::conflict);
            references(*bytes, owned);
            continue;
        }
        std::optional<ReplacementJournal> held;
        try {
            held = replacement(*bytes, false);
        } catch (const DesktopSwitchError& error) {
            if (error.errorCase() != Code::storage) throw;
        }
        if (held) {
            if (name != "journal.json" && name != "retained-" + held->operation.id.uuidString() + ".json" &&
                !name.ends_with(".journal")) {
                fail(Code::conflict);
            }
            const bool owned = own(held->owner);
            if (owned && guard.matching(held->operation.accountID, held->operation.userID)) fail(Code::conflict);
            references(*bytes, owned);
            continue;
        }
        const auto journal = Journal::decode(*bytes);
        if (!journal || (journal->ownerIdentifier && journal->ownerIdentifier->empty()) || owns(*journal)) {
            fail(Code::conflict);
        }
        references(*bytes, false);
    }

    std::set<std::string> verify;
    for (const auto& [name, digests] : guard.owned) verify.insert(name);
    for (const auto& [name, value] : recorded) {
        if (isLoginName(name)) verify.insert(name);
    }
    for (const auto& name : verify) {
        const auto bytes = read(name);
        const auto owned = guard.owned.find(name);
        if (!bytes) {
            if (owned != guard.owned.end()) fail(Code::conflict);
            continue;
        }
        const auto hash = *digest(bytes);
        if (owned != guard.owned.end()) {
            if (owned->second.size() != 1 || *owned->second.begin() != hash) fail(Code::conflict);
        } else if (const auto foreign = guard.foreign.find(name);
                   foreign != guard.foreign.end() && foreign->second.contains(hash)) {
            continue;
        }
        if (isLoginName(name)) {
            const auto login = decodeHostGrant(*bytes);
            if (guard.matching(login.accountID, login.userID)) fail(Code::conflict);
        }
    }
    return recorded;
}

} // namespace tessory::storage
