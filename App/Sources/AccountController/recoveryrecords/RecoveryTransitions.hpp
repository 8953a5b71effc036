#pragma once
// Which rewrites of a stored recovery record are allowed, and what a rewrite
// takes over from the copies already stored or held in memory. Pure functions
// of their arguments: no store, clock or controller state; any thread.
//
// A record's identity (mode, owner, channel, namespace, operation, sources,
// expected account) never changes once stored; its stage only moves along
// the stage table (revoked is reachable from every stage and final); a
// response, once received, is frozen; a revocation date, a captured stopped
// source and a confirmed queue rebind stay. "Equal bytes" is equal canonical
// bytes (ZudoRerazProtectedValue); a value that cannot be written is
// different from everything.

#include "CodexAccounts/ledger/ZudoRerazRecovery430.hpp"

namespace tessory::app {

// Whether the stage table lets a record move from `from` to `to` (`to`
// revoked is always allowed).
bool recoveryStageMayFollow(ZudoRerazRecovery430::Stage from, ZudoRerazRecovery430::Stage to) noexcept;

// Whether `next` may replace `previous`.
bool validRecoveryTransition430(const ZudoRerazRecovery430& previous, const ZudoRerazRecovery430& next) noexcept;

// Whether `next` agrees with the stored record on the operation, the mode,
// the namespace and every source.
bool matchesStoredOrigin(const ZudoRerazRecovery430& stored, const ZudoRerazRecovery430& next) noexcept;

// Whether `next` agrees with the in-memory record on those, the owner and the
// channel, and has an expected account of equal bytes.
bool matchesMemoryIdentity(const ZudoRerazRecovery430& memory, const ZudoRerazRecovery430& next) noexcept;

// The expected accounts have equal bytes, and the retained host group is
// unchanged, or added exactly once: to a verified access handoff without one
// whose stopped source was not captured, together with that capture.
bool retainedHostGroupRuleHolds(const ZudoRerazRecovery430& stored, const ZudoRerazRecovery430& next) noexcept;

// Takes over what `known` already recorded: its revoked and removed bindings
// (each identifier kept once), a revoked stage, a revocation date.
void takeOverRecordedRevocations(ZudoRerazRecovery430& next, const ZudoRerazRecovery430& known);

} // namespace tessory::app
