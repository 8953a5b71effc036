#pragma once
// Ledger records for the tests: fixed identifiers, accounts of one seat with
// real-shaped tokens, and for every recovery mode a pending import whose
// recovery validates, so a test can break exactly one rule of it.

#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazDeletionIntent.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include "TessoryFoundation/queue/AccountQueueLocalSettingsEditor.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"

#include <string>

namespace tessory::testing::ledger {

using app::ZudoRerazAccount;
using app::ZudoRerazPendingImport;
using app::ZudoRerazRecovery430;
using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;

inline platform::Uuid uuid(int number) {
    platform::Uuid::Storage bytes{};
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    bytes[14] = static_cast<std::uint8_t>(number >> 8);
    bytes[15] = static_cast<std::uint8_t>(number);
    return platform::Uuid(bytes);
}

inline const std::string kOwner = "tessory.mac.stable";
inline const std::string kNamespace = "primary";
inline const platform::Uuid kOperation = uuid(0x100);
inline const platform::Uuid kOldBinding = uuid(0x201);
inline const platform::Uuid kNewBinding = uuid(0x202);
inline constexpr double kPreparedAt = 787'000'000;

// The saved account of the seat before the work, bound to kOldBinding.
inline ZudoRerazAccount expectedAccount() {
    TestLogin login;
    auto account = login.account();
    account.plan = "plus";
    account.queueBindingID = kOldBinding;
    account.sourceLastRefreshAt = platform::SwiftDate{kPreparedAt - 3600};
    return account;
}

// The same seat with a new refresh token, bound to kNewBinding.
inline ZudoRerazAccount proposedAccount() {
    TestLogin login;
    login.refreshToken = "rt_fedcba9876543210ROTATED";
    auto account = login.account();
    account.plan = "plus";
    account.queueBindingID = kNewBinding;
    account.sourceLastRefreshAt = platform::SwiftDate{kPreparedAt - 60};
    return account;
}

inline storage::DesktopReplacementOperation operation(const ZudoRerazAccount& expected) {
    return {kOperation, kNewBinding, expected.accountID, expected.userID};
}

inline storage::DesktopAccountUpdateSource updateSource() {
    storage::DesktopAccountUpdateSource source;
    source.owner = kOwner;
    source.channel = kOwner;
    source.rootDevice = 2049;
    source.rootInode = 1'234'567;
    source.configurationGeneration = "generation-1";
    source.authDigest = std::string(64, 'a');
    return source;
}

inline foundation::AccountQueueSettings queueOf(const ZudoRerazAccount& account, platform::Uuid binding) {
    return foundation::AccountQueueSettings::decoded(1, {foundation::AccountQueueMember(account.seatID(), binding)},
                                                     foundation::AccountQueueMode::prompt, uuid(0x301));
}

// A rebind of the expected account's queue entry from its binding to the proposed one.
inline app::ZudoRerazQueueRebind430 queueRebind(const ZudoRerazAccount& expected, const ZudoRerazAccount& proposed) {
    const auto before = queueOf(expected, *expected.queueBindingID);
    const auto bytes = foundation::AccountQueueSettingsRepository::encode(before);
    auto after = foundation::AccountQueueLocalSettingsEditor::migratingVerifiedBinding(
        expected.seatID(), expected.queueBindingID, *proposed.queueBindingID, before);
    after.revision = uuid(0x302);
    return app::ZudoRerazQueueRebind430{7, before, bytes, before, bytes, after, false};
}

inline ZudoRerazRecovery430::AccessProof accessProof(const ZudoRerazRecovery430& recovery) {
    return {kOperation,
            app::ZudoRerazProtectedValue::digest(recovery.proposed),
            recovery.sourceProofDigest(),
            platform::SwiftDate{kPreparedAt + 10},
            platform::SwiftDate{kPreparedAt + 70},
            platform::SwiftDate{kPreparedAt + 3600}};
}

// A generation-4 pending import carrying a recovery of `mode` at stage
// prepared that validates.
inline ZudoRerazPendingImport validRecoveryImport(Mode mode) {
    ZudoRerazRecovery430 recovery;
    recovery.mode = mode;
    recovery.owner = kOwner;
    recovery.channel = kOwner;
    recovery.namespace_ = kNamespace;
    recovery.expected = expectedAccount();
    recovery.proposed = proposedAccount();
    recovery.operation = operation(recovery.expected);
    recovery.preparedAt = platform::SwiftDate{kPreparedAt};
    recovery.stage = Stage::prepared;

    switch (mode) {
    case Mode::currentAccessUpdate:
    case Mode::receivedRecovery:
    case Mode::hostSync:
    case Mode::accessHandoff:
    case Mode::refresh: recovery.source = updateSource(); break;
    case Mode::targetedOAuthRebind:
        recovery.source = updateSource();
        recovery.queueRebind = queueRebind(recovery.expected, recovery.proposed);
        break;
    case Mode::localOAuthRebind:
    case Mode::localOAuthOwnedRebind:
        recovery.localSource = app::ZudoRerazLocalRebindSource{kOwner, kOwner, kNamespace, kOperation};
        recovery.proposed.requiresGrantVerification = true;
        recovery.queueRebind = queueRebind(recovery.expected, recovery.proposed);
        if (mode == Mode::localOAuthOwnedRebind) {
            recovery.ownedOAuthOrigin =
                app::ZudoRerazOwnedOAuthOrigin{std::string(app::ZudoRerazOwnedOAuthOrigin::kContract), kOperation,
                                               recovery.proposed.localCredentialDigest()};
        }
        break;
    case Mode::localOwnedRefresh: {
        recovery.expected.queueBindingID = kNewBinding;
        app::ZudoRerazLocalOwnedRefreshSource source;
        source.owner = kOwner;
        source.channel = kOwner;
        source.namespace_ = kNamespace;
        source.rootID = uuid(0x401);
        source.rootDigest = std::string(64, '1');
        source.parentID = uuid(0x402);
        source.parentDigest = std::string(64, '2');
        source.bindingID = kNewBinding;
        source.expectedCredentialDigest = recovery.expected.localCredentialDigest();
        source.ancestorDigests = {{source.rootID.uuidString(), source.rootDigest},
                                  {source.parentID.uuidString(), source.parentDigest}};
        recovery.localOwnedRefreshSource = source;
        break;
    }
    case Mode::cachedCLIImport:
    case Mode::externalCurrentAccessSync: {
        if (mode == Mode::cachedCLIImport) {
            recovery.expected = recovery.proposed;
            recovery.expectedAbsent = true;
            recovery.proposed.requiresGrantVerification = true;
            recovery.expected.requiresGrantVerification = true;
        } else {
            recovery.expected.queueBindingID = kNewBinding;
            recovery.externalSyncWriteArmed = false;
        }
        app::ZudoRerazCachedCLIImportSource source;
        source.owner = kOwner;
        source.channel = kOwner;
        source.namespace_ = kNamespace;
        source.operationID = kOperation;
        source.sourceInstance = uuid(0x501);
        source.email = TestLogin{}.email;
        source.workspaceID = recovery.proposed.accountID;
        source.userID = recovery.proposed.userID;
        source.metadataObservedAt = platform::SwiftDate{kPreparedAt - 30};
        source.capturedAt = platform::SwiftDate{kPreparedAt - 20};
        source.credentialDigest = recovery.proposed.localCredentialDigest();
        source.lastRefreshAt = *recovery.proposed.sourceLastRefreshAt;
        recovery.cachedCLISource = source;
        break;
    }
    }

    ZudoRerazPendingImport pending;
    pending.version = 4;
    pending.id = kOperation;
    pending.candidate = recovery.expected;
    pending.recovery430 = std::move(recovery);
    return pending;
}

inline app::ZudoRerazDeletionIntent deletionIntent(int number) {
    const auto account = expectedAccount();
    return {1,
            uuid(0x600 + number),
            kOwner,
            kNamespace,
            account.accountID,
            account.userID,
            {uuid(0x700 + number)},
            {uuid(0x800 + number)}};
}

// A plain generation-1 import of an account, before any request.
inline ZudoRerazPendingImport firstGenerationImport(int number) {
    ZudoRerazPendingImport pending;
    pending.version = 1;
    pending.id = uuid(0x900 + number);
    pending.candidate = expectedAccount();
    return pending;
}

} // namespace tessory::testing::ledger
