// A card drag on the dashboard as the views feed it: the viewport plan's cards
// measured by the view at a canvas with fractional offsets, a press through
// the drag handle's threshold, the window's events, and what ends up stored.
// Frames in, order or no change out.

#include "WorkspaceTestSupport.hpp"

#include "Workspace/arrangement/WorkspaceDashboardGeometry.hpp"
#include "Workspace/dragsurface/WorkspaceModuleDragHandle.hpp"

#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::app {
namespace {

using foundation::WorkspaceLayout;
using foundation::WorkspaceModuleOrder;
using foundation::WorkspaceModuleSet;
using foundation::WorkspacePoint;
using foundation::WorkspaceRect;
using foundation::WorkspaceViewportPlan;
using Kind = WorkspacePointerEvent::Kind;
using M = foundation::WorkspaceModule;
using testing::FixtureWindow;
using testing::MemoryPreferenceStore;

// Plays whole gestures against a real arrangement and drag handle, with fixtures only for the
// window and the preference store. A plan is turned into measured cards, joined with the planning
// inputs into geometry and handed to the arrangement; the handle then gets the press and the first
// movement, and the window's monitor the rest. A case may spoil the inputs or the measurement
// before they are joined. The outcome is read from the store, the shown order and the presence
// callback. A second test checks the join alone.
const std::vector<std::string> kDefaultRaw{"user", "weather", "music", "files", "clipboard",
                                           "apps", "plugins", "accounts", "notes"};

// The layout the dashboard plans with for an area 852 points wide.
WorkspaceLayout dashboardLayout() { return WorkspaceLayout::dashboard(852, {}, {true, true, std::nullopt, true}); }

// One planning pass with every module on the board, a height bounded to 404 and no card expanded.
// The order is the caller's, so a test can pass the one its arrangement shows.
WorkspaceDashboardPlanInputs planInputs(const WorkspaceModuleOrder& order) {
    return {order, dashboardLayout(), 404, WorkspaceModuleOrder::unifiedChatGPTBoard(WorkspaceModuleSet::all()),
            std::nullopt};
}

// Where the view draws the canvas: fractional offsets, as centring gives.
constexpr double kCanvasX = 23.7;
constexpr double kCanvasY = 58.35;

// The cards as the view measured them: each planned frame at the canvas's
// origin, summed another way than the model sums it.
WorkspaceDashboardMeasurement measure(const WorkspaceDashboardPlanInputs& inputs) {
    // Planned from the same inputs the geometry will carry, which is why an unchanged measurement
    // matches the arrangement's own projection.
    const WorkspaceViewportPlan plan(inputs.layout, inputs.boundedHeight, inputs.order, inputs.boardModules,
                                     inputs.acceptedExpandedModule);
    WorkspaceDashboardMeasurement measured;
    for (auto module : plan.visualOrder) {
        const auto& frame = *plan.frames.find(module);
        // Adding 0.1 to the origin and taking it off the frame cancels out on paper, but in
        // doubles the sum may differ in its last bits. The arrangement's match has to allow for
        // that; exact equality could refuse a drag on a correct measurement.
        measured.cards.push_back({module, {(kCanvasX + 0.1) + (frame.x - 0.1), (kCanvasY + 0.05) + (frame.y - 0.05),
                                           frame.width, frame.height}});
    }
    measured.canvas = {kCanvasX, kCanvasY, inputs.layout.contentWidth(), inputs.boundedHeight};
    // The viewport reaches 4 points past the canvas on both sides, 8 above and 7 below: from y
    // 50.35 to 469.35 for a height of 404.
    measured.viewport = {kCanvasX - 4, kCanvasY - 8, inputs.layout.contentWidth() + 8, inputs.boundedHeight + 15};
    // The same rectangle as FixtureWindow's default hosting root, because a press is refused when
    // the two differ too much.
    measured.root = {0, 0, 1200, 600};
    return measured;
}

std::size_t indexOf(const WorkspaceDashboardMeasurement& measured, M module) {
    for (std::size_t index = 0; index < measured.cards.size(); ++index)
        if (measured.cards[index].first == module) return index;
    // ADD_FAILURE records the failure and goes on, which a function returning a value needs; the
    // ASSERT macros can only leave a void function.
    ADD_FAILURE() << "no card for the module";
    return 0;
}

WorkspacePoint centreOf(const WorkspaceDashboardMeasurement& measured, M module) {
    const auto& frame = measured.cards[indexOf(measured, module)].second;
    return {frame.midX(), frame.midY()};
}

enum class Gesture { dropOnMusic, shortPress, escapeThenDrop, releaseOutside };

TEST(WorkspaceDashboardDragTests, MeasuredFramesLetACardBeDraggedOnlyWhereTheyMatchThePlan) {
    using Change = std::function<void(WorkspaceDashboardPlanInputs&, WorkspaceDashboardMeasurement&)>;
    struct Case {
        const char* name;
        Change change;
        Gesture gesture;
        bool stored;  // the weather card lands on music's place in the defaults
        bool dragged; // a drag session began
    };
    const Change nothing = [](auto&, auto&) {};
    // The spoiled frames belong to files or to the first planned card, not to weather, the card
    // being dragged, so one bad card is enough to refuse the drag. The offsets bracket the
    // tolerance: 0.0009 point still passes and 0.002 does not.
    const std::vector<Case> cases{
        {"frames as measured", nothing, Gesture::dropOnMusic, true, true},
        {"a frame off by a view's rounding",
         [](auto&, auto& m) { m.cards[indexOf(m, M::files)].second.x += 1e-9; }, Gesture::dropOnMusic, true, true},
        {"a frame off by 0.0009 point", [](auto&, auto& m) { m.cards[indexOf(m, M::files)].second.y -= 0.0009; },
         Gesture::dropOnMusic, true, true},
        {"a frame off by half a point", [](auto&, auto& m) { m.cards[indexOf(m, M::files)].second.x += 0.5; },
         Gesture::dropOnMusic, false, false},
        {"a frame off by 0.002 point", [](auto&, auto& m) { m.cards[indexOf(m, M::files)].second.width += 0.002; },
         Gesture::dropOnMusic, false, false},
        {"a card measured twice", [](auto&, auto& m) { m.cards.push_back(m.cards.front()); }, Gesture::dropOnMusic,
         false, false},
        {"a card expanded", [](auto& p, auto&) { p.acceptedExpandedModule = M::files; }, Gesture::dropOnMusic, false,
         false},
        {"another order laid out", [](auto& p, auto&) { p.order = p.order.moving(M::files, M::weather); },
         Gesture::dropOnMusic, false, false},
        {"a press moved 2.9 points", nothing, Gesture::shortPress, false, false},
        {"Escape during the drag", nothing, Gesture::escapeThenDrop, false, true},
        {"released outside the window", nothing, Gesture::releaseOutside, false, true},
    };
    for (const auto& c : cases) {
        MemoryPreferenceStore store;
        // store() fills the map directly and leaves the write counter alone, so the count checked
        // below holds only the arrangement's own writes.
        store.store(kDefaultRaw);
        std::vector<bool> presence;
        auto arrangement = WorkspaceModuleArrangement::create(store, [&](bool present) { presence.push_back(present); });
        auto window = std::make_shared<FixtureWindow>();
        auto inputs = planInputs(arrangement->order());
        // The pointer follows the cards as drawn, whatever was reported.
        const auto drawn = measure(inputs);
        auto measured = drawn;
        // Runs after measuring, so a changed order or expanded card reaches the geometry while the
        // frames still show the earlier plan.
        c.change(inputs, measured);
        arrangement->setGeometry(workspaceDashboardGeometry(inputs, measured));

        WorkspaceModuleDragHandle handle;
        handle.update(M::weather, arrangement, [] { return true; }, window);
        const auto weather = centreOf(drawn, M::weather);
        const auto music = centreOf(drawn, M::music);
        handle.mouseDown(window->event(Kind::leftMouseDown, weather.x, weather.y));
        if (c.gesture == Gesture::shortPress) {
            // 2.9 points stay under the handle's threshold, so no session begins and no monitor
            // starts. The release therefore goes to the handle as well, not through the window.
            handle.mouseDragged(window->event(Kind::leftMouseDragged, weather.x + 2.9, weather.y));
            handle.mouseUp(window->event(Kind::leftMouseUp, weather.x + 2.9, weather.y));
        } else {
            // 3 points are enough to begin the session, which starts the window's monitor. Where
            // the geometry was refused no monitor starts, and the deliveries below do nothing.
            handle.mouseDragged(window->event(Kind::leftMouseDragged, weather.x + 3, weather.y));
            // From here the window's monitor sees the events first and consumes them.
            window->deliver(window->event(Kind::leftMouseDragged, music.x, music.y));
            if (c.gesture == Gesture::escapeThenDrop) {
                auto escape = window->event(Kind::keyDown, 0, 0);
                escape.escape = true;
                window->deliver(escape);
                // Released right over music, where a live drag would have been saved; after Escape
                // it must not be.
                window->deliver(window->event(Kind::leftMouseUp, music.x, music.y));
            } else if (c.gesture == Gesture::releaseOutside) {
                // y 700 lies below the viewport's bottom at 469.35 and below the root's at 600,
                // while x is still music's, so only the height rules the drop out.
                window->deliver(window->event(Kind::leftMouseDragged, music.x, 700));
                window->deliver(window->event(Kind::leftMouseUp, music.x, 700));
            } else {
                window->deliver(window->event(Kind::leftMouseUp, music.x, music.y));
            }
        }

        const auto moved = WorkspaceModuleOrder(kDefaultRaw).moving(M::weather, M::music).rawValues();
        EXPECT_EQ(store.stored(), c.stored ? moved : kDefaultRaw) << c.name;
        // One write for an accepted drop and none otherwise: a refused or cancelled drag may not
        // even write the old order back.
        EXPECT_EQ(store.writes, c.stored ? 1 : 0) << c.name;
        EXPECT_EQ(arrangement->order().rawValues(), c.stored ? moved : kDefaultRaw) << c.name;
        // The whole sequence is compared, so a session must report its start and its end once
        // each, and a press that never became a drag must report nothing.
        EXPECT_EQ(presence, c.dragged ? std::vector<bool>({true, false}) : std::vector<bool>()) << c.name;
        EXPECT_FALSE(arrangement->hasSession()) << c.name;
    }
}

TEST(WorkspaceDashboardGeometryTests, TheFeedJoinsThePlannedInputsToWhatTheViewMeasured) {
    const auto inputs = planInputs(WorkspaceModuleOrder(kDefaultRaw));
    const auto measured = measure(inputs);
    const auto geometry = workspaceDashboardGeometry(inputs, measured);
    EXPECT_EQ(geometry.layoutOrder, inputs.order);
    EXPECT_EQ(geometry.layout, inputs.layout);
    EXPECT_EQ(geometry.boundedHeight, 404);
    EXPECT_EQ(geometry.enabledModules, inputs.boardModules);
    EXPECT_EQ(geometry.canvas, measured.canvas);
    EXPECT_EQ(geometry.viewport, measured.viewport);
    EXPECT_EQ(geometry.root, measured.root);
    EXPECT_EQ(geometry.frames.keys().size(), measured.cards.size());
    // Frames are kept as a list for each module; a card measured once gives a list of one, with
    // the rectangle unchanged.
    EXPECT_EQ(*geometry.frames.find(M::music), std::vector<WorkspaceRect>({measured.cards[indexOf(measured, M::music)].second}));

    // While a card is expanded no frame reaches the arrangement.
    auto expanded = inputs;
    // Only the inputs change here; the measurement still holds all its cards, so the empty result
    // comes from the expanded module alone.
    expanded.acceptedExpandedModule = M::weather;
    EXPECT_TRUE(workspaceDashboardGeometry(expanded, measured).frames.keys().empty());

    // A module measured twice keeps both frames, for the arrangement to refuse.
    auto twice = measured;
    twice.cards.push_back(twice.cards.front());
    EXPECT_EQ(workspaceDashboardGeometry(inputs, twice).frames.find(twice.cards.front().first)->size(), 2u);
}

} // namespace
} // namespace tessory::app
