// The strict readers of the current-access journal and artefact manifest, and
// the compare-and-write through which every such file is written.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <nlohmann/json.hpp>

#include <set>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherAccessRecords(Code code) { throw DesktopSwitchError(code); }

// A record that does not decode is a conflict.
template <typename Record, typename Decode>
Record decodedRecord(const Decode& decode) {
    try {
        return decode();
    } catch (const std::exception&) {
        failAccountSwitcherAccessRecords(Code::conflict);
    }
}

} // namespace

CurrentAccessJournal DesktopAccountSwitcher::accessJournal(platform::ByteView bytes, bool requireOwner) const {
    return checkedAccessJournal(
        decodedRecord<CurrentAccessJournal>([&] { return CurrentAccessJournal::decode(bytes); }), requireOwner);
}

CurrentAccessJournal DesktopAccountSwitcher::accessJournalDocument(const nlohmann::json& document,
                                                                   bool requireOwner) const {
    return checkedAccessJournal(
        decodedRecord<CurrentAccessJournal>([&] { return CurrentAccessJournal::decodeJson(document); }), requireOwner);
}

CurrentAccessJournal DesktopAccountSwitcher::checkedAccessJournal(CurrentAccessJournal journal,
                                                                  bool requireOwner) const {
    if (journal.mode != CurrentAccessJournal::kMode || journal.version != 1 || journal.owner.empty()) {
        failAccountSwitcherAccessRecords(Code::conflict);
    }
    if (requireOwner && (!ownerIdentifier_ || *ownerIdentifier_ != journal.owner)) failAccountSwitcherAccessRecords(Code::conflict);
    if (journal.descriptor.empty()) failAccountSwitcherAccessRecords(Code::conflict);
    const auto& id = journal.operation.id;
    if (journal.targetName != CurrentAccessNames::target(id)) failAccountSwitcherAccessRecords(Code::conflict);
    if (journal.originalName && *journal.originalName != CurrentAccessNames::original(id)) failAccountSwitcherAccessRecords(Code::conflict);
    if (journal.priorJournalName && *journal.priorJournalName != CurrentAccessNames::priorJournal(id)) {
        failAccountSwitcherAccessRecords(Code::conflict);
    }
    if (journal.dependencies.size() > CurrentAccessJournal::kMaximumDependencies) failAccountSwitcherAccessRecords(Code::conflict);
    for (const auto& [name, digest] : journal.dependencies) {
        if (!isAccountArtifactName(name)) failAccountSwitcherAccessRecords(Code::conflict);
    }
    return journal;
}

CurrentAccessArtifactManifest DesktopAccountSwitcher::accessManifest(platform::ByteView bytes,
                                                                     bool requireOwner) const {
    return checkedAccessManifest(
        decodedRecord<CurrentAccessArtifactManifest>([&] { return CurrentAccessArtifactManifest::decode(bytes); }),
        requireOwner);
}

CurrentAccessArtifactManifest DesktopAccountSwitcher::accessManifestDocument(const nlohmann::json& document,
                                                                             bool requireOwner) const {
    return checkedAccessManifest(decodedRecord<CurrentAccessArtifactManifest>(
                                     [&] { return CurrentAccessArtifactManifest::decodeJson(document); }),
                                 requireOwner);
}

CurrentAccessArtifactManifest DesktopAccountSwitcher::checkedAccessManifest(CurrentAccessArtifactManifest manifest,
                                                                            bool requireOwner) const {
    if (manifest.mode != CurrentAccessArtifactManifest::kMode || manifest.version != 1 || manifest.owner.empty()) {
        failAccountSwitcherAccessRecords(Code::conflict);
    }
    if (requireOwner && (!ownerIdentifier_ || *ownerIdentifier_ != manifest.owner)) failAccountSwitcherAccessRecords(Code::conflict);
    if (manifest.artifacts.empty() || manifest.artifacts.size() > 3) failAccountSwitcherAccessRecords(Code::conflict);
    std::set<std::string> names;
    const auto& operation = manifest.operation;
    const auto target = CurrentAccessNames::target(operation.id);
    bool hasTarget = false;
    for (const auto& artifact : manifest.artifacts) {
        if (!names.insert(artifact.name).second) failAccountSwitcherAccessRecords(Code::conflict);
        if (!isLowercaseDigest(artifact.digest)) failAccountSwitcherAccessRecords(Code::conflict);
        if (artifact.role == "auth") {
            if (!artifact.accountID || artifact.accountID->empty() || !artifact.userID || artifact.userID->empty()) {
                failAccountSwitcherAccessRecords(Code::conflict);
            }
            if (artifact.name == target) {
                if (*artifact.accountID != operation.accountID || *artifact.userID != operation.userID) {
                    failAccountSwitcherAccessRecords(Code::conflict);
                }
            } else if (artifact.name != CurrentAccessNames::original(operation.id)) {
                failAccountSwitcherAccessRecords(Code::conflict);
            }
        } else if (artifact.role == "journal") {
            if (artifact.name != CurrentAccessNames::priorJournal(operation.id) || artifact.accountID ||
                artifact.userID) {
                failAccountSwitcherAccessRecords(Code::conflict);
            }
        } else {
            failAccountSwitcherAccessRecords(Code::conflict);
        }
        hasTarget = hasTarget || artifact.name == target;
    }
    if (!hasTarget) failAccountSwitcherAccessRecords(Code::conflict);
    return manifest;
}

void DesktopAccountSwitcher::writeAccessArtifact(platform::ByteView data, std::string_view name,
                                                 const std::optional<platform::Bytes>& expected,
                                                 const DesktopSecureDirectory& directory,
                                                 DesktopCurrentAccessFailure::Phase phase,
                                                 const std::function<void()>& validate) {
    const bool journal = name == "journal.json";
    const auto check = journal ? DesktopCurrentAccessFailure::Check::journal
                               : DesktopCurrentAccessFailure::Check::artifacts;
    diagnoseAccess(phase, check, [&] {
        if (hooks.beforeJournalWrite && validate) validate();
        const auto compare = [&] {
            directory.verifyLocation(journalURL());
            if (directory.read(name, true, false) != expected) failAccountSwitcherAccessRecords(Code::conflict);
        };
        compare();
        if (hooks.beforeJournalWrite) hooks.beforeJournalWrite(name);
        if (validate) validate();
        compare();
        directory.write(data, name, journal ? DiagnosticOperation::writeJournal : DiagnosticOperation::writeArtifact);
        ReadbackScope readback(journal ? DiagnosticOperation::journalReadback : DiagnosticOperation::artifactReadback);
        const auto stored = directory.read(name, true, false);
        if (!stored || !std::equal(stored->begin(), stored->end(), data.begin(), data.end())) failAccountSwitcherAccessRecords(Code::storage);
        readback.succeeded();
    });
}

} // namespace tessory::storage
