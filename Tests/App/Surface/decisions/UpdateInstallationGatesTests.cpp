// Why an update must wait (the first rule that holds wins), when the panel
// refuses the installation lease, and when the account-recovery review is
// offered and may start.

#include "Surface/decisions/UpdateInstallationGates.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using G = UpdateInstallationGates;
using Reason = UpdateInstallationWait::Reason;
using Facts = UpdateInstallationFacts;

TEST(UpdateInstallationGatesTests, WaitReasonsInOrder) {
    // Untouched facts give neither a wait nor a refused lease, so whatever a row below yields
    // comes from what its change sets.
    EXPECT_FALSE(G::waitReason({}));
    EXPECT_FALSE(G::refusesLease({}));
    struct Row {
        const char* name;
        void (*change)(Facts&);
        Reason reason;
        // This is a result apart from the reason. The clipboard rows make the update wait and yet
        // do not refuse the lease, so one answer can't be derived from the other.
        bool refusesLease;
    };
    const Row rows[] = {
        {"reception stopped, also busy",
         [](Facts& f) {
             // Both facts are set to fix the order. Busy alone gives fileOperation, as the next
             // row shows, so fileSessionUnavailable here proves that the stopped reception is
             // looked at first.
             f.fileReceptionStopped = true;
             f.fileReceptionBusy = true;
         },
         Reason::fileSessionUnavailable, true},
        {"reception busy", [](Facts& f) { f.fileReceptionBusy = true; }, Reason::fileOperation, true},
        {"notes draft", [](Facts& f) { f.notesDraftPresent = true; }, Reason::fileOperation, true},
        {"quick save", [](Facts& f) { f.notesQuickSaveInFlight = true; }, Reason::fileOperation, true},
        {"profile open", [](Facts& f) { f.userProfilePresented = true; }, Reason::picker, true},
        {"my Tessory page", [](Facts& f) { f.myTessoryPage = true; }, Reason::picker, true},
        {"configuration picker before collaboration",
         [](Facts& f) {
             // Collaboration alone gives its own reason further down; with the picker in flight as
             // well, the picker is the one reported.
             f.externalConfigurationPickerInFlight = true;
             f.collaborationInteractionInFlight = true;
         },
         Reason::picker, true},
        {"collaboration", [](Facts& f) { f.collaborationInteractionInFlight = true; }, Reason::collaboration, true},
        {"integration", [](Facts& f) { f.integrationInteractionInFlight = true; }, Reason::integration, true},
        {"clipboard session", [](Facts& f) { f.clipboardBlockReason = "clipboardSessionUnavailable"; },
         Reason::clipboardSessionUnavailable, false},
        {"clipboard busy", [](Facts& f) { f.clipboardBlockReason = "capturing"; }, Reason::clipboard, false},
        {"account recovery", [](Facts& f) { f.accountBlockReason = G::kAccountRecoveryReason; },
         Reason::accountRecovery, true},
        {"clipboard before the account",
         [](Facts& f) {
             // The two answers part here. The wait names the clipboard, which comes before the
             // account, while the lease is refused, which "capturing" alone does not cause in the
             // clipboard row above. The account's block therefore still counts for the lease
             // although another reason is shown.
             f.clipboardBlockReason = "capturing";
             f.accountBlockReason = "正在切换账号";
         },
         Reason::clipboard, true},
    };
    for (const auto& row : rows) {
        Facts facts;
        row.change(facts);
        const auto wait = G::waitReason(facts);
        // An assertion that ends the test is needed here, because the next line dereferences wait.
        ASSERT_TRUE(wait) << row.name;
        EXPECT_EQ(wait->reason, row.reason) << row.name;
        EXPECT_EQ(G::refusesLease(facts), row.refusesLease) << row.name;
    }
    Facts account;
    account.accountBlockReason = "正在切换账号";
    // The loop compares only the reason. This compares the whole value, so an account block that
    // is not the recovery reason must also carry its text through unchanged.
    EXPECT_EQ(G::waitReason(account), (UpdateInstallationWait{Reason::account, "正在切换账号"}));
}

TEST(UpdateInstallationGatesTests, RecoveryReviewIsOfferedAndStartsOnlyWhenNothingHoldsIt) {
    UpdateRecoveryReviewFacts facts;
    EXPECT_FALSE(G::showsRecoveryReview(facts));
    // The second argument tells whether the diagnostics page is asking. With no waiting observed,
    // only that page may start the review, and the review is not offered.
    EXPECT_FALSE(G::mayStartRecoveryReview(facts, false));
    EXPECT_TRUE(G::mayStartRecoveryReview(facts, true)) << "the diagnostics page may always ask";
    facts.waitingObserved = true;
    EXPECT_TRUE(G::showsRecoveryReview(facts));
    EXPECT_TRUE(G::mayStartRecoveryReview(facts, false));
    // The list holds pointers to members, so one loop body can set each hold by itself.
    // waitingObserved stays true in the copy, which means a refusal can come only from the hold,
    // and asking from the diagnostics page does not override it.
    for (bool UpdateRecoveryReviewFacts::*hold :
         {&UpdateRecoveryReviewFacts::installationLocked, &UpdateRecoveryReviewFacts::externalConfigurationPickerInFlight,
          &UpdateRecoveryReviewFacts::quitConfirmationShown, &UpdateRecoveryReviewFacts::accountControllerBusy,
          &UpdateRecoveryReviewFacts::isolatedClipboard}) {
        auto held = facts;
        held.*hold = true;
        EXPECT_FALSE(G::mayStartRecoveryReview(held, false));
        EXPECT_FALSE(G::mayStartRecoveryReview(held, true));
    }
    // This one fact also withdraws the offer, even though waitingObserved is still true from
    // above.
    facts.isolatedClipboard = true;
    EXPECT_FALSE(G::showsRecoveryReview(facts));
}

} // namespace
} // namespace tessory::app
