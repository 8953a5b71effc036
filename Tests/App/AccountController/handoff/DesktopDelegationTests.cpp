// Whether a saved account's login belongs to the desktop application: each
// rule in its turn, and the earlier rules winning over the later ones.

#include "AccountController/handoff/DesktopDelegation.hpp"

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

using namespace ledger;

// The inputs of one case as owned values. The defaults describe an account with nothing recorded,
// so an arrange function states only what departs from that.
struct Situation {
    std::map<platform::Uuid, ZudoRerazPendingImport> pendingImports;
    std::string owner = kOwner;
    std::string updateNamespace = kNamespace;
    std::optional<std::string> pendingSeat;
    std::optional<std::string> pendingBinding;
    std::set<app::SeatID> delegatedSeats;
    std::map<app::SeatID, platform::Uuid> bindingIDs;
    // Its queue binding is kOldBinding, so a stored or pending binding of kOldBinding agrees with
    // the account and kNewBinding does not.
    ZudoRerazAccount account = expectedAccount();

    // Naming pending.id beside std::move(pending) works because emplace takes both by reference
    // and the pair builds its key before the record is moved from. A second record with the same
    // id would be dropped without notice.
    void carry(ZudoRerazPendingImport pending) { pendingImports.emplace(pending.id, std::move(pending)); }
};

// A recorded synchronisation (or host record) of `mode` at `stage` whose
// proposed account is the situation's account.
void recordFor(Situation& s, Mode mode, Stage stage, const std::function<void(ZudoRerazPendingImport&)>& edit = {}) {
    auto pending = validRecoveryImport(mode);
    pending.recovery430->stage = stage;
    // Set for whichever mode is asked for, so a case about a missing descriptor has to reset it in
    // its edit.
    pending.recovery430->hostDescriptor = "desktop-1";
    // The account is copied before the edit runs. An edit of the proposed account therefore makes
    // the record differ from the account: after setting the refresh token to rt_other, only the
    // record carries it.
    s.account = pending.recovery430->proposed;
    // The default edit is an empty function, and calling one would throw std::bad_function_call.
    if (edit) edit(pending);
    s.carry(std::move(pending));
}

struct DelegationCase {
    const char* name;
    std::function<void(Situation&)> arrange;
    bool delegated;
};

// GoogleTest prints parameters through this operator, so a failing case shows its name instead of
// raw bytes.
std::ostream& operator<<(std::ostream& stream, const DelegationCase& c) { return stream << c.name; }

// The lambdas read kOldBinding and the other shared values only when a test runs, so building this
// table does not depend on the order in which globals are initialised.
const DelegationCase kCases[] = {
    {"nothing recorded", [](Situation&) {}, false},

    // The delegated seats and their bindings.
    {"a delegated seat without a stored binding", [](Situation& s) { s.delegatedSeats = {s.account.seatID()}; }, true},
    {"a delegated seat whose stored binding is the queue binding",
     [](Situation& s) {
         s.delegatedSeats = {s.account.seatID()};
         // The stored kOldBinding equals the account's queue binding, so the seat still counts as
         // delegated.
         s.bindingIDs = {{s.account.seatID(), kOldBinding}};
     },
     true},
    {"a delegated seat whose stored binding differs",
     [](Situation& s) {
         s.delegatedSeats = {s.account.seatID()};
         s.bindingIDs = {{s.account.seatID(), kNewBinding}};
     },
     false},
    {"a delegated seat with a stored binding and no queue binding",
     [](Situation& s) {
         s.delegatedSeats = {s.account.seatID()};
         s.bindingIDs = {{s.account.seatID(), kOldBinding}};
         // Without a queue binding the stored one has nothing to match. The answer is false, not
         // the true that a seat with no stored binding gets.
         s.account.queueBindingID.reset();
     },
     false},
    {"a delegated seat of an account with an ownership binding",
     [](Situation& s) {
         s.delegatedSeats = {s.account.seatID()};
         // No binding is stored for the seat, so nothing settles the question before the ownership
         // binding does.
         s.account.desktopOwnershipBindingID = kOldBinding;
     },
     false},
    {"a delegated seat of an account whose grant needs verifying",
     [](Situation& s) {
         s.delegatedSeats = {s.account.seatID()};
         s.account.requiresGrantVerification = true;
     },
     false},
    {"a stored binding decides before the ownership binding",
     [](Situation& s) {
         s.delegatedSeats = {s.account.seatID()};
         s.bindingIDs = {{s.account.seatID(), kOldBinding}};
         // The stored and queue bindings are both kOldBinding, which already answers true. The
         // ownership binding, which turns the answer to false when no binding is stored, is not
         // reached.
         s.account.desktopOwnershipBindingID = kNewBinding;
     },
     true},

    // The pending seat.
    {"the pending seat with an unreadable binding",
     [](Situation& s) {
         s.pendingSeat = s.account.seatID();
         // Text that does not parse as an identifier counts as no binding at all: the answer is
         // the same as for a pending seat alone.
         s.pendingBinding = "not-a-uuid";
     },
     true},
    {"the pending seat without a binding", [](Situation& s) { s.pendingSeat = s.account.seatID(); }, true},
    {"the pending seat with an unreadable binding and an ownership binding",
     [](Situation& s) {
         s.pendingSeat = s.account.seatID();
         s.pendingBinding = "not-a-uuid";
         s.account.desktopOwnershipBindingID = kOldBinding;
     },
     false},
    {"the pending seat with an unreadable binding and a grant to verify",
     [](Situation& s) {
         s.pendingSeat = s.account.seatID();
         s.account.requiresGrantVerification = true;
     },
     false},
    {"the pending seat with the queue binding, despite an ownership binding",
     [](Situation& s) {
         s.pendingSeat = s.account.seatID();
         s.pendingBinding = kOldBinding.uuidString();
         // A readable pending binding equal to the queue binding decides first. With an unreadable
         // one, the same ownership binding gives false.
         s.account.desktopOwnershipBindingID = kOldBinding;
     },
     true},
    {"the pending seat with another binding, despite the delegated seats",
     [](Situation& s) {
         s.pendingSeat = s.account.seatID();
         s.pendingBinding = kNewBinding.uuidString();
         // This seat would be delegated on its own, as no binding is stored for it. The pending
         // kNewBinding differs from the queue binding kOldBinding and ends the search with false
         // before the delegated seats are consulted.
         s.delegatedSeats = {s.account.seatID()};
     },
     false},
    {"another seat pending", [](Situation& s) { s.pendingSeat = std::string(64, '0'); }, false},

    // Recorded synchronisations of this login.
    {"a committed cached import of this login, despite an ownership binding",
     [](Situation& s) {
         recordFor(s, Mode::cachedCLIImport, Stage::committed);
         // This has to follow recordFor, which replaces the whole account and would discard an
         // ownership binding set earlier.
         s.account.desktopOwnershipBindingID = kOldBinding;
     },
     true},
    {"an external sync with its commit unknown",
     [](Situation& s) { recordFor(s, Mode::externalCurrentAccessSync, Stage::commitUnknown); }, true},
    {"a cached import only prepared", [](Situation& s) { recordFor(s, Mode::cachedCLIImport, Stage::prepared); },
     false},
    {"a cached import of another owner",
     [](Situation& s) {
         recordFor(s, Mode::cachedCLIImport, Stage::committed,
                   [](auto& pending) { pending.recovery430->owner = "someone-else"; });
     },
     false},
    {"a cached import of another namespace",
     [](Situation& s) {
         recordFor(s, Mode::cachedCLIImport, Stage::committed,
                   [](auto& pending) { pending.recovery430->namespace_ = "reconnect"; });
     },
     false},
    {"a cached import of other tokens",
     [](Situation& s) {
         // Seat, owner and namespace still agree, so this shows that a recorded synchronisation is
         // matched on its tokens too.
         recordFor(s, Mode::cachedCLIImport, Stage::committed,
                   [](auto& pending) { pending.recovery430->proposed.refreshToken = "rt_other"; });
     },
     false},
    {"a cached import under another binding",
     [](Situation& s) {
         recordFor(s, Mode::cachedCLIImport, Stage::committed,
                   [](auto& pending) { pending.recovery430->proposed.queueBindingID = kOldBinding; });
     },
     false},
    {"a refresh record is no synchronisation", [](Situation& s) { recordFor(s, Mode::refresh, Stage::committed); },
     false},

    // Logins that reached the desktop application.
    {"a committed host sync of this account", [](Situation& s) { recordFor(s, Mode::hostSync, Stage::committed); },
     true},
    {"an active access handoff of this account", [](Situation& s) { recordFor(s, Mode::accessHandoff, Stage::active); },
     true},
    {"an access handoff whose launch is unknown",
     [](Situation& s) { recordFor(s, Mode::accessHandoff, Stage::launchUnknown); }, true},
    {"an access handoff only exported", [](Situation& s) { recordFor(s, Mode::accessHandoff, Stage::exported); },
     false},
    {"a host sync without a descriptor",
     [](Situation& s) {
         recordFor(s, Mode::hostSync, Stage::committed,
                   [](auto& pending) { pending.recovery430->hostDescriptor.reset(); });
     },
     false},
    {"a cancelled host sync",
     [](Situation& s) {
         // Stage, mode and account all match the accepted host sync above; the cancelled flag
         // alone turns the answer.
         recordFor(s, Mode::hostSync, Stage::committed, [](auto& pending) { pending.cancelled = true; });
     },
     false},
    {"a host sync whose pool removal was requested",
     [](Situation& s) {
         recordFor(s, Mode::hostSync, Stage::committed, [](auto& pending) { pending.poolRemovalRequested = true; });
     },
     false},
    {"a host sync of the same login with another plan",
     [](Situation& s) {
         // Same user and tokens, yet a different plan is enough to break the match, so a host sync
         // has to agree with the account in more than its login.
         recordFor(s, Mode::hostSync, Stage::committed,
                   [](auto& pending) { pending.recovery430->proposed.plan = "pro"; });
     },
     false},
};

class DesktopDelegation : public ::testing::TestWithParam<DelegationCase> {};

TEST_P(DesktopDelegation, FollowsTheFirstRuleThatDecides) {
    Situation s;
    GetParam().arrange(s);
    // Filled by position, after arrange has made its changes. The owner and the namespace are both
    // strings, and the pending seat and binding are both optional strings, so swapping either pair
    // would still compile and quietly test something else.
    const app::DesktopDelegationFacts facts{s.pendingImports, s.owner,          s.updateNamespace, s.pendingSeat,
                                            s.pendingBinding, s.delegatedSeats, s.bindingIDs};
    EXPECT_EQ(app::isDesktopDelegated(s.account, facts), GetParam().delegated);
}

// No name generator is given, so the tests are numbered by table position. Inserting a row
// renumbers those after it, which matters to filters that pick a test by number.
INSTANTIATE_TEST_SUITE_P(Rules, DesktopDelegation, ::testing::ValuesIn(kCases));

} // namespace
} // namespace tessory::testing
