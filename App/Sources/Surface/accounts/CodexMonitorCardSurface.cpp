/*
 * Turns a card's rectangles, scale and lamp name into polygons, dots, gradient stops and motion
 * flags, each computed from the arguments alone with no state kept between calls. The tube's two
 * runs also decide which grain dots survive, and the metrics' tube margin and width shape the
 * glass outline. Both kinds of card reach their lamp flags through one helper, which asks the same
 * two predicates that judge a full set of motion facts. The angle of the running light is in the
 * form the core light takes, so a moment in time leads to a set of coloured stops.
 */
#include "Surface/accounts/CodexMonitorCardSurface.hpp"

#include "Surface/guides/CodexMonitorFrameShape.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace tessory::app {

namespace {

constexpr double kMinimumDistance = 0.001;

// Corners run clockwise on screen (y grows downwards) from the left end of the top edge. `c` may
// be at most half the shorter side, or the edges would cross; at 0 the corners coincide in pairs.
std::array<CodexMonitorPoint, 8> octagon(const CodexCardRect& r, double c) {
    return {{{r.x + c, r.y},
             {r.maxX() - c, r.y},
             {r.maxX(), r.y + c},
             {r.maxX(), r.maxY() - c},
             {r.maxX() - c, r.maxY()},
             {r.x + c, r.maxY()},
             {r.x, r.maxY() - c},
             {r.x, r.y + c}}};
}

// x mod m in [0, m).
double wrapped(double x, double m) {
    // std::fmod keeps the sign of `x`, so a negative remainder is lifted by one period:
    // wrapped(-1, 6) is 5.
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

} // namespace

std::array<std::vector<CodexMonitorPoint>, 2> codexMonitorLightPipeRuns(const CodexCardRect& rect) {
    const double shorter = std::min(rect.width, rect.height);
    const double c = CodexMonitorFrameShape::cut(rect.width, rect.height);
    // Half the height of the break at the middle of the left and right sides: 4.5 on a 200 by 100
    // rectangle, so the break is 9 high. The floor of 2 keeps it open on small cards.
    const double g = std::max(0.045 * shorter, 2.0);
    const double midY = rect.y + rect.height / 2;
    // The first run climbs the left side, crosses the top and comes down on the right; the second
    // goes on from below the right break and returns along the bottom. Neither repeats its first
    // point, since closing a run would draw over the breaks.
    return {{{{rect.x, midY - g},
              {rect.x, rect.y + c},
              {rect.x + c, rect.y},
              {rect.maxX() - c, rect.y},
              {rect.maxX(), rect.y + c},
              {rect.maxX(), midY - g}},
             {{rect.maxX(), midY + g},
              {rect.maxX(), rect.maxY() - c},
              {rect.maxX() - c, rect.maxY()},
              {rect.x + c, rect.maxY()},
              {rect.x, rect.maxY() - c},
              {rect.x, midY + g}}}};
}

// The values are matched to the members by position, so reordering the struct's fields would swap
// lengths without an error. A collapsed card at scale 2 gets 17, 10.4, 7 and 2.2.
CodexMonitorMetrics CodexMonitorMetrics::of(bool expanded, double s) noexcept {
    return expanded ? CodexMonitorMetrics{10 * s, 7 * s, 4.5 * s, 1.1 * s}
                    : CodexMonitorMetrics{8.5 * s, 5.2 * s, 3.5 * s, 1.1 * s};
}

namespace {

// The part of a convex polygon on the side of the line through `a` and `b`
// where `inside` holds (one pass of Sutherland and Hodgman's clipping).
template <class Inside, class Cross>
std::vector<CodexMonitorPoint> clipped(const std::vector<CodexMonitorPoint>& polygon, Inside inside, Cross cross) {
    std::vector<CodexMonitorPoint> kept;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const auto& from = polygon[k];
        // The modulo pairs the last point with the first, closing the polygon; an empty polygon
        // skips the loop and stays empty.
        const auto& to = polygon[(k + 1) % polygon.size()];
        const bool fromIn = inside(from);
        const bool toIn = inside(to);
        if (fromIn) kept.push_back(from);
        // `cross` runs only for an edge whose ends lie on different sides of the line. Their
        // coordinates on the tested axis therefore differ, which keeps the divisions in alongX and
        // alongY from dividing by zero.
        if (fromIn != toIn) kept.push_back(cross(from, to));
    }
    return kept;
}

} // namespace

std::vector<CodexMonitorPoint> codexMonitorGlassOutline(const CodexCardRect& face, const CodexCardRect& screen,
                                                        const CodexMonitorMetrics& metrics) {
    // The tube runs along the octagon of the face inset by its margin, its
    // inner edge half its width further in. The glass keeps at its corners
    // the least distance it keeps from that edge along its sides: its
    // chamfers run parallel to the tube's.
    const CodexCardRect tube{face.x + metrics.tubeMargin, face.y + metrics.tubeMargin,
                             std::max(face.width - 2 * metrics.tubeMargin, 0.0),
                             std::max(face.height - 2 * metrics.tubeMargin, 0.0)};
    const double edge = metrics.tubeWidth / 2;
    // The smallest of the four gaps between screen and tube decides. With a tube margin of 3.5 and
    // a width of 5.2, the tube's inner edge lies 6.1 inside the face; a screen starting at 10 on
    // its nearest side leaves 3.9, and `in` becomes 6.5. A screen reaching over the tube would
    // give a negative gap, which counts as 0.
    const double margin = std::max({std::min({screen.x - (tube.x + edge), screen.y - (tube.y + edge),
                                              tube.maxX() - edge - screen.maxX(), tube.maxY() - edge - screen.maxY()}),
                                    0.0});
    const double in = edge + margin;
    const CodexCardRect inner{tube.x + in, tube.y + in, std::max(tube.width - 2 * in, 0.0),
                              std::max(tube.height - 2 * in, 0.0)};
    // A diagonal moved `in` inwards cuts a rectangle moved `in` inwards
    // (2 - sqrt 2) x `in` closer to its corner.
    const double chamfer = std::max(CodexMonitorFrameShape::cut(tube.width, tube.height) - in * (2 - std::sqrt(2.0)), 0.0);
    // Capping the cut at half of each side keeps the octagon convex, as the clipping below
    // requires.
    const auto corners = octagon(inner, std::min({chamfer, inner.width / 2, inner.height / 2}));
    std::vector<CodexMonitorPoint> glass(corners.begin(), corners.end());
    const auto alongX = [](double x) {
        return [x](CodexMonitorPoint a, CodexMonitorPoint b) {
            const double t = (x - a.x) / (b.x - a.x);
            return CodexMonitorPoint{x, a.y + t * (b.y - a.y)};
        };
    };
    const auto alongY = [](double y) {
        return [y](CodexMonitorPoint a, CodexMonitorPoint b) {
            const double t = (y - a.y) / (b.y - a.y);
            return CodexMonitorPoint{a.x + t * (b.x - a.x), y};
        };
    };
    // Each pass cuts away what lies beyond one side of the screen, and points exactly on a side
    // are kept. A pass that removes everything leaves an empty polygon for the rest.
    glass = clipped(glass, [&](CodexMonitorPoint p) { return p.x >= screen.x; }, alongX(screen.x));
    glass = clipped(glass, [&](CodexMonitorPoint p) { return p.x <= screen.maxX(); }, alongX(screen.maxX()));
    glass = clipped(glass, [&](CodexMonitorPoint p) { return p.y >= screen.y; }, alongY(screen.y));
    glass = clipped(glass, [&](CodexMonitorPoint p) { return p.y <= screen.maxY(); }, alongY(screen.maxY()));
    // Points that coincide (a corner of the screen on the octagon's edge) are drawn once.
    std::vector<CodexMonitorPoint> drawn;
    for (const auto& p : glass) {
        // Each point is compared with the last one kept, so the pair formed by the last and first
        // points is left to the loop below.
        if (drawn.empty() || std::hypot(p.x - drawn.back().x, p.y - drawn.back().y) > kMinimumDistance) drawn.push_back(p);
    }
    while (drawn.size() > 1 &&
           std::hypot(drawn.front().x - drawn.back().x, drawn.front().y - drawn.back().y) <= kMinimumDistance) {
        drawn.pop_back();
    }
    // One or two points enclose no area, as when the screen merely touches the octagon; the result
    // is then empty.
    if (drawn.size() < 3) drawn.clear();
    return drawn;
}

bool codexAnimatesRunningLamp(const CodexMonitorMotionFacts& f) noexcept {
    return f.lamp == "running" && f.lampMotionVisible && f.inViewport && f.mounted && !f.reduceMotion;
}

bool codexMonitorFaceInViewport(const CodexCardRect& face, const CodexCardRect& viewport) noexcept {
    const double area = face.width * face.height;
    // The negated comparison also turns away a NaN area, which `area <= 0` would let through.
    if (!(area > 0) || !std::isfinite(area)) return false;
    const double across = std::min(face.maxX(), viewport.maxX()) - std::max(face.x, viewport.x);
    const double down = std::min(face.maxY(), viewport.maxY()) - std::max(face.y, viewport.y);
    if (!(across > 0) || !(down > 0)) return false;
    // A face of 100 by 100 needs 100 square points in view: a strip 2 high across its width is
    // enough, one half a point high is not.
    return across * down >= 0.01 * area;
}

bool codexPulsesStandbyLamp(const CodexMonitorMotionFacts& f) noexcept {
    return f.lamp == "standby" && f.pointerLights && f.lampMotionVisible && f.mounted && f.inViewport &&
        !f.reduceMotion;
}

namespace {

// A card's lamp as its face moves it: `moves` the card's own gate; what only
// the face knows (mounted, in view) it adds itself.
CodexCompactLampMotion cardFaceLampMotion(std::string lamp, bool moves, bool reduceMotion) {
    CodexCompactLampMotion motion{std::move(lamp)};
    // The facts read `motion.lamp` because `lamp` has already been moved from. With
    // `pointerLights` set to true, `standbyMayGlint` says that a glint is permitted, not that the
    // pointer is on the card.
    const CodexMonitorMotionFacts facts{.lamp = motion.lamp,
                                        .lampMotionVisible = moves,
                                        .mounted = true,
                                        .inViewport = true,
                                        .reduceMotion = reduceMotion,
                                        .pointerLights = true};
    motion.animatesRunningLamp = codexAnimatesRunningLamp(facts);
    motion.standbyMayGlint = codexPulsesStandbyLamp(facts);
    return motion;
}

} // namespace

// The current login shows as running whatever `lamp` says, even connectionFailed. An empty lamp
// becomes "unknown", which neither moves nor lights the tube.
CodexCompactLampMotion codexCompactCardLampMotion(bool current, std::string_view lamp, bool live, bool confirming,
                                                  bool reduceMotion) {
    return cardFaceLampMotion(current ? std::string("running") : std::string(lamp.empty() ? "unknown" : lamp),
                      live && !confirming && !reduceMotion, reduceMotion);
}

CodexCompactLampMotion codexExpandableCardLampMotion(std::string_view lamp, const CodexCardLiveGates& gates,
                                                     bool reduceMotion) {
    return cardFaceLampMotion(std::string(lamp.empty() ? "unknown" : lamp), gates.faceLampMoves(), reduceMotion);
}

bool codexMonitorTubeLit(std::string_view lamp) noexcept { return lamp == "running" || lamp == "standby"; }

CodexMonitorLight codexRunningLampLight(double t) noexcept {
    // A time that is not finite gives the resting light, at 90 degrees without flicker.
    if (!std::isfinite(t)) return {90, 0};
    // At t = 3 the angle is 270, at 4.5 it passes 360 and becomes 0; times before the reference
    // date work too.
    const double angle = wrapped(90 + 360 * wrapped(t, 6) / 6, 360);
    // A triangular flash centred on second 4 of each 11, lasting about 0.38 s to either side: at t
    // = 4.2 it is 0.044 x 0.48, about 0.021.
    const double flicker = 0.044 * std::max(0.0, 1 - 2.6 * std::abs(wrapped(t, 11) - 4));
    return {angle, flicker};
}

double codexStandbyFlicker(bool pulses, bool glint) noexcept { return pulses && glint ? 0.075 : 0; }

// Angles grow clockwise on screen from the right edge: (1, 0.5) gives 0, (0.5, 1) gives 90 and
// (0.5, 0) gives -90. The centre itself gives 0.
double codexPointerLightAngle(double x, double y) noexcept {
    return std::atan2(y - 0.5, x - 0.5) * 180 / std::numbers::pi;
}

namespace {

// Rounding down rather than towards zero maps -0.25 to 0.75, so a spectrum position before the
// start wraps round to the end.
double monitorFraction(double value) { return value - std::floor(value); }

double distanceToSegment(CodexMonitorPoint p, CodexMonitorPoint a, CodexMonitorPoint b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    // `length` is the squared length. The clamp holds the nearest point between `a` and `b`, and a
    // segment without length is treated as the point `a`.
    const double t = length <= 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

struct MonitorColour {
    double red, green, blue;
};

// The spectrum's eight colours, the last the first again, evenly around.
constexpr std::array<MonitorColour, 8> kMonitorSpectrum = {{{1, 0.27, 0.33},
                                                            {1, 0.6, 0.16},
                                                            {0.98, 0.92, 0.25},
                                                            {0.3, 0.95, 0.57},
                                                            {0.1, 0.86, 1},
                                                            {0.4, 0.37, 1},
                                                            {0.78, 0.25, 1},
                                                            {1, 0.27, 0.33}}};

MonitorColour spectrumAt(double position) {
    const double scaled = monitorFraction(position) * (kMonitorSpectrum.size() - 1);
    // Position 0.5 scales to 3.5, halfway between the fourth and fifth colours: (0.2, 0.905,
    // 0.785). The cap keeps `index + 1` in the table when rounding brings the fraction up to 1.
    const auto index = std::min(static_cast<std::size_t>(scaled), kMonitorSpectrum.size() - 2);
    const double t = scaled - static_cast<double>(index);
    const auto& a = kMonitorSpectrum[index];
    const auto& b = kMonitorSpectrum[index + 1];
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

// The diffusion's opacity at a position, linear between its nine stops.
double diffusionAt(double position) {
    static constexpr std::array<std::pair<double, double>, 9> stops = {{{0, 0.5},
                                                                        {0.1, 0.94},
                                                                        {0.23, 0.58},
                                                                        {0.36, 0.98},
                                                                        {0.51, 0.46},
                                                                        {0.64, 0.91},
                                                                        {0.78, 0.61},
                                                                        {0.89, 0.97},
                                                                        {1, 0.5}}};
    // The first stop at or past the position ends its span: 0.05 lies halfway from 0.5 to 0.94 and
    // gives 0.72. The first and last stops share one opacity, so the gradient shows no seam where
    // it closes.
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (position <= stops[i].first) {
            const auto& [p0, a0] = stops[i - 1];
            const auto& [p1, a1] = stops[i];
            return a0 + (a1 - a0) * (position - p0) / (p1 - p0);
        }
    }
    return stops.back().second;
}

} // namespace

std::vector<CodexMonitorGrainDot> codexMonitorGrainDots(double width, double height, double tubeWidth,
                                                        double tubeInset, double dotSize) {
    std::vector<CodexMonitorGrainDot> dots;
    if (!(width > 0) || !(height > 0)) return dots;
    const CodexCardRect tube{tubeInset, tubeInset, std::max(width - 2 * tubeInset, 0.0),
                             std::max(height - 2 * tubeInset, 0.0)};
    const auto runs = codexMonitorLightPipeRuns(tube);
    const double reach = tubeWidth / 2;
    for (int i = 0; i < kCodexMonitorGrainDotCount; ++i) {
        // Places and colours depend on the index and the face's size alone, so redrawing the same
        // face puts every dot back where it was. Colour follows `i`, not the count of dots kept.
        const CodexMonitorGrainDot dot{width * monitorFraction(i * 0.61803398875),
                                       height * monitorFraction(i * 0.75487766625), i % 2 == 0};
        // x and y are the dot's top left corner, so the test moves to its middle.
        const CodexMonitorPoint centre{dot.x + dotSize / 2, dot.y + dotSize / 2};
        bool onTube = false;
        for (const auto& run : runs) {
            for (std::size_t k = 1; k < run.size() && !onTube; ++k)
                onTube = distanceToSegment(centre, run[k - 1], run[k]) <= reach;
        }
        if (onTube) dots.push_back(dot);
    }
    return dots;
}

std::vector<CodexMonitorLightStop> codexMonitorCoreLight(std::string_view lamp, double angle) {
    std::vector<CodexMonitorLightStop> stops;
    if (!codexMonitorTubeLit(lamp)) return stops;
    const bool running = lamp == "running";
    // Enough stops that both gradients' turns survive the sampling.
    constexpr int kSteps = 72;
    // At angle 180, position 0 reads the spectrum at -0.25, that is 0.75, and position 0.25 reads
    // its start: a quarter turn past 90 degrees.
    const double start = std::isfinite(angle) ? angle : 90;
    // Both ends are included, giving 73 stops; the last repeats the first one's place in the
    // circle, so the gradient closes.
    for (int step = 0; step <= kSteps; ++step) {
        const double position = static_cast<double>(step) / kSteps;
        // The light's own position: its gradient starts at `angle`, this one at 90.
        const auto colour =
            running ? spectrumAt(position + (90 - start) / 360) : MonitorColour{0.93, 0.97, 1.0};
        // The opacity uses the unshifted position: the colours turn with `angle` while the bright
        // and dim stretches stay in place. At both ends it is 0.92 x 0.5 = 0.46.
        stops.push_back({position, colour.red, colour.green, colour.blue, 0.92 * diffusionAt(position)});
    }
    return stops;
}

} // namespace tessory::app
