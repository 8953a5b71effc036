// The recovery-artefact guard: runs a caller's step on the records of one
// saved account only while no recovery artefact of this switcher ties the
// account's login to it, and only while the journal directory stays byte for
// byte as inspected (a snapshot of name to digest, taken before, around and
// after the step).

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/switcher/records/DesktopJournalDirectoryListing.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <map>
#include <set>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherArtifactGuard(Code code) { throw DesktopSwitchError(code); }

bool isLoginName(std::string_view name) { return name.ends_with(".auth") || name.ends_with(".target"); }

} // namespace

// One inspection of the journal directory for one account: the logins each
// record claims (own and foreign), and the digest of every file it read.
struct DesktopAccountSwitcher::GuardSnapshot {
    std::string accountID;
    std::string userID;
    const DesktopSecureDirectory* directory = nullptr;
    std::map<std::string, std::set<std::string>> owned;
    std::map<std::string, std::set<std::string>> foreign;

    bool matching(const std::optional<std::string>& account, const std::optional<std::string>& user) const {
        return account && user && *account == accountID && *user == userID;
    }

    std::map<std::string, std::string> take(const DesktopAccountSwitcher& switcher);

private:
    std::optional<platform::Bytes> read(const std::string& name) const { return directory->read(name, true, false); }
    std::map<std::string, std::set<std::string>>& claims(bool ownedRecord) { return ownedRecord ? owned : foreign; }

    void ordinaryFinalization(const DesktopAccountSwitcher& switcher, std::map<std::string, std::string>& recorded);
    void record(const DesktopAccountSwitcher& switcher, const std::string& name, const platform::Bytes& bytes);
    void ownershipRecord(const DesktopAccountSwitcher& switcher, const platform::Bytes& bytes);
    void manifest(const DesktopAccountSwitcher& switcher, const std::string& name, const platform::Bytes& bytes);
    void journal(const DesktopAccountSwitcher& switcher, const std::string& name, const platform::Bytes& bytes);
    void references(const DesktopAccountSwitcher& switcher, const platform::Bytes& bytes, bool ownedRecord);
    void verifyLogins(const DesktopAccountSwitcher& switcher, const std::map<std::string, std::string>& recorded);
};

void DesktopAccountSwitcher::withNoOwnedAccountRecoveryArtifacts(
    const std::string& accountID, const std::string& userID,
    const std::function<void(const std::function<void()>&)>& body, const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
    if (busy_ || heldOriginalStopped_ || acknowledgingReplacement_ || activeReplacementOperation_ || accountID.empty() ||
        userID.empty() || !ownerIdentifier_) {
        failAccountSwitcherArtifactGuard(Code::busy);
    }
    BusyScope busy(*this);
    const DesktopSecureDirectory directory(journalURL(), true);
    auto lock = acquireJournalLock(directory);
    struct LockRelease {
        DesktopJournalLockToken& lock;
        ~LockRelease() { lock.release(); }
    } release{lock};
    // A private write killed mid-way leaves only its own ".tessory-<UUID>"
    // temporary; cleared under the lock, or the listing below would refuse
    // every later forgetting for ever. Any other ".tessory-" name still refuses.
    sweepPrivateWriteLeftovers(directory);

    GuardSnapshot guard{accountID, userID, &directory, {}, {}};
    const auto first = guardSnapshot(guard);
    const auto revalidate = [&] {
        if (stop.stop_requested()) throw platform::CancellationError();
        if (heldOriginalStopped_ || acknowledgingReplacement_ || activeReplacementOperation_) failAccountSwitcherArtifactGuard(Code::conflict);
        GuardSnapshot again{accountID, userID, &directory, {}, {}};
        if (guardSnapshot(again) != first) failAccountSwitcherArtifactGuard(Code::conflict);
    };
    revalidate();
    body(revalidate);
    revalidate();
}

std::map<std::string, std::string> DesktopAccountSwitcher::guardSnapshot(GuardSnapshot& guard) const {
    return guard.take(*this);
}

std::map<std::string, std::string> DesktopAccountSwitcher::GuardSnapshot::take(const DesktopAccountSwitcher& switcher) {
    directory->verifyLocation(switcher.journalURL());
    const auto names = listJournalDirectory(*directory, 8192, Code::conflict);
    for (const auto& name : names) {
        if (name == AccountArtifactDeletion::kFileName || name.starts_with(".tessory-") ||
            name.starts_with("cancelled-")) {
            failAccountSwitcherArtifactGuard(Code::conflict);
        }
    }
    std::map<std::string, std::string> recorded;
    ordinaryFinalization(switcher, recorded);
    for (const auto& name : names) {
        if (name != "journal.json" && !isAccountArtifactName(name)) continue;
        const auto bytes = read(name);
        if (!bytes) failAccountSwitcherArtifactGuard(Code::conflict);
        recorded[name] = *digest(bytes);
        if (!isLoginName(name)) record(switcher, name, *bytes);
    }
    verifyLogins(switcher, recorded);
    return recorded;
}

// A pending ordinary finalization of another account is recorded; of this
// one (or of no pool), it stops the guard.
void DesktopAccountSwitcher::GuardSnapshot::ordinaryFinalization(const DesktopAccountSwitcher& switcher,
                                                                 std::map<std::string, std::string>& recorded) {
    if (!switcher.ordinaryArtifactMayExist("ordinary-finalization.json") &&
        !switcher.ordinaryArtifactMayExist("ordinary-finalization.required")) {
        return;
    }
    const DesktopSecureDirectory root(switcher.home_, false);
    const auto witness = switcher.readOrdinaryWitness(root, *directory);
    if (!witness || !witness->first.pool || matching(witness->first.pool->accountID, witness->first.pool->userID)) {
        failAccountSwitcherArtifactGuard(Code::conflict);
    }
    recorded["ordinary-finalization.json"] = *digest(witness->second);
    if (const auto marker = switcher.readOrdinaryRequired(root, *directory)) {
        recorded["ordinary-finalization.required"] = *digest(marker->second);
    }
}

void DesktopAccountSwitcher::GuardSnapshot::record(const DesktopAccountSwitcher& switcher, const std::string& name,
                                                   const platform::Bytes& bytes) {
    if (name.starts_with("owned-")) {
        ownershipRecord(switcher, bytes);
    } else if (name.ends_with(".manifest")) {
        manifest(switcher, name, bytes);
    } else {
        journal(switcher, name, bytes);
    }
}

void DesktopAccountSwitcher::GuardSnapshot::ownershipRecord(const DesktopAccountSwitcher& switcher,
                                                            const platform::Bytes& bytes) {
    RetainedArtifactOwnership record;
    try {
        record = RetainedArtifactOwnership::decode(bytes);
    } catch (const std::exception&) {
        failAccountSwitcherArtifactGuard(Code::conflict);
    }
    if (record.mode != RetainedArtifactOwnership::kMode || record.version != 1 || record.owner.empty() ||
        !isAccountArtifactName(record.artifactName) || !isLoginName(record.artifactName) ||
        !isLowercaseDigest(record.artifactDigest)) {
        failAccountSwitcherArtifactGuard(Code::conflict);
    }
    claims(switcher.ownerIdentifier_ && *switcher.ownerIdentifier_ == record.owner)[record.artifactName].insert(
        record.artifactDigest);
}

// An own manifest of this account stops the guard; every manifest claims its
// artefacts and the logins its journals reference.
void DesktopAccountSwitcher::GuardSnapshot::manifest(const DesktopAccountSwitcher& switcher, const std::string& name,
                                                     const platform::Bytes& bytes) {
    const auto manifest = switcher.accessManifest(bytes, false);
    if (name != CurrentAccessNames::manifest(manifest.operation.id)) failAccountSwitcherArtifactGuard(Code::conflict);
    const bool ownedRecord = switcher.ownerIdentifier_ && *switcher.ownerIdentifier_ == manifest.owner;
    if (ownedRecord) {
        bool subject = matching(manifest.operation.accountID, manifest.operation.userID);
        for (const auto& artifact : manifest.artifacts) subject = subject || matching(artifact.accountID, artifact.userID);
        if (subject) failAccountSwitcherArtifactGuard(Code::conflict);
    }
    for (const auto& artifact : manifest.artifacts) {
        claims(ownedRecord)[artifact.name].insert(artifact.digest);
        if (artifact.role != "journal") continue;
        if (const auto journal = read(artifact.name)) {
            if (digest(journal) != artifact.digest) failAccountSwitcherArtifactGuard(Code::conflict);
            references(switcher, *journal, ownedRecord);
        }
    }
}

// A handoff, replacement or foreign ordinary journal (live, history or kept
// copy): an own one of this account stops the guard.
void DesktopAccountSwitcher::GuardSnapshot::journal(const DesktopAccountSwitcher& switcher, const std::string& name,
                                                    const platform::Bytes& bytes) {
    const auto own = [&](const std::string& owner) {
        return switcher.ownerIdentifier_ && *switcher.ownerIdentifier_ == owner;
    };
    std::optional<CurrentAccessJournal> access;
    try {
        access = CurrentAccessJournal::decode(bytes);
    } catch (const std::exception&) {
    }
    if (access && access->mode == CurrentAccessJournal::kMode && access->version == 1 && !access->owner.empty()) {
        const auto journal = switcher.accessJournal(bytes, false);
        if (name != "journal.json" && name != CurrentAccessNames::history(journal.operation.id) &&
            !name.ends_with(".journal")) {
            failAccountSwitcherArtifactGuard(Code::conflict);
        }
        const bool ownedRecord = own(journal.owner);
        if (ownedRecord && matching(journal.operation.accountID, journal.operation.userID)) failAccountSwitcherArtifactGuard(Code::conflict);
        references(switcher, bytes, ownedRecord);
        return;
    }
    std::optional<ReplacementJournal> held;
    try {
        held = switcher.replacement(bytes, false);
    } catch (const DesktopSwitchError& error) {
        if (error.errorCase() != Code::storage) throw;
    }
    if (held) {
        if (name != "journal.json" && name != "retained-" + held->operation.id.uuidString() + ".json" &&
            !name.ends_with(".journal")) {
            failAccountSwitcherArtifactGuard(Code::conflict);
        }
        const bool ownedRecord = own(held->owner);
        if (ownedRecord && matching(held->operation.accountID, held->operation.userID)) failAccountSwitcherArtifactGuard(Code::conflict);
        references(switcher, bytes, ownedRecord);
        return;
    }
    const auto journal = Journal::decode(bytes);
    if (!journal || (journal->ownerIdentifier && journal->ownerIdentifier->empty()) || switcher.owns(*journal)) {
        failAccountSwitcherArtifactGuard(Code::conflict);
    }
    references(switcher, bytes, false);
}

// The logins a journal's bytes depend on, after the journal itself was read
// as the record it claims to be.
void DesktopAccountSwitcher::GuardSnapshot::references(const DesktopAccountSwitcher& switcher,
                                                       const platform::Bytes& bytes, bool ownedRecord) {
    std::optional<CurrentAccessJournal> access;
    try {
        access = CurrentAccessJournal::decode(bytes);
    } catch (const std::exception&) {
    }
    if (access && access->mode == CurrentAccessJournal::kMode) {
        switcher.accessJournal(bytes, false);
    } else {
        std::optional<ReplacementJournal> held;
        try {
            held = switcher.replacement(bytes, false);
        } catch (const DesktopSwitchError& error) {
            if (error.errorCase() != Code::storage) throw;
        }
        if (!held) {
            const auto journal = Journal::decode(bytes);
            if (!journal || (journal->ownerIdentifier && journal->ownerIdentifier->empty())) failAccountSwitcherArtifactGuard(Code::conflict);
        }
    }
    for (const auto& [name, value] : switcher.declaredJournalDependencies(bytes)) {
        if (!isAccountArtifactName(name) || !isLowercaseDigest(value)) failAccountSwitcherArtifactGuard(Code::conflict);
        claims(ownedRecord)[name].insert(value);
    }
}

// Every claimed or present login: an own claim names its one digest, a
// foreign claim covers it, or it is no login of this account.
void DesktopAccountSwitcher::GuardSnapshot::verifyLogins(const DesktopAccountSwitcher& switcher,
                                                         const std::map<std::string, std::string>& recorded) {
    std::set<std::string> verify;
    for (const auto& [name, digests] : owned) verify.insert(name);
    for (const auto& [name, value] : recorded) {
        if (isLoginName(name)) verify.insert(name);
    }
    for (const auto& name : verify) {
        const auto bytes = read(name);
        const auto own = owned.find(name);
        if (!bytes) {
            if (own != owned.end()) failAccountSwitcherArtifactGuard(Code::conflict);
            continue;
        }
        const auto hash = *digest(bytes);
        if (own != owned.end()) {
            if (own->second.size() != 1 || *own->second.begin() != hash) failAccountSwitcherArtifactGuard(Code::conflict);
        } else if (const auto other = foreign.find(name); other != foreign.end() && other->second.contains(hash)) {
            continue;
        }
        if (isLoginName(name)) {
            const auto login = switcher.decodeHostGrant(*bytes);
            if (matching(login.accountID, login.userID)) failAccountSwitcherArtifactGuard(Code::conflict);
        }
    }
}

} // namespace tessory::storage
