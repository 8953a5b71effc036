// The consistency rules of recovery records, one row per rule: each row starts
// from a record of its mode that validates and changes one thing.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tessory::testing::ledger {
namespace {

using ZudoRerazRecovery430ValidationEdit = std::function<void(ZudoRerazPendingImport&, ZudoRerazRecovery430&)>;

// Proves the consistency rules of a recovery record together with the pending import that carries
// it. A row picks a mode, an edit and the expected verdict; the test builds a validating record of
// that mode, applies the edit and asks both the record and its import. Letters in the row names
// group the rules, from hand-off retention to the received account. Edits that need an access
// proof make it through the two helpers, and the moment they do so matters, because a proof
// describes the record as it stood then.
struct Rule {
    const char* name;
    Mode mode;
    // Takes the pending import and the recovery record inside it. The second argument refers into
    // the first, so an edit may change both sides and keep them in step.
    ZudoRerazRecovery430ValidationEdit edit;
    // The verdict expected from the record and from the import alike.
    bool validates;
};

void prove(ZudoRerazRecovery430& recovery) { recovery.accessVerified = accessProof(recovery); }

// Moves to a stage with a fresh proof in place, so that a row about a later stage does not fail
// merely for lacking one. Fields a stage needs besides the proof, such as a descriptor or a
// response time, are left to the row.
void advance(ZudoRerazRecovery430& recovery, Stage stage) {
    recovery.stage = stage;
    prove(recovery);
}

// Lets GoogleTest print the rule's name instead of the bytes of the row when a case fails.
std::ostream& operator<<(std::ostream& stream, const Rule& rule) { return stream << rule.name; }

// The base rows come first for a reason: if one of them fails, the refusals expected for that mode
// prove nothing. Further down, several refusals stand next to an accepted neighbour that marks the
// exact limit.
const Rule kRules[] = {
    // Each mode's base record validates.
    {"base currentAccessUpdate", Mode::currentAccessUpdate, [](auto&, auto&) {}, true},
    {"base receivedRecovery", Mode::receivedRecovery, [](auto&, auto&) {}, true},
    {"base hostSync", Mode::hostSync, [](auto&, auto&) {}, true},
    {"base accessHandoff", Mode::accessHandoff, [](auto&, auto&) {}, true},
    {"base refresh", Mode::refresh, [](auto&, auto&) {}, true},
    {"base targetedOAuthRebind", Mode::targetedOAuthRebind, [](auto&, auto&) {}, true},
    {"base localOAuthRebind", Mode::localOAuthRebind, [](auto&, auto&) {}, true},
    {"base localOAuthOwnedRebind", Mode::localOAuthOwnedRebind, [](auto&, auto&) {}, true},
    {"base localOwnedRefresh", Mode::localOwnedRefresh, [](auto&, auto&) {}, true},
    {"base cachedCLIImport", Mode::cachedCLIImport, [](auto&, auto&) {}, true},
    {"base externalCurrentAccessSync", Mode::externalCurrentAccessSync, [](auto&, auto&) {}, true},

    // A: hand-off retention.
    {"A retained expected in another mode", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.retainedHostGroup = r.retainedHostExpected = r.proposed; }, false},
    {"A retained expected without the group", Mode::accessHandoff,
     [](auto&, auto& r) { r.retainedHostExpected = r.proposed; }, false},
    {"A retained expected of another seat", Mode::accessHandoff,
     [](auto&, auto& r) {
         // Group and expected account both start as the proposed one, then the expected account
         // alone gets another user. Both are present, so the row is not refused for a missing
         // group.
         r.retainedHostGroup = r.proposed;
         r.retainedHostExpected = r.proposed;
         r.retainedHostExpected->userID = "user-other";
     },
     false},
    {"A retained expected without a binding", Mode::accessHandoff,
     [](auto&, auto& r) {
         // The assignment runs from right to left, giving both fields the proposed account.
         r.retainedHostGroup = r.retainedHostExpected = r.proposed;
         // The binding is removed from both, so the two still agree with each other and the
         // missing binding is what remains to refuse.
         r.retainedHostGroup->queueBindingID.reset();
         r.retainedHostExpected->queueBindingID.reset();
     },
     false},
    {"A retained expected with another binding", Mode::accessHandoff,
     [](auto&, auto& r) {
         // Starts from the agreeing pair that the last A row accepts, then gives the expected
         // account a different binding.
         r.retainedHostGroup = r.retainedHostExpected = r.proposed;
         r.retainedHostExpected->queueBindingID = kOldBinding;
     },
     false},
    {"A retained group and expected agree", Mode::accessHandoff,
     [](auto&, auto& r) { r.retainedHostGroup = r.retainedHostExpected = r.proposed; }, true},

    // B: the carrying pending import.
    {"B1 carried by generation 3", Mode::currentAccessUpdate, [](auto& p, auto&) { p.version = 3; }, false},
    {"B1 carried by generation 5", Mode::currentAccessUpdate, [](auto& p, auto&) { p.version = 5; }, false},
    {"B2 carried beside an authorization update", Mode::currentAccessUpdate,
     [](auto& p, auto&) { p.authorizationUpdate = app::ZudoRerazAuthorizationUpdate{}; }, false},
    {"B3 carried beside a replacement receipt", Mode::currentAccessUpdate,
     [](auto& p, auto& r) {
         // The receipt names the same owner and operation as the record, so its presence beside
         // the record is what the row tests, not a wrong identity.
         p.replacement = app::ZudoRerazReplacementReceipt{"heldSourceReplacement", kOwner, r.operation, {}};
     },
     false},

    // C: the record's identity.
    {"C1 empty owner", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.owner = r.channel = r.source->owner = r.source->channel = ""; }, false},
    {"C1 channel differs from owner", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.channel = r.source->channel = "tessory.mac"; }, false},
    {"C1 empty namespace", Mode::localOAuthRebind,
     [](auto&, auto& r) { r.namespace_ = r.localSource->namespace_ = ""; }, false},
    {"C2 operation of another import", Mode::currentAccessUpdate, [](auto& p, auto&) { p.id = uuid(0x999); }, false},
    {"C3 no valid source", Mode::currentAccessUpdate, [](auto&, auto& r) { r.source.reset(); }, false},

    // D: expected and proposed accounts.
    {"D1 operation names another account", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.operation.accountID = "acct-other"; }, false},
    {"D1 operation names another user", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.operation.userID = "user-other"; }, false},
    {"D2 candidate differs from expected", Mode::currentAccessUpdate,
     [](auto& p, auto&) { p.candidate.plan = "pro"; }, false},
    {"D3 proposed of another seat", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.proposed.userID = "user-other"; }, false},
    {"D4 proposed without a binding", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.proposed.queueBindingID.reset(); }, false},
    {"D4 proposed binding is not the target", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.proposed.queueBindingID = uuid(0x203); }, false},
    {"D5 unbound expected outside a rebind", Mode::currentAccessUpdate,
     [](auto& p, auto& r) { p.candidate.queueBindingID = r.expected.queueBindingID = std::nullopt; }, false},

    // E: collections and times.
    {"E1 128 references", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         // Keys are distinct UUID strings, as the rule on reference names demands. 128 entries are
         // still accepted.
         for (int i = 0; i < 128; ++i) r.referencedRecords[uuid(0x1000 + i).uuidString()] = "digest";
     },
     true},
    {"E1 129 references", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         // The same keys with one more, 129, which is the first count refused.
         for (int i = 0; i < 129; ++i) r.referencedRecords[uuid(0x1000 + i).uuidString()] = "digest";
     },
     false},
    {"E1 reference that is not a UUID", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.referencedRecords["record-1"] = "digest"; }, false},
    {"E1 reference to itself", Mode::currentAccessUpdate,
     [](auto& p, auto& r) { r.referencedRecords[p.id.uuidString()] = "digest"; }, false},
    {"E2 a revoked binding twice", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.revokedBindings = {kOldBinding, kOldBinding}; }, false},
    {"E2 a removed binding twice", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         // The binding is revoked once, because a removed binding must also be revoked. With that
         // satisfied, the repeated entry in the removed list is the cause of the refusal.
         r.revokedBindings = {kOldBinding};
         r.removedBindings = {kOldBinding, kOldBinding};
     },
     false},
    {"E2 129 revoked bindings", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         // Consecutive identifiers avoid the rule against duplicates, so the 129 entries fail by
         // their number.
         for (int i = 0; i < 129; ++i) r.revokedBindings.push_back(uuid(0x2000 + i));
     },
     false},
    {"E3 removed but not revoked", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.removedBindings = {kOldBinding}; }, false},
    {"E3 removed and revoked", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.revokedBindings = r.removedBindings = {kOldBinding}; }, true},
    {"E4 preparation time not finite", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.preparedAt = platform::SwiftDate{std::numeric_limits<double>::infinity()}; }, false},
    {"E5 a returned field twice", Mode::refresh,
     [](auto&, auto& r) { r.returnedFields = {"refresh_token", "refresh_token"}; }, true},
    {"E5 a returned field that is no token", Mode::refresh, [](auto&, auto& r) { r.returnedFields = {"scope"}; },
     false},

    // F: the owned origin.
    {"F owned rebind without origin", Mode::localOAuthOwnedRebind, [](auto&, auto& r) { r.ownedOAuthOrigin.reset(); },
     false},
    {"F origin contract in other letter case", Mode::localOAuthOwnedRebind,
     [](auto&, auto& r) { r.ownedOAuthOrigin->contract = "Tessory.pkce-owned-rebind.v1"; }, false},
    {"F origin of another operation", Mode::localOAuthOwnedRebind,
     [](auto&, auto& r) { r.ownedOAuthOrigin->operationID = uuid(0x999); }, false},
    {"F origin of another credential", Mode::localOAuthOwnedRebind,
     [](auto&, auto& r) { r.ownedOAuthOrigin->initialCredentialDigest = std::string(64, '0'); }, false},
    {"F owned rebind keeps the refresh token", Mode::localOAuthOwnedRebind,
     [](auto&, auto& r) {
         // The rebind proposes the refresh token the expected account already has, where an owned
         // rebind must bring a new one.
         r.proposed.refreshToken = r.expected.refreshToken;
         // Must follow the token change: the origin records the digest of the proposed credential,
         // and a digest taken earlier would make this row fail like the one for another
         // credential.
         r.ownedOAuthOrigin->initialCredentialDigest = r.proposed.localCredentialDigest();
     },
     false},
    {"F local refresh revoked before preparation", Mode::localOAuthOwnedRebind,
     [](auto&, auto& r) { r.localRefreshRevokedAt = platform::SwiftDate{kPreparedAt - 1}; }, false},
    {"F local refresh revoked at preparation", Mode::localOAuthOwnedRebind,
     [](auto&, auto& r) { r.localRefreshRevokedAt = platform::SwiftDate{kPreparedAt}; }, true},
    {"F origin outside an owned rebind", Mode::localOAuthRebind,
     [](auto&, auto& r) {
         // Contract, operation and credential digest all fit the record. The origin is refused
         // because localOAuthRebind may not carry one at all.
         r.ownedOAuthOrigin = app::ZudoRerazOwnedOAuthOrigin{"tessory.pkce-owned-rebind.v1", kOperation,
                                                             r.proposed.localCredentialDigest()};
     },
     false},
    {"F local refresh revoked outside an owned rebind", Mode::localOAuthRebind,
     [](auto&, auto& r) { r.localRefreshRevokedAt = platform::SwiftDate{kPreparedAt}; }, false},

    // G: modes with a fixed shape.
    {"G host descriptor in a local rebind", Mode::localOAuthRebind,
     [](auto&, auto& r) { r.hostDescriptor = "host"; }, false},
    {"G retained group in an owned refresh", Mode::localOwnedRefresh,
     [](auto&, auto& r) { r.retainedHostGroup = r.proposed; }, false},
    {"G stopped source in a cached import", Mode::cachedCLIImport,
     [](auto&, auto& r) { r.stoppedSourceCaptured = false; }, false},
    {"G dispatch time in a local rebind", Mode::localOAuthRebind,
     [](auto&, auto& r) { r.dispatchArmedAt = platform::SwiftDate{kPreparedAt}; }, false},
    {"G returned fields in an external sync", Mode::externalCurrentAccessSync,
     [](auto&, auto& r) { r.returnedFields = {"access_token"}; }, false},
    {"G dispatch time in an owned refresh", Mode::localOwnedRefresh,
     [](auto&, auto& r) { r.dispatchArmedAt = platform::SwiftDate{kPreparedAt}; }, true},
    {"G revoked bindings in an external sync", Mode::externalCurrentAccessSync,
     [](auto&, auto& r) { r.revokedBindings = {kOldBinding}; }, false},
    {"G local rebind without grant verification", Mode::localOAuthRebind,
     [](auto&, auto& r) { r.proposed.requiresGrantVerification.reset(); }, false},
    {"G cached import with verification false", Mode::cachedCLIImport,
     [](auto& p, auto& r) {
         // Both accounts get the same value, so nothing differs between expected and proposed; the
         // value false itself is not accepted for a cached import.
         r.proposed.requiresGrantVerification = r.expected.requiresGrantVerification = false;
         // The candidate has to equal the expected account, so it is copied again after the edit.
         // Otherwise the row would be refused under D2.
         p.candidate = r.expected;
     },
     false},
    {"G desktop ownership on the proposed owned refresh", Mode::localOwnedRefresh,
     [](auto&, auto& r) { r.proposed.desktopOwnershipBindingID = kNewBinding; }, false},
    {"G desktop ownership on the expected owned refresh", Mode::localOwnedRefresh,
     [](auto& p, auto& r) { p.candidate.desktopOwnershipBindingID = r.expected.desktopOwnershipBindingID = kNewBinding; },
     false},
    {"G desktop ownership changed by an external sync", Mode::externalCurrentAccessSync,
     [](auto&, auto& r) { r.proposed.desktopOwnershipBindingID = kNewBinding; }, false},
    {"G desktop ownership kept by an external sync", Mode::externalCurrentAccessSync,
     [](auto& p, auto& r) {
         // The row before sets the ownership on the proposed account alone and is refused. Here
         // expected and proposed carry the same binding, so the sync changes nothing and the
         // record validates.
         r.proposed.desktopOwnershipBindingID = r.expected.desktopOwnershipBindingID = kNewBinding;
         // Without this copy the candidate would lack the new ownership and break the D2 rule.
         p.candidate = r.expected;
     },
     true},
    {"G owned refresh moves the queue binding", Mode::localOwnedRefresh,
     [](auto& p, auto& r) { p.candidate.queueBindingID = r.expected.queueBindingID = kOldBinding; }, false},
    {"G owned refresh changes grant verification", Mode::localOwnedRefresh,
     [](auto&, auto& r) { r.proposed.requiresGrantVerification = true; }, false},
    {"G cached import of another credential", Mode::cachedCLIImport,
     [](auto& p, auto& r) {
         // One extra character is enough to make the expected credential a different one from the
         // proposed.
         r.expected.accessToken += "x";
         // Brings the candidate along, which leaves the difference between expected and proposed
         // as the fault.
         p.candidate = r.expected;
     },
     false},
    {"G cached import with another refresh time", Mode::cachedCLIImport,
     [](auto& p, auto& r) {
         // Two hours before preparation, a time that no longer agrees with the refresh time
         // recorded for this import.
         r.expected.sourceLastRefreshAt = platform::SwiftDate{kPreparedAt - 7200};
         // Again keeps the candidate equal to the expected account, so that D2 stays satisfied.
         p.candidate = r.expected;
     },
     false},
    {"G cached import that adds nothing", Mode::cachedCLIImport, [](auto&, auto& r) { r.expectedAbsent = false; },
     false},
    {"G external sync that adds an account", Mode::externalCurrentAccessSync,
     [](auto&, auto& r) { r.expectedAbsent = true; }, false},
    {"G local rebind at a rotation stage", Mode::localOAuthRebind,
     [](auto&, auto& r) { r.stage = Stage::dispatchArmed; }, false},
    {"G cached import at commitUnknown without proof", Mode::cachedCLIImport,
     [](auto&, auto& r) { r.stage = Stage::commitUnknown; }, false},
    {"G cached import at commitUnknown with proof", Mode::cachedCLIImport,
     [](auto&, auto& r) { advance(r, Stage::commitUnknown); }, true},
    {"G external sync without the armed flag", Mode::externalCurrentAccessSync,
     [](auto&, auto& r) { r.externalSyncWriteArmed.reset(); }, false},
    {"G external sync unarmed at commitIntent", Mode::externalCurrentAccessSync,
     [](auto&, auto& r) { advance(r, Stage::commitIntent); }, false},
    {"G external sync armed at verified", Mode::externalCurrentAccessSync,
     [](auto&, auto& r) {
         // Flag and stage belong together: armed at verified is refused here, unarmed at
         // commitIntent is refused above, and armed at commitIntent is accepted below.
         r.externalSyncWriteArmed = true;
         // The proof is supplied so that the early flag, and not a missing proof, decides the row.
         advance(r, Stage::verified);
     },
     false},
    {"G external sync armed at commitIntent", Mode::externalCurrentAccessSync,
     [](auto&, auto& r) {
         // The flag is set before the stage moves on, giving the one combination of the three that
         // validates.
         r.externalSyncWriteArmed = true;
         advance(r, Stage::commitIntent);
     },
     true},
    {"G armed flag outside an external sync", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.externalSyncWriteArmed = false; }, false},

    // H: added accounts and queue rebinds.
    {"H current access update adds an account", Mode::currentAccessUpdate,
     [](auto&, auto& r) { r.expectedAbsent = true; }, true},
    {"H refresh adds an account", Mode::refresh, [](auto&, auto& r) { r.expectedAbsent = true; }, false},
    {"H added account with a queue rebind", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         // An added account by itself validates in this mode, as the first H row shows. The queue
         // rebind set next is therefore what gets the record refused.
         r.expectedAbsent = true;
         // Built from the record's own two accounts, so the rebind describes them correctly and is
         // still not allowed.
         r.queueRebind = queueRebind(r.expected, r.proposed);
     },
     false},
    {"H rebind onto the expected binding", Mode::targetedOAuthRebind,
     [](auto& p, auto& r) { p.candidate.queueBindingID = r.expected.queueBindingID = kNewBinding; }, false},
    {"H rebind without queue rebind", Mode::targetedOAuthRebind, [](auto&, auto& r) { r.queueRebind.reset(); },
     false},
    {"H rebind whose queue keeps its revision", Mode::targetedOAuthRebind,
     [](auto&, auto& r) { r.queueRebind->proposed.revision = r.queueRebind->expected.revision; }, false},
    {"H rebind committed before the queue is confirmed", Mode::targetedOAuthRebind,
     [](auto&, auto& r) { advance(r, Stage::committed); }, false},
    {"H rebind committed with the queue confirmed", Mode::targetedOAuthRebind,
     [](auto&, auto& r) {
         // The same step to committed without this confirmation is refused in the row above: the
         // queue has to be confirmed before the record may count as committed.
         r.queueRebind->confirmed = true;
         advance(r, Stage::committed);
     },
     true},
    {"H queue rebind outside a rebind", Mode::hostSync,
     [](auto&, auto& r) { r.queueRebind = queueRebind(r.expected, r.proposed); }, false},

    // I: the access proof.
    {"I proof of another operation", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         // A complete proof is made first and then one field is spoiled, so the rest of it still
         // fits the record.
         prove(r);
         r.accessVerified->operationID = uuid(0x999);
     },
     false},
    {"I proof of another account state", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         prove(r);
         // Comes after the proof on purpose. Were the name changed first, the proof would be
         // computed over the new name and would match.
         r.proposed.name = "Someone";
     },
     false},
    {"I proof of another source", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         prove(r);
         // Also after the proof: the source now differs by one inode number, so it is no longer
         // the source the proof was made for.
         r.source->rootInode += 1;
     },
     false},
    {"I proof valid for 120 seconds", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         prove(r);
         // The verification lies 10 s after preparation, so +130 gives a validity of 130 - 10 =
         // 120 seconds, the longest accepted.
         r.accessVerified->validUntil = platform::SwiftDate{kPreparedAt + 130};
     },
     true},
    {"I proof valid for 121 seconds", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         prove(r);
         // +131 makes it 121 seconds, one past the limit.
         r.accessVerified->validUntil = platform::SwiftDate{kPreparedAt + 131};
     },
     false},
    {"I proof valid until its verification", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         prove(r);
         // A validity of zero length is refused, so the end must lie after the verification and
         // not merely reach it.
         r.accessVerified->validUntil = r.accessVerified->verifiedAt;
     },
     false},
    {"I access expiring at the verification", Mode::currentAccessUpdate,
     [](auto&, auto& r) {
         prove(r);
         // The same strictness for the access itself: it has to expire later than the moment it
         // was verified.
         r.accessVerified->accessExpiresAt = r.accessVerified->verifiedAt;
     },
     false},

    // J: stage requirements.
    {"J verified without proof", Mode::currentAccessUpdate, [](auto&, auto& r) { r.stage = Stage::verified; },
     false},
    {"J verified with proof", Mode::currentAccessUpdate, [](auto&, auto& r) { advance(r, Stage::verified); }, true},
    {"J hand-off exported without descriptor", Mode::accessHandoff,
     [](auto&, auto& r) { advance(r, Stage::exported); }, false},
    {"J hand-off exported with an empty descriptor", Mode::accessHandoff,
     [](auto&, auto& r) {
         r.hostDescriptor = "";
         advance(r, Stage::exported);
     },
     false},
    {"J hand-off active with descriptor", Mode::accessHandoff,
     [](auto&, auto& r) {
         // The descriptor is what the exported row above lacks; set together with a proof, it lets
         // the hand-off reach active.
         r.hostDescriptor = "desktop-1";
         advance(r, Stage::active);
     },
     true},
    {"J rotation armed without its time", Mode::refresh, [](auto&, auto& r) { r.stage = Stage::dispatchArmed; },
     false},
    {"J rotation answered without its time", Mode::refresh,
     [](auto&, auto& r) {
         // The dispatch time is given, which leaves the missing response time as the reason for
         // the refusal.
         r.dispatchArmedAt = platform::SwiftDate{kPreparedAt + 1};
         r.stage = Stage::responseReceived;
     },
     false},
    {"J rotation committed without the latest refresh", Mode::refresh,
     [](auto&, auto& r) {
         // The response time is present and advance adds the proof, so latestRefreshKnown is the
         // one thing still missing. The next row sets it and validates.
         r.responseReceivedAt = platform::SwiftDate{kPreparedAt + 2};
         advance(r, Stage::committed);
     },
     false},
    {"J rotation committed", Mode::refresh,
     [](auto&, auto& r) {
         r.responseReceivedAt = platform::SwiftDate{kPreparedAt + 2};
         // The difference from the refused row before: a committed rotation must state that the
         // latest refresh is known.
         r.latestRefreshKnown = true;
         advance(r, Stage::committed);
     },
     true},
    {"J rotation outcome unknown without response", Mode::refresh,
     [](auto&, auto& r) { r.stage = Stage::commitUnknown; }, true},

    // K: the received account.
    {"K received another account state", Mode::currentAccessUpdate,
     [](auto& p, auto& r) {
         // A received account is accepted when it equals the proposed one, as the last row shows.
         // Copying it and then changing the plan makes a single field differ.
         p.received = r.proposed;
         p.received->plan = "pro";
     },
     false},
    {"K received the proposed account", Mode::currentAccessUpdate,
     [](auto& p, auto& r) { p.received = r.proposed; }, true},
};

// Carries no state of its own; it names the suite and gives the test access to the current row.
class RecoveryValidationRules : public ::testing::TestWithParam<Rule> {};

// Each row runs as a test of its own, so one broken rule does not hide the others.
TEST_P(RecoveryValidationRules, ValidatesExactlyWhenTheRuleHolds) {
    const auto& rule = GetParam();
    // Built anew for each row, because the edits change the import in place.
    auto pending = validRecoveryImport(rule.mode);
    // Passes the record held by this same import, not a copy, so what the edit does is what the
    // checks below see. An edit must therefore never remove the recovery record itself.
    rule.edit(pending, *pending.recovery430);
    // The record is given its carrier, since rules such as the B, D2 and K ones compare it with
    // the version, candidate or received account held there.
    EXPECT_EQ(pending.recovery430->validates(pending), rule.validates);
    // The import must come to the same verdict, which ensures that an inconsistent recovery record
    // makes the whole import unsupported.
    EXPECT_EQ(pending.supportedVersion(), rule.validates);
}

// Creates one case per table row, so a new rule needs a row and no further registration.
INSTANTIATE_TEST_SUITE_P(EveryRule, RecoveryValidationRules, ::testing::ValuesIn(kRules));

} // namespace
} // namespace tessory::testing::ledger
