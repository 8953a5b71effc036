/*
 * Stands in for the window and the screens so that a test can set what the coordinator reads and
 * look at what it did. Calls on the fakes take effect at once as plain public fields and counters,
 * with no animation or event loop between. CoordinatorWorld owns the fakes and hands the
 * coordinator pointers to them, so a change a test makes to the displays is seen at the
 * coordinator's next read. Screen size, seat readers and runtime are taken when makeCoordinator()
 * runs and must be set before it.
 */
#pragma once
// A panel and a display environment without a window system, for driving the
// coordinator with the manual clock, scheduler and executor.

#include "Surface/coordinator/PreviewPanelCoordinator.hpp"
#include "Surface/contour/PreviewSurfacePanelHandle.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/SchedulerManual.hpp"
#include "TessoryPlatform/runtime/WorkerPoolManual.hpp"

#include <memory>
#include <vector>

namespace tessory::app::testing {

class FakeMaskHost final : public SurfaceMaskHost {
public:
    // Written by FakePanel::setFrame. Until its first call this is a default QSizeF, which is
    // invalid, though the panel's frame already reads 420 by 180.
    QSizeF bounds;
    std::vector<SurfaceContour> contours;

    // The bounds the last morph began towards.
    std::optional<QRectF> morphTarget;

    // Contours pile up in the order applied, so a test can check each step; a morph keeps its
    // latest target only and leaves `bounds` as they were.
    QSizeF maskBounds() const override { return bounds; }
    void applyContour(const SurfaceContour& contour) override { contours.push_back(contour); }
    void morphTowards(const QRectF& targetBounds) override { morphTarget = targetBounds; }
};

class FakePanel final : public PreviewSurfacePanelHandle {
public:
    boundary::SurfaceDisplayRect currentFrame{0, 0, 420, 180};
    bool visible = false;
    bool key = false;
    // Gates makeKey(): while false, a request for the key is dropped without a trace.
    bool allowsKey = false;
    int orderFrontCount = 0;
    int orderOutCount = 0;
    FakeMaskHost host;
    std::optional<boundary::SurfaceScreenRecord> currentScreen;

    boundary::SurfaceDisplayRect frame() const override { return currentFrame; }
    // Passes the size on to the mask host in the same call, so frame and mask bounds agree from
    // here on; the position stays with the frame.
    void setFrame(const boundary::SurfaceDisplayRect& frame) override {
        currentFrame = frame;
        host.bounds = QSizeF(frame.width, frame.height);
    }
    bool isVisible() const override { return visible; }
    // Counts calls, not changes: ordering front a panel already visible still adds one.
    void orderFront() override {
        visible = true;
        ++orderFrontCount;
    }
    // A hidden panel cannot stay key, so the key goes too; `allowsKey` is kept for the next
    // showing.
    void orderOut() override {
        visible = false;
        key = false;
        ++orderOutCount;
    }
    bool isKeyWindow() const override { return key; }
    void makeKey() override {
        if (allowsKey) key = true;
    }
    void resignKey() override { key = false; }
    // Withdrawing permission does not take the key from a panel that has it; resignKey() or
    // orderOut() does.
    void setAllowsKeyWindow(bool allows) override { allowsKey = allows; }
    std::optional<boundary::SurfaceScreenRecord> screen() const override { return currentScreen; }
    SurfaceMaskHost& maskHost() override { return host; }
    bool keyHeld = false;
    bool composing = false;
    bool hasActiveKeyPress() override { return keyHeld; }
    bool inputMethodComposing() const override { return composing; }
    bool typing = false;
    bool textEntryFocused() const override { return typing; }
    int focusClearedCount = 0;
    // Ends typing but leaves the key state alone, and counts the call even when nothing was
    // focused.
    void clearFocusedView() override {
        typing = false;
        ++focusClearedCount;
    }
    std::optional<QRectF> trayZone;
    // Only the tray can have a zone, and only once a test sets one; any other zone gives nullopt.
    std::optional<QRectF> dropZone(DropZone zone) const override {
        return zone == DropZone::tray ? trayZone : std::nullopt;
    }
};

class FakeDisplays final : public SurfaceDisplayEnvironment {
public:
    std::vector<boundary::SurfaceScreenRecord> records;
    bool reduced = false;
    // The middle of the default 1280 by 800 screen.
    boundary::SurfaceDisplayPoint mouse{640, 400};
    bool buttonHeld = false;
    bool modal = false;
    bool saveDialog = false;

    // The visible frame equals the whole frame, so nothing is reserved at the edges. screen(2,
    // 1280, 1920, 1080) gives a display at x 1280, y 0, named "Screen 2", to the right of the
    // default one.
    static boundary::SurfaceScreenRecord screen(std::uint32_t number, double x, double width, double height) {
        boundary::SurfaceScreenRecord record;
        record.displayNumber = number;
        record.frame = {x, 0, width, height};
        record.visibleFrame = {x, 0, width, height};
        record.localizedName = "Screen " + std::to_string(number);
        return record;
    }

    std::vector<boundary::SurfaceScreenRecord> screens() const override { return records; }
    // The main screen is the first record, whatever its number; with no records there is none.
    std::optional<boundary::SurfaceScreenRecord> mainScreen() const override {
        if (records.empty()) return std::nullopt;
        return records.front();
    }
    boundary::SurfaceDisplayPoint mouseLocation() const override { return mouse; }
    bool mouseButtonPressed() const override { return buttonHeld; }
    bool applicationHasModalWindow() const override { return modal; }
    bool savePanelVisible() const override { return saveDialog; }
    bool reducesMotion() const override { return reduced; }
};

// A coordinator over the fakes, on a manual clock, executor and scheduler,
// with one screen, 1280 by 800 unless a test sizes it before the coordinator
// is made. `panel` is the panel it made last.
struct CoordinatorWorld {
    double screenWidth = 1280;
    double screenHeight = 800;
    platform::ManualClock clock;
    platform::ManualExecutor executor;
    // Built from the clock and the executor, so it has to be declared after both.
    platform::ManualScheduler scheduler{clock, executor};
    FakeDisplays displays;
    // Not owned: the coordinator holds the panel, and this pointer is valid only as long as that
    // panel lives.
    FakePanel* panel = nullptr;
    // The seat pool's reads run here; nothing reads it unless a test sets a reader.
    platform::ManualWorkerPool workers;
    std::shared_ptr<const AccountSeatPoolSurfaceReading> seatReader;
    std::shared_ptr<const AccountSeatPreferenceSelecting> seatSelector;
    // Declared after the clock, scheduler, displays and workers, so it is destroyed before the
    // objects it points to.
    std::unique_ptr<PreviewPanelCoordinator> coordinator;
    // What the model is built with (the strip's text measure, for one).
    PreviewRuntimeDependencies runtime;

    void makeCoordinator() {
        displays.records = {FakeDisplays::screen(1, 0, screenWidth, screenHeight)};
        PreviewPanelCoordinator::Dependencies dependencies;
        dependencies.scheduler = &scheduler;
        dependencies.displays = &displays;
        dependencies.workers = &workers;
        dependencies.accountSeatReader = seatReader;
        dependencies.accountSeatPreferenceSelector = seatSelector;
        dependencies.runtime = runtime;
        // Captures this world by address, so the world must stay where it is while the coordinator
        // can make panels. The pointer is noted before ownership passes to the coordinator.
        dependencies.makePanel = [this](PreviewPanelCoordinator&) {
            auto made = std::make_unique<FakePanel>();
            panel = made.get();
            return made;
        };
        coordinator = std::make_unique<PreviewPanelCoordinator>(std::move(dependencies));
    }
};

} // namespace tessory::app::testing
