// The arrangement: the stored order read strictly, the guarded save that never
// overwrites another writer, every way a drag ends, and geometry adopted only
// when it equals the model's own projection.

#include "WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using foundation::WorkspaceModuleOrder;
using foundation::WorkspaceRect;
using Kind = WorkspacePointerEvent::Kind;
using M = foundation::WorkspaceModule;
using Notice = WorkspacePointerWindow::Notice;
using testing::FixtureWindow;
using testing::MemoryPreferenceStore;
using testing::measuredGrid;

// Drives the arrangement directly, without a drag handle, through a fixture that holds a store in
// memory, a window and the arrangement. A typical test opens the arrangement on a stored value
// with matching geometry, presses to get a token, sends events through the window's monitor, then
// checks the shown order, the stored value, the notice and the presence calls. The sequence
// matters: without matching geometry a press is refused, and without a started drag the window has
// no monitor to deliver to. The last test uses defaults on disk instead.
const std::vector<std::string> kArrangementDefaultRaw{"user", "weather", "music", "files", "clipboard",
                                           "apps", "plugins", "accounts", "notes"};
// What a drag of weather onto music shows as a preview and, once dropped, stores: the two cards
// trade places and the rest stay.
const std::vector<std::string> kWeatherAfterMusic{"user", "music", "weather", "files", "clipboard",
                                                  "apps", "plugins", "accounts", "notes"};
// The weather card of the default grid and the centre of the music card beside it.
constexpr foundation::WorkspacePoint kWeatherCentre{357.6, 90};
// Columns of 230.4 with gaps of 12 put music from 484.8 to 715.2, so its centre is 600 and this
// point lies 7.6 beyond it. Measured from weather's centre it is a move of 250 to the right.
constexpr foundation::WorkspacePoint kPastMusicCentre{607.6, 90};

// The base needs its leading colons, because inside this namespace a plain testing finds the
// fixtures' namespace first. Members are public so that the lambdas in the case tables can reach
// them through a reference.
class WorkspaceModuleArrangementTests : public ::testing::Test {
public:
    // The value is stored before create, which reads it, and the geometry is measured from the
    // order that came out, so it matches the projection. Without an argument the store stays as
    // the test left it.
    void open(std::optional<std::vector<std::string>> stored = std::nullopt) {
        if (stored) store.store(*stored);
        arrangement = WorkspaceModuleArrangement::create(store, [this](bool present) { presence.push_back(present); });
        arrangement->setOnChange([this] { ++changes; });
        arrangement->setGeometry(measuredGrid(arrangement->order()));
    }
    // Begins a drag as if the pointer had gone down at the given point and since moved 3 to the
    // right. An empty result means the drag was refused; otherwise the token names the session.
    std::optional<WorkspaceModuleArrangement::Token> press(M module, foundation::WorkspacePoint at) {
        return arrangement->beginPointerDrag(module, window->event(Kind::leftMouseDragged, at.x + 3, at.y), at, window);
    }
    // False when the monitor consumed the event, true when it passed it on. It is also true when
    // no monitor is running.
    bool deliver(Kind kind, foundation::WorkspacePoint at) { return window->deliver(window->event(kind, at.x, at.y)); }
    // Weather dragged past the music card's centre and dropped there.
    void dragWeatherOntoMusic() {
        // A failed ASSERT leaves only this helper, so the calling test goes on to its own checks.
        ASSERT_TRUE(press(M::weather, kWeatherCentre));
        deliver(Kind::leftMouseDragged, kPastMusicCentre);
        ASSERT_EQ(arrangement->pointerTarget(), M::music);
        deliver(Kind::leftMouseUp, kPastMusicCentre);
    }
    std::vector<std::string> shown() const { return arrangement->order().rawValues(); }

    // Declared before the arrangement, which works on this very object, so that it is destroyed
    // after it.
    MemoryPreferenceStore store;
    std::shared_ptr<FixtureWindow> window = std::make_shared<FixtureWindow>();
    std::shared_ptr<WorkspaceModuleArrangement> arrangement;
    std::vector<bool> presence;
    int changes = 0;
};

TEST_F(WorkspaceModuleArrangementTests, StoredValuesAreReadStrictlyAndAnUnreadableOneIsNeverOverwritten) {
    // One text exactly at the limit of 64 bytes and one a single byte over it.
    const std::string long64(64, 'x'), long65(65, 'x');
    struct Case {
        const char* name;
        std::optional<platform::UserDefaultsValue> stored;
        bool readable;
        std::vector<std::string> shown;
    };
    // Expected orders for readable lists come from the model itself: 64 unknown names must show
    // the same as an empty list. The refused lists contain the valid name music, so it is the
    // count or the one long entry that makes the whole value unreadable.
    const std::vector<Case> cases{
        {"absent", std::nullopt, true, kArrangementDefaultRaw},
        {"empty list", platform::UserDefaultsValue::stringArray({}), true, WorkspaceModuleOrder(std::vector<std::string>{}).rawValues()},
        {"64 entries of 64 bytes", platform::UserDefaultsValue::stringArray(std::vector<std::string>(64, long64)), true,
         WorkspaceModuleOrder(std::vector<std::string>{}).rawValues()},
        {"65 entries", platform::UserDefaultsValue::stringArray(std::vector<std::string>(65, "music")), false, kArrangementDefaultRaw},
        {"an entry of 65 bytes", platform::UserDefaultsValue::stringArray({"music", long65}), false, kArrangementDefaultRaw},
        {"a single text", platform::UserDefaultsValue::string("music"), false, kArrangementDefaultRaw},
    };
    for (const auto& c : cases) {
        // Assigned in place, so the arrangement of the previous case keeps a valid store until
        // open replaces it. The counters start again from zero too.
        store = MemoryPreferenceStore();
        // Put into the map directly because one case is not a list of strings, which store() could
        // not express.
        if (c.stored) store.values.insert_or_assign(std::string(WorkspaceModuleArrangement::preferenceKey), *c.stored);
        presence.clear();
        open();
        EXPECT_EQ(shown(), c.shown) << c.name;
        EXPECT_EQ(arrangement->needsRecovery(), !c.readable) << c.name;
        EXPECT_EQ(arrangement->notice(), c.readable ? std::nullopt
                                                    : std::optional<std::string>(WorkspaceModuleArrangement::unreadableNotice))
            << c.name;
        if (!c.readable) {
            // A drag is refused without a new notice, and nothing is written.
            EXPECT_FALSE(press(M::weather, kWeatherCentre)) << c.name;
            EXPECT_EQ(*arrangement->notice(), WorkspaceModuleArrangement::unreadableNotice) << c.name;
            EXPECT_EQ(store.writes, 0) << c.name;
            EXPECT_TRUE(presence.empty()) << c.name;
        }
    }
}

TEST_F(WorkspaceModuleArrangementTests, AnAcceptedDropIsSavedWholeAndTheFirstSaveWritesTheFullList) {
    // Nothing is stored beforehand, so the save cannot build on an existing list and has to write
    // all nine names.
    open();
    dragWeatherOntoMusic();
    EXPECT_EQ(store.stored(), kWeatherAfterMusic);
    EXPECT_EQ(shown(), kWeatherAfterMusic);
    EXPECT_EQ(arrangement->notice(), std::nullopt);
    EXPECT_EQ(presence, (std::vector<bool>{true, false}));
    EXPECT_FALSE(arrangement->hasSession());
    EXPECT_FALSE(arrangement->pointerSource());
    EXPECT_GT(changes, 0);
}

TEST_F(WorkspaceModuleArrangementTests, AValueChangedElsewhereDuringADragIsAdoptedNotOverwritten) {
    open(kArrangementDefaultRaw);
    ASSERT_TRUE(press(M::weather, kWeatherCentre));
    deliver(Kind::leftMouseDragged, kPastMusicCentre);
    const std::vector<std::string> other{"user", "notes", "music"};
    // Plays the other writer: the map changes behind the arrangement's back while its preview is
    // showing.
    store.store(other);
    // A reload during the drag changes nothing.
    arrangement->reloadIfIdle();
    // The preview must survive the reload; the foreign value is only noticed when the drop tries
    // to save.
    EXPECT_EQ(shown(), kWeatherAfterMusic);
    deliver(Kind::leftMouseUp, kPastMusicCentre);
    EXPECT_EQ(store.stored(), other);
    // The foreign list stays stored with its three names, while the cards follow the order the
    // model makes of it.
    EXPECT_EQ(shown(), WorkspaceModuleOrder(other).rawValues());
    EXPECT_EQ(*arrangement->notice(), WorkspaceModuleArrangement::changedElsewhereNotice);
}

TEST_F(WorkspaceModuleArrangementTests, AWriteThatDoesNotReadBackIsReportedAndTheReloadShown) {
    open(kArrangementDefaultRaw);
    // From now on set() keeps this list whatever it is given, so reading back after the save finds
    // neither the old order nor the new one.
    store.replaceWrites = platform::UserDefaultsValue::stringArray({"user", "files"});
    dragWeatherOntoMusic();
    EXPECT_EQ(*arrangement->notice(), WorkspaceModuleArrangement::unconfirmedNotice);
    EXPECT_EQ(shown(), WorkspaceModuleOrder(std::vector<std::string>{"user", "files"}).rawValues());
}

TEST_F(WorkspaceModuleArrangementTests, ADragThatChangedAnotherWritersValueIsNoticedAfterARestore) {
    open(kArrangementDefaultRaw);
    ASSERT_TRUE(press(M::weather, kWeatherCentre));
    // Changed after the press and without any preview. The release hits no card and saves nothing,
    // yet ending the drag must still compare the stored value and adopt the new one.
    store.store({"user", "apps"});
    window->deliver(window->event(Kind::leftMouseUp, 2000, 2000)); // outside every card
    EXPECT_EQ(*arrangement->notice(), WorkspaceModuleArrangement::changedElsewhereNotice);
    EXPECT_EQ(shown(), WorkspaceModuleOrder(std::vector<std::string>{"user", "apps"}).rawValues());
}

TEST_F(WorkspaceModuleArrangementTests, EveryEndButAnAcceptedDropRestoresTheOrder) {
    struct Case {
        const char* name;
        std::function<void(WorkspaceModuleArrangementTests&)> end;
        bool passesOnLastEvent;
    };
    const std::vector<Case> cases{
        {"mouse up outside the viewport",
         [](auto& t) { t.deliver(Kind::leftMouseUp, {kPastMusicCentre.x, 700}); }, false},
        {"escape, then mouse up",
         [](auto& t) {
             auto escape = t.window->event(Kind::keyDown, 0, 0);
             escape.escape = true;
             EXPECT_FALSE(t.window->deliver(escape)); // consumed
             EXPECT_EQ(t.shown(), kArrangementDefaultRaw);      // shown at once
             // The button is still down after Escape, so a movement and a release over music can
             // follow. Neither may bring the preview back or save it.
             t.deliver(Kind::leftMouseDragged, kPastMusicCentre);
             EXPECT_EQ(t.shown(), kArrangementDefaultRaw); // movement ignored
             t.deliver(Kind::leftMouseUp, kPastMusicCentre);
         },
         false},
        {"another click", [](auto& t) { EXPECT_TRUE(t.deliver(Kind::leftMouseDown, kPastMusicCentre)); }, true},
        {"window closes", [](auto& t) { t.window->notify(Notice::windowWillClose); }, true},
        {"application inactive", [](auto& t) { t.window->notify(Notice::applicationResignedActive); }, true},
        {"window hidden", [](auto& t) {
             // Set before the notice, since the notice itself does not say whether the window can
             // still be seen; the arrangement has to ask.
             t.window->visible = false;
             t.window->notify(Notice::occlusionChanged);
         }, true},
        {"panel resized", [](auto& t) {
             // Measured from the previewed order, so the frames still match the projection. Only
             // the viewport's height goes from 600 to 500, and that alone ends the drag.
             auto geometry = measuredGrid(t.arrangement->order());
             geometry.viewport = {0, 0, 1200, 500};
             t.arrangement->setGeometry(geometry);
         }, true},
    };
    for (const auto& c : cases) {
        store = MemoryPreferenceStore();
        presence.clear();
        // A new window for each case, so that the hidden one and any handler left behind do not
        // carry over.
        window = std::make_shared<FixtureWindow>();
        open(kArrangementDefaultRaw);
        ASSERT_TRUE(press(M::weather, kWeatherCentre)) << c.name;
        deliver(Kind::leftMouseDragged, kPastMusicCentre);
        // Makes sure there is something to restore; otherwise the checks after the end would pass
        // without it.
        ASSERT_EQ(shown(), kWeatherAfterMusic) << c.name; // the preview
        c.end(*this);
        EXPECT_FALSE(arrangement->hasSession()) << c.name;
        EXPECT_EQ(shown(), kArrangementDefaultRaw) << c.name;
        EXPECT_EQ(store.stored(), kArrangementDefaultRaw) << c.name;
        // Restoring only drops the preview. The stored value was never touched, so writing it back
        // would be a needless write over a possible other writer.
        EXPECT_EQ(store.writes, 0) << c.name;
        EXPECT_EQ(presence, (std::vector<bool>{true, false})) << c.name;
        EXPECT_FALSE(window->handler) << c.name; // the monitor is gone
        EXPECT_EQ(arrangement->notice(), std::nullopt) << c.name;
    }
}

TEST_F(WorkspaceModuleArrangementTests, AVisibleWindowThatChangesOcclusionKeepsTheDrag) {
    open(kArrangementDefaultRaw);
    ASSERT_TRUE(press(M::weather, kWeatherCentre));
    // The same notice that ends the drag of a hidden window; here the window still reports itself
    // visible, so the session goes on.
    window->notify(Notice::occlusionChanged);
    EXPECT_TRUE(arrangement->hasSession());
    deliver(Kind::leftMouseUp, kWeatherCentre);
    EXPECT_FALSE(arrangement->hasSession());
}

TEST_F(WorkspaceModuleArrangementTests, DragsThatMayNotStartChangeNothing) {
    open(kArrangementDefaultRaw);
    // The user card never moves; a press that is not over the card is refused.
    EXPECT_FALSE(press(M::user, {100, 90}));
    // Weather's centre at 357.6 lies outside music, which begins at 484.8, so the named module and
    // the pressed place disagree.
    EXPECT_FALSE(press(M::music, kWeatherCentre));
    struct RootCase {
        const char* name;
        std::optional<WorkspacePointerWindow::HostingRoot> root;
    };
    for (const auto& c : std::vector<RootCase>{{"no single root", std::nullopt},
                                               {"root 0.5 wider", WorkspacePointerWindow::HostingRoot{{0, 0, 1200.5, 600}, true}}}) {
        window->root = c.root;
        EXPECT_FALSE(press(M::weather, kWeatherCentre)) << c.name;
    }
    // 0.4 wider is still taken as the same root, while 0.5 above was not. The press gets past this
    // check and fails only when the monitor will not start.
    window->root = WorkspacePointerWindow::HostingRoot{{0, 0, 1200.4, 600}, true};
    window->monitorAvailable = false;
    EXPECT_FALSE(press(M::weather, kWeatherCentre));
    // The single pair comes from the last press. The refusals before it reported nothing, because
    // they failed before a session began.
    EXPECT_EQ(presence, (std::vector<bool>{true, false})); // began, then ended at once
    EXPECT_FALSE(arrangement->hasSession());
    EXPECT_EQ(shown(), kArrangementDefaultRaw);
    EXPECT_EQ(store.writes, 0);
}

TEST_F(WorkspaceModuleArrangementTests, ADropWhereTheDragBeganWritesNothingAndStaleTokensDoNothing) {
    open(kArrangementDefaultRaw);
    const auto token = press(M::weather, kWeatherCentre);
    ASSERT_TRUE(token);
    deliver(Kind::leftMouseUp, kWeatherCentre);
    EXPECT_EQ(store.writes, 0);
    EXPECT_EQ(shown(), kArrangementDefaultRaw);
    // A second mouse up, a late preview or end with the old token.
    EXPECT_TRUE(arrangement->handlePointer(window->event(Kind::leftMouseUp, 0, 0), *token));
    arrangement->preview(M::music, *token);
    // Even an end that claims a successful move has no effect once its token is spent.
    arrangement->ended(*token, WorkspaceDragOperation::move);
    EXPECT_EQ(shown(), kArrangementDefaultRaw);
    EXPECT_EQ(presence, (std::vector<bool>{true, false}));
}

TEST_F(WorkspaceModuleArrangementTests, ADroppedCardOnTheUserSlotLandsRightAfterUser) {
    open(kArrangementDefaultRaw);
    ASSERT_TRUE(press(M::music, {600, 90}));
    // Leftwards past weather's and user's centres.
    deliver(Kind::leftMouseDragged, {100, 90});
    // Music moved from 600 to 100, past weather's centre at 357.6 and user's at 115.2. As user
    // keeps the first place, the nearest slot left is the second, and weather shifts to third.
    deliver(Kind::leftMouseUp, {100, 90});
    EXPECT_EQ(store.stored(), (std::vector<std::string>{"user", "music", "weather", "files", "clipboard", "apps",
                                                       "plugins", "accounts", "notes"}));
}

TEST_F(WorkspaceModuleArrangementTests, TheModelOutlivesItsOwnerUntilTheDragEnds) {
    open(kArrangementDefaultRaw);
    ASSERT_TRUE(press(M::weather, kWeatherCentre));
    std::weak_ptr<WorkspaceModuleArrangement> weak = arrangement;
    arrangement.reset();
    // The running drag keeps the model alive by itself, so a view that goes away in the middle of
    // a drag does not lose the drop.
    ASSERT_FALSE(weak.expired());
    deliver(Kind::leftMouseDragged, kPastMusicCentre);
    deliver(Kind::leftMouseUp, kPastMusicCentre);
    // The window calls a copy of its handler, and that copy is gone once deliver returns. With the
    // monitor stopped, nothing may hold the model any longer.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(store.stored(), kWeatherAfterMusic);
    EXPECT_EQ(presence, (std::vector<bool>{true, false}));
}

TEST_F(WorkspaceModuleArrangementTests, GeometryIsAdoptedOnlyWhenItEqualsTheProjection) {
    open(kArrangementDefaultRaw);
    // Shows that the geometry from open was accepted, so the empty results below come from each
    // case's change.
    ASSERT_TRUE(arrangement->pointerInsertionOrder(M::weather));
    struct Case {
        const char* name;
        std::function<void(WorkspaceModuleGeometry&)> change;
    };
    const std::vector<Case> cases{
        {"a module reported twice", [](auto& g) { g.frames.find(M::music)->push_back(g.frames.find(M::music)->front()); }},
        {"nothing measured", [](auto& g) { g.frames.clear(); }},
        {"a fraction of a point off", [](auto& g) { g.frames.find(M::files)->front().x += 0.25; }},
        {"no layout", [](auto& g) { g.layout.reset(); }},
        {"a null viewport", [](auto& g) { g.viewport = WorkspaceRect::null(); }},
    };
    for (const auto& c : cases) {
        auto geometry = measuredGrid(arrangement->order());
        c.change(geometry);
        arrangement->setGeometry(geometry);
        // A refused measurement also withdraws the good one before it. Keeping the old frames
        // would let a drag start on cards that may have moved.
        EXPECT_FALSE(arrangement->pointerInsertionOrder(M::weather)) << c.name;
        EXPECT_FALSE(press(M::weather, kWeatherCentre)) << c.name;
        // The next correct measurement is enough to allow drags again; a refusal leaves nothing
        // behind.
        arrangement->setGeometry(measuredGrid(arrangement->order()));
        EXPECT_TRUE(arrangement->pointerInsertionOrder(M::weather)) << c.name;
    }
}

TEST_F(WorkspaceModuleArrangementTests, AMeasurementOfAnOlderOrderDuringADragIsIgnored) {
    open(kArrangementDefaultRaw);
    ASSERT_TRUE(press(M::weather, kWeatherCentre));
    deliver(Kind::leftMouseDragged, kPastMusicCentre);
    // A late measurement: its frames show weather before music, while the preview already has them
    // the other way round. It must neither end the session nor undo the preview, unlike a changed
    // viewport.
    arrangement->setGeometry(measuredGrid(WorkspaceModuleOrder(kArrangementDefaultRaw)));
    EXPECT_TRUE(arrangement->hasSession());
    deliver(Kind::leftMouseUp, kPastMusicCentre);
    EXPECT_EQ(store.stored(), kWeatherAfterMusic);
}

TEST_F(WorkspaceModuleArrangementTests, HitsLandOnExactlyOneCardInsideTheViewport) {
    open(kArrangementDefaultRaw);
    EXPECT_EQ(arrangement->hitTarget(kWeatherCentre), M::weather);
    // The user card ends at 230.4 and weather begins at 242.4, so 236 belongs to neither; a gap
    // does not go to the nearest card.
    EXPECT_EQ(arrangement->hitTarget({236, 90}), std::nullopt);  // the gap between user and weather
    EXPECT_EQ(arrangement->hitTarget({100, 300}), M::apps);
    EXPECT_EQ(arrangement->hitTarget({NAN, 10}), std::nullopt);
    auto geometry = measuredGrid(arrangement->order());
    // Cuts the viewport at y 100, through the middle of the first row, so the same card can be hit
    // above the line but not below it.
    geometry.viewport = {0, 0, 1200, 100};
    arrangement->setGeometry(geometry);
    EXPECT_EQ(arrangement->hitTarget({100, 150}), std::nullopt); // inside user, outside the viewport
    EXPECT_EQ(arrangement->hitTarget({100, 50}), M::user);
}

TEST_F(WorkspaceModuleArrangementTests, PinnedNotesStaysOutOfTheDrag) {
    open(kArrangementDefaultRaw);
    arrangement->setGeometry(measuredGrid(arrangement->order(), testing::gridLayout(true)));
    const auto insertion = arrangement->pointerInsertionOrder(M::weather);
    ASSERT_TRUE(insertion);
    // Notes is missing from the order a dragged card is inserted into, so no drag can take its
    // place or push it aside.
    EXPECT_EQ(std::count(insertion->begin(), insertion->end(), M::notes), 0);
    EXPECT_FALSE(arrangement->pointerInsertionOrder(M::notes));
    // Refused through begin as well, which takes only the module and no pointer event.
    EXPECT_FALSE(arrangement->begin(M::notes));
}

} // namespace
} // namespace tessory::app

#include "TestSupport/TemporaryDirectory.hpp"

namespace tessory::app {
namespace {

TEST(WorkspaceModuleArrangementDefaultsTests, ADropTheDiskRefusedIsReportedUnconfirmed) {
    ::tessory::testing::TemporaryDirectory folder;
    // Real defaults in a temporary folder, shared between the store and the test so that the test
    // can make their flushes fail.
    auto defaults = std::make_shared<platform::UserDefaults>(folder.path() / "config", "tessory.mac.stable");
    foundation::WorkspaceDefaultsPreferenceStore store(defaults);
    auto arrangement = WorkspaceModuleArrangement::create(store, [](bool) {});
    arrangement->setGeometry(measuredGrid(arrangement->order()));
    auto window = std::make_shared<FixtureWindow>();
    defaults->failFlushesForTesting(true);
    // The same 3 points from the start as in press, written out because this test has no fixture
    // class: 357.6 + 3 = 360.6.
    ASSERT_TRUE(arrangement->beginPointerDrag(M::weather, window->event(Kind::leftMouseDragged, 360.6, 90),
                                              kWeatherCentre, window));
    window->deliver(window->event(Kind::leftMouseDragged, kPastMusicCentre.x, kPastMusicCentre.y));
    window->deliver(window->event(Kind::leftMouseUp, kPastMusicCentre.x, kPastMusicCentre.y));
    EXPECT_EQ(*arrangement->notice(), WorkspaceModuleArrangement::unconfirmedNotice);
    // Once the disk takes it, a fresh reader sees the order.
    defaults->failFlushesForTesting(false);
    // Nothing is set again before this call, so the dropped order was still held by the defaults
    // and only had to reach the disk.
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_EQ(platform::UserDefaults(folder.path() / "config", "tessory.mac.stable")
                  .stringArray(WorkspaceModuleArrangement::preferenceKey),
              kWeatherAfterMusic);
}

} // namespace
} // namespace tessory::app
