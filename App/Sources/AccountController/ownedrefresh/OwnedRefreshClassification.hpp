#pragma once
// Whether, and how, a saved account may be rotated as a grant this
// application owns: the ownership eligibility of a fresh sign-in, the guard
// against a held-source retirement still in flight, the gate before
// classification, and the classification of one account against the owned
// family of its queue binding.
//
// Guarantees:
// - Nothing here writes: every answer and every refusal leaves the records,
//   the saved accounts and the memory as they were.
// - A classification names the leaf of a family only when the whole family is
//   accounted for: one committed root, one unforked chain of committed
//   rotations each spending its parent's credential, no live member off the
//   chain, and no account outside the family holding one of its grants.
//   Anything else refuses with ZudoRerazError(desktopRefreshPending).
// - Errors of the record and catalog reads, of the desktop bridge and of the
//   dependency digests pass through unchanged.
// The answers hold for the caller's current main-thread turn only.
//
// Main thread only; nothing here suspends.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/ledger/ZudoRerazDeletionIntent.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

class ChatGPTDesktopBridging;
class ZudoRerazImportStoring;

// What a classification compares the records with.
struct OwnedClassificationContext {
    std::string owner;
    std::string namespace_;
    const std::set<platform::Uuid>& erasedImportIDs;
    const std::set<platform::Uuid>& erasedBindingIDs;
    std::function<bool(const ZudoRerazAccount&)> isDesktopDelegated;
};

// Whether the fresh grant of a rebind may become an owned root: its refresh
// token differs from the previous one, it has a queue binding, and it aliases
// no saved account of `catalog` and no account any record holds.
bool freshOwnedOAuthIsEligible(const ZudoRerazAccount& fresh, const ZudoRerazAccount& previous,
                               const std::vector<ZudoRerazPendingImport>& records,
                               const std::vector<ZudoRerazAccount>& catalog);

// Whether a committed authorization update that retired a held source for
// this account (same seat and queue binding) is still unfinished in the
// desktop switcher. Asks the bridge only for such records; a failing or
// empty answer of the switcher counts as unfinished. Never throws.
bool hasActiveRetirementReference(const ZudoRerazAccount& account,
                                  const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                                  ChatGPTDesktopBridging& desktop) noexcept;

// The classification of `account` over `records`: absent when no owned root
// serves its queue binding, the source naming the family's leaf otherwise.
// `excluding` is a rotation record that the chain stops above (the one being
// validated). Throws ZudoRerazError(desktopRefreshPending) on any refusal.
std::optional<ZudoRerazLocalOwnedRefreshSource>
classifiedLocalOwnedSource(const ZudoRerazAccount& account, const std::vector<ZudoRerazPendingImport>& records,
                           const std::vector<ZudoRerazAccount>& catalog,
                           const std::vector<ZudoRerazDeletionIntent>& deletions,
                           const std::optional<platform::Uuid>& excluding, bool allowRevokedReadback,
                           const OwnedClassificationContext& context);

// The reads the gate before classification takes.
struct OwnedSourceReads {
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    std::function<std::vector<ZudoRerazAccount>(const std::optional<ZudoRerazAccount>& written,
                                                const std::optional<std::vector<ZudoRerazAccount>>& snapshot)>
        validatedOwnedCatalog;
    std::function<bool(const ZudoRerazAccount&)> hasActiveRetirementReference;
    ChatGPTDesktopBridging& desktop;
    ZudoRerazImportStoring& importStore;
};

// The gate: more than 128 records is secureStorage; an account no root serves
// is not owned (absent, nothing else read); a retirement in flight, a switcher
// recovery, or a full record set without an exclusion is desktopRefreshPending;
// the exclusive-host check's error passes through; then the classification.
std::optional<ZudoRerazLocalOwnedRefreshSource>
localOwnedRefreshSource(const OwnedSourceReads& reads, const OwnedClassificationContext& context,
                        const ZudoRerazAccount& account, const std::optional<platform::Uuid>& excluding,
                        bool allowRevokedReadback, const std::optional<ZudoRerazAccount>& written,
                        const std::optional<std::vector<ZudoRerazAccount>>& snapshot);

} // namespace tessory::app
