// The offer of a login discovered in the desktop application: the prompt's
// identifier follows the observed subject, a decline holds until the local
// login is another verified account, the currency facts, the prompt gate and
// the subjects offered to the command line's display match.

#include "AccountController/adding/DesktopDiscoveryOffer.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using Subject = app::SharedDesktopDiscovery::Subject;

Subject subject(int pid, const std::string& user) {
    Subject made;
    made.host.processID = pid;
    made.identity = {user, "workspace-" + user};
    return made;
}

struct Offer {
    app::DiscoveryFields discovery;
    app::ZudoRerazSurfaceState state;

    // The local login `shown` is verified and unbound.
    void unbound(const Subject& shown) { app::updateDiscoveryOffer({shown, shown, false}, discovery, state); }
    // The local login is a saved account.
    void matched(const Subject& shown) { app::updateDiscoveryOffer({std::nullopt, shown, true}, discovery, state); }
    // Another login that is neither unbound nor matched (unavailable, ambiguous).
    void unresolved(const Subject& shown) { app::updateDiscoveryOffer({std::nullopt, shown, false}, discovery, state); }
    void decline() {
        discovery.handledSharedDesktopDiscovery = discovery.sharedDesktopDiscovery->subject.identity;
        app::updateDiscoveryOffer(
            {discovery.sharedDesktopDiscovery->subject, discovery.sharedDesktopDiscovery->subject, false}, discovery,
            state);
    }
    bool prompted() const {
        return state.hasDiscoveredLocalLogin && discovery.sharedDesktopDiscovery &&
            state.localLoginDiscoveryPromptID == discovery.sharedDesktopDiscovery->id;
    }
};

TEST(DesktopDiscoveryOffer, ThePromptIdentifierFollowsTheHostInstanceAndIdentity) {
    Offer offer;
    offer.unbound(subject(10, "a"));
    ASSERT_TRUE(offer.prompted());
    const auto first = *offer.state.localLoginDiscoveryPromptID;

    offer.state.sharedDesktopDiscoveryNotice = "failed";
    offer.unbound(subject(10, "a"));
    EXPECT_EQ(offer.state.localLoginDiscoveryPromptID, first);
    EXPECT_EQ(offer.state.sharedDesktopDiscoveryNotice, "failed");

    offer.unbound(subject(11, "a")); // relaunched
    ASSERT_TRUE(offer.prompted());
    EXPECT_NE(offer.state.localLoginDiscoveryPromptID, first);
    EXPECT_FALSE(offer.state.sharedDesktopDiscoveryNotice);

    offer.matched(subject(11, "b"));
    EXPECT_FALSE(offer.state.hasDiscoveredLocalLogin);
    EXPECT_FALSE(offer.state.localLoginDiscoveryPromptID);
    EXPECT_FALSE(offer.discovery.sharedDesktopDiscovery);
}

TEST(DesktopDiscoveryOffer, ADeclineHoldsUntilAnotherVerifiedLoginIsSeen) {
    struct Case {
        const char* name;
        void (*between)(Offer&);
        bool offeredAgain;
    };
    const Case cases[] = {
        {"the same login again", [](Offer& o) { o.unbound(subject(10, "a")); }, false},
        {"another unbound login", [](Offer& o) { o.unbound(subject(10, "b")); }, true},
        {"a saved account", [](Offer& o) { o.matched(subject(10, "b")); }, true},
        {"an unresolved other login", [](Offer& o) { o.unresolved(subject(10, "b")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Offer offer;
        offer.unbound(subject(10, "a"));
        offer.decline();
        EXPECT_FALSE(offer.state.hasDiscoveredLocalLogin);
        EXPECT_TRUE(offer.discovery.sharedDesktopDiscovery); // handled, not gone

        c.between(offer);
        offer.unbound(subject(10, "a"));
        EXPECT_EQ(offer.prompted(), c.offeredAgain);
    }
}

TEST(DesktopDiscoveryCurrency, EveryControllerFactMustAdmit) {
    const app::DiscoveryCurrencyFacts open{.enabled = true,
                                           .currentObservationEnabled = true,
                                           .restored = true,
                                           .loaded = true,
                                           .cliMetadataNamespace = "ns",
                                           .updateNamespace = "ns"};
    EXPECT_TRUE(app::discoveryFactsAdmit(open));
    using Change = void (*)(app::DiscoveryCurrencyFacts&);
    const std::pair<const char*, Change> refusals[] = {
        {"disabled", [](auto& f) { f.enabled = false; }},
        {"not observing", [](auto& f) { f.currentObservationEnabled = false; }},
        {"update installing", [](auto& f) { f.updateInstallationLocked = true; }},
        {"configuration selection", [](auto& f) { f.configurationSelectionPresented = true; }},
        {"deleting", [](auto& f) { f.deletionInProgress = true; }},
        {"not restored", [](auto& f) { f.restored = false; }},
        {"not loaded", [](auto& f) { f.loaded = false; }},
        {"no metadata namespace", [](auto& f) { f.cliMetadataNamespace.reset(); }},
        {"another namespace", [](auto& f) { f.cliMetadataNamespace = "other"; }},
        {"desktop task", [](auto& f) { f.desktopTaskRunning = true; }},
    };
    for (const auto& [name, change] : refusals) {
        SCOPED_TRACE(name);
        auto facts = open;
        change(facts);
        EXPECT_FALSE(app::discoveryFactsAdmit(facts));
    }
}

TEST(DesktopDiscoveryPrompt, ActsOnlyWhileIdleSharedAndUnreviewed) {
    app::ZudoRerazSurfaceState state;
    state.usesSharedLocalDisplay = true;
    EXPECT_TRUE(app::discoveryPromptMayAct(state));
    using Change = void (*)(app::ZudoRerazSurfaceState&);
    const Change refusals[] = {
        [](auto& s) { s.usesSharedLocalDisplay = false; },
        [](auto& s) { s.phase = app::ZudoRerazSurfaceState::Phase::importing; },
        [](auto& s) { s.appLaunchInProgress = true; },
        [](auto& s) { s.reviewingAccountRecovery = true; },
    };
    for (const auto change : refusals) {
        auto changed = state;
        change(changed);
        EXPECT_FALSE(app::discoveryPromptMayAct(changed));
    }
}

TEST(DesktopDiscoverySubjects, SavedAccountsInSeatOrderWithoutErasedBindings) {
    app::SavedAccountFields saved;
    app::ZudoRerazSurfaceState state;
    std::set<platform::Uuid> erased;
    const auto kept = savedAccount(1);
    auto erasedAccount = savedAccount(2);
    erasedAccount.queueBindingID = platform::Uuid::random();
    erased.insert(*erasedAccount.queueBindingID);
    const auto third = savedAccount(3);
    for (const auto& account : {kept, erasedAccount, third}) saved.accounts[account.seatID()] = account;
    saved.facts[kept.seatID()].email = "one@example.com";

    EXPECT_TRUE(app::acceptedDisplaySubjects(saved, erased, state).empty()); // not restored yet
    saved.restored = true;
    state.loaded = true;
    auto subjects = app::acceptedDisplaySubjects(saved, erased, state);
    ASSERT_EQ(subjects.size(), 2u);
    EXPECT_LT(subjects[0].seatID, subjects[1].seatID);
    for (const auto& s : subjects) EXPECT_FALSE(s.email);
    EXPECT_NE(subjects[0].seatID, erasedAccount.seatID());
    EXPECT_NE(subjects[1].seatID, erasedAccount.seatID());

    state.usesSharedLocalDisplay = true;
    subjects = app::acceptedDisplaySubjects(saved, erased, state);
    const auto first = std::ranges::find(subjects, kept.seatID(), &boundary::CodexCLIAccountDisplaySubject::seatID);
    ASSERT_NE(first, subjects.end());
    EXPECT_EQ(first->email, "one@example.com");
    EXPECT_EQ(first->workspaceID, kept.accountID);
    EXPECT_EQ(first->userID, kept.userID);
}

} // namespace
} // namespace tessory::testing
