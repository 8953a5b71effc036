// The held-source replacement journal: reading, guarded saving, the
// configuration check, and the read-only queries over it.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using AccountSwitcherReplacementJournalStage = DesktopReplacementSnapshot::Stage;

[[noreturn]] void failAccountSwitcherReplacementJournal(Code code) { throw DesktopSwitchError(code); }

bool stageInAccountSwitcherReplacementJournal(AccountSwitcherReplacementJournalStage stage, std::initializer_list<AccountSwitcherReplacementJournalStage> stages) {
    return std::find(stages.begin(), stages.end(), stage) != stages.end();
}

} // namespace

// ---- the record ----

platform::Bytes DesktopAccountSwitcher::ReplacementJournal::encode() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["mode"] = mode;
    object["version"] = version;
    object["owner"] = owner;
    object["operation"] = nlohmann::ordered_json::parse(operation.encodeJson().dump());
    object["originalDigest"] = originalDigest;
    object["configurationGeneration"] = configurationGeneration;
    if (originalArtifactName) object["originalArtifactName"] = *originalArtifactName;
    if (qualifiedAuthDigest) object["qualifiedAuthDigest"] = *qualifiedAuthDigest;
    if (qualifiedGrantDigest) object["qualifiedGrantDigest"] = *qualifiedGrantDigest;
    object["stage"] = std::string(platform::toRaw(stage));
    object["cancelled"] = cancelled;
    object["coldContinuationAllowed"] = coldContinuationAllowed;
    platform::CanonicalJsonOptions options;
    options.keyOrder = platform::JsonKeyOrder::asGiven;
    return platform::canonicalJsonBytes(object, options);
}

DesktopReplacementSnapshot DesktopAccountSwitcher::ReplacementJournal::snapshot() const {
    return DesktopReplacementSnapshot{operation, stage, qualifiedGrantDigest};
}

std::string DesktopAccountSwitcher::originalArtifactNameFor(const platform::Uuid& id) {
    return "original-" + id.uuidString() + ".auth";
}

DesktopAccountSwitcher::ReplacementJournal DesktopAccountSwitcher::replacement(platform::ByteView bytes,
                                                                               bool requireOwner) const {
    ReplacementJournal journal;
    try {
        const nlohmann::json document = platform::parseStrictJson(platform::toString(bytes));
        auto object = platform::JsonValueReader(document).object();
        journal.mode = object.required("mode").readString();
        journal.version = object.required("version").readInt64();
        journal.owner = object.required("owner").readString();
        journal.operation = DesktopReplacementOperation::decodeJson(object.required("operation").json());
        journal.originalDigest = object.required("originalDigest").readString();
        journal.configurationGeneration = object.required("configurationGeneration").readString();
        if (const auto name = object.optional("originalArtifactName"))
            journal.originalArtifactName = name->readString();
        if (const auto value = object.optional("qualifiedAuthDigest"))
            journal.qualifiedAuthDigest = value->readString();
        if (const auto value = object.optional("qualifiedGrantDigest"))
            journal.qualifiedGrantDigest = value->readString();
        const auto stageValue = object.required("stage");
        const auto stage = platform::fromRaw<AccountSwitcherReplacementJournalStage>(stageValue.stringRef());
        if (!stage) failAccountSwitcherReplacementJournal(Code::storage);
        journal.stage = *stage;
        journal.cancelled = object.required("cancelled").readBool();
        journal.coldContinuationAllowed = object.required("coldContinuationAllowed").readBool();
    } catch (const std::exception&) {
        failAccountSwitcherReplacementJournal(Code::storage);
    }
    if (journal.mode != "heldSourceReplacement" || journal.version != 1 || journal.owner.empty()) failAccountSwitcherReplacementJournal(Code::conflict);
    if (requireOwner && (!ownerIdentifier_ || *ownerIdentifier_ != journal.owner)) failAccountSwitcherReplacementJournal(Code::conflict);
    if (journal.operation.accountID.empty() || journal.operation.userID.empty()) failAccountSwitcherReplacementJournal(Code::conflict);
    if (journal.originalArtifactName &&
        *journal.originalArtifactName != originalArtifactNameFor(journal.operation.id)) {
        failAccountSwitcherReplacementJournal(Code::conflict);
    }
    return journal;
}

// ---- saving ----

void DesktopAccountSwitcher::saveReplacement(const ReplacementJournal& journal, const DesktopSecureDirectory& directory,
                                             bool allowFaultHook, const std::function<void()>& validateSource) {
    requireNoOrdinaryFinalizationArtifacts();
    if (revokedReplacementIDs_.contains(journal.operation.id)) failAccountSwitcherReplacementJournal(Code::cancelled);
    directory.verifyLocation(journalURL());
    const auto first = directory.read("journal.json", true, false);
    if (digest(first) != expectedReplacementJournalDigest_) failAccountSwitcherReplacementJournal(Code::conflict);
    if (first) {
        std::optional<ReplacementJournal> stored;
        try {
            stored = replacement(*first, true);
        } catch (const DesktopSwitchError&) {}
        if (stored && stored->operation == journal.operation && stored->cancelled) failAccountSwitcherReplacementJournal(Code::cancelled);
    }
    if (allowFaultHook && hooks.beforeJournalWrite) hooks.beforeJournalWrite("journal.json");
    requireNoOrdinaryFinalizationArtifacts();
    if (revokedReplacementIDs_.contains(journal.operation.id)) failAccountSwitcherReplacementJournal(Code::conflict);
    if (directory.read("journal.json", true, false) != first) failAccountSwitcherReplacementJournal(Code::conflict);
    const platform::Bytes bytes = journal.encode();
    if (validateSource) validateSource();
    writeJournalFile(directory, bytes, "journal.json");
    expectedReplacementJournalDigest_ = digest(bytes);
    if (hooks.afterReplacementJournalWrite) {
        hooks.afterReplacementJournalWrite(journal.stage);
    } else if (hooks.replacementWriteAcknowledgementFailureStage == journal.stage) {
        failAccountSwitcherReplacementJournal(Code::storage);
    }
}

DesktopConfigurationSnapshot
DesktopAccountSwitcher::replacementConfiguration(const ReplacementJournal& journal,
                                                 const DesktopSecureDirectory& root) const {
    requireNoOrdinaryFinalizationArtifacts();
    auto snapshot = configuration(root);
    if (snapshot.generation() != journal.configurationGeneration) failAccountSwitcherReplacementJournal(Code::conflict);
    return snapshot;
}

void DesktopAccountSwitcher::admitReplacementGrant(const DesktopLoginGrant& grant,
                                                   const ReplacementJournal& journal) const {
    if (grant.accountID != journal.operation.accountID || grant.userID != journal.operation.userID) {
        failAccountSwitcherReplacementJournal(Code::invalidGrant);
    }
    grant.authData(now(), true, allowsOwnedSelectedWorkspace());
    if (journal.qualifiedGrantDigest && *journal.qualifiedGrantDigest != grant.replacementDigest())
        failAccountSwitcherReplacementJournal(Code::conflict);
}

// ---- queries ----

std::optional<DesktopReplacementSnapshot> DesktopAccountSwitcher::replacementSnapshot() {
    if (busy_) failAccountSwitcherReplacementJournal(Code::busy);
    if (!hasRecovery()) return std::nullopt;
    host_->preflight();
    const DesktopSecureDirectory directory(journalURL(), false);
    const auto bytes = directory.read("journal.json", true, false);
    if (!bytes) return std::nullopt;
    if (Journal::decode(*bytes)) return std::nullopt;
    const auto journal = replacement(*bytes, true);
    const DesktopSecureDirectory root(home_, false);
    requireNoOrdinaryFinalizationArtifacts();
    if (configuration(root).generation() != journal.configurationGeneration) failAccountSwitcherReplacementJournal(Code::conflict);
    return journal.snapshot();
}

std::optional<DesktopHeldGateCapability> DesktopAccountSwitcher::heldGateCapability() {
    if (busy_) failAccountSwitcherReplacementJournal(Code::busy);
    host_->preflight();
    const DesktopSecureDirectory root(home_, false);
    const DesktopSecureDirectory directory(journalURL(), false);
    const auto capture = configuration(root);
    const auto journalBytes = directory.read("journal.json", true, false);
    if (!journalBytes) return std::nullopt;
    const auto auth = readHostAuthorization(root, true, false);
    const auto authDigest = digest(auth);
    std::string stage;
    if (const auto ordinary = Journal::decode(*journalBytes)) {
        const bool held = owns(*ordinary) && ordinary->stage == "originalHeld" && ordinary->original && authDigest &&
            ordinary->original == authDigest &&
            digest(directory.read("previous.auth", true, false)) == ordinary->original;
        if (!held) failAccountSwitcherReplacementJournal(Code::replacementRequired);
        stage = "originalHeld";
    } else {
        const auto journal = replacement(*journalBytes, true);
        requireNoOrdinaryFinalizationArtifacts();
        if (configuration(root).generation() != journal.configurationGeneration) failAccountSwitcherReplacementJournal(Code::conflict);
        const auto retained = directory.read(journal.originalArtifactName.value_or("previous.auth"), true, false);
        if (!retained || digest(retained) != journal.originalDigest) failAccountSwitcherReplacementJournal(Code::replacementRequired);
        switch (journal.stage) {
        case AccountSwitcherReplacementJournalStage::stopping:
        case AccountSwitcherReplacementJournalStage::qualifying:
        case AccountSwitcherReplacementJournalStage::qualified:
            if (authDigest != journal.originalDigest) failAccountSwitcherReplacementJournal(Code::conflict);
            break;
        case AccountSwitcherReplacementJournalStage::writing:
            if (authDigest) {
                if (authDigest != journal.originalDigest &&
                    !(journal.qualifiedAuthDigest && authDigest == journal.qualifiedAuthDigest)) {
                    failAccountSwitcherReplacementJournal(Code::conflict);
                }
            } else if (journal.qualifiedAuthDigest) {
                failAccountSwitcherReplacementJournal(Code::conflict);
            }
            break;
        case AccountSwitcherReplacementJournalStage::resumeInspecting: failAccountSwitcherReplacementJournal(Code::replacementActivationUnknown);
        case AccountSwitcherReplacementJournalStage::written:
        case AccountSwitcherReplacementJournalStage::launching:
        case AccountSwitcherReplacementJournalStage::launched:
        case AccountSwitcherReplacementJournalStage::activationUnknown:
            if (authDigest != journal.qualifiedAuthDigest) failAccountSwitcherReplacementJournal(Code::conflict);
            break;
        }
        stage = std::string(platform::toRaw(journal.stage));
    }
    validateConfiguration(capture, root);
    root.verifyLocation(home_);
    directory.verifyLocation(journalURL());
    if (directory.read("journal.json", true, false) != journalBytes) failAccountSwitcherReplacementJournal(Code::conflict);
    if (digest(readHostAuthorization(root, true, false)) != authDigest) failAccountSwitcherReplacementJournal(Code::conflict);
    return DesktopHeldGateCapability{
        *digest(journalBytes) + ":" + authDigest.value_or("none") + ":" + capture.generation(), stage};
}

std::optional<bool> DesktopAccountSwitcher::journalDirectoryExists(const DesktopSecureDirectory& root) const {
    struct stat status {};
    const std::string name(journalDirectoryName(namespace_));
    if (::fstatat(root.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        failAccountSwitcherReplacementJournal(Code::unsafePath);
    }
    if (!S_ISDIR(status.st_mode)) failAccountSwitcherReplacementJournal(Code::unsafePath);
    return true;
}

DesktopAccountUpdateSource DesktopAccountSwitcher::accountUpdateSource(const std::string& channel) {
    requireNoOrdinaryFinalizationArtifacts();
    if (busy_ || !ownerIdentifier_) failAccountSwitcherReplacementJournal(Code::busy);
    host_->preflight();
    const DesktopSecureDirectory root(home_, false);
    const auto capture = configuration(root);
    struct stat rootStatus {};
    if (::fstat(root.fd(), &rootStatus) != 0) failAccountSwitcherReplacementJournal(Code::storage);

    DesktopAccountUpdateSource source;
    source.owner = *ownerIdentifier_;
    source.channel = channel;
    // The device number as a signed 32-bit value widened with its sign.
    source.rootDevice =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(rootStatus.st_dev)));
    source.rootInode = static_cast<std::uint64_t>(rootStatus.st_ino);
    source.configurationGeneration = capture.generation();
    source.authDigest = digest(readHostAuthorization(root, true, false));

    const bool directoryExists = *journalDirectoryExists(root);
    std::unique_ptr<DesktopSecureDirectory> directory;
    std::optional<platform::Bytes> journalBytes;
    std::optional<std::string> retainedName;
    if (directoryExists) {
        directory = std::make_unique<DesktopSecureDirectory>(journalURL(), false);
        journalBytes = directory->read("journal.json", true, false);
    }
    const auto decodeRetained = [&](const std::optional<platform::Bytes>& bytes) {
        source.backupDigest = digest(bytes);
        if (bytes) {
            source.originalGrantDigest =
                DesktopLoginGrant::decodeAuth(*bytes, true, allowsOwnedSelectedWorkspace()).replacementDigest();
        }
    };
    if (!journalBytes) {
        if (heldOriginalStopped_) failAccountSwitcherReplacementJournal(Code::replacementRequired);
    } else if (const auto ordinary = Journal::decode(*journalBytes)) {
        if (!ordinary->ownerIdentifier || ordinary->ownerIdentifier != ownerIdentifier_ ||
            ordinary->stage != "originalHeld" || !ordinary->original || !source.authDigest ||
            ordinary->original != source.authDigest) {
            failAccountSwitcherReplacementJournal(Code::replacementRequired);
        }
        retainedName = "previous.auth";
        decodeRetained(directory->read(*retainedName, true, false));
        if (!source.backupDigest || source.backupDigest != ordinary->original) failAccountSwitcherReplacementJournal(Code::conflict);
        source.journalOwner = ordinary->ownerIdentifier;
        source.journalStage = "originalHeld";
    } else {
        const auto journal = replacement(*journalBytes, true);
        if (!stageInAccountSwitcherReplacementJournal(journal.stage,
                     {AccountSwitcherReplacementJournalStage::stopping, AccountSwitcherReplacementJournalStage::qualifying, AccountSwitcherReplacementJournalStage::qualified, AccountSwitcherReplacementJournalStage::writing, AccountSwitcherReplacementJournalStage::written}) ||
            host_->isRunning()) {
            failAccountSwitcherReplacementJournal(Code::replacementActivationUnknown);
        }
        requireNoOrdinaryFinalizationArtifacts();
        if (configuration(root).generation() != journal.configurationGeneration) failAccountSwitcherReplacementJournal(Code::conflict);
        source.journalOwner = journal.owner;
        source.journalStage = std::string(platform::toRaw(journal.stage));
        source.priorReplacement = journal.snapshot();
        retainedName = journal.originalArtifactName.value_or("previous.auth");
        decodeRetained(directory->read(*retainedName, true, false));
        if (!source.backupDigest || source.backupDigest != journal.originalDigest) failAccountSwitcherReplacementJournal(Code::conflict);
        const auto& auth = source.authDigest;
        const bool authMatches = stageInAccountSwitcherReplacementJournal(journal.stage, {AccountSwitcherReplacementJournalStage::stopping, AccountSwitcherReplacementJournalStage::qualifying, AccountSwitcherReplacementJournalStage::qualified})
            ? (auth && auth == journal.originalDigest)
            : journal.stage == AccountSwitcherReplacementJournalStage::writing ? (auth == journal.originalDigest || auth == journal.qualifiedAuthDigest)
                                              : auth == journal.qualifiedAuthDigest;
        if (!authMatches) failAccountSwitcherReplacementJournal(Code::conflict);
        if (stageInAccountSwitcherReplacementJournal(journal.stage, {AccountSwitcherReplacementJournalStage::qualified, AccountSwitcherReplacementJournalStage::writing, AccountSwitcherReplacementJournalStage::written})) {
            const auto candidate = directory->read("replacement.auth", true, false);
            if (!candidate || !journal.qualifiedAuthDigest || !journal.qualifiedGrantDigest) failAccountSwitcherReplacementJournal(Code::conflict);
            const auto grant = DesktopLoginGrant::decodeAuth(*candidate, true, allowsOwnedSelectedWorkspace());
            if (digest(candidate) != journal.qualifiedAuthDigest || grant.accountID != journal.operation.accountID ||
                grant.userID != journal.operation.userID ||
                grant.replacementDigest() != *journal.qualifiedGrantDigest) {
                failAccountSwitcherReplacementJournal(Code::conflict);
            }
            source.replacementTargetDigest = journal.qualifiedAuthDigest;
        }
    }

    validateConfiguration(capture, root);
    root.verifyLocation(home_);
    if (directory) directory->verifyLocation(journalURL());
    if (*journalDirectoryExists(root) != directoryExists) failAccountSwitcherReplacementJournal(Code::conflict);
    if (directory && directory->read("journal.json", true, false) != journalBytes) failAccountSwitcherReplacementJournal(Code::conflict);
    if (digest(readHostAuthorization(root, true, false)) != source.authDigest) failAccountSwitcherReplacementJournal(Code::conflict);
    if (retainedName && digest(directory->read(*retainedName, true, false)) != source.backupDigest)
        failAccountSwitcherReplacementJournal(Code::conflict);
    if (source.replacementTargetDigest) {
        const auto candidate = directory->read("replacement.auth", true, false);
        if (!candidate || digest(candidate) != source.replacementTargetDigest) failAccountSwitcherReplacementJournal(Code::conflict);
    }
    if (source.priorReplacement && host_->isRunning()) failAccountSwitcherReplacementJournal(Code::replacementActivationUnknown);
    requireNoOrdinaryFinalizationArtifacts();
    source.journalDigest = digest(journalBytes);
    return source;
}

} // namespace tessory::storage
