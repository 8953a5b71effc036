// The inventory forgetting takes before it writes its deletion journal: which
// files are the account's artefacts, which files of other accounts that this
// switcher's records claim must stay unchanged meanwhile (each covered by an
// own ownership record, written here when missing), and whether the switch
// journal goes with the account.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/switcher/records/DesktopJournalDirectoryListing.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <map>
#include <set>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherForgetInventory(Code code) { throw DesktopSwitchError(code); }

bool isLoginNameAccountSwitcherForgetInventory(std::string_view name) { return name.ends_with(".auth") || name.ends_with(".target"); }

struct Inventory {
    std::set<std::string> claimed;
    std::map<std::string, std::string> claimedDigests;
    std::set<std::string> journalNames;
    std::set<std::string> foreignJournalNames;
    std::map<std::string, std::string> foreignJournalDigests;
    std::map<std::string, std::set<std::string>> foreignClaims;
    std::set<platform::Uuid> foreignOperations;
    std::map<std::string, RetainedArtifactOwnership> ownRecords;
    std::map<std::string, platform::Bytes> ownRetained;
    std::map<std::string, CurrentAccessArtifactManifest> ownManifests;
    std::map<std::string, CurrentAccessJournal> ownHistories;
    std::map<std::string, platform::Bytes> kept;
    bool finalizationBelongs = false;
    bool journalRecognized = false;
    bool journalBelongs = false;

    void claim(const std::string& name, const std::optional<std::string>& digest, bool strict = false) {
        claimed.insert(name);
        if (!digest) return;
        const auto [entry, inserted] = claimedDigests.emplace(name, *digest);
        if (!inserted && entry->second != *digest) {
            if (strict) failAccountSwitcherForgetInventory(Code::conflict);
            entry->second = *digest;
        }
    }
    std::optional<std::string> claimedDigest(const std::string& name) const {
        const auto found = claimedDigests.find(name);
        if (found == claimedDigests.end()) return std::nullopt;
        return found->second;
    }
};

} // namespace

// One deletion plan: the inventory of the journal directory in the numbered
// steps below, then the artefacts that go and the dependencies that must stay.
class DesktopAccountSwitcher::DeletionPlanner {
public:
    DeletionPlanner(DesktopAccountSwitcher& switcher, ForgetContext& context)
        : switcher_(switcher), context_(context), directory_(*context.directory), root_(switcher.home_, false) {}

    std::optional<std::pair<AccountArtifactDeletion, platform::Bytes>> plan() {
        pendingFinalization();
        switchJournal();
        const auto names = listJournalDirectory(directory_, 8192, Code::storage);
        ownershipRecords(names);
        retainedJournals(names);
        handoffManifests(names);
        handoffHistories(names);
        loginCopies(names);
        directory_.verifyLocation(switcher_.journalURL());
        claimedArtifacts();
        retainedJournalsThatGo();
        manifestsThatGo();
        historiesThatGo();
        if (artifacts_.empty() && !inventory_.journalBelongs) return std::nullopt;
        ownershipRecordsThatGo();
        coveredDependencies();
        if (artifacts_.size() > AccountArtifactDeletion::kMaximumArtifacts ||
            dependencies_.size() > AccountArtifactDeletion::kMaximumDependencies) {
            failAccountSwitcherForgetInventory(Code::conflict);
        }
        return record();
    }

private:
    bool own(const std::string& owner) const {
        return switcher_.ownerIdentifier_ && *switcher_.ownerIdentifier_ == owner;
    }
    bool isSubjectOperation(const DesktopReplacementOperation& operation) const {
        return operation.accountID == context_.accountID && operation.userID == context_.userID;
    }
    // The account's login: a supported login of the subject. Content that is
    // no login at all is nobody's.
    std::optional<bool> subjectLogin(const platform::Bytes& bytes) const {
        try {
            const auto login = switcher_.decodeHostGrant(bytes);
            return context_.isSubject(login.accountID, login.userID);
        } catch (const DesktopSwitchError&) {
            return std::nullopt;
        }
    }
    platform::Bytes readListed(const std::string& name) const {
        auto bytes = context_.read(name);
        if (!bytes) failAccountSwitcherForgetInventory(Code::conflict);
        return std::move(*bytes);
    }
    static std::optional<std::string> digest(const std::optional<platform::Bytes>& bytes) {
        return DesktopAccountSwitcher::digest(bytes);
    }

    // 1. A pending ordinary finalization.
    void pendingFinalization() {
        if (switcher_.ordinaryArtifactMayExist("ordinary-finalization.json"))
            witness_ = switcher_.readOrdinaryWitness(root_, directory_);
        marker_ = switcher_.readOrdinaryRequired(root_, directory_);
        std::optional<platform::Uuid> binding;
        if (witness_) {
            const auto& pool = witness_->first.pool;
            inventory_.finalizationBelongs = pool && context_.isSubject(pool->accountID, pool->userID);
            if (pool) binding = pool->bindingID;
        } else if (marker_) {
            inventory_.finalizationBelongs = context_.isSubject(marker_->first.accountID, marker_->first.userID);
            binding = marker_->first.bindingID;
        }
        if (inventory_.finalizationBelongs && binding && !context_.bindingIDs.contains(*binding)) failAccountSwitcherForgetInventory(Code::conflict);
    }

    // 2. and 3. The switch journal.
    void switchJournal() {
        journalBytes_ = context_.read("journal.json");
        if (!journalBytes_) return;
        if (inventory_.finalizationBelongs) {
            const auto recorded = witness_ ? witness_->first.source.journalDigest : marker_->first.journalDigest;
            if (digest(journalBytes_) != recorded) failAccountSwitcherForgetInventory(Code::conflict);
        }
        if (const auto journal = Journal::decode(*journalBytes_)) {
            ordinaryJournal(*journal);
            return;
        }
        std::optional<ReplacementJournal> held;
        try {
            held = switcher_.replacement(*journalBytes_, true);
        } catch (const DesktopSwitchError&) {
        }
        inventory_.journalRecognized = true;
        if (held) {
            replacementJournal(*held);
            return;
        }
        std::optional<CurrentAccessJournal> access;
        try {
            access = switcher_.accessJournal(*journalBytes_, true);
        } catch (const DesktopSwitchError&) {
            failAccountSwitcherForgetInventory(Code::conflict);
        }
        accessJournal(*access);
    }

    void ordinaryJournal(const Journal& journal) {
        if (switcher_.owns(journal)) {
            inventory_.journalRecognized = true;
            inventory_.journalNames.insert("previous.auth");
            inventory_.claim("previous.auth", journal.original);
            inventory_.journalBelongs = inventory_.finalizationBelongs;
        } else {
            inventory_.foreignJournalNames.insert({"previous.auth", "replacement.auth"});
            if (journal.original) inventory_.foreignJournalDigests["previous.auth"] = *journal.original;
        }
    }

    void replacementJournal(const ReplacementJournal& held) {
        inventory_.journalBelongs = isSubjectOperation(held.operation);
        const auto original = held.originalArtifactName.value_or("previous.auth");
        inventory_.journalNames.insert({original, "replacement.auth"});
        inventory_.claim(original, held.originalDigest);
        inventory_.claim("replacement.auth", held.qualifiedAuthDigest);
        if (inventory_.journalBelongs) switcher_.revokedReplacementIDs_.insert(held.operation.id);
    }

    void accessJournal(const CurrentAccessJournal& access) {
        inventory_.journalBelongs = isSubjectOperation(access.operation);
        auto merged = access.dependencies;
        const auto [entry, inserted] = merged.emplace(access.targetName, access.targetDigest);
        if (!inserted && entry->second != access.targetDigest) entry->second.clear();
        for (const auto& [name, value] : merged) {
            if (!isLoginNameAccountSwitcherForgetInventory(name)) continue;
            inventory_.journalNames.insert(name);
            inventory_.claim(name, value);
        }
        if (access.originalName && access.originalDigest) {
            inventory_.journalNames.insert(*access.originalName);
            inventory_.claim(*access.originalName, access.originalDigest);
        }
        if (inventory_.journalBelongs) switcher_.revokedReplacementIDs_.insert(access.operation.id);
    }

    // 4. The listing; 5. to 8. the records in it.
    // 5. Ownership records: own ones claim their artefact, foreign ones guard it.
    void ownershipRecords(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            if (!name.starts_with("owned-") || !isAccountArtifactName(name)) continue;
            const auto bytes = readListed(name);
            RetainedArtifactOwnership record;
            try {
                record = RetainedArtifactOwnership::decode(bytes);
            } catch (const std::exception&) {
                failAccountSwitcherForgetInventory(Code::conflict);
            }
            if (record.mode != RetainedArtifactOwnership::kMode || record.version != 1 || record.owner.empty() ||
                !isAccountArtifactName(record.artifactName) || !isLoginNameAccountSwitcherForgetInventory(record.artifactName)) {
                failAccountSwitcherForgetInventory(Code::conflict);
            }
            if (own(record.owner)) {
                inventory_.claim(record.artifactName, record.artifactDigest, true);
                inventory_.ownRecords[name] = record;
            } else {
                inventory_.foreignClaims[record.artifactName].insert(record.artifactDigest);
            }
        }
    }

    // 6. Retained replacement journals and the login copies they name.
    void retainedJournals(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            if (!name.starts_with("retained-") || !name.ends_with(".json") || !isAccountArtifactName(name)) continue;
            const auto bytes = readListed(name);
            ReplacementJournal journal;
            try {
                journal = switcher_.replacement(bytes, false);
            } catch (const DesktopSwitchError&) {
                failAccountSwitcherForgetInventory(Code::conflict);
            }
            const auto base = "retained-" + journal.operation.id.uuidString();
            if (name != base + ".json") failAccountSwitcherForgetInventory(Code::conflict);
            if (own(journal.owner)) {
                journal = switcher_.replacement(bytes, true);
                inventory_.ownRetained[name] = bytes;
                inventory_.claim(base + ".auth", journal.originalDigest);
                inventory_.claim(base + ".target", journal.qualifiedAuthDigest);
                if (journal.originalArtifactName && *journal.originalArtifactName != "previous.auth") {
                    inventory_.claim(*journal.originalArtifactName, journal.originalDigest);
                }
            } else {
                inventory_.foreignOperations.insert(journal.operation.id);
                inventory_.foreignClaims[base + ".auth"].insert(journal.originalDigest);
                inventory_.foreignClaims[journal.originalArtifactName.value_or("previous.auth")].insert(
                    journal.originalDigest);
                if (journal.qualifiedAuthDigest)
                    inventory_.foreignClaims[base + ".target"].insert(*journal.qualifiedAuthDigest);
            }
        }
    }

    // 7. Handoff manifests and every artefact they list.
    void handoffManifests(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            if (!name.starts_with("handoff-") || !name.ends_with(".manifest")) continue;
            const auto bytes = readListed(name);
            const auto manifest = switcher_.accessManifest(bytes, false);
            if (name != CurrentAccessNames::manifest(manifest.operation.id)) failAccountSwitcherForgetInventory(Code::conflict);
            if (own(manifest.owner)) {
                inventory_.ownManifests[name] = manifest;
                inventory_.kept[name] = bytes;
                for (const auto& artifact : manifest.artifacts) ownManifestArtifact(artifact);
            } else {
                for (const auto& artifact : manifest.artifacts) foreignManifestArtifact(artifact);
            }
        }
    }

    void ownManifestArtifact(const CurrentAccessArtifactManifest::Artifact& artifact) {
        const auto file = context_.read(artifact.name);
        if (!file) return;
        if (digest(file) != artifact.digest) failAccountSwitcherForgetInventory(Code::conflict);
        if (artifact.role != "auth") {
            inventory_.kept[artifact.name] = *file;
            return;
        }
        const auto login = switcher_.decodeHostGrant(*file);
        if ((artifact.accountID && *artifact.accountID != login.accountID) ||
            (artifact.userID && *artifact.userID != login.userID)) {
            failAccountSwitcherForgetInventory(Code::conflict);
        }
        inventory_.claim(artifact.name, artifact.digest);
    }

    void foreignManifestArtifact(const CurrentAccessArtifactManifest::Artifact& artifact) {
        inventory_.foreignClaims[artifact.name].insert(artifact.digest);
        if (artifact.role != "journal") return;
        const auto file = context_.read(artifact.name);
        if (!file || digest(file) != artifact.digest) failAccountSwitcherForgetInventory(Code::conflict);
        for (const auto& [dependency, value] : switcher_.declaredJournalDependencies(*file)) {
            inventory_.foreignClaims[dependency].insert(value);
        }
    }

    // 8. Handoff history records and the logins they depend on.
    void handoffHistories(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            if (!name.starts_with("handoff-") || !name.ends_with(".history")) continue;
            const auto bytes = readListed(name);
            CurrentAccessJournal journal;
            try {
                journal = CurrentAccessJournal::decode(bytes);
            } catch (const std::exception&) {
                failAccountSwitcherForgetInventory(Code::conflict);
            }
            if (journal.mode != CurrentAccessJournal::kMode || journal.version != 1 ||
                name != CurrentAccessNames::history(journal.operation.id)) {
                failAccountSwitcherForgetInventory(Code::conflict);
            }
            auto entries = journal.dependencies;
            entries[journal.targetName] = journal.targetDigest;
            if (journal.originalName && journal.originalDigest)
                entries[*journal.originalName] = *journal.originalDigest;
            if (own(journal.owner)) {
                journal = switcher_.accessJournal(bytes, true);
                inventory_.kept[name] = bytes;
                for (const auto& [entry, value] : entries) {
                    if (isLoginNameAccountSwitcherForgetInventory(entry)) inventory_.claim(entry, value, true);
                }
                inventory_.ownHistories[name] = std::move(journal);
            } else {
                for (const auto& [entry, value] : entries) inventory_.foreignClaims[entry].insert(value);
            }
        }
    }

    // 9. Login copies: every one is claimed, guarded by another record, or
    // proved to be no login of the subject.
    void loginCopies(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            if (!isAccountArtifactName(name) || !isLoginNameAccountSwitcherForgetInventory(name)) continue;
            loginCopy(name);
        }
    }

    void loginCopy(const std::string& name) {
        const auto bytes = context_.read(name);
        if (bytes && foreignlyClaimed(name, *bytes)) {
            if (inventory_.claimed.contains(name) && subjectLogin(*bytes).value_or(false)) failAccountSwitcherForgetInventory(Code::conflict);
            unclaim(name);
            return;
        }
        if (name == "previous.auth" || name == "replacement.auth") {
            if (inventory_.journalNames.contains(name) || inventory_.foreignJournalNames.contains(name) ||
                inventory_.claimedDigest(name)) {
                return;
            }
            requireNoSubjectLogin(name);
            return;
        }
        const auto dash = name.find('-');
        const auto dot = name.rfind('.');
        const auto id = platform::Uuid::parse(std::string_view(name).substr(dash + 1, dot - dash - 1));
        if (!id) failAccountSwitcherForgetInventory(Code::conflict);
        if (inventory_.foreignOperations.contains(*id)) {
            unclaim(name);
            return;
        }
        if (!inventory_.claimed.contains(name) || !inventory_.claimedDigest(name)) requireNoSubjectLogin(name);
    }

    bool foreignlyClaimed(const std::string& name, const platform::Bytes& bytes) const {
        const auto hash = *digest(bytes);
        const auto foreign = inventory_.foreignClaims.find(name);
        const auto foreignJournal = inventory_.foreignJournalDigests.find(name);
        return (foreign != inventory_.foreignClaims.end() && foreign->second.contains(hash)) ||
            (foreignJournal != inventory_.foreignJournalDigests.end() && foreignJournal->second == hash);
    }

    void unclaim(const std::string& name) {
        inventory_.claimed.erase(name);
        inventory_.claimedDigests.erase(name);
    }

    // An unclaimed copy, read again: it must be a login, of someone else.
    void requireNoSubjectLogin(const std::string& name) const {
        const auto again = context_.read(name);
        if (!again) failAccountSwitcherForgetInventory(Code::conflict);
        const auto login = switcher_.decodeHostGrant(*again);
        if (context_.isSubject(login.accountID, login.userID)) failAccountSwitcherForgetInventory(Code::conflict);
    }

    // 11. The artefacts: the finalization's files, the subject's claimed logins.
    void claimedArtifacts() {
        if (inventory_.finalizationBelongs) {
            if (witness_) artifacts_["ordinary-finalization.json"] = *digest(witness_->second);
            if (marker_) artifacts_["ordinary-finalization.required"] = *digest(marker_->second);
        }
        for (const auto& name : inventory_.claimed) {
            const auto bytes = context_.read(name);
            if (!bytes) continue;
            const auto subject = subjectLogin(*bytes);
            const auto expected = inventory_.claimedDigest(name);
            if (!subject) {
                if (name == "previous.auth" && inventory_.journalRecognized && inventory_.finalizationBelongs) {
                    if (expected != digest(bytes)) failAccountSwitcherForgetInventory(Code::conflict);
                    continue;
                }
                failAccountSwitcherForgetInventory(Code::conflict);
            }
            if (!*subject) continue;
            if (!expected || *expected != digest(bytes)) failAccountSwitcherForgetInventory(Code::conflict);
            artifacts_[name] = *expected;
        }
    }

    // Own retained journals of the subject, or of a login that goes.
    void retainedJournalsThatGo() {
        for (const auto& [name, bytes] : inventory_.ownRetained) {
            const auto journal = switcher_.replacement(bytes, true);
            const auto base = "retained-" + journal.operation.id.uuidString();
            if (isSubjectOperation(journal.operation) || artifacts_.contains(base + ".auth") ||
                artifacts_.contains(base + ".target")) {
                artifacts_[name] = *digest(bytes);
            }
        }
    }

    // Own manifests that list the subject or an artefact that goes, with the
    // journals they list.
    void manifestsThatGo() {
        for (const auto& [name, manifest] : inventory_.ownManifests) {
            bool belongs = isSubjectOperation(manifest.operation);
            for (const auto& artifact : manifest.artifacts) {
                belongs = belongs || context_.isSubject(artifact.accountID, artifact.userID) ||
                    artifacts_.contains(artifact.name);
            }
            if (!belongs) continue;
            artifacts_[name] = *digest(inventory_.kept.at(name));
            for (const auto& artifact : manifest.artifacts) {
                const auto kept = inventory_.kept.find(artifact.name);
                if (artifact.role == "journal" && kept != inventory_.kept.end())
                    artifacts_[artifact.name] = *digest(kept->second);
            }
        }
    }

    // Own histories of the subject or depending on an artefact that goes,
    // with the prior journal they name.
    void historiesThatGo() {
        for (const auto& [name, journal] : inventory_.ownHistories) {
            bool belongs = isSubjectOperation(journal.operation) || artifacts_.contains(journal.targetName) ||
                (journal.originalName && artifacts_.contains(*journal.originalName));
            for (const auto& [dependency, value] : journal.dependencies)
                belongs = belongs || artifacts_.contains(dependency);
            if (!belongs) continue;
            artifacts_[name] = *digest(inventory_.kept.at(name));
            if (journal.priorJournalName) {
                const auto kept = inventory_.kept.find(*journal.priorJournalName);
                if (kept != inventory_.kept.end()) artifacts_[*journal.priorJournalName] = *digest(kept->second);
            }
        }
    }

    // 13. Own ownership records of artefacts go with them.
    void ownershipRecordsThatGo() {
        for (const auto& [file, record] : inventory_.ownRecords) {
            if (!artifacts_.contains(record.artifactName)) continue;
            const auto bytes = context_.read(file);
            if (!bytes) failAccountSwitcherForgetInventory(Code::conflict);
            artifacts_[file] = *digest(bytes);
        }
    }

    // 14. Dependencies, each covered by an own ownership record.
    void coveredDependencies() {
        for (const auto& name : inventory_.claimed) {
            if (artifacts_.contains(name)) continue;
            const auto bytes = context_.read(name);
            if (!bytes) continue;
            const auto expected = inventory_.claimedDigest(name);
            if (!expected || *expected != digest(bytes)) failAccountSwitcherForgetInventory(Code::conflict);
            dependencies_[name] = *expected;
            if (!coveredByOwnRecord(name, *expected)) writeOwnershipRecord(name, *expected, *bytes);
        }
    }

    bool coveredByOwnRecord(const std::string& name, const std::string& expected) {
        bool covered = false;
        for (const auto& [file, record] : inventory_.ownRecords) {
            if (record.artifactName != name || record.artifactDigest != expected) continue;
            const auto recordBytes = context_.read(file);
            if (!recordBytes) failAccountSwitcherForgetInventory(Code::conflict);
            dependencies_[file] = *digest(recordBytes);
            covered = true;
        }
        return covered;
    }

    void writeOwnershipRecord(const std::string& name, const std::string& expected, const platform::Bytes& bytes) {
        if (!switcher_.ownerIdentifier_) failAccountSwitcherForgetInventory(Code::conflict);
        RetainedArtifactOwnership record;
        record.owner = *switcher_.ownerIdentifier_;
        record.artifactName = name;
        record.artifactDigest = expected;
        const auto encoded = record.encode();
        const auto file = "owned-" + platform::Uuid::random().uuidString() + ".json";
        if (context_.read(file)) failAccountSwitcherForgetInventory(Code::conflict);
        platform::faultPoint("switcher.forget.writeOwnership");
        switcher_.writeAccessArtifact(encoded, file, std::nullopt, directory_,
                                      DesktopCurrentAccessFailure::Phase::acknowledging, [] {});
        if (context_.read(file) != encoded) failAccountSwitcherForgetInventory(Code::conflict);
        if (context_.read(name) != bytes) failAccountSwitcherForgetInventory(Code::conflict);
        dependencies_[file] = *digest(encoded);
    }

    std::pair<AccountArtifactDeletion, platform::Bytes> record() {
        AccountArtifactDeletion record;
        record.owner = switcher_.ownerIdentifier_;
        record.accountID = context_.accountID;
        record.userID = context_.userID;
        record.journalDigest = digest(journalBytes_);
        bool journalNameIsArtifact = false;
        for (const auto& name : inventory_.journalNames)
            journalNameIsArtifact = journalNameIsArtifact || artifacts_.contains(name);
        record.invalidateJournal =
            inventory_.journalRecognized && (inventory_.journalBelongs || journalNameIsArtifact);
        record.artifacts = std::move(artifacts_);
        record.dependencies = std::move(dependencies_);
        auto bytes = record.encode();
        return std::make_pair(std::move(record), std::move(bytes));
    }

    DesktopAccountSwitcher& switcher_;
    ForgetContext& context_;
    const DesktopSecureDirectory& directory_;
    const DesktopSecureDirectory root_;
    Inventory inventory_;
    std::optional<WitnessReading> witness_;
    std::optional<MarkerReading> marker_;
    std::optional<platform::Bytes> journalBytes_;
    std::map<std::string, std::string> artifacts_;
    std::map<std::string, std::string> dependencies_;
};

std::optional<std::pair<AccountArtifactDeletion, platform::Bytes>>
DesktopAccountSwitcher::planDeletion(ForgetContext& context) {
    return DeletionPlanner(*this, context).plan();
}

} // namespace tessory::storage
