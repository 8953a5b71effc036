#pragma once
// Taking over a login the desktop application and the Codex command line
// refreshed outside this application: the checks that decide, before anything
// is written, whether the command line's current login is a newer grant of a
// saved delegated account; the records of one take-over; and what its failure
// leaves in them.
//
// Guarantees:
// - prepareExternalCurrentSync writes nothing anywhere. It returns nothing
//   when the account does not qualify or the command line holds the saved
//   login itself; it throws ZudoRerazError(identityMismatch) when the captured
//   login or the reader disagree with the account, ZudoRerazError(cancelled)
//   when the capture is not current or 128 or more pending records exist, and
//   passes the bridge's and the dependency check's errors through.
// - The records are built so that the recovery validation accepts them: the
//   proposed account keeps every field of the saved one but its login, its
//   refresh times and (after the verification read) its plan.
// - markExternalCurrentSyncFailure never moves a record whose store write may have
//   happened (commit intent or later) back to revoked.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tessory::app {

class ChatGPTDesktopBridging;
class CodexCLIAccountMetadataReading;

// At most this many pending import records before a take-over is refused.
inline constexpr std::size_t kExternalCurrentSyncMaximumPendingImports = 128;

// The controller state the checks read.
struct ExternalCurrentSyncFacts {
    std::optional<bool> desktopHostIsRunning;
    bool cachedCLIImportHeld = false;
    std::optional<boundary::CodexCLIAccountMetadata> officialCLIAccount;
    std::string updateNamespace;
    platform::Uuid cliMetadataEpoch;
    // The saved account's seat epoch (0 without an entry).
    std::uint64_t seatEpoch = 0;
    platform::Uuid refreshGeneration;
    std::size_t pendingImportCount = 0;
    platform::WallTime now;
};

// What the checks ask of the controller and the outside world.
struct ExternalCurrentSyncServices {
    ChatGPTDesktopBridging& desktop;
    CodexCLIAccountMetadataReading* cliMetadataReader = nullptr;
    std::function<bool(const ZudoRerazAccount&)> isDesktopDelegated;
    std::function<bool(const ExternalCurrentSyncContext&)> memoryIsCurrent;
    // Throws when the saved account's dependencies do not allow the change.
    std::function<void(const ZudoRerazAccount& current, const ZudoRerazAccount& proposed)> qualifyDependencies;
};

// A take-over that passed every check: its capture and the proposed account
// (without the plan of the verification read).
struct ExternalSyncTakeOver {
    ExternalCurrentSyncContext context;
    ZudoRerazAccount proposed;
};

// Whether the account and the observed command-line account qualify at all,
// before the bridge is asked (no side effect, never throws).
bool externalCurrentSyncQualifies(const ExternalCurrentSyncFacts& facts, bool desktopRunningNow, bool delegated,
                                  bool hasReader, const ZudoRerazAccount& account);

// The saved account with the captured login and its refresh times.
ZudoRerazAccount proposedExternalAccount(const ZudoRerazAccount& saved,
                                         const storage::DesktopCachedLoginGrant& captured, platform::WallTime now);

std::optional<ExternalSyncTakeOver> prepareExternalCurrentSync(const ExternalCurrentSyncServices& services,
                                                               const ExternalCurrentSyncFacts& facts,
                                                               const ZudoRerazAccount& account);

// What the records of one take-over are made of.
struct ExternalCurrentSyncRecordInput {
    platform::Uuid operationID;
    const ExternalCurrentSyncContext& context;
    const ZudoRerazAccount& proposed;
    std::string owner;
    platform::WallTime now;
    std::map<std::string, std::string> referencedRecords;
};

// The pending import (phase and stage prepared) carrying the recovery record
// and its command-line source. Throws ZudoRerazError(secureStorage) when the
// saved account has no queue binding.
ZudoRerazPendingImport externalCurrentSyncRecord(const ExternalCurrentSyncRecordInput& input);

// Marks `record` after `error` ended the take-over: a 403 answer is stored as
// the record's rejection, and a record whose store write cannot have happened
// is revoked and cancelled. True when the error was a 403 answer (the caller
// then holds every later take-over and automatic import).
bool markExternalCurrentSyncFailure(ZudoRerazPendingImport& record, const std::exception_ptr& error);

} // namespace tessory::app
