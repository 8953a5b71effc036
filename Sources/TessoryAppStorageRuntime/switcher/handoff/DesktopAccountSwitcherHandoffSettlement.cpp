// Settling a handoff interrupted in "writing" by keeping the login the Codex
// home holds: the original login while the target was never written, or a
// login another program (the command line) wrote in place of the original or
// over the target. Proved while the host does not run and "auth.json" is not
// the target, the journal turned into a "retainedOriginal" history record
// through the controller's receipts (the original's and the target's copies
// stay beside it), then "journal.json" removed. Writes nothing into the Codex
// home; safe to repeat.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;
using Stage = DesktopCurrentAccessSnapshot::Stage;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

// A descriptor text read as a JSON object of strings; nothing otherwise.
std::optional<std::map<std::string, std::string>> descriptorFields(const std::string& text) {
    try {
        const auto value = platform::parseStrictJson(text);
        if (!value.is_object()) return std::nullopt;
        std::map<std::string, std::string> fields;
        for (const auto& [key, member] : value.items()) {
            if (!member.is_string()) return std::nullopt;
            fields[key] = member.get<std::string>();
        }
        return fields;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

DesktopRetainedLogin DesktopAccountSwitcher::settleCurrentAccessKeepingOriginal(
    const DesktopCurrentAccessSnapshot& snapshot, const SettlementAuthorization& authorize,
    const std::function<void()>& finalizeReceipt, const std::function<void()>& verifyReceipt,
    const std::stop_token& stop) {
    auto* host = dynamic_cast<DesktopCurrentAccessHost*>(host_.get());
    if (busy_ || stop.stop_requested() || snapshot.stage != Stage::writing || host == nullptr) {
        fail(Code::replacementActivationUnknown);
    }
    requireNoOrdinaryFinalizationArtifacts();
    const DesktopSecureDirectory root(home_, false);
    const DesktopSecureDirectory directory(journalURL(), false);
    auto journalLock = acquireJournalLock(directory);
    struct Release {
        DesktopJournalLockToken& token;
        ~Release() { token.release(); }
    } release{journalLock};
    DesktopCodexAuthFileLock authLock(root, DesktopCodexAuthFileLock::Access::write);

    const auto read = [&](std::string_view name) { return directory.read(name, true, false); };
    const auto id = snapshot.operation.id;
    const auto historyName = CurrentAccessNames::history(id);
    const auto live = read("journal.json");
    const auto existingHistory = read(historyName);
    if (!live && !existingHistory) fail(Code::conflict);
    const platform::Bytes journalBytes = live ? *live : *existingHistory;
    auto journal = accessJournal(journalBytes, true);
    if (!live) {
        if (journal.stage != Stage::retainedOriginal) fail(Code::conflict);
        journal.stage = Stage::writing;
    }
    const auto capture = configuration(root);
    if (!(journal.snapshot() == snapshot) || journal.revoked || journal.priorJournalName ||
        !journal.dependencies.empty()) {
        fail(Code::conflict);
    }
    // A handoff that began with no login holds no original whose receipt the
    // controller could prove; another program's login then stays in the way
    // until the user signs out of it, which the next admission accepts.
    if (!journal.originalName && !journal.originalDigest) {
        const auto current = root.read("auth.json", true, true);
        if (current && *digest(current) != journal.targetDigest) fail(Code::foreignLoginWithoutOriginal);
        fail(Code::conflict);
    }
    if (!journal.originalName || !journal.originalDigest || *journal.originalDigest == journal.targetDigest) {
        fail(Code::conflict);
    }
    const auto originalBytes = read(*journal.originalName);
    const auto targetBytes = read(journal.targetName);
    if (!originalBytes || *digest(originalBytes) != *journal.originalDigest || !targetBytes ||
        *digest(targetBytes) != journal.targetDigest) {
        fail(Code::conflict);
    }
    // What "auth.json" holds now is kept, unless it is the target: then the
    // handoff's write took effect and keeping the original would be untrue.
    // A login another program wrote (or its sign-out) would otherwise hold
    // the journal, and every later switch, for good.
    const auto kept = root.read("auth.json", true, true);
    if (kept == targetBytes) fail(Code::conflict);
    const auto original = DesktopLoginGrant::decodeAuth(*originalBytes, true, allowsOwnedSelectedWorkspace());
    const auto targetLogin = DesktopLoginGrant::decodeAuth(*targetBytes, true, allowsOwnedSelectedWorkspace());
    const auto dependencies = accessDependencies(journalBytes, directory);
    if (transferDependencyGrants(journalBytes, dependencies, directory).size() != 2) fail(Code::conflict);

    auto retained = journal;
    retained.stage = Stage::retainedOriginal;
    const auto retainedBytes = retained.encode(); // deterministic: sorted keys
    const auto cancellationName = "cancelled-" + id.uuidString();

    if (!host->currentAccessInstances().empty()) fail(Code::busy);
    const auto descriptor = host->currentAccessDescriptor();
    const auto qualified = [&] {
        if (descriptor == journal.descriptor) return true;
        const auto recorded = descriptorFields(journal.descriptor);
        const auto current = descriptorFields(descriptor);
        if (!recorded || !current) return false;
        const auto member = [](const std::map<std::string, std::string>& fields, const std::string& key) {
            const auto found = fields.find(key);
            return found == fields.end() ? std::optional<std::string>() : std::optional<std::string>(found->second);
        };
        if (member(*recorded, "identifier") != std::optional<std::string>("var.erizoz.avodu")) return false;
        if (hostTeamIdentifier_.empty() || member(*recorded, "team") != hostTeamIdentifier_) return false;
        if (member(*recorded, "authentication") != std::optional<std::string>("official-cli-file")) return false;
        if (member(*recorded, "home") != std::optional<std::string>(home_.string())) return false;
        const auto bundle = member(*recorded, "bundle");
        if (!bundle || !bundle->starts_with("/")) return false;
        for (const auto* key : {"bundle", "identifier", "team", "authentication", "home", "policy"}) {
            const auto a = member(*recorded, key);
            const auto b = member(*current, key);
            if (!a || !b || *a != *b) return false;
        }
        return true;
    };
    if (!qualified()) fail(Code::conflict);

    const auto validateNativeFiles = [&] {
        if (stop.stop_requested()) throw platform::CancellationError();
        requireNoOrdinaryFinalizationArtifacts();
        authLock.revalidate();
        directory.verifyLocation(journalURL());
        root.verifyLocation(home_);
        validateConfiguration(capture, root);
        struct stat status {};
        if (::fstat(root.fd(), &status) != 0 || static_cast<std::uint64_t>(status.st_dev) != journal.rootDevice ||
            static_cast<std::uint64_t>(status.st_ino) != journal.rootInode ||
            capture.generation() != journal.configurationGeneration) {
            fail(Code::conflict);
        }
        if (revokedReplacementIDs_.contains(id)) fail(Code::conflict);
        if (read(cancellationName) || read("account-deletion.json")) fail(Code::conflict);
        if (read("journal.json") != live) fail(Code::conflict);
        if (accessDependencies(journalBytes, directory) != dependencies) fail(Code::conflict);
        if (root.read("auth.json", true, true) != kept) fail(Code::conflict);
    };
    const auto validateNative = [&] {
        if (!host->currentAccessInstances().empty()) fail(Code::conflict);
        if (host->currentAccessDescriptor() != descriptor) fail(Code::conflict);
        if (!host->currentAccessInstances().empty()) fail(Code::conflict);
        validateNativeFiles();
    };

    validateNative();
    const bool historyExisted = existingHistory.has_value();
    if (historyExisted && *existingHistory != retainedBytes) fail(Code::conflict);

    DesktopAccountUpdateSource source;
    source.owner = journal.owner;
    source.channel = journal.owner;
    source.rootDevice = journal.rootDevice;
    source.rootInode = journal.rootInode;
    source.configurationGeneration = journal.configurationGeneration;
    source.authDigest = digest(kept);
    source.journalDigest = digest(journalBytes);
    source.journalOwner = journal.owner;
    source.journalStage = "writing";
    source.originalGrantDigest = original.replacementDigest();
    source.replacementTargetDigest = journal.targetDigest;
    authorize(source, original, targetLogin, historyExisted);

    if (!historyExisted) {
        platform::faultPoint("switcher.handoff.settle.history");
        writeAccessArtifact(retainedBytes, historyName, std::nullopt, directory,
                            DesktopCurrentAccessFailure::Phase::acknowledging, validateNative);
    }
    validateNative();
    if (read(historyName) != retainedBytes) fail(Code::conflict);
    finalizeReceipt();
    validateNative();
    verifyReceipt();
    validateNativeFiles();
    if (read(historyName) != retainedBytes) fail(Code::conflict);
    platform::faultPoint("switcher.handoff.settle.removeJournal");
    directory.remove("journal.json");
    if (read("journal.json")) fail(Code::storage);
    if (root.read("auth.json", true, true) != kept) fail(Code::storage);
    heldOriginalStopped_ = false;
    authLock.release();
    if (!kept) return DesktopRetainedLogin::none;
    return kept == originalBytes ? DesktopRetainedLogin::original : DesktopRetainedLogin::otherProgram;
}

} // namespace tessory::storage
