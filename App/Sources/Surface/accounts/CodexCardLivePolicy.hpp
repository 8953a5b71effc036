#pragma once
// When an account card may react to the user, and when an expanded card
// collapses because the pointer left it.
//
// A card is live while its page is eligible and the panel's rendered chrome
// shows the control centre on screen; interactive while live and the chrome
// admits interaction. The gates below say, from those flags, whether the
// collapsed content takes clicks, whether the action row is open, whether the
// face shows the hover light and whether the lamp moves.
//
// `CodexCardPointerBoundary` polls the pointer every 0.08 s while its card is
// expanded: a card the pointer never entered stays open; one the pointer was
// inside collapses at the first poll that finds it outside, never before the
// settle time (0.25 s after expanding, none with reduced motion). A poll with
// no answer (no window, hidden, clipped away) pauses polling until the next
// trigger instead of collapsing. Every update or reset invalidates the checks
// scheduled before it. The clock, the deferral and the pointer question are
// given, so the boundary runs under a manual clock in tests.
//
// Main thread only.

#include "TessoryAppBoundary/surface/SurfaceRenderedMotion.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tessory::app {

struct SurfaceAccountActivity {
    bool isLive = false;
    bool acceptsInteraction = false;

    static SurfaceAccountActivity of(const boundary::SurfaceRenderedChromeValue& chrome) noexcept;
    friend bool operator==(const SurfaceAccountActivity&, const SurfaceAccountActivity&) = default;
};

struct CodexCardLiveGates {
    bool pageEligible = false;
    SurfaceAccountActivity activity;
    bool expanded = false;
    bool actionsReady = false;
    bool cardHovered = false;
    bool obscured = false;
    bool lampMotionVisible = false;

    bool live() const noexcept { return pageEligible && activity.isLive; }
    bool interactive() const noexcept { return live() && activity.acceptsInteraction; }
    // The collapsed content: enabled, hit-testable and accessible.
    bool collapsedInteractive() const noexcept { return interactive(); }
    // The action row takes clicks and is accessible; it is opaque whenever
    // the card is expanded, open or not.
    bool actionsOpen() const noexcept { return expanded && actionsReady && interactive(); }
    double actionsOpacity() const noexcept { return expanded ? 1 : 0; }
    bool faceHovered() const noexcept { return live() && cardHovered && !expanded; }
    bool faceLampMoves() const noexcept { return live() && lampMotionVisible && !obscured; }
    // Whether the card's readiness wait may start: expanded and live.
    bool readinessArmed() const noexcept { return expanded && live(); }
};

// The collapsed card's content (its expand button): enabled, taking hits and
// seen by assistive technologies only while the card is interactive.
struct CodexCollapsedLiveGate {
    bool interactive = false;

    static CodexCollapsedLiveGate of(const CodexCardLiveGates& gates) noexcept { return {gates.interactive()}; }
    friend bool operator==(const CodexCollapsedLiveGate&, const CodexCollapsedLiveGate&) = default;
};

// The expanded card's action row: drawn whenever the card is expanded, but
// enabled, taking hits and seen only while open; its icons may run their
// symbol animations only where the row's parent lets them and it is open.
struct CodexActionsLiveGate {
    bool open = false;
    double opacity = 0;
    bool iconMotionVisible = false;

    static CodexActionsLiveGate of(const CodexCardLiveGates& gates, bool parentIconMotionVisible) noexcept {
        return {gates.actionsOpen(), gates.actionsOpacity(), parentIconMotionVisible && gates.actionsOpen()};
    }
    friend bool operator==(const CodexActionsLiveGate&, const CodexActionsLiveGate&) = default;
};

// Seconds an expanded, live card waits before its actions are ready.
constexpr double codexCardReadinessDelay(bool reduceMotion) noexcept { return reduceMotion ? 0 : 0.25; }

class CodexCardPointerBoundary : public std::enable_shared_from_this<CodexCardPointerBoundary> {
public:
    struct Environment {
        // Seconds of uptime.
        std::function<double()> uptime;
        // Runs the action once after `delay` seconds on the main thread.
        std::function<void(double delay, std::function<void()> action)> defer;
        // Whether the probe area holds the pointer; nothing when it cannot
        // tell (no window, hidden, nothing visible).
        std::function<std::optional<bool>()> containsPointer;
    };

    static constexpr double kPollInterval = 0.08;
    static constexpr double kSettleTime = 0.25;

    static std::shared_ptr<CodexCardPointerBoundary> make(Environment environment);

    // `view` identifies the probe bound now (0: none).
    void update(std::uintptr_t view, bool expanded, bool reduceMotion, std::function<void()> onExit);
    void scheduleCheck(double delay);
    // A hover event over the card while it is live.
    void hoverEvent();
    // Back to idle: nothing bound, nothing scheduled.
    void reset();

    bool expanded() const noexcept { return expanded_; }
    bool armed() const noexcept { return armed_; }
    bool checkPending() const noexcept { return checkPending_; }
    std::uintptr_t view() const noexcept { return view_; }

private:
    explicit CodexCardPointerBoundary(Environment environment) : environment_(std::move(environment)) {}
    void check(std::uint64_t generation);

    Environment environment_;
    std::uintptr_t view_ = 0;
    bool expanded_ = false;
    bool armed_ = false;
    bool checkPending_ = false;
    std::uint64_t generation_ = 0;
    double settlesAt_ = 0;
    std::function<void()> onExit_ = [] {};
};

} // namespace tessory::app
