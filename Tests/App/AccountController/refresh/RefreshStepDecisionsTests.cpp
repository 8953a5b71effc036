// What an account step reports, how a pass is summed up, the text and
// outcome of a reading on each path, and when the name is read again.

#include "AccountController/refresh/RefreshStepDecisions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using namespace std::chrono_literals;
using storage::DiagnosticFailure;
using storage::DiagnosticOutcome;
using O = DiagnosticOutcome;

// The outcome passed in is corrected by what the step has already written. A confirmed write lifts
// failed, cancelled and skipped alike to partial but leaves succeeded as it is. A write still
// pending gives unknown whatever the outcome was.
TEST(RefreshStepDecisions, APendingWriteMakesTheStepUnknownAndAConfirmedOneTurnsAFailureIntoPartial) {
    app::RefreshDiagnosticMutation clean;
    app::RefreshDiagnosticMutation confirmed;
    // begin() hands back the token that confirm() takes, so this mutation has one finished write
    // and nothing left pending.
    confirmed.confirm(confirmed.begin());
    app::RefreshDiagnosticMutation pending;
    pending.begin();
    // The copy carries the confirmed write over, and the token of the second begin() is dropped,
    // so that write stays pending. The last row then expects unknown, not partial: the pending
    // check has to come before the confirmed one.
    app::RefreshDiagnosticMutation confirmedThenPending = confirmed;
    confirmedThenPending.begin();

    struct Case {
        O outcome;
        const app::RefreshDiagnosticMutation* mutation;
        O expected;
    };
    const std::vector<Case> cases = {
        {O::succeeded, &clean, O::succeeded}, {O::failed, &clean, O::failed},
        {O::failed, &confirmed, O::partial},  {O::cancelled, &confirmed, O::partial},
        {O::skipped, &confirmed, O::partial}, {O::succeeded, &confirmed, O::succeeded},
        {O::succeeded, &pending, O::unknown}, {O::failed, &confirmedThenPending, O::unknown},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(app::settledStepOutcome(cases[i].outcome, *cases[i].mutation), cases[i].expected) << "case " << i;

    app::RefreshDiagnosticMutation foreign;
    foreign.confirm(platform::Uuid::random());
    EXPECT_FALSE(foreign.hasConfirmedEffect) << "a token that was never pending confirms nothing";
}

// The rows fix the order of the rules by combining conditions. With {succeeded, unknown} and
// superseded set, the answer is unknown, so an unknown step is looked for before the superseded
// flag.
TEST(RefreshStepDecisions, ThePassConclusionTakesTheFirstRuleThatApplies) {
    struct Case {
        std::string name;
        std::vector<O> outcomes;
        // A superseded pass is partial when it had a success, even if all its steps succeeded, and
        // cancelled when it had none, even if one of them failed.
        bool superseded;
        // The last number counts succeeded steps only: {succeeded, partial} gives 1. The failure
        // kind is none for succeeded and skipped, cancelled for cancelled, and unknown for the
        // rest.
        app::RefreshPassConclusion expected;
    };
    const std::vector<Case> cases = {
        {"nothing visited", {}, false, {O::skipped, DiagnosticFailure::none, 0}},
        {"unknown beats superseded", {O::succeeded, O::unknown}, true, {O::unknown, DiagnosticFailure::unknown, 1}},
        {"cancelled after two successes",
         {O::succeeded, O::succeeded},
         true,
         {O::partial, DiagnosticFailure::unknown, 2}},
        {"cancelled without progress", {O::failed, O::skipped}, true, {O::cancelled, DiagnosticFailure::cancelled, 0}},
        {"all succeeded",
         {O::succeeded, O::succeeded, O::succeeded},
         false,
         {O::succeeded, DiagnosticFailure::none, 3}},
        {"one partial", {O::succeeded, O::partial}, false, {O::partial, DiagnosticFailure::unknown, 1}},
        {"success and failure", {O::failed, O::succeeded}, false, {O::partial, DiagnosticFailure::unknown, 1}},
        {"failure beats cancel", {O::cancelled, O::failed}, false, {O::failed, DiagnosticFailure::unknown, 0}},
        {"cancel only", {O::cancelled, O::skipped}, false, {O::cancelled, DiagnosticFailure::cancelled, 0}},
        {"skips only", {O::skipped}, false, {O::skipped, DiagnosticFailure::none, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::refreshPassConclusion(c.outcomes, c.superseded), c.expected) << c.name;
}

// On the ordinary path a limited reading wins over the verified flag, so both limited rows show
// the same text. On the held path the two flags combine, and each unknown refresh row has a text
// of its own.
TEST(RefreshStepDecisions, EachPathShowsOnlyItsOwnTexts) {
    struct Case {
        std::string name;
        app::QuotaResultPresentation presentation;
        // No text goes together with succeeded in this table; each row that shows a text is
        // partial.
        std::optional<std::string_view> text;
        O outcome;
    };
    const std::vector<Case> cases = {
        {"held, verified", app::heldQuotaResult(true, false), std::nullopt, O::succeeded},
        {"held, verified, unknown refresh", app::heldQuotaResult(true, true), app::kHeldVerifiedUnknownRefreshText,
         O::partial},
        {"held, unverified", app::heldQuotaResult(false, false), app::kUnverifiedQuotaText, O::partial},
        {"held, unverified, unknown refresh", app::heldQuotaResult(false, true), app::kHeldUnverifiedUnknownRefreshText,
         O::partial},
        {"ordinary, limited and verified", app::ordinaryQuotaResult(true, true), app::kLimitedUsageText, O::partial},
        {"ordinary, limited and unverified", app::ordinaryQuotaResult(false, true), app::kLimitedUsageText, O::partial},
        {"ordinary, verified", app::ordinaryQuotaResult(true, false), std::nullopt, O::succeeded},
        {"ordinary, unverified", app::ordinaryQuotaResult(false, false), app::kUnverifiedQuotaText, O::partial},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.presentation.text, c.text) << c.name;
        EXPECT_EQ(c.presentation.outcome, c.outcome) << c.name;
    }
}

// The due time is inclusive: a name due exactly at now is read.
TEST(RefreshStepDecisions, UntargetedPassesHonourTheNameDueTimeAndATargetedOneIgnoresIt) {
    const platform::WallTime now{std::chrono::seconds(1'000'000)};
    EXPECT_TRUE(app::profileReadDue(false, std::nullopt, now)) << "never read";
    EXPECT_TRUE(app::profileReadDue(false, now, now)) << "due now";
    // The second argument is when the next read is due, not when the last one happened, so 20 s
    // ahead of now means not yet.
    EXPECT_FALSE(app::profileReadDue(false, now + 20s, now)) << "read 10 s ago";
    EXPECT_TRUE(app::profileReadDue(true, now + 3600s, now)) << "a card request reads at once";
}

} // namespace
} // namespace tessory::testing
