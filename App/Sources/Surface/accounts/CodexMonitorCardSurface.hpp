#pragma once
// The face every account card wears: a dark panel with chamfered corners
// framed by a light tube that glows in the colour of the account's lamp. This
// file holds its geometry and its light, as values the view draws: the
// tube's two open runs along the panel's outline (CodexMonitorFrameShape)
// with a break in the middle of each side, the lengths that scale with the
// card, when the lamp may move, and where the running light stands at a
// moment.
//
// Pure values; any thread. Coincident points never divide by zero.

#include "Surface/accounts/CodexCardLivePolicy.hpp"
#include "Surface/accounts/CodexExpandableAccountCard.hpp"

#include <array>
#include <string>
#include <vector>

namespace tessory::app {

struct CodexMonitorPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CodexMonitorPoint&, const CodexMonitorPoint&) = default;
};

// The tube's upper and lower runs, each an open polyline.
std::array<std::vector<CodexMonitorPoint>, 2> codexMonitorLightPipeRuns(const CodexCardRect& rect);

// Lengths in units of the card's scale s.
struct CodexMonitorMetrics {
    double frameMargin = 0;
    double tubeWidth = 0;
    double tubeMargin = 0;
    double glowBlur = 0;

    static CodexMonitorMetrics of(bool expanded, double scale) noexcept;
    friend bool operator==(const CodexMonitorMetrics&, const CodexMonitorMetrics&) = default;
};

// The monitor's glass: the screen rectangle with its corners cut parallel to
// the tube's chamfers, as far from the tube's inner edge as the glass stands
// from it along its nearest side, so that the dark glass follows the frame's
// outline instead of laying a rectangle's corners over its chamfers.
// A closed convex polygon in the face's coordinates, first point not repeated;
// the screen rectangle itself wherever it lies wholly inside; empty when the
// two do not meet.
std::vector<CodexMonitorPoint> codexMonitorGlassOutline(const CodexCardRect& face, const CodexCardRect& screen,
                                                        const CodexMonitorMetrics& metrics);

struct CodexMonitorMotionFacts {
    std::string lamp; // running, standby, connectionFailed, unknown
    bool lampMotionVisible = false;
    bool mounted = false;
    bool inViewport = false;
    bool reduceMotion = false;
    bool pointerLights = false;
};

// The running light circles the tube; the standby light glints while the
// pointer lights the card. Neither moves under reduced motion or off screen.
bool codexAnimatesRunningLamp(const CodexMonitorMotionFacts& facts) noexcept;
// Whether the face counts as in view: at least 1 % of its area lies inside
// the viewport that shows it (both in one coordinate space). An empty face
// is never in view.
bool codexMonitorFaceInViewport(const CodexCardRect& face, const CodexCardRect& viewport) noexcept;
bool codexPulsesStandbyLamp(const CodexMonitorMotionFacts& facts) noexcept;
// The small account card's lamp: the current login's light is the running
// one. It may move while the card is live (its page shown in the panel), not
// covered by its removal confirmation and motion is not reduced; the face adds
// its own facts (mounted, in view) through codexMonitorFaceInViewport.
struct CodexCompactLampMotion {
    std::string lamp;
    bool animatesRunningLamp = false;
    bool standbyMayGlint = false;
    friend bool operator==(const CodexCompactLampMotion&, const CodexCompactLampMotion&) = default;
};
CodexCompactLampMotion codexCompactCardLampMotion(bool current, std::string_view lamp, bool live, bool confirming,
                                                  bool reduceMotion);
// The expandable card's lamp (the drawn one): it may move while the card is
// live, its page lets lamps move, its facts are not withheld (obscured) and
// motion is not reduced.
CodexCompactLampMotion codexExpandableCardLampMotion(std::string_view lamp, const CodexCardLiveGates& gates,
                                                     bool reduceMotion);
// Whether the tube is lit at all: only a running or a standby lamp.
bool codexMonitorTubeLit(std::string_view lamp) noexcept;

// Where the running light stands at `seconds` since the reference date: it
// turns once every 6 s from 90 degrees; the flash peaks at 0.044 once in 11 s.
struct CodexMonitorLight {
    double angle = 90;
    double flicker = 0;
    friend bool operator==(const CodexMonitorLight&, const CodexMonitorLight&) = default;
};
CodexMonitorLight codexRunningLampLight(double seconds) noexcept;
// The standby light's flicker: 0.075 during a glint of a pulsing lamp.
double codexStandbyFlicker(bool pulses, bool glint) noexcept;
// The angle, in degrees, of a pointer at unit point (x, y) seen from the centre.
double codexPointerLightAngle(double x, double y) noexcept;

// The moulded speckle on the tube: 160 dots of `dotSize` spread over the
// face by the two-dimensional golden-ratio sequence (no visible grid), odd
// ones black and even ones white, kept only where they lie on the tube's
// stroke (`tubeWidth` wide along the runs of the tube inset by `tubeInset`).
struct CodexMonitorGrainDot {
    double x = 0; // the dot's bounding square, top left
    double y = 0;
    bool white = false;
    friend bool operator==(const CodexMonitorGrainDot&, const CodexMonitorGrainDot&) = default;
};
inline constexpr int kCodexMonitorGrainDotCount = 160;
std::vector<CodexMonitorGrainDot> codexMonitorGrainDots(double width, double height, double tubeWidth,
                                                        double tubeInset, double dotSize);

// The lit core's light as one angular gradient around the centre, starting
// at 90 degrees: the lamp's light (the spectrum from `angle` for a running
// lamp, the cool white for a standby one) whose opacity the diffusion's nine
// stops break into uneven bright and dim stretches, times 0.92.
struct CodexMonitorLightStop {
    double position = 0; // 0 … 1 around from the start
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};
std::vector<CodexMonitorLightStop> codexMonitorCoreLight(std::string_view lamp, double angle);

} // namespace tessory::app
