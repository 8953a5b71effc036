// Forgetting a saved account: the entry, the deletion journal
// "account-deletion.json", the journaled removal and its resumption.
//
// Crash safety: nothing is removed before the deletion journal is on disk and
// read back; each removal is preceded by a digest check and followed by a
// check that the file is gone; the deletion journal goes last. A crash at any
// point leaves either no deletion journal (nothing removed yet, or all done)
// or one that the next call for the same account finishes unchanged.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherState.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

#include <sys/stat.h>

namespace tessory::storage {

namespace {

using Code = DesktopSwitchError::Case;

[[noreturn]] void failAccountSwitcherForget(Code code) { throw DesktopSwitchError(code); }

constexpr std::string_view kAccountSwitcherForgetDeletionName = AccountArtifactDeletion::kFileName;

bool isLoginNameAccountSwitcherForget(std::string_view name) { return name.ends_with(".auth") || name.ends_with(".target"); }

} // namespace

void DesktopAccountSwitcher::forgetSavedAccount(const std::string& accountID, const std::string& userID,
                                                const std::set<platform::Uuid>& operationIDs,
                                                const std::set<platform::Uuid>& bindingIDs) {
    if (busy_ || accountID.empty() || userID.empty()) failAccountSwitcherForget(Code::busy);
    revokedReplacementIDs_.insert(operationIDs.begin(), operationIDs.end());
    struct stat status {};
    if (::lstat(journalURL().c_str(), &status) != 0) return;

    ForgetContext context;
    context.accountID = accountID;
    context.userID = userID;
    context.bindingIDs = bindingIDs;
    context.directory = std::make_unique<DesktopSecureDirectory>(journalURL(), false);
    context.lock.emplace(acquireJournalLock(*context.directory));
    sweepPrivateWriteLeftovers(*context.directory);

    if (const auto existing = context.read(kAccountSwitcherForgetDeletionName)) {
        AccountArtifactDeletion record;
        try {
            record = AccountArtifactDeletion::decode(*existing);
        } catch (const std::exception&) {
            failAccountSwitcherForget(Code::conflict);
        }
        bool accepted = record.version == 2 && record.owner == ownerIdentifier_ && record.accountID == accountID &&
            record.userID == userID && record.artifacts.size() <= AccountArtifactDeletion::kMaximumArtifacts &&
            record.dependencies.size() <= AccountArtifactDeletion::kMaximumDependencies;
        for (const auto& [name, digest] : record.artifacts) {
            accepted = accepted &&
                (name == "ordinary-finalization.json" || name == "ordinary-finalization.required" ||
                 isAccountArtifactName(name));
        }
        for (const auto& [name, digest] : record.dependencies) {
            accepted = accepted && isAccountArtifactName(name) && !record.artifacts.contains(name);
        }
        if (!accepted) failAccountSwitcherForget(Code::conflict);
        context.record = std::move(record);
        context.recordBytes = *existing;
        executeDeletion(context);
        return;
    }

    auto planned = planDeletion(context);
    if (!planned) return;
    context.record = std::move(planned->first);
    const auto encoded = context.record.encode();
    platform::faultPoint("switcher.forget.writeDeletion");
    writeAccessArtifact(encoded, kAccountSwitcherForgetDeletionName, std::nullopt, *context.directory,
                        DesktopCurrentAccessFailure::Phase::acknowledging, [] {});
    if (context.read(kAccountSwitcherForgetDeletionName) != encoded) failAccountSwitcherForget(Code::storage);
    context.recordBytes = encoded;
    executeDeletion(context);
}

void DesktopAccountSwitcher::executeDeletion(ForgetContext& context) {
    const auto& record = context.record;
    auto& directory = *context.directory;
    const auto hook = [&](std::string_view name) {
        if (hooks.beforeAccountArtifactRemoval) hooks.beforeAccountArtifactRemoval(name);
    };
    validateRetainedDependencies(context);
    validateSubjectInventory(context);
    const auto journalMatches = [&] {
        const auto journal = context.read("journal.json");
        return !journal || (record.journalDigest && digest(journal) == record.journalDigest);
    };
    if (record.invalidateJournal && !journalMatches()) failAccountSwitcherForget(Code::conflict);

    for (const auto& [name, expected] : record.artifacts) {
        auto bytes = context.read(name);
        if (!bytes) {
            if (context.read(name)) failAccountSwitcherForget(Code::storage);
            continue;
        }
        if (digest(bytes) != expected) failAccountSwitcherForget(Code::conflict);
        hook(name);
        validateRetainedDependencies(context);
        if (isLoginNameAccountSwitcherForget(name) && isForeignDependency(context, name, expected)) failAccountSwitcherForget(Code::conflict);
        if (context.read(name) != bytes) failAccountSwitcherForget(Code::conflict);
        platform::faultPoint("switcher.forget.removeArtifact");
        directory.remove(name);
        if (context.read(name)) failAccountSwitcherForget(Code::storage);
    }
    if (record.invalidateJournal) {
        hook("journal.json");
        validateRetainedDependencies(context);
        if (!journalMatches()) failAccountSwitcherForget(Code::conflict);
        platform::faultPoint("switcher.forget.removeJournal");
        directory.remove("journal.json");
        if (context.read("journal.json")) failAccountSwitcherForget(Code::storage);
        heldOriginalStopped_ = false;
        transactionConfiguration_.reset();
        expectedReplacementJournalDigest_.reset();
        activeReplacementOperation_.reset();
    }
    directory.verifyLocation(journalURL());
    const auto stored = context.read(kAccountSwitcherForgetDeletionName);
    if (!stored) failAccountSwitcherForget(Code::conflict);
    try {
        if (AccountArtifactDeletion::decode(*stored) != record) failAccountSwitcherForget(Code::conflict);
    } catch (const DesktopSwitchError&) {
        throw;
    } catch (const std::exception&) {
        failAccountSwitcherForget(Code::conflict);
    }
    hook(kAccountSwitcherForgetDeletionName);
    validateRetainedDependencies(context);
    if (context.read(kAccountSwitcherForgetDeletionName) != stored) failAccountSwitcherForget(Code::conflict);
    for (const auto& [name, expected] : record.artifacts) {
        if (context.read(name)) failAccountSwitcherForget(Code::conflict);
    }
    if (record.invalidateJournal && context.read("journal.json")) failAccountSwitcherForget(Code::conflict);
    validateSubjectInventory(context);
    validateRetainedDependencies(context);
    platform::faultPoint("switcher.forget.removeDeletion");
    directory.remove(kAccountSwitcherForgetDeletionName);
    if (context.read(kAccountSwitcherForgetDeletionName)) failAccountSwitcherForget(Code::storage);
}

} // namespace tessory::storage
