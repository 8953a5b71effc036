#pragma once
// What the panel window remembers of the keyboard and the mouse between
// events, as plain values: the keys held down while it has the keyboard
// (a pointer exit waits while one is), how many quick presses in a row the
// current one is (only a single or a double press forms a click on the
// shell), and whether Space may act on the shell's focused control.
//
// No Qt; the panel feeds it the events' facts. Main thread only.

#include <cstdint>
#include <optional>
#include <set>

namespace tessory::app {

// The keys held down while the panel has the keyboard. A key whose release
// the panel never saw (it was released in another window) stops counting
// after the staleness limit: the key-repeat delay plus its interval, within
// 1 to 5 seconds.
class SurfacePanelKeyRecord {
public:
    static constexpr double kMinimumStaleness = 1;
    static constexpr double kMaximumStaleness = 5;

    // A key went down; only recorded while the panel has the keyboard.
    // True when it was recorded (the key input then restarts an exit's dwell).
    bool keyDown(std::uint32_t code, bool panelIsKey, double uptime);
    // A key went up, the panel key or not. True when it was held here.
    bool keyUp(std::uint32_t code);
    // The panel lost the keyboard: nothing is held any more.
    void clear() noexcept { pressed_.clear(); }
    // Whether a key counts as held now; forgets a stale record.
    bool hasActiveKeyPress(bool panelIsKey, double uptime, double repeatDelay, double repeatInterval);

    static double stalenessLimit(double repeatDelay, double repeatInterval) noexcept;
    bool empty() const noexcept { return pressed_.empty(); }

private:
    std::set<std::uint32_t> pressed_;
    double lastKeyDownAt_ = 0;
};

// Counts presses in a row: a press within the double-click interval of the
// last one, and near it, continues the row; anything else starts a new one.
class SurfaceClickCounter {
public:
    // The count of this press (1 for a single, 2 for a double, 3 for a triple…).
    int press(double uptime, double x, double y, double doubleClickInterval, double distance);

private:
    int count_ = 0;
    std::optional<double> lastAt_;
    double lastX_ = 0, lastY_ = 0;
};

struct SurfacePanelSpaceFacts {
    bool autoRepeat = false;
    // Shift, Control, Alt, Meta, the keypad or the group switch is held.
    bool modifierHeld = false;
    // A text field or a text area of the panel has the keyboard.
    bool textEntryFocused = false;
};

class SurfacePanelInput {
public:
    SurfacePanelInput() = delete;

    // Whether a click on the shell may be formed from a press of `clickCount`.
    static constexpr bool formsClickCandidate(int clickCount) noexcept { return clickCount == 1 || clickCount == 2; }
    // Whether Space is offered to the shell's focused control at all.
    static constexpr bool spaceMayActivate(const SurfacePanelSpaceFacts& facts) noexcept {
        return !facts.autoRepeat && !facts.modifierHeld && !facts.textEntryFocused;
    }
};

} // namespace tessory::app
