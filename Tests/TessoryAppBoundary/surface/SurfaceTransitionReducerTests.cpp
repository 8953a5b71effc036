// The stage machine's request-by-stage matrix: every request from every stage
// (and, for restore, every remembered stage), with the path, the result and the
// classification the surface relies on; plus the product's two-level mapping.

#include "TessoryAppBoundary/surface/SurfaceTransitionReducer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tessory::boundary {
namespace {

using Stage = SurfaceStage;
using Visible = VisibleSurfaceStage;
using Class = SurfaceTransitionClassification;

// One row of the table: the state before, the request and the expected plan. Rows are filled by
// position, and the two stage types occur twice each, so source and result are easily swapped when
// a row is edited.
struct MatrixCase {
    SurfaceRequest request;
    Stage from;
    // The last visible stage held in the source state. While hidden it can be any of the three; in
    // the visible rows it equals the stage itself.
    Visible remembered;
    // Nothing: refused or idempotent (see `classification`), the state unchanged.
    std::optional<std::vector<Stage>> path;
    // With a path this is the path's last stage; without one it repeats the source stage.
    Stage resultStage;
    Visible resultRemembered;
    // Needed beside the path, because a refused request and one that is already fulfilled both
    // come without a path.
    Class classification;
};

// The mode is left at idle where a test does not care about it; the table test passes every mode
// explicitly.
PreviewSurfaceState state(Stage stage, Visible remembered, ActivityMode mode = ActivityMode::idle) {
    return {stage, remembered, mode};
}

// The state a visible stage is normally in: remembering itself.
Visible selfOr(Stage stage, Visible otherwise) { return visibleStage(stage).value_or(otherwise); }

// Ten requests, the four targets of request(stage:) and six others, meet six source states: hidden
// with each of three remembered stages, and three visible stages remembering themselves. A request
// added here needs all six rows, or the count checked by the table test no longer holds.
std::vector<MatrixCase> matrix() {
    // Names the static function locally, so that the rows below stay short.
    const auto request = SurfaceRequest::request;
    std::vector<MatrixCase> cases;
    // Adds the illegal rows for a request at each stage not listed in the exceptions. Excepting
    // hidden leaves 3 rows, excepting two visible stages leaves 3 + 1 = 4, and an empty list gives
    // all 6.
    const auto refusedFromEverywhereBut = [&](SurfaceRequest r, std::vector<Stage> except) {
        for (Stage from : {Stage::hidden, Stage::presence, Stage::quick, Stage::controlCenter}) {
            if (std::find(except.begin(), except.end(), from) != except.end()) continue;
            for (Visible remembered : {Visible::presence, Visible::quick, Visible::controlCenter}) {
                // A visible stage gets one row, the one remembering itself. The test for hidden
                // must come first, since hidden has no visible stage to dereference.
                if (from != Stage::hidden && remembered != *visibleStage(from)) continue;
                // A refusal returns the source: the same stage and the same remembered stage, with
                // no path.
                cases.push_back({r, from, remembered, std::nullopt, from, remembered, Class::illegal});
            }
        }
    };

    // request(stage: hidden)
    for (Visible remembered : {Visible::presence, Visible::quick, Visible::controlCenter}) {
        // Asking for hidden while hidden is fulfilled already and keeps the remembered stage.
        // hide() in the same state is refused instead, as its rows further down show.
        cases.push_back({request(Stage::hidden), Stage::hidden, remembered, std::nullopt, Stage::hidden, remembered,
                         Class::legalIdempotent});
    }
    for (Stage from : {Stage::presence, Stage::quick, Stage::controlCenter}) {
        // Hiding takes one step from any visible stage, without passing through the smaller ones,
        // and remembers the stage it left.
        cases.push_back({request(Stage::hidden), from, *visibleStage(from), std::vector{Stage::hidden}, Stage::hidden,
                         *visibleStage(from), Class::legal});
    }
    // request(stage: presence)
    // From hidden, request(stage:) does not depend on the remembered stage.
    for (Visible remembered : {Visible::presence, Visible::quick, Visible::controlCenter}) {
        // The remembered stage is overwritten by the one reached: hidden with controlCenter
        // remembered ends as presence remembering presence.
        cases.push_back({request(Stage::presence), Stage::hidden, remembered, std::vector{Stage::presence},
                         Stage::presence, Visible::presence, Class::legal});
        // A path lists the stages to enter, without the source. Getting from hidden to quick takes
        // two steps, by way of presence, and that makes the plan normalized rather than plainly
        // legal.
        cases.push_back({request(Stage::quick), Stage::hidden, remembered, std::vector{Stage::presence, Stage::quick},
                         Stage::quick, Visible::quick, Class::legalNormalized});
        cases.push_back({request(Stage::controlCenter), Stage::hidden, remembered,
                         std::vector{Stage::presence, Stage::quick, Stage::controlCenter}, Stage::controlCenter,
                         Visible::controlCenter, Class::legalNormalized});
    }
    cases.push_back({request(Stage::presence), Stage::presence, Visible::presence, std::nullopt, Stage::presence,
                     Visible::presence, Class::legalIdempotent});
    cases.push_back({request(Stage::presence), Stage::quick, Visible::quick, std::vector{Stage::presence},
                     Stage::presence, Visible::presence, Class::legal});
    // Going down passes through quick as going up does; only hiding skips stages.
    cases.push_back({request(Stage::presence), Stage::controlCenter, Visible::controlCenter,
                     std::vector{Stage::quick, Stage::presence}, Stage::presence, Visible::presence,
                     Class::legalNormalized});
    // request(stage: quick)
    cases.push_back({request(Stage::quick), Stage::presence, Visible::presence, std::vector{Stage::quick}, Stage::quick,
                     Visible::quick, Class::legal});
    cases.push_back({request(Stage::quick), Stage::quick, Visible::quick, std::nullopt, Stage::quick, Visible::quick,
                     Class::legalIdempotent});
    // Neighbouring stages need a single step, so the plan is legal and not normalized.
    cases.push_back({request(Stage::quick), Stage::controlCenter, Visible::controlCenter, std::vector{Stage::quick},
                     Stage::quick, Visible::quick, Class::legal});
    // request(stage: controlCenter)
    cases.push_back({request(Stage::controlCenter), Stage::presence, Visible::presence,
                     std::vector{Stage::quick, Stage::controlCenter}, Stage::controlCenter, Visible::controlCenter,
                     Class::legalNormalized});
    cases.push_back({request(Stage::controlCenter), Stage::quick, Visible::quick, std::vector{Stage::controlCenter},
                     Stage::controlCenter, Visible::controlCenter, Class::legal});
    // Being at the target already is idempotent, whereas expand() from this stage is illegal.
    cases.push_back({request(Stage::controlCenter), Stage::controlCenter, Visible::controlCenter, std::nullopt,
                     Stage::controlCenter, Visible::controlCenter, Class::legalIdempotent});
    // showPresence
    for (Visible remembered : {Visible::presence, Visible::quick, Visible::controlCenter}) {
        // The remembered stage plays no part here: a surface last seen as controlCenter still
        // comes back as presence. Returning to it is the task of restore.
        cases.push_back({SurfaceRequest::showPresence(), Stage::hidden, remembered, std::vector{Stage::presence},
                         Stage::presence, Visible::presence, Class::legal});
    }
    // Presence itself is among the refused stages, although request(stage: presence) counts as
    // idempotent there.
    refusedFromEverywhereBut(SurfaceRequest::showPresence(), {Stage::hidden});
    // expand
    cases.push_back({SurfaceRequest::expand(), Stage::presence, Visible::presence, std::vector{Stage::quick},
                     Stage::quick, Visible::quick, Class::legal});
    // Each expand climbs one stage, so reaching controlCenter from presence takes two requests.
    cases.push_back({SurfaceRequest::expand(), Stage::quick, Visible::quick, std::vector{Stage::controlCenter},
                     Stage::controlCenter, Visible::controlCenter, Class::legal});
    // Refused at the top and while hidden; expand does not bring a hidden surface into view.
    refusedFromEverywhereBut(SurfaceRequest::expand(), {Stage::presence, Stage::quick});
    // collapse
    cases.push_back({SurfaceRequest::collapse(), Stage::quick, Visible::quick, std::vector{Stage::presence},
                     Stage::presence, Visible::presence, Class::legal});
    cases.push_back({SurfaceRequest::collapse(), Stage::controlCenter, Visible::controlCenter,
                     std::vector{Stage::quick}, Stage::quick, Visible::quick, Class::legal});
    // Collapse stops at presence and does not hide: from there it is refused, as it is while
    // hidden.
    refusedFromEverywhereBut(SurfaceRequest::collapse(), {Stage::quick, Stage::controlCenter});
    // hide
    for (Stage from : {Stage::presence, Stage::quick, Stage::controlCenter}) {
        // The same step and result as request(stage: hidden) from a visible stage; the two differ
        // only when the surface is hidden already.
        cases.push_back({SurfaceRequest::hide(), from, *visibleStage(from), std::vector{Stage::hidden}, Stage::hidden,
                         *visibleStage(from), Class::legal});
    }
    refusedFromEverywhereBut(SurfaceRequest::hide(), {Stage::presence, Stage::quick, Stage::controlCenter});
    // restore: always normalised, also for the one-stage path
    cases.push_back({SurfaceRequest::restore(), Stage::hidden, Visible::presence, std::vector{Stage::presence},
                     Stage::presence, Visible::presence, Class::legalNormalized});
    // The remembered stage chooses the target, and the path climbs to it from presence: quick
    // gives presence, then quick. The result keeps the remembered stage, since it is the one
    // reached.
    cases.push_back({SurfaceRequest::restore(), Stage::hidden, Visible::quick,
                     std::vector{Stage::presence, Stage::quick}, Stage::quick, Visible::quick, Class::legalNormalized});
    cases.push_back({SurfaceRequest::restore(), Stage::hidden, Visible::controlCenter,
                     std::vector{Stage::presence, Stage::quick, Stage::controlCenter}, Stage::controlCenter,
                     Visible::controlCenter, Class::legalNormalized});
    refusedFromEverywhereBut(SurfaceRequest::restore(), {Stage::hidden});
    // invalid
    refusedFromEverywhereBut(SurfaceRequest::invalid(), {});
    return cases;
}

TEST(SurfaceTransitionReducerTests, EveryRequestFromEveryStageFollowsTheTable) {
    const auto cases = matrix();
    // 7 kinds of request plus the four targets of request(stage:), each from
    // every stage and, while hidden, every remembered stage.
    EXPECT_EQ(cases.size(), 10u * 6u);
    for (const auto& c : cases) {
        // The table leaves the mode out, so each row runs once per mode; stage, path and
        // classification must not depend on it.
        for (ActivityMode mode : platform::allCases<ActivityMode>()) {
            const auto source = state(c.from, c.remembered, mode);
            const auto plan = SurfaceTransitionReducer::plan(c.request, source);
            // Adds the request and the source state to each failure in this pass, without which a
            // failing row could not be told from the others.
            SCOPED_TRACE(testing::Message() << c.request << " from " << source);
            EXPECT_EQ(plan.request, c.request);
            EXPECT_EQ(plan.source, source);
            EXPECT_EQ(plan.classification, c.classification);
            EXPECT_EQ(plan.path, c.path.value_or(std::vector<Stage>{}));
            // The activity mode travels unchanged, also through refused plans.
            EXPECT_EQ(plan.result, state(c.resultStage, c.resultRemembered, mode));
            // Holds the table to its own rule too: a row without a path must name its source as
            // the result.
            if (!c.path) {
                EXPECT_EQ(plan.result, source);
            }
            // While visible, every accepted plan remembers the stage it reached.
            if (plan.result.stage != Stage::hidden) {
                // The fallback is not reached here, because the condition above leaves only stages
                // that have a visible counterpart.
                EXPECT_EQ(plan.result.lastVisibleStage, selfOr(plan.result.stage, Visible::presence));
            }
        }
    }
}

TEST(SurfaceTransitionReducerTests, HidingRemembersTheStageThatRestoreReturnsTo) {
    auto current = PreviewSurfaceState::initial();
    EXPECT_EQ(current, state(Stage::hidden, Visible::presence));
    // Each plan starts from the result of the one before: hidden, then controlCenter, then hidden
    // again. The initial state remembers presence, so the controlCenter found afterwards can only
    // come from this round trip.
    for (const auto& request : {SurfaceRequest::request(Stage::controlCenter), SurfaceRequest::hide()}) {
        current = SurfaceTransitionReducer::plan(request, current).result;
    }
    EXPECT_EQ(current, state(Stage::hidden, Visible::controlCenter));
    const auto restore = SurfaceTransitionReducer::plan(SurfaceRequest::restore(), current);
    // Restore replays the climb through every stage and does not jump to the remembered one.
    EXPECT_EQ(restore.path, (std::vector{Stage::presence, Stage::quick, Stage::controlCenter}));
    EXPECT_EQ(restore.result.stage, Stage::controlCenter);
}

TEST(SurfaceTransitionReducerTests, ActivityReducerChangesOnlyTheMode) {
    const auto before = state(Stage::quick, Visible::quick);
    // The whole state is compared, so a change to the stage or to the remembered stage would fail
    // here as well.
    const auto after = SurfaceActivityReducer::set(ActivityMode::runtimeMonitoring, before);
    EXPECT_EQ(after, state(Stage::quick, Visible::quick, ActivityMode::runtimeMonitoring));
}

TEST(SurfaceTransitionReducerTests, ProductPolicyGoesBetweenPresenceAndControlCenter) {
    using Event = SurfaceProductEvent;
    const std::optional<Stage> none;
    // An empty entry means that the event asks for no stage change at this stage.
    struct Row {
        Stage current;
        std::optional<Stage> hoverEntered, hoverExited, activate, escape;
    };
    // Quick is only a place to leave: hovering or activating goes up from it, the pointer's exit
    // goes down, and no entry leads to it. Escape changes nothing at any stage, and a hidden
    // surface answers none of the four events.
    for (const Row& row : {Row{Stage::hidden, none, none, none, none},
                           Row{Stage::presence, Stage::controlCenter, none, Stage::controlCenter, none},
                           Row{Stage::quick, Stage::controlCenter, Stage::presence, Stage::controlCenter, none},
                           Row{Stage::controlCenter, none, Stage::presence, none, none}}) {
        SCOPED_TRACE(testing::Message() << row.current);
        EXPECT_EQ(SurfaceProductStagePolicy::nextStage(Event::hoverEntered, row.current), row.hoverEntered);
        EXPECT_EQ(SurfaceProductStagePolicy::nextStage(Event::hoverExited, row.current), row.hoverExited);
        EXPECT_EQ(SurfaceProductStagePolicy::nextStage(Event::activate, row.current), row.activate);
        EXPECT_EQ(SurfaceProductStagePolicy::nextStage(Event::escape, row.current), row.escape);
    }

    const auto request = SurfaceRequest::request;
    // Requests that would stop at quick are redirected: request(stage: quick) and expand both
    // become a request for controlCenter. This also changes how expand is judged. At controlCenter
    // the plain request is illegal, but the mapped one is idempotent, and from hidden the mapped
    // one is accepted with three steps.
    const std::vector<std::pair<SurfaceRequest, SurfaceRequest>> mapping = {
        {request(Stage::hidden), request(Stage::hidden)},
        {request(Stage::presence), request(Stage::presence)},
        {request(Stage::quick), request(Stage::controlCenter)},
        {request(Stage::controlCenter), request(Stage::controlCenter)},
        {SurfaceRequest::showPresence(), SurfaceRequest::showPresence()},
        {SurfaceRequest::expand(), request(Stage::controlCenter)},
        {SurfaceRequest::collapse(), SurfaceRequest::invalid()},
        {SurfaceRequest::hide(), SurfaceRequest::hide()},
        {SurfaceRequest::restore(), SurfaceRequest::restore()},
        {SurfaceRequest::invalid(), SurfaceRequest::invalid()},
    };
    for (const auto& [from, to] : mapping) EXPECT_EQ(SurfaceProductStagePolicy::normalizedRequest(from), to) << from;

    // So a collapse in the product's vocabulary is refused from every stage.
    for (Stage stage : platform::allCases<Stage>()) {
        // Presence is remembered at every stage here, also where a visible surface would remember
        // itself; an invalid request is refused whatever the state holds.
        const auto plan = SurfaceTransitionReducer::plan(
            SurfaceProductStagePolicy::normalizedRequest(SurfaceRequest::collapse()), state(stage, Visible::presence));
        EXPECT_EQ(plan.classification, Class::illegal);
    }
}

TEST(SurfaceTransitionReducerTests, RawValuesRoundTripAndUnknownTextsGiveNothing) {
    EXPECT_EQ(platform::fromRaw<Stage>("controlCenter"), Stage::controlCenter);
    // The match is case-sensitive, and neither this text nor an empty one falls back to a default
    // stage.
    EXPECT_EQ(platform::fromRaw<Stage>("ControlCenter"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<Stage>(""), std::nullopt);
    // Comparing with an array fixes the number of stages and their order, from hidden up to the
    // largest.
    EXPECT_EQ(platform::allCases<Stage>(),
              (std::array{Stage::hidden, Stage::presence, Stage::quick, Stage::controlCenter}));
    for (Stage stage : platform::allCases<Stage>()) EXPECT_EQ(platform::fromRaw<Stage>(platform::toRaw(stage)), stage);
    for (Visible stage : platform::allCases<Visible>()) {
        // The two stage types must agree on their texts, so a stage written from one can be read
        // as the other.
        EXPECT_EQ(platform::toRaw(toSurfaceStage(stage)), platform::toRaw(stage));
        EXPECT_EQ(visibleStage(toSurfaceStage(stage)), stage);
    }
    // Hidden has no visible counterpart. Callers must test for it before they dereference the
    // result, as the table's helper does.
    EXPECT_EQ(visibleStage(Stage::hidden), std::nullopt);
    EXPECT_EQ(platform::fromRaw<ActivityMode>("collaborationReadOnly"), ActivityMode::collaborationReadOnly);
    EXPECT_EQ(platform::fromRaw<Class>("legalNormalized"), Class::legalNormalized);
}

} // namespace
} // namespace tessory::boundary
