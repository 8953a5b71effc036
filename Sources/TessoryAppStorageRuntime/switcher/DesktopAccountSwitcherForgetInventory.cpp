// The inventory forgetting takes before it writes its deletion journal: which
// files are the account's artefacts, which files of other accounts that this
// switcher's records claim must stay unchanged meanwhile (each covered by an
// own ownership record, written here when missing), and whether the switch
// journal goes with the account.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/switcher/DesktopJournalDirectoryListing.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <map>
#include <set>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Code;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

bool isLoginName(std::string_view name) { return name.ends_with(".auth") || name.ends_with(".target"); }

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
            if (strict) fail(Code::conflict);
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

std::optional<std::pair<AccountArtifactDeletion, platform::Bytes>>
DesktopAccountSwitcher::planDeletion(ForgetContext& context) {
    auto& directory = *context.directory;
    Inventory inventory;
    const auto own = [&](const std::string& owner) { return ownerIdentifier_ && *ownerIdentifier_ == owner; };
    const auto isSubjectOperation = [&](const DesktopReplacementOperation& operation) {
        return operation.accountID == context.accountID && operation.userID == context.userID;
    };
    // The account's login: a supported login of the subject. Content that is
    // no login at all is nobody's.
    const auto subjectLogin = [&](const platform::Bytes& bytes) -> std::optional<bool> {
        try {
            const auto login = decodeHostGrant(bytes);
            return context.isSubject(login.accountID, login.userID);
        } catch (const DesktopSwitchError&) {
            return std::nullopt;
        }
    };

    // 1. A pending ordinary finalization.
    const DesktopSecureDirectory root(home_, false);
    std::optional<WitnessReading> witness;
    if (ordinaryArtifactMayExist("ordinary-finalization.json")) witness = readOrdinaryWitness(root, directory);
    const auto marker = readOrdinaryRequired(root, directory);
    std::optional<platform::Uuid> binding;
    if (witness) {
        const auto& pool = witness->first.pool;
        inventory.finalizationBelongs = pool && context.isSubject(pool->accountID, pool->userID);
        if (pool) binding = pool->bindingID;
    } else if (marker) {
        inventory.finalizationBelongs = context.isSubject(marker->first.accountID, marker->first.userID);
        binding = marker->first.bindingID;
    }
    if (inventory.finalizationBelongs && binding && !context.bindingIDs.contains(*binding)) fail(Code::conflict);

    // 2. and 3. The switch journal.
    const auto journalBytes = context.read("journal.json");
    if (journalBytes && inventory.finalizationBelongs) {
        const auto recorded = witness ? witness->first.source.journalDigest : marker->first.journalDigest;
        if (digest(journalBytes) != recorded) fail(Code::conflict);
    }
    if (journalBytes) {
        if (const auto journal = Journal::decode(*journalBytes)) {
            if (owns(*journal)) {
                inventory.journalRecognized = true;
                inventory.journalNames.insert("previous.auth");
                inventory.claim("previous.auth", journal->original);
                inventory.journalBelongs = inventory.finalizationBelongs;
            } else {
                inventory.foreignJournalNames.insert({"previous.auth", "replacement.auth"});
                if (journal->original) inventory.foreignJournalDigests["previous.auth"] = *journal->original;
            }
        } else {
            std::optional<ReplacementJournal> held;
            try {
                held = replacement(*journalBytes, true);
            } catch (const DesktopSwitchError&) {
            }
            std::optional<CurrentAccessJournal> access;
            if (!held) {
                try {
                    access = accessJournal(*journalBytes, true);
                } catch (const DesktopSwitchError&) {
                    fail(Code::conflict);
                }
            }
            inventory.journalRecognized = true;
            if (held) {
                inventory.journalBelongs = isSubjectOperation(held->operation);
                const auto original = held->originalArtifactName.value_or("previous.auth");
                inventory.journalNames.insert({original, "replacement.auth"});
                inventory.claim(original, held->originalDigest);
                inventory.claim("replacement.auth", held->qualifiedAuthDigest);
                if (inventory.journalBelongs) revokedReplacementIDs_.insert(held->operation.id);
            } else {
                inventory.journalBelongs = isSubjectOperation(access->operation);
                auto merged = access->dependencies;
                const auto [entry, inserted] = merged.emplace(access->targetName, access->targetDigest);
                if (!inserted && entry->second != access->targetDigest) entry->second.clear();
                for (const auto& [name, value] : merged) {
                    if (!isLoginName(name)) continue;
                    inventory.journalNames.insert(name);
                    inventory.claim(name, value);
                }
                if (access->originalName && access->originalDigest) {
                    inventory.journalNames.insert(*access->originalName);
                    inventory.claim(*access->originalName, access->originalDigest);
                }
                if (inventory.journalBelongs) revokedReplacementIDs_.insert(access->operation.id);
            }
        }
    }

    // 4. The listing; 5. to 8. the records in it.
    const auto names = listJournalDirectory(directory, 8192, Code::storage);
    const auto readListed = [&](const std::string& name) {
        auto bytes = context.read(name);
        if (!bytes) fail(Code::conflict);
        return std::move(*bytes);
    };
    for (const auto& name : names) {
        if (!name.starts_with("owned-") || !isAccountArtifactName(name)) continue;
        const auto bytes = readListed(name);
        RetainedArtifactOwnership record;
        try {
            record = RetainedArtifactOwnership::decode(bytes);
        } catch (const std::exception&) {
            fail(Code::conflict);
        }
        if (record.mode != RetainedArtifactOwnership::kMode || record.version != 1 ||
            !isAccountArtifactName(record.artifactName) || !isLoginName(record.artifactName)) {
            fail(Code::conflict);
        }
        if (own(record.owner)) {
            inventory.claim(record.artifactName, record.artifactDigest, true);
            inventory.ownRecords[name] = record;
        } else {
            inventory.foreignClaims[record.artifactName].insert(record.artifactDigest);
        }
    }
    for (const auto& name : names) {
        if (!name.starts_with("retained-") || !name.ends_with(".json") || !isAccountArtifactName(name)) continue;
        const auto bytes = readListed(name);
        ReplacementJournal journal;
        try {
            journal = replacement(bytes, false);
        } catch (const DesktopSwitchError&) {
            fail(Code::conflict);
        }
        const auto base = "retained-" + journal.operation.id.uuidString();
        if (name != base + ".json") fail(Code::conflict);
        if (own(journal.owner)) {
            journal = replacement(bytes, true);
            inventory.ownRetained[name] = bytes;
            inventory.claim(base + ".auth", journal.originalDigest);
            inventory.claim(base + ".target", journal.qualifiedAuthDigest);
            if (journal.originalArtifactName && *journal.originalArtifactName != "previous.auth") {
                inventory.claim(*journal.originalArtifactName, journal.originalDigest);
            }
        } else {
            inventory.foreignOperations.insert(journal.operation.id);
            inventory.foreignClaims[base + ".auth"].insert(journal.originalDigest);
            inventory.foreignClaims[journal.originalArtifactName.value_or("previous.auth")].insert(
                journal.originalDigest);
            if (journal.qualifiedAuthDigest) inventory.foreignClaims[base + ".target"].insert(*journal.qualifiedAuthDigest);
        }
    }
    for (const auto& name : names) {
        if (!name.starts_with("handoff-") || !name.ends_with(".manifest")) continue;
        const auto bytes = readListed(name);
        const auto manifest = accessManifest(bytes, false);
        if (name != CurrentAccessNames::manifest(manifest.operation.id)) fail(Code::conflict);
        if (own(manifest.owner)) {
            inventory.ownManifests[name] = manifest;
            inventory.kept[name] = bytes;
            for (const auto& artifact : manifest.artifacts) {
                const auto file = context.read(artifact.name);
                if (!file) continue;
                if (digest(file) != artifact.digest) fail(Code::conflict);
                if (artifact.role == "auth") {
                    const auto login = decodeHostGrant(*file);
                    if ((artifact.accountID && *artifact.accountID != login.accountID) ||
                        (artifact.userID && *artifact.userID != login.userID)) {
                        fail(Code::conflict);
                    }
                    inventory.claim(artifact.name, artifact.digest);
                } else {
                    inventory.kept[artifact.name] = *file;
                }
            }
        } else {
            for (const auto& artifact : manifest.artifacts) {
                inventory.foreignClaims[artifact.name].insert(artifact.digest);
                if (artifact.role != "journal") continue;
                const auto file = context.read(artifact.name);
                if (!file || digest(file) != artifact.digest) fail(Code::conflict);
                for (const auto& [dependency, value] : declaredJournalDependencies(*file)) {
                    inventory.foreignClaims[dependency].insert(value);
                }
            }
        }
    }
    for (const auto& name : names) {
        if (!name.starts_with("handoff-") || !name.ends_with(".history")) continue;
        const auto bytes = readListed(name);
        CurrentAccessJournal journal;
        try {
            journal = CurrentAccessJournal::decode(bytes);
        } catch (const std::exception&) {
            fail(Code::conflict);
        }
        if (journal.mode != CurrentAccessJournal::kMode || journal.version != 1 ||
            name != CurrentAccessNames::history(journal.operation.id)) {
            fail(Code::conflict);
        }
        auto entries = journal.dependencies;
        entries[journal.targetName] = journal.targetDigest;
        if (journal.originalName && journal.originalDigest) entries[*journal.originalName] = *journal.originalDigest;
        if (own(journal.owner)) {
            journal = accessJournal(bytes, true);
            inventory.kept[name] = bytes;
            for (const auto& [entry, value] : entries) {
                if (isLoginName(entry)) inventory.claim(entry, value, true);
            }
            inventory.ownHistories[name] = std::move(journal);
        } else {
            for (const auto& [entry, value] : entries) inventory.foreignClaims[entry].insert(value);
        }
    }

    // 9. Login copies.
    for (const auto& name : names) {
        if (!isAccountArtifactName(name) || !isLoginName(name)) continue;
        const auto bytes = context.read(name);
        const auto uncheckedLogin = [&] {
            const auto again = context.read(name);
            if (!again) fail(Code::conflict);
            const auto login = decodeHostGrant(*again);
            if (context.isSubject(login.accountID, login.userID)) fail(Code::conflict);
        };
        if (bytes) {
            const auto hash = *digest(bytes);
            const auto foreign = inventory.foreignClaims.find(name);
            const auto foreignJournal = inventory.foreignJournalDigests.find(name);
            if ((foreign != inventory.foreignClaims.end() && foreign->second.contains(hash)) ||
                (foreignJournal != inventory.foreignJournalDigests.end() && foreignJournal->second == hash)) {
                if (inventory.claimed.contains(name) && subjectLogin(*bytes).value_or(false)) fail(Code::conflict);
                inventory.claimed.erase(name);
                inventory.claimedDigests.erase(name);
                continue;
            }
        }
        if (name == "previous.auth" || name == "replacement.auth") {
            if (inventory.journalNames.contains(name) || inventory.foreignJournalNames.contains(name) ||
                inventory.claimedDigest(name)) {
                continue;
            }
            uncheckedLogin();
            continue;
        }
        const auto dash = name.find('-');
        const auto dot = name.rfind('.');
        const auto id = platform::Uuid::parse(std::string_view(name).substr(dash + 1, dot - dash - 1));
        if (!id) fail(Code::conflict);
        if (inventory.foreignOperations.contains(*id)) {
            inventory.claimed.erase(name);
            inventory.claimedDigests.erase(name);
            continue;
        }
        if (!inventory.claimed.contains(name) || !inventory.claimedDigest(name)) uncheckedLogin();
    }
    directory.verifyLocation(journalURL());

    // 11. The artefacts.
    std::map<std::string, std::string> artifacts;
    if (inventory.finalizationBelongs) {
        if (witness) artifacts["ordinary-finalization.json"] = *digest(witness->second);
        if (marker) artifacts["ordinary-finalization.required"] = *digest(marker->second);
    }
    for (const auto& name : inventory.claimed) {
        const auto bytes = context.read(name);
        if (!bytes) continue;
        const auto subject = subjectLogin(*bytes);
        const auto expected = inventory.claimedDigest(name);
        if (!subject) {
            if (name == "previous.auth" && inventory.journalRecognized && inventory.finalizationBelongs) {
                if (expected != digest(bytes)) fail(Code::conflict);
                continue;
            }
            fail(Code::conflict);
        }
        if (!*subject) continue;
        if (!expected || *expected != digest(bytes)) fail(Code::conflict);
        artifacts[name] = *expected;
    }
    for (const auto& [name, bytes] : inventory.ownRetained) {
        const auto journal = replacement(bytes, true);
        const auto base = "retained-" + journal.operation.id.uuidString();
        if (isSubjectOperation(journal.operation) || artifacts.contains(base + ".auth") ||
            artifacts.contains(base + ".target")) {
            artifacts[name] = *digest(bytes);
        }
    }
    for (const auto& [name, manifest] : inventory.ownManifests) {
        bool belongs = isSubjectOperation(manifest.operation);
        for (const auto& artifact : manifest.artifacts) {
            belongs = belongs || context.isSubject(artifact.accountID, artifact.userID) ||
                artifacts.contains(artifact.name);
        }
        if (!belongs) continue;
        artifacts[name] = *digest(inventory.kept.at(name));
        for (const auto& artifact : manifest.artifacts) {
            const auto kept = inventory.kept.find(artifact.name);
            if (artifact.role == "journal" && kept != inventory.kept.end()) artifacts[artifact.name] = *digest(kept->second);
        }
    }
    for (const auto& [name, journal] : inventory.ownHistories) {
        bool belongs = isSubjectOperation(journal.operation) || artifacts.contains(journal.targetName) ||
            (journal.originalName && artifacts.contains(*journal.originalName));
        for (const auto& [dependency, value] : journal.dependencies) belongs = belongs || artifacts.contains(dependency);
        if (!belongs) continue;
        artifacts[name] = *digest(inventory.kept.at(name));
        if (journal.priorJournalName) {
            const auto kept = inventory.kept.find(*journal.priorJournalName);
            if (kept != inventory.kept.end()) artifacts[*journal.priorJournalName] = *digest(kept->second);
        }
    }
    if (artifacts.empty() && !inventory.journalBelongs) return std::nullopt;

    // 13. Own ownership records of artefacts go with them.
    for (const auto& [file, record] : inventory.ownRecords) {
        if (!artifacts.contains(record.artifactName)) continue;
        const auto bytes = context.read(file);
        if (!bytes) fail(Code::conflict);
        artifacts[file] = *digest(bytes);
    }

    // 14. Dependencies, each covered by an own ownership record.
    std::map<std::string, std::string> dependencies;
    for (const auto& name : inventory.claimed) {
        if (artifacts.contains(name)) continue;
        const auto bytes = context.read(name);
        if (!bytes) continue;
        const auto expected = inventory.claimedDigest(name);
        if (!expected || *expected != digest(bytes)) fail(Code::conflict);
        dependencies[name] = *expected;
        bool covered = false;
        for (const auto& [file, record] : inventory.ownRecords) {
            if (record.artifactName != name || record.artifactDigest != *expected) continue;
            const auto recordBytes = context.read(file);
            if (!recordBytes) fail(Code::conflict);
            dependencies[file] = *digest(recordBytes);
            covered = true;
        }
        if (covered) continue;
        if (!ownerIdentifier_) fail(Code::conflict);
        RetainedArtifactOwnership record;
        record.owner = *ownerIdentifier_;
        record.artifactName = name;
        record.artifactDigest = *expected;
        const auto encoded = record.encode();
        const auto file = "owned-" + platform::Uuid::random().uuidString() + ".json";
        if (context.read(file)) fail(Code::conflict);
        platform::faultPoint("switcher.forget.writeOwnership");
        writeAccessArtifact(encoded, file, std::nullopt, directory, DesktopCurrentAccessFailure::Phase::acknowledging,
                            [] {});
        if (context.read(file) != encoded) fail(Code::conflict);
        if (context.read(name) != bytes) fail(Code::conflict);
        dependencies[file] = *digest(encoded);
    }
    if (artifacts.size() > AccountArtifactDeletion::kMaximumArtifacts ||
        dependencies.size() > AccountArtifactDeletion::kMaximumDependencies) {
        fail(Code::conflict);
    }

    AccountArtifactDeletion record;
    record.owner = ownerIdentifier_;
    record.accountID = context.accountID;
    record.userID = context.userID;
    record.journalDigest = digest(journalBytes);
    bool journalNameIsArtifact = false;
    for (const auto& name : inventory.journalNames) journalNameIsArtifact = journalNameIsArtifact || artifacts.contains(name);
    record.invalidateJournal = inventory.journalRecognized && (inventory.journalBelongs || journalNameIsArtifact);
    record.artifacts = std::move(artifacts);
    record.dependencies = std::move(dependencies);
    auto bytes = record.encode();
    return std::make_pair(std::move(record), std::move(bytes));
}

} // namespace tessory::storage
