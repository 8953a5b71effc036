// The safety catalogue: which navigation entry is enabled at which stage, the
// texts and bindings of an enabled and a refused entry, the seat-preference
// contract, and the raw texts of the vocabulary.

#include "Surface/shell/SurfaceVisibleActionSafety.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tessory::app {
namespace {

using boundary::SurfaceStage;
using ID = SurfaceVisibleActionID;
namespace Catalog = SurfaceVisibleActionSafetyCatalog;

// Checks the catalogue by calling it directly and comparing the contracts it returns with tables
// written out here, so a changed rule or text has to be changed in both places. Navigation entries
// are asked for by id, stage and a context flag, and the seat preference by two flags of its own.
// The tests share no mutable state and can run in any order. The stage list below drives the
// exhaustive test, so a stage left out of it is not checked there.
constexpr SurfaceStage kStages[] = {SurfaceStage::hidden, SurfaceStage::presence, SurfaceStage::quick,
                                    SurfaceStage::controlCenter};

TEST(SurfaceVisibleActionSafetyTests, EachActionIsEnabledExactlyAtItsStages) {
    using S = SurfaceStage;
    // An id missing from this table is expected to be refused at every stage, and no row names
    // hidden. The rows hold 15 enabled pairs out of the 96 that 24 ids and four stages give.
    const std::map<ID, std::set<S>> enabled{
        {ID::panelMouseSingle, {S::presence, S::quick}},
        {ID::panelMouseDouble, {S::presence, S::quick}},
        {ID::panelSpace, {S::presence, S::quick}},
        {ID::headerExpand, {S::presence, S::quick}},
        {ID::headerCollapse, {S::quick, S::controlCenter}},
        {ID::headerHide, {S::presence, S::quick, S::controlCenter}},
        {ID::axPrimaryActivation, {S::presence}},
        {ID::axNamedOpenControlCenter, {S::quick}},
    };
    for (const ID id : platform::allCases<ID>()) {
        const auto found = enabled.find(id);
        for (const S stage : kStages) {
            // The end check comes first because an id outside the table has no set to look in.
            const bool expected = found != enabled.end() && found->second.contains(stage);
            EXPECT_EQ(Catalog::navigationEntry(id, stage, true).isEnabled, expected)
                << platform::toRaw(id) << " at " << stage;
            // A false context refuses the entry even where the table enables it: panelSpace at
            // presence is enabled with true and refused with false.
            EXPECT_FALSE(Catalog::navigationEntry(id, stage, false).isEnabled) << platform::toRaw(id);
        }
    }
}

TEST(SurfaceVisibleActionSafetyTests, EnabledAndRefusedEntriesCarryTheirTextsBindingAndTarget) {
    struct Row {
        const char* name;
        ID id;
        SurfaceStage stage;
        // Passed as the third argument of navigationEntry; false vetoes an entry its stage would
        // allow.
        bool context;
        bool enabled;
        std::string reason;
        // Kept apart from enabled because a refused entry can still have a target, as the space
        // and escape rows do.
        bool hasTarget;
    };
    const Row rows[] = {
        {"single click at presence", ID::panelMouseSingle, SurfaceStage::presence, true, true,
         "单击 Surface 打开 Quick", true},
        {"space vetoed by its context keeps its target", ID::panelSpace, SurfaceStage::presence, false, false,
         "当前阶段不提供此本地导航", true},
        {"escape never passes", ID::panelEscapeKeyDown, SurfaceStage::controlCenter, true, false,
         "当前阶段不提供此本地导航", true},
        {"resign key never passes", ID::panelResignKey, SurfaceStage::quick, true, false, "当前阶段不提供此本地导航",
         true},
        {"a status has no target", ID::storageStatus, SurfaceStage::controlCenter, true, false,
         "当前阶段不提供此本地导航", false},
        {"hide at the control centre", ID::headerHide, SurfaceStage::controlCenter, true, true, "隐藏当前 Surface",
         true},
        {"open control centre from quick", ID::axNamedOpenControlCenter, SurfaceStage::quick, true, true,
         "辅助功能动作打开 Control Center", true},
    };
    for (const auto& row : rows) {
        const auto contract = Catalog::navigationEntry(row.id, row.stage, row.context);
        EXPECT_EQ(contract.id, row.id) << row.name;
        // A refusal does not change the semantics: even the status row, which has no target, stays
        // localNavigation.
        EXPECT_EQ(contract.semantics, SurfaceVisibleActionSemantics::localNavigation) << row.name;
        EXPECT_EQ(contract.isEnabled, row.enabled) << row.name;
        EXPECT_EQ(contract.reason, row.reason) << row.name;
        // Pins the target's presence on its own. The next check compares two answers of the
        // catalogue, so it would still pass if both lost their target.
        EXPECT_EQ(contract.navigationTarget.has_value(), row.hasTarget) << row.name;
        EXPECT_EQ(contract.navigationTarget, Catalog::navigationTarget(row.id)) << row.name;
        EXPECT_EQ(contract.binding, row.enabled ? SurfaceFoundationBinding::localReady()
                                                : SurfaceFoundationBinding::unavailableBinding())
            << row.name;
        EXPECT_EQ(contract.accessibilityHint,
                  row.enabled ? Catalog::kLocalNavigationHint : Catalog::kNavigationRefusedHint)
            << row.name;
        // Holds for the enabled rows too: navigation never leads to a confirmation.
        EXPECT_FALSE(contract.permitsConfirmationPresentation()) << row.name;
    }
}

TEST(SurfaceVisibleActionSafetyTests, NavigationTargetsAreTheTableOnes) {
    using boundary::SurfaceControlAction;
    using boundary::SurfaceRequest;
    using boundary::SurfaceStage2InteractionEvent;
    using Target = SurfaceVisibleNavigationTarget;
    EXPECT_EQ(Catalog::navigationTarget(ID::panelMouseDouble), Target{SurfaceStage2InteractionEvent::shellDoubleClick});
    EXPECT_EQ(Catalog::navigationTarget(ID::panelSpace), Target{SurfaceControlAction::expand});
    EXPECT_EQ(Catalog::navigationTarget(ID::swiftUIEscape), Target{SurfaceStage2InteractionEvent::escape});
    EXPECT_EQ(Catalog::navigationTarget(ID::axPrimaryActivation), Target{SurfaceRequest::request(SurfaceStage::quick)});
    // Covers the ids by numeric value, 12 to 23, so reordering the enum changes which entries are
    // checked. An id appended after 23 is not reached here, but the size check in the raw text
    // test fails and points to it.
    for (int index = 12; index < 24; ++index)
        EXPECT_FALSE(Catalog::navigationTarget(static_cast<ID>(index))) << index;
}

TEST(SurfaceVisibleActionSafetyTests, OnlyAnAvailableSeatWithoutAConfirmationInFlightIsReady) {
    struct Row {
        bool available;
        bool inFlight;
        bool ready;
    };
    // All four combinations of the two flags; only available without a confirmation in flight is
    // ready.
    const Row rows[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
    for (const auto& row : rows) {
        const auto contract = Catalog::accountSeatPreference(row.available, row.inFlight);
        EXPECT_EQ(contract.id, ID::accountSeatPreferForNewTasks);
        EXPECT_FALSE(contract.navigationTarget);
        EXPECT_EQ(contract.isEnabled, row.ready);
        EXPECT_EQ(contract.permitsConfirmationPresentation(), row.ready);
        // Unlike a refused navigation entry, a refused seat preference changes its semantics as
        // well.
        EXPECT_EQ(contract.semantics, row.ready ? SurfaceVisibleActionSemantics::confirmationPlan
                                                : SurfaceVisibleActionSemantics::unavailable);
        EXPECT_EQ(contract.binding.confirmation, row.ready ? SurfaceConfirmationContract::explicitUserApproval
                                                           : SurfaceConfirmationContract::none);
        // One refusal text serves all three rows that are not ready, so it doesn't tell which flag
        // caused the refusal.
        EXPECT_EQ(contract.reason, row.ready ? "为未来新任务更新 Tessory 本地首选 Seat"
                                             : "目标 Seat 未完成权威复核、已是首选或当前确认正在进行");
    }
}

TEST(SurfaceVisibleActionSafetyTests, ConfirmationNeedsEveryConditionAndContractsCompareEveryField) {
    auto ready = Catalog::accountSeatPreference(true, false);
    // Stops the test here if the starting contract is already refused, since each false below
    // would then prove nothing.
    ASSERT_TRUE(ready.permitsConfirmationPresentation());
    // Applies one change to a fresh copy and returns whether confirmation is still permitted, so
    // false means that this change alone was enough to withdraw it. The ready contract stays
    // intact for the next case.
    auto breaks = [&](auto change) {
        auto contract = ready;
        change(contract);
        return contract.permitsConfirmationPresentation();
    };
    EXPECT_FALSE(breaks([](auto& c) { c.isEnabled = false; }));
    EXPECT_FALSE(breaks([](auto& c) { c.semantics = SurfaceVisibleActionSemantics::localNavigation; }));
    EXPECT_FALSE(breaks([](auto& c) { c.binding.action = SurfaceActionAvailability::executable; }));
    EXPECT_FALSE(breaks([](auto& c) { c.binding.confirmation = SurfaceConfirmationContract::none; }));

    auto hinted = ready;
    // A single added space must make the contracts unequal, which shows that equality takes the
    // hint into account.
    hinted.accessibilityHint += " ";
    EXPECT_NE(hinted, ready);
}

TEST(SurfaceVisibleActionSafetyTests, RawTextsParseOnlyTheExactNames) {
    EXPECT_EQ(platform::fromRaw<ID>("headerHide"), ID::headerHide);
    // The loop over values 12 to 23 in the target test relies on this count, so change both
    // together.
    EXPECT_EQ(platform::allCases<ID>().size(), 24u);
    EXPECT_EQ(platform::toRaw(ID::supportEvidenceStatus), "supportEvidenceStatus");
    // Parsing neither folds case, trims spaces nor accepts part of a name, and empty text gives no
    // id.
    for (const char* text : {"HeaderHide", "headerHide ", "", "hide"}) EXPECT_FALSE(platform::fromRaw<ID>(text)) << text;
    EXPECT_EQ(platform::fromRaw<SurfaceVisibleActionSemantics>("recoveryGuidance"),
              SurfaceVisibleActionSemantics::recoveryGuidance);
    // The order of the enumerators counts here: moving confirmationPlan ahead of
    // sessionOnlySelection would fail this check.
    EXPECT_LT(SurfaceVisibleActionSemantics::sessionOnlySelection, SurfaceVisibleActionSemantics::confirmationPlan);
    EXPECT_EQ(platform::fromRaw<SurfaceFreshnessState>("notObserved"), SurfaceFreshnessState::notObserved);
}

} // namespace
} // namespace tessory::app
