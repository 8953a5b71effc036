// The re-validations forgetting runs between its effects (the deletion
// journal and its dependencies unchanged; every artefact of the subject
// listed), whether another owner's record depends on a file, and the retained
// files a journal's bytes depend on.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/switcher/records/DesktopJournalDirectoryListing.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <map>
#include <set>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherForgetValidation(Code code) { throw DesktopSwitchError(code); }

constexpr std::size_t kMaximumNames = 8192;

bool isJournalLike(std::string_view name) {
    return name == "journal.json" ||
        (DesktopAccountSwitcher::isAccountArtifactName(name) &&
         (name.ends_with(".json") || name.ends_with(".manifest") || name.ends_with(".history") ||
          name.ends_with(".journal")));
}

bool isLoginNameAccountSwitcherForgetValidation(std::string_view name) {
    return DesktopAccountSwitcher::isAccountArtifactName(name) && (name.ends_with(".auth") || name.ends_with(".target"));
}

RetainedArtifactOwnership ownership(platform::ByteView bytes) {
    RetainedArtifactOwnership record;
    try {
        record = RetainedArtifactOwnership::decode(bytes);
    } catch (const std::exception&) {
        failAccountSwitcherForgetValidation(Code::conflict);
    }
    // A record of no owner, or one that claims anything but a login copy, is
    // malformed wherever it is read: never a foreign claim that keeps a copy.
    if (record.mode != RetainedArtifactOwnership::kMode || record.version != 1 || record.owner.empty() ||
        !isLoginNameAccountSwitcherForgetValidation(record.artifactName)) {
        failAccountSwitcherForgetValidation(Code::conflict);
    }
    return record;
}

std::optional<CurrentAccessJournal> plainAccessJournal(platform::ByteView bytes) {
    try {
        auto journal = CurrentAccessJournal::decode(bytes);
        if (journal.mode == CurrentAccessJournal::kMode && journal.version == 1) return journal;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

std::map<std::string, std::string> DesktopAccountSwitcher::declaredJournalDependencies(platform::ByteView bytes) const {
    std::map<std::string, std::string> declared;
    if (const auto journal = Journal::decode(bytes)) {
        if (journal->original) declared["previous.auth"] = *journal->original;
        return declared;
    }
    std::optional<ReplacementJournal> replacementJournal;
    try {
        replacementJournal = replacement(bytes, false);
    } catch (const DesktopSwitchError&) {
    }
    if (replacementJournal && replacementJournal->mode == "heldSourceReplacement" && replacementJournal->version == 1) {
        const auto base = "retained-" + replacementJournal->operation.id.uuidString();
        declared[replacementJournal->originalArtifactName.value_or("previous.auth")] =
            replacementJournal->originalDigest;
        declared[base + ".auth"] = replacementJournal->originalDigest;
        if (const auto& qualified = replacementJournal->qualifiedAuthDigest) {
            declared[base + ".target"] = *qualified;
            declared["replacement.auth"] = *qualified;
        }
        return declared;
    }
    const auto access = plainAccessJournal(bytes);
    if (!access || access->dependencies.size() > CurrentAccessJournal::kMaximumDependencies) failAccountSwitcherForgetValidation(Code::conflict);
    for (const auto& [name, value] : access->dependencies) {
        if (!isAccountArtifactName(name)) failAccountSwitcherForgetValidation(Code::conflict);
        declared[name] = value;
    }
    if (access->originalName && access->originalDigest) declared[*access->originalName] = *access->originalDigest;
    declared[access->targetName] = access->targetDigest;
    return declared;
}

void DesktopAccountSwitcher::validateRetainedDependencies(ForgetContext& context) const {
    context.directory->verifyLocation(journalURL());
    if (context.read(AccountArtifactDeletion::kFileName) != context.recordBytes) failAccountSwitcherForgetValidation(Code::conflict);
    for (const auto& [name, expected] : context.record.dependencies) {
        const auto bytes = context.read(name);
        if (!bytes || digest(bytes) != expected) failAccountSwitcherForgetValidation(Code::conflict);
    }
}

void DesktopAccountSwitcher::validateSubjectInventory(ForgetContext& context) const {
    const auto& record = context.record;
    const DesktopSecureDirectory root(home_, false);
    const auto& directory = *context.directory;
    const auto listed = [&](std::string_view name, const std::optional<platform::Bytes>& bytes) {
        const auto found = record.artifacts.find(std::string(name));
        return found != record.artifacts.end() && found->second == digest(bytes);
    };
    if (const auto witnessBytes = readOrdinaryPrivateBytes("ordinary-finalization.json", root, directory)) {
        const auto witness = DesktopOrdinaryFinalizationWitness::decodeValidated(*witnessBytes, ownerIdentifier_);
        if (witness.pool && context.isSubject(witness.pool->accountID, witness.pool->userID) &&
            !listed("ordinary-finalization.json", witnessBytes)) {
            failAccountSwitcherForgetValidation(Code::conflict);
        }
    }
    if (const auto marker = readOrdinaryRequired(root, directory)) {
        if (context.isSubject(marker->first.accountID, marker->first.userID) &&
            !listed("ordinary-finalization.required", marker->second)) {
            failAccountSwitcherForgetValidation(Code::conflict);
        }
    }
    directory.verifyLocation(journalURL());
    const auto names = listJournalDirectory(directory, kMaximumNames, Code::storage);

    std::map<std::string, std::set<std::string>> declared;
    const auto declare = [&](const std::map<std::string, std::string>& entries) {
        for (const auto& [name, value] : entries) declared[name].insert(value);
    };
    const auto own = [&](const std::string& owner) { return ownerIdentifier_ && *ownerIdentifier_ == owner; };
    for (const auto& name : names) {
        if (!isJournalLike(name)) continue;
        const auto bytes = context.read(name);
        if (!bytes) failAccountSwitcherForgetValidation(Code::conflict);
        if (name.starts_with("owned-")) {
            const auto claim = ownership(*bytes);
            if (own(claim.owner)) declared[claim.artifactName].insert(claim.artifactDigest);
        } else if (name.ends_with(".manifest")) {
            const auto manifest = accessManifest(*bytes, false);
            if (!own(manifest.owner)) continue;
            for (const auto& artifact : manifest.artifacts) {
                declared[artifact.name].insert(artifact.digest);
                if (artifact.role != "journal") continue;
                const auto journal = context.read(artifact.name);
                if (!journal) continue;
                if (digest(journal) != artifact.digest) failAccountSwitcherForgetValidation(Code::conflict);
                declare(declaredJournalDependencies(*journal));
            }
        } else if (const auto access = plainAccessJournal(*bytes)) {
            if (own(access->owner)) declare(declaredJournalDependencies(*bytes));
        } else {
            std::optional<ReplacementJournal> replacementJournal;
            try {
                replacementJournal = replacement(*bytes, false);
            } catch (const DesktopSwitchError&) {
            }
            if (replacementJournal) {
                if (own(replacementJournal->owner)) declare(declaredJournalDependencies(*bytes));
            } else if (const auto journal = Journal::decode(*bytes); journal && owns(*journal) && journal->original) {
                declared["previous.auth"].insert(*journal->original);
            }
        }
    }
    for (const auto& name : names) {
        if (!isLoginNameAccountSwitcherForgetValidation(name)) continue;
        const auto bytes = context.read(name);
        if (!bytes) failAccountSwitcherForgetValidation(Code::conflict);
        const auto hash = *digest(bytes);
        const auto found = declared.find(name);
        if ((found == declared.end() || !found->second.contains(hash)) && isForeignDependency(context, name, hash)) {
            continue;
        }
        if (name == "previous.auth" && record.invalidateJournal &&
            (record.artifacts.contains("ordinary-finalization.json") ||
             record.artifacts.contains("ordinary-finalization.required"))) {
            const auto dependency = record.dependencies.find(name);
            if (dependency != record.dependencies.end() && dependency->second == hash) {
                try {
                    decodeHostGrant(*bytes);
                } catch (const DesktopSwitchError&) {
                    continue;
                }
            }
        }
        const auto login = decodeHostGrant(*bytes);
        if (context.isSubject(login.accountID, login.userID) && !listed(name, bytes)) failAccountSwitcherForgetValidation(Code::conflict);
    }
}

bool DesktopAccountSwitcher::isForeignDependency(ForgetContext& context, const std::string& name,
                                                 const std::string& hash) const {
    const auto names = listJournalDirectory(*context.directory, kMaximumNames, Code::storage);
    const auto own = [&](const std::string& owner) { return ownerIdentifier_ && *ownerIdentifier_ == owner; };
    const auto declares = [&](const std::map<std::string, std::string>& entries) {
        const auto found = entries.find(name);
        return found != entries.end() && found->second == hash;
    };
    for (const auto& listed : names) {
        if (!isJournalLike(listed)) continue;
        const auto bytes = context.read(listed);
        if (!bytes) failAccountSwitcherForgetValidation(Code::conflict);
        if (listed.starts_with("owned-")) {
            const auto claim = ownership(*bytes);
            if (!own(claim.owner) && claim.artifactName == name && claim.artifactDigest == hash) return true;
            continue;
        }
        if (listed.ends_with(".manifest")) {
            const auto manifest = accessManifest(*bytes, false);
            if (own(manifest.owner)) continue;
            for (const auto& artifact : manifest.artifacts) {
                if (artifact.name == name && artifact.digest == hash) return true;
            }
            for (const auto& artifact : manifest.artifacts) {
                if (artifact.role != "journal") continue;
                const auto journal = context.read(artifact.name);
                if (!journal || digest(journal) != artifact.digest) failAccountSwitcherForgetValidation(Code::conflict);
                if (declares(declaredJournalDependencies(*journal))) return true;
            }
            continue;
        }
        if (const auto access = plainAccessJournal(*bytes)) {
            if (own(access->owner)) continue;
            if (declares(access->dependencies) || (access->targetName == name && access->targetDigest == hash) ||
                (access->originalName && access->originalDigest && *access->originalName == name &&
                 *access->originalDigest == hash)) {
                return true;
            }
            continue;
        }
        std::optional<ReplacementJournal> replacementJournal;
        bool decodedAsReplacement = false;
        try {
            replacementJournal = replacement(*bytes, false);
            decodedAsReplacement = true;
        } catch (const DesktopSwitchError& error) {
            // A record of the replacement shape with another mode or version.
            decodedAsReplacement = error.errorCase() == Code::conflict;
        }
        if (decodedAsReplacement) {
            if (!replacementJournal) failAccountSwitcherForgetValidation(Code::conflict);
            if (own(replacementJournal->owner)) continue;
            const auto base = "retained-" + replacementJournal->operation.id.uuidString();
            if (name == replacementJournal->originalArtifactName.value_or("previous.auth") || name == base + ".auth") {
                if (replacementJournal->originalDigest == hash) return true;
            }
            if (name == base + ".target" || (listed == "journal.json" && name == "replacement.auth")) {
                if (replacementJournal->qualifiedAuthDigest == hash) return true;
            }
            continue;
        }
        if (listed == "journal.json" || listed.ends_with(".journal")) {
            if (const auto journal = Journal::decode(*bytes)) {
                if (!owns(*journal) && name == "previous.auth" && journal->original == hash) return true;
                continue;
            }
        }
        if (listed.starts_with("retained-")) failAccountSwitcherForgetValidation(Code::conflict);
    }
    return false;
}

} // namespace tessory::storage
