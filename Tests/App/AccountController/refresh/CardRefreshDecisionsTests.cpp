// Whether a card's request is taken and what it shows, when the queue may be
// drained, and when a queued request no longer describes its account.

#include "AccountController/refresh/CardRefreshDecisions.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::CardRefreshAdmission;
using app::CardRefreshDecision;
using app::CardRefreshRequestFacts;
using CardRefreshDecisionsPhase = app::ZudoRerazSurfaceState::Phase;

// Checks the pure decisions behind a card's refresh request: whether it is taken, when the queue
// may be drained, whether a queued request still fits its seat, and whether a failed profile read
// stays on record. Each test starts from facts that give the favourable answer and changes one or
// a few of them, so a wrong result points at the fact named in the row. A request passes through
// these decisions in about that order, from admission through the queue to the match against the
// current seat.
CardRefreshRequestFacts ready() {
    CardRefreshRequestFacts facts;
    facts.enabled = facts.restored = facts.loaded = facts.accountSaved = true;
    return facts;
}

// Compares the admission together with its notice, so a refusal with the wrong explanation fails
// too. Starting at once and repeating a request carry no notice; the other outcomes do.
TEST(CardRefreshDecisions, EachRefusalNamesItsReasonAndEveryTakenRequestSaysWhereItWaits) {
    using Set = std::function<void(CardRefreshRequestFacts&)>;
    struct Case {
        std::string name;
        Set set;
        CardRefreshDecision expected;
    };
    // Shared by the rows in which the card cannot be served at all, so they must agree on both the
    // admission and the text.
    const CardRefreshDecision unavailable{CardRefreshAdmission::refused, app::kCardRefreshUnavailableNotice};
    // Rows that set several facts fix the order of the checks. Deletion beats an unresolved
    // rebind, the rebind beats a running sign-in, and a repeated request is recognised before a
    // periodic pass is considered for cancelling.
    const std::vector<Case> cases = {
        {"idle: starts without a notice", [](auto&) {}, {CardRefreshAdmission::startWhenIdle, std::nullopt}},
        {"disabled", [](auto& f) { f.enabled = false; }, unavailable},
        {"not restored", [](auto& f) { f.restored = false; }, unavailable},
        {"not loaded", [](auto& f) { f.loaded = false; }, unavailable},
        {"seat not saved", [](auto& f) { f.accountSaved = false; }, unavailable},
        {"update lock", [](auto& f) { f.updateInstallationLocked = true; }, unavailable},
        {"import form", [](auto& f) { f.importFormPresented = true; }, unavailable},
        {"configuration selection", [](auto& f) { f.configurationSelectionPresented = true; }, unavailable},
        {"deletion", [](auto& f) { f.deletionInProgress = true; }, unavailable},
        {"deletion before rebind", [](auto& f) { f.deletionInProgress = f.unresolvedRebind = true; }, unavailable},
        {"unresolved rebind",
         [](auto& f) {
             // A running sign-in alone gives the busy notice. With both facts set the rebind
             // notice must win, so this row fails if the two checks are swapped.
             f.unresolvedRebind = true;
             f.authTaskRunning = true;
         },
         {CardRefreshAdmission::refused, app::kCardRefreshRebindNotice}},
        {"sign-in running",
         [](auto& f) { f.authTaskRunning = true; },
         {CardRefreshAdmission::refused, app::kCardRefreshBusyNotice}},
        {"desktop work",
         [](auto& f) { f.desktopTaskRunning = true; },
         {CardRefreshAdmission::refused, app::kCardRefreshBusyNotice}},
        {"discovery",
         [](auto& f) { f.discoveryTaskRunning = true; },
         {CardRefreshAdmission::refused, app::kCardRefreshBusyNotice}},
        {"already requested, even while a periodic pass runs",
         [](auto& f) {
             // Without the first fact, these settings would ask for the periodic pass to be
             // cancelled. A second click must not do that, since the request is already in the
             // queue.
             f.alreadyRequested = true;
             f.refreshTaskRunning = f.periodicPassRunning = true;
         },
         {CardRefreshAdmission::alreadyRequested, std::nullopt}},
        {"periodic pass running",
         [](auto& f) {
             // A periodic pass also counts as a refresh task and shows the refreshing phase. The
             // decision has to look at the periodic flag before the general ones, or the card
             // would wait behind a pass it may cancel.
             f.refreshTaskRunning = f.periodicPassRunning = true;
             f.phase = CardRefreshDecisionsPhase::refreshing;
         },
         {CardRefreshAdmission::cancelPeriodicPass, app::kCardRefreshAfterPeriodicNotice}},
        {"another seat's pass",
         [](auto& f) {
             // The same facts as the row above without the periodic flag. The running pass then
             // serves another seat, so the request queues behind it and does not cancel it.
             f.refreshTaskRunning = true;
             f.phase = CardRefreshDecisionsPhase::refreshing;
         },
         {CardRefreshAdmission::waitBehindWork, app::kCardRefreshQueuedNotice}},
        {"switching",
         [](auto& f) { f.phase = CardRefreshDecisionsPhase::switching; },
         {CardRefreshAdmission::waitBehindWork, app::kCardRefreshQueuedNotice}},
        {"desktop launch",
         [](auto& f) { f.appLaunchInProgress = true; },
         {CardRefreshAdmission::waitBehindWork, app::kCardRefreshQueuedNotice}},
        {"recovery review",
         [](auto& f) { f.reviewingAccountRecovery = true; },
         {CardRefreshAdmission::waitBehindWork, app::kCardRefreshQueuedNotice}},
    };
    for (const auto& c : cases) {
        // Facts are rebuilt for each row, so a flag set by one case cannot leak into the next.
        CardRefreshRequestFacts facts = ready();
        c.set(facts);
        EXPECT_EQ(app::decideCardRefresh(facts), c.expected) << c.name;
    }
}

// A drain needs an idle controller, no drain already scheduled and a queue with something in it.
// The three direct checks vary the last two conditions; the table then breaks the idle state one
// fact at a time.
TEST(CardRefreshDecisions, TheDrainWaitsForEveryKindOfWorkAndIsScheduledOnlyOnce) {
    using Set = std::function<void(app::CardRefreshDrainFacts&)>;
    // Sets just the three facts that must be true; the remaining ones keep their defaults, which
    // must describe an idle controller for the first check to pass.
    const auto idle = [] {
        app::CardRefreshDrainFacts facts;
        facts.enabled = facts.restored = facts.loaded = true;
        return facts;
    };
    EXPECT_TRUE(app::cardRefreshDrainMayBeScheduled(idle(), false, false));
    EXPECT_FALSE(app::cardRefreshDrainMayBeScheduled(idle(), true, false)) << "a drain is already scheduled";
    EXPECT_FALSE(app::cardRefreshDrainMayBeScheduled(idle(), false, true)) << "nothing queued";

    // Each row must block the drain by itself. A new kind of work that should hold the queue back
    // needs a row here, since no other row would notice its absence.
    const std::vector<std::pair<std::string, Set>> busy = {
        {"disabled", [](auto& f) { f.enabled = false; }},
        {"not restored", [](auto& f) { f.restored = false; }},
        {"not loaded", [](auto& f) { f.loaded = false; }},
        {"refreshing", [](auto& f) { f.phase = CardRefreshDecisionsPhase::refreshing; }},
        {"launch", [](auto& f) { f.appLaunchInProgress = true; }},
        {"review", [](auto& f) { f.reviewingAccountRecovery = true; }},
        {"preparing", [](auto& f) { f.preparingRefresh = true; }},
        {"task", [](auto& f) { f.anyTaskRunning = true; }},
        {"import form", [](auto& f) { f.importFormPresented = true; }},
        {"configuration", [](auto& f) { f.configurationSelectionPresented = true; }},
        {"update lock", [](auto& f) { f.updateInstallationLocked = true; }},
        {"deletion", [](auto& f) { f.deletionInProgress = true; }},
        {"switch click", [](auto& f) { f.pendingSwitchClick = true; }},
    };
    for (const auto& [name, set] : busy) {
        auto facts = idle();
        set(facts);
        EXPECT_FALSE(app::cardRefreshDrainMayBeScheduled(facts, false, false)) << name;
    }
    // The drain's own re-check leaves enablement to the request match.
    auto disabled = idle();
    disabled.enabled = false;
    // The same facts keep a drain from being scheduled in the table above. The two functions thus
    // differ on the enabled fact, and replacing one with the other would change when queued
    // requests are dropped.
    EXPECT_TRUE(app::cardRefreshDrainIdle(disabled));
}

// A queued request remembers the epoch, binding and namespace it was made for. It runs later, so
// it has to be matched against the seat as it is then, and a difference in any of the three ends
// it.
TEST(CardRefreshDecisions, ARequestDiesWhenItsAccountWasReaddedReboundOrMoved) {
    const platform::Uuid binding = platform::Uuid::random();
    const app::CardRefreshIntent intent{"seat", 3, binding, "primary"};
    // Describes the seat exactly as the intent recorded it: epoch 3, the same binding and the
    // primary namespace. It captures the binding by reference so that both sides hold the same
    // random value.
    const auto now = [&] {
        app::CardRefreshSeatNow seat;
        seat.enabled = seat.restored = seat.loaded = seat.saved = true;
        seat.namespace_ = "primary";
        seat.epoch = 3;
        seat.bindingID = binding;
        return seat;
    };
    using Set = std::function<void(app::CardRefreshSeatNow&)>;
    // The epoch is compared for equality, so 4 against the recorded 3 fails although everything
    // else agrees. An absent binding does not match a recorded one either.
    const std::vector<std::tuple<std::string, Set, bool>> cases = {
        {"unchanged", [](auto&) {}, true},
        {"new epoch", [](auto& s) { s.epoch = 4; }, false},
        {"rebound", [](auto& s) { s.bindingID = platform::Uuid::random(); }, false},
        {"binding dropped", [](auto& s) { s.bindingID.reset(); }, false},
        {"other namespace", [](auto& s) { s.namespace_ = "secondary"; }, false},
        {"removed", [](auto& s) { s.saved = false; }, false},
        {"disabled", [](auto& s) { s.enabled = false; }, false},
        {"not loaded", [](auto& s) { s.loaded = false; }, false},
    };
    for (const auto& [name, set, matches] : cases) {
        auto seat = now();
        set(seat);
        EXPECT_EQ(app::cardRefreshIntentMatches(intent, seat), matches) << name;
    }

    app::CardRefreshSeatNow unbound = now();
    // Zero and an absent binding are ordinary values here, not wildcards: they match because the
    // intent holds the same two. The "binding dropped" row shows that an absent binding fails
    // against a recorded one.
    unbound.epoch = 0;
    unbound.bindingID.reset();
    EXPECT_TRUE(app::cardRefreshIntentMatches({"seat", 0, std::nullopt, "primary"}, unbound))
        << "a seat that never had an epoch or a binding keeps matching";
}

// Decides whether a failed display-profile read is still worth remembering when a new request
// comes in. It is kept for a held failure if the account's bytes are the same as at the failure,
// or if no account was recorded with it.
TEST(CardRefreshDecisions, OnlyAHeldFailureOfAnUnchangedOrUnrecordedAccountSurvivesARequest) {
    using Failure = app::DisplayProfileReadFailure;
    const std::optional<std::string> same = "bytes", other = "other";
    struct Case {
        std::string name;
        std::optional<Failure> failure;
        bool recorded;
        std::optional<std::string> failureBytes;
        std::optional<std::string> savedBytes;
        bool kept;
    };
    // In the last row the failure bytes are absent and the saved ones are "bytes", yet the failure
    // is kept: with nothing recorded there is no comparison to fail. In the row before it an
    // account is recorded but the saved bytes are absent, so equality cannot be shown and the
    // failure goes.
    const std::vector<Case> cases = {
        {"no failure", std::nullopt, false, std::nullopt, same, false},
        {"unavailable", Failure::unavailable, true, same, same, false},
        {"held, unchanged", Failure::held, true, same, same, true},
        {"held, changed", Failure::held, true, other, same, false},
        {"held, bytes cannot be made", Failure::held, true, same, std::nullopt, false},
        {"held, no account recorded", Failure::held, false, std::nullopt, same, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::keepsDisplayProfileBookkeeping(c.failure, c.recorded, c.failureBytes, c.savedBytes), c.kept)
            << c.name;
}

} // namespace
} // namespace tessory::testing
