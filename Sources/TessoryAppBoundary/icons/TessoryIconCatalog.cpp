/*
 * Draws icons as lists of move, line, cubic and close commands and finds them by role or by symbol
 * name. Small builders read path text or compute arcs, polygons, gears, ellipses and rounded
 * rectangles, and buildCatalog stacks their results into elements with a motion effect. define
 * then gives each element its delay and rank by position and hashes the geometry. The catalog is
 * built on the first lookup and only read after that. The hash covers the text of the coordinates,
 * so a change to a builder's rounding, to a point or to the order of elements changes
 * sourceSHA256.
 */
#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <map>
#include <numbers>

namespace tessory::boundary {

namespace {

using Commands = std::vector<TessoryIconCommand>;
using Effect = TessoryIconEffect;

// Element i starts 0.08 s after element i - 1.
constexpr std::array<double, 6> kElementDelays{0, 0.08, 0.16, 0.24, 0.32, 0.4};

// Artwork coordinates are kept to four decimals (and never negative zero).
double gridValue(double value) { return std::round(value * 10000) / 10000 + 0.0; }

// A path in the usual letters: "M x y", "L x y", "C x1 y1 x2 y2 x y", "Z".
Commands path(std::string_view text) {
    // The text is read once from left to right: a letter decides how many numbers are taken after
    // it. "M 12 5 L 12 19" gives move(12, 5) and line(12, 19). A letter must be repeated for each
    // command, since a token that is none of the four letters is passed over, and a number that
    // cannot be read counts as 0.
    Commands commands;
    // Letters and numbers stand apart, separated by spaces.
    std::size_t at = 0;
    // Gives the next run of characters that are not spaces, as a view into text. At the end of the
    // text the view is empty, which is what stops the loop below.
    const auto token = [&]() -> std::string_view {
        while (at < text.size() && text[at] == ' ') ++at;
        const std::size_t start = at;
        while (at < text.size() && text[at] != ' ') ++at;
        return text.substr(start, at - start);
    };
    // from_chars ignores the locale, so the decimal point is read the same on every system.
    const auto number = [&] {
        const auto digits = token();
        double value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value;
    };
    for (auto letter = token(); !letter.empty(); letter = token()) {
        if (letter == "M") {
            // x is read in a statement of its own because C++ does not fix the order in which the
            // arguments of a call are evaluated. With two number() calls inside move(), x and y
            // could change places.
            const double x = number();
            commands.push_back(TessoryIconCommand::move(x, number()));
        } else if (letter == "L") {
            const double x = number();
            commands.push_back(TessoryIconCommand::line(x, number()));
        } else if (letter == "C") {
            // Declarators in one declaration are evaluated from left to right, so the five values
            // are read in the order of the text. Only the last number is left for the call, where
            // it has no rival.
            const double x1 = number(), y1 = number(), x2 = number(), y2 = number(), x = number();
            commands.push_back(TessoryIconCommand::cubic(x1, y1, x2, y2, x, number()));
        } else if (letter == "Z") {
            // Takes no numbers. Another M may follow in the same text, so one element can hold
            // several separate strokes that move together.
            commands.push_back(TessoryIconCommand::close());
        }
    }
    return commands;
}
// Joins two drawings without adding a move between them. If the second does not start with a move,
// it carries on from the last point of the first, which chartPie and contrast use to finish an
// open arc.
Commands operator+(Commands first, const Commands& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// An arc from `startDegrees` to `endDegrees` (growing angles turn clockwise on
// the grid, whose y grows downward), as cubic segments of at most 45 degrees.
Commands arc(double cx, double cy, double radius, double startDegrees, double endDegrees, bool startsSubpath = true) {
    // Angle 0 is the rightmost point and 90 the lowest: about (12, 12) with radius 10 they are
    // (22, 12) and (12, 22).
    const auto point = [&](double degrees) {
        const double radians = degrees * std::numbers::pi / 180;
        return std::pair{cx + radius * std::cos(radians), cy + radius * std::sin(radians)};
    };
    Commands commands;
    const auto [startX, startY] = point(startDegrees);
    // A new subpath jumps to the start of the arc; otherwise a straight line leads there from the
    // current point.
    if (startsSubpath) {
        commands.push_back(TessoryIconCommand::move(gridValue(startX), gridValue(startY)));
    } else {
        commands.push_back(TessoryIconCommand::line(gridValue(startX), gridValue(startY)));
    }
    // The small subtraction keeps a rounding error in the division from adding a segment. A sweep
    // of 360 gives 8 segments, 270 gives 6, and 300 gives 6.67, so 7. At least one is kept, so an
    // empty sweep does not divide by zero below.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(endDegrees - startDegrees) / 45 - 1e-9)));
    const double step = (endDegrees - startDegrees) / segments;
    // The distance from an end of a segment to its handle that makes a cubic follow a circle
    // closely. For 45 degrees and radius 10 it is 4/3 * tan(11.25 degrees) * 10, about 2.6522. It
    // takes the sign of step, so a sweep toward smaller angles bends the right way too.
    const double handle = 4.0 / 3.0 * std::tan(step * std::numbers::pi / 180 / 4) * radius;
    for (int segment = 0; segment < segments; ++segment) {
        // Worked out from the start each time instead of being summed up, so rounding errors do
        // not build up along the arc.
        const double from = startDegrees + step * segment;
        const double to = from + step;
        const double fromRadians = from * std::numbers::pi / 180;
        const double toRadians = to * std::numbers::pi / 180;
        const auto [x0, y0] = point(from);
        const auto [x3, y3] = point(to);
        // The direction of travel at an angle is (-sin, cos). The first handle lies forward from
        // the segment's start and the second backward from its end, so neighbouring segments meet
        // without a kink. For circle(12, 12, 10) the first segment leaves (22, 12) with handles
        // (22, 14.6522) and (20.9464, 17.1957) and ends at (19.0711, 19.0711). Rounding comes
        // last, on the finished coordinates.
        commands.push_back(TessoryIconCommand::cubic(
            gridValue(x0 - handle * std::sin(fromRadians)), gridValue(y0 + handle * std::cos(fromRadians)),
            gridValue(x3 + handle * std::sin(toRadians)), gridValue(y3 - handle * std::cos(toRadians)), gridValue(x3),
            gridValue(y3)));
    }
    return commands;
}

// A closed circle starting at its rightmost point.
Commands circle(double cx, double cy, double radius) {
    // The arc already returns to its first point; the close command makes the two ends a join
    // instead of two loose ends.
    return arc(cx, cy, radius, 0, 360) + Commands{TessoryIconCommand::close()};
}

// A closed polygon through the points.
Commands polygon(std::initializer_list<std::pair<double, double>> points) {
    // The first point becomes the move, because the list is still empty then, and the others
    // become lines. The close draws the last side, so callers do not repeat the first point. The
    // coordinates are kept as given, without rounding.
    Commands commands;
    for (const auto& [x, y] : points) {
        commands.push_back(commands.empty() ? TessoryIconCommand::move(x, y) : TessoryIconCommand::line(x, y));
    }
    commands.push_back(TessoryIconCommand::close());
    return commands;
}

// A gear of `teeth` flat teeth between two radii.
Commands gearOutline(double cx, double cy, double outer, double inner, int teeth) {
    Commands commands;
    // The angle from one tooth to the next: 45 degrees for 8 teeth.
    const double pitch = 360.0 / teeth;
    for (int tooth = 0; tooth < teeth; ++tooth) {
        // The shift by 90 puts the middle of the first tooth at the top, since angle 0 points
        // right.
        const double base = tooth * pitch - 90;
        // The offsets are fractions of the pitch: up from the inner radius, across the flat top,
        // and down again. With 8 teeth the first tooth has its corners at -103.5, -98.1, -81.9 and
        // -76.5 degrees. The next one begins at -58.5, and the line between them is the floor of
        // the gap. Four points a tooth make 32 here, so one move, 31 lines and the close.
        for (const auto& [offset, radius] : std::initializer_list<std::pair<double, double>>{
                 {-0.3, inner}, {-0.18, outer}, {0.18, outer}, {0.3, inner}}) {
            const double radians = (base + offset * pitch) * std::numbers::pi / 180;
            const double x = gridValue(cx + radius * std::cos(radians));
            const double y = gridValue(cy + radius * std::sin(radians));
            commands.push_back(commands.empty() ? TessoryIconCommand::move(x, y) : TessoryIconCommand::line(x, y));
        }
    }
    commands.push_back(TessoryIconCommand::close());
    return commands;
}

// One layer of an icon as buildCatalog writes it. The entries fill the fields by position, so
// {path, nudge, 0, 2} means a translationY of 2, and a rotation can be given only after both
// translations. Fields left out are 0, which means no shift and no turn.
struct ElementArtwork {
    Commands commands;
    Effect effect;
    double translationX = 0;
    double translationY = 0;
    double rotation = 0;
};

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 12.0 becomes "12" and 12.01 stays "12.01". Such a text takes at most 24
// characters, so the buffer is large enough and the result is used without an error check.
void appendNumber(std::string& text, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

// The digest of the geometry as drawn, in path letters.
std::string artworkDigest(const std::vector<TessoryIconElement>& elements) {
    // This text is the input of the hash, so its spacing matters as much as its numbers. The first
    // element of arrowDown becomes "M 12 5 L 12 19 " with a space after the last number, followed
    // by a newline. Effects, delays, shifts and the primary rank are not written, so changing
    // those leaves the digest as it is.
    std::string text;
    for (const auto& element : elements) {
        for (const auto& command : element.commands) {
            switch (command.kind) {
            case TessoryIconCommand::Kind::move: text += "M"; break;
            case TessoryIconCommand::Kind::line: text += "L"; break;
            case TessoryIconCommand::Kind::cubic:
                text += "C";
                // The handles come before the end point, in the same order as path reads them.
                for (const double value : {command.x1, command.y1, command.x2, command.y2}) {
                    text += ' ';
                    appendNumber(text, value);
                }
                break;
            case TessoryIconCommand::Kind::close: text += "Z"; break;
            }
            // A close has no point of its own, so only its letter is written.
            if (command.kind != TessoryIconCommand::Kind::close) {
                text += ' ';
                appendNumber(text, command.x);
                text += ' ';
                appendNumber(text, command.y);
            }
            text += ' ';
        }
        // Marks the end of an element. Moving a command from one element to the next therefore
        // changes the digest, even though the sequence of commands stays the same.
        text += '\n';
    }
    return platform::sha256Hex(text);
}

// The first element is primary and the others secondary, unless `primary`
// names the primary elements.
TessoryIconDefinition define(TessoryIconRole role, std::vector<ElementArtwork> artwork,
                             std::initializer_list<std::size_t> primary = {0}) {
    TessoryIconDefinition definition;
    definition.role = role;
    for (std::size_t index = 0; index < artwork.size(); ++index) {
        auto& piece = artwork[index];
        // primary holds indexes into artwork. With the default {0} just the first element is
        // primary, so the order in which an icon is written also decides its rank.
        const bool isPrimary = std::find(primary.begin(), primary.end(), index) != primary.end();
        // at() throws std::out_of_range for a seventh element, so an icon can have six at most;
        // clipboardList uses all six and its last one starts at 0.4. The commands are moved out of
        // piece, which must not be read for them afterwards.
        definition.elements.push_back({std::move(piece.commands), !isPrimary, piece.effect, kElementDelays.at(index),
                                       piece.translationX, piece.translationY, piece.rotation});
    }
    // Taken from the finished elements, so it has to come after the loop.
    definition.sourceSHA256 = artworkDigest(definition.elements);
    return definition;
}

// The rim that the round icons share; it reaches from 2 to 22 both ways. A change here alters the
// digest of every icon that uses it.
Commands outerCircle() { return circle(12, 12, 10); }
Commands octagon() {
    // Each corner of the square from 2 to 22 is cut by 5.86, which makes the slanted sides about
    // 8.29 long, close to the 8.28 of the straight ones.
    return polygon({{7.86, 2}, {16.14, 2}, {22, 7.86}, {22, 16.14}, {16.14, 22}, {7.86, 22}, {2, 16.14}, {2, 7.86}});
}
Commands folderShape() {
    // The corners have radius 2, with handles 0.5523 * 2 = 1.1046 from the ends of the curve,
    // hence 21.1046 and 2.8954.
    return path("M 4 20 L 20 20 C 21.1046 20 22 19.1046 22 18 L 22 8 C 22 6.8954 21.1046 6 20 6 L 12 6 L 10 3 "
                "L 4 3 C 2.8954 3 2 3.8954 2 5 L 2 18 C 2 19.1046 2.8954 20 4 20 Z");
}
// A value as six significant digits give it back: the rounded rectangles'
// points were first written as text at that precision and read again, and
// their digests hold those values.
double sixDigits(double value) {
    // A subtraction such as 22 - 0.8954 may leave a tiny binary error, which the digest's shortest
    // text would show as a long tail of digits. Going through six digits gives the double nearest
    // to 21.1046. This is not the same as gridValue: below 10 it keeps five decimals or more, so
    // swapping the two could change digests.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    double read = 0;
    std::from_chars(buffer, written.ptr, read);
    return read;
}
Commands roundedRect(double x, double y, double width, double height, double radius) {
    // Measured from the corner of the box, not from the ends of the curve. Radius 2 gives 0.8954,
    // so with the right edge at 22 the handle lies at 21.1046.
    const double k = radius * 0.4477; // 1 - 0.5523: where the corner handles sit
    const auto at = [](double value) { return sixDigits(value); };
    const double left = x, top = y, right = x + width, bottom = y + height;
    // Starts on the top edge just after the left corner and runs clockwise: top, right, bottom,
    // left, with a corner curve after each edge. The radius should be at most half of the shorter
    // side, or the edges would run backwards. The last curve ends on the starting point.
    return {
        TessoryIconCommand::move(at(left + radius), at(top)),
        TessoryIconCommand::line(at(right - radius), at(top)),
        TessoryIconCommand::cubic(at(right - k), at(top), at(right), at(top + k), at(right), at(top + radius)),
        TessoryIconCommand::line(at(right), at(bottom - radius)),
        TessoryIconCommand::cubic(at(right), at(bottom - k), at(right - k), at(bottom), at(right - radius), at(bottom)),
        TessoryIconCommand::line(at(left + radius), at(bottom)),
        TessoryIconCommand::cubic(at(left + k), at(bottom), at(left), at(bottom - k), at(left), at(bottom - radius)),
        TessoryIconCommand::line(at(left), at(top + radius)),
        TessoryIconCommand::cubic(at(left), at(top + k), at(left + k), at(top), at(left + radius), at(top)),
        TessoryIconCommand::close(),
    };
}
// Reaches from 4 to 20 across and from 4 to 22 down; the clip, from 2 to 6 down, sits across its
// top edge.
Commands clipboardBoard() { return roundedRect(4, 4, 16, 18, 2); }
// A closed ellipse about (cx, cy), its long axis turned by `degrees`.
Commands turnedEllipse(double cx, double cy, double along, double across, double degrees) {
    const double radians = degrees * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    const auto at = [&](double x, double y) {
        // Turns the point about the origin, then shifts it to the centre, and rounds only the
        // result. Rounding before the turn would let the error spread into both coordinates.
        return std::pair{gridValue(cx + x * c - y * s), gridValue(cy + x * s + y * c)};
    };
    // The handle length of a quarter circle of radius 1. Scaled by along and across separately, it
    // serves an ellipse as well.
    const double k = 0.5523;
    // Four quarter arcs, each a cubic through its two handles.
    const std::pair<double, double> points[] = {{along, 0}, {0, across}, {-along, 0}, {0, -across}, {along, 0}};
    // Row i holds the two handles between points i and i + 1. With 9.5 and 4.2 the first quarter
    // goes from (9.5, 0) to (0, 4.2) with handles (9.5, 2.31966) and (5.24685, 4.2), before
    // turning. At each end the handle lies along the tangent, so the quarters join smoothly.
    const std::pair<double, double> handles[][2] = {
        {{along, across * k}, {along * k, across}},
        {{-along * k, across}, {-along, across * k}},
        {{-along, -across * k}, {-along * k, -across}},
        {{along * k, -across}, {along, -across * k}},
    };
    Commands commands;
    const auto [startX, startY] = at(points[0].first, points[0].second);
    commands.push_back(TessoryIconCommand::move(startX, startY));
    for (int quarter = 0; quarter < 4; ++quarter) {
        const auto [x1, y1] = at(handles[quarter][0].first, handles[quarter][0].second);
        const auto [x2, y2] = at(handles[quarter][1].first, handles[quarter][1].second);
        // points repeats its first entry at the end, so quarter + 1 stays in range and the last
        // quarter ends where the first began.
        const auto [x, y] = at(points[quarter + 1].first, points[quarter + 1].second);
        commands.push_back(TessoryIconCommand::cubic(x1, y1, x2, y2, x, y));
    }
    commands.push_back(TessoryIconCommand::close());
    return commands;
}
// The weather's cloud high on the grid, leaving room under it for what falls.
Commands highCloud() {
    // Its base lies at y = 16. The five icons that use it, from drizzle to snow, put their falling
    // marks or fog lines below that, down to about 23.
    return path("M 6 16 L 17 16 C 19.8 16 22 13.8 22 11 C 22 8.4 20 6.3 17.5 6 C 16.6 3.7 14.4 2 11.8 2 "
                "C 8.6 2 6 4.4 5.7 7.5 C 3.6 8 2 9.8 2 12 C 2 14.2 3.8 16 6 16 Z");
}
Commands clipboardClip() { return roundedRect(8, 2, 8, 4, 1); }

std::map<TessoryIconRole, TessoryIconDefinition> buildCatalog() {
    using Role = TessoryIconRole;
    std::map<Role, TessoryIconDefinition> catalog;
    // emplace does not replace an entry: if a role were added twice, the first drawing would stay
    // and the second would be dropped without an error. The role is copied before the definition
    // is moved, so the key does not depend on the moved object.
    const auto add = [&catalog](TessoryIconDefinition definition) {
        const Role role = definition.role;
        catalog.emplace(role, std::move(definition));
    };
    const Effect pop = Effect::scalePop;

    // An application's tile: a filled square with rounded corners.
    add(define(Role::app, {{roundedRect(3, 3, 18, 18, 5), Effect::fill}}));
    // The shaft is drawn first and the head second, and only the head is nudged. Its shift follows
    // the way the arrow points: 2 is down here, as y grows downward, and arrowUp uses -2.
    add(define(Role::arrowDown, {{path("M 12 5 L 12 19"), pop}, {path("M 19 12 L 12 19 L 5 12"), Effect::nudge, 0, 2}}));
    add(define(Role::arrowUp, {{path("M 12 19 L 12 5"), pop}, {path("M 5 12 L 12 5 L 19 12"), Effect::nudge, 0, -2}}));
    add(define(
        Role::badgeCheck,
        {{polygon({{12, 1.5},    {14.6, 3.5},  {17.9, 3.4},  {18.9, 6.5}, {21.6, 8.4}, {20.5, 11.5}, {21.6, 14.6},
                   {18.9, 16.5}, {17.9, 19.6}, {14.6, 19.5}, {12, 21.5},  {9.4, 19.5}, {6.1, 19.6},  {5.1, 16.5},
                   {2.4, 14.6},  {3.5, 11.5},  {2.4, 8.4},   {5.1, 6.5},  {6.1, 3.4},  {9.4, 3.5}}),
          pop},
         {path("M 9 12 L 11 14 L 15 10"), pop}}));
    // The scalloped seal alone: the first level of activity.
    add(define(Role::badge,
               {{polygon({{12, 1.5},    {14.6, 3.5},  {17.9, 3.4},  {18.9, 6.5}, {21.6, 8.4}, {20.5, 11.5}, {21.6, 14.6},
                          {18.9, 16.5}, {17.9, 19.6}, {14.6, 19.5}, {12, 21.5},  {9.4, 19.5}, {6.1, 19.6},  {5.1, 16.5},
                          {2.4, 14.6},  {3.5, 11.5},  {2.4, 8.4},   {5.1, 6.5},  {6.1, 3.4},  {9.4, 3.5}}),
                 Effect::fill}}));
    // A five-pointed star.
    add(define(Role::star, {{polygon({{12, 2.5}, {14.47, 9.1}, {21.51, 9.41}, {15.99, 13.8}, {17.88, 20.59}, {12, 16.7},
                                      {6.12, 20.59}, {8.01, 13.8}, {2.49, 9.41}, {9.53, 9.1}}),
                             Effect::fill}}));
    // A shield, pointed at its foot.
    add(define(Role::shield,
               {{path("M 12 22 C 16.5 20 20 16.5 20 12 L 20 5 L 12 2 L 4 5 L 4 12 C 4 16.5 7.5 20 12 22 Z"),
                 Effect::fill}}));
    // A cup with its two handles on a stem and a base.
    add(define(Role::trophy,
               {{path("M 7 3 L 17 3 L 17 9 C 17 11.8 14.8 14 12 14 C 9.2 14 7 11.8 7 9 Z"), Effect::fill},
                {path("M 7 5 L 4 5 C 4 7.8 5.3 9.5 7.2 10 M 17 5 L 20 5 C 20 7.8 18.7 9.5 16.8 10"), pop},
                {path("M 12 14 L 12 18 M 8 21 L 16 21 L 15 18 L 9 18 Z"), pop}}));
    // The arrow of a link that leaves for another place.
    add(define(Role::arrowUpRight,
               {{path("M 7 17 L 17 7"), pop}, {path("M 7 7 L 17 7 L 17 17"), Effect::nudge, 1.5, -1.5}}));
    // A calendar page with its two rings and an exclamation mark.
    add(define(Role::calendarAlert, {{roundedRect(3, 4, 18, 18, 2), Effect::fill},
                                     {path("M 8 2 L 8 6 M 16 2 L 16 6"), pop},
                                     {path("M 3 10 L 21 10"), Effect::fade},
                                     {path("M 12 13 L 12 16 M 12 19 L 12.01 19"), pop}}));
    // A parcel: its lid, the box below, the ribbon down the middle and a bow.
    add(define(Role::gift, {{roundedRect(3, 8, 18, 4, 1), Effect::fill},
                            {path("M 19 12 L 19 19 C 19 20.1046 18.1046 21 17 21 L 7 21 C 5.8954 21 5 20.1046 5 19 "
                                  "L 5 12"),
                             Effect::fade},
                            {path("M 12 8 L 12 21"), pop},
                            {path("M 7.5 8 C 6.1193 8 5 6.8807 5 5.5 C 5 4.1193 6.1193 3 7.5 3 C 9.5 3 11.2 5.2 12 8 "
                                  "C 12.8 5.2 14.5 3 16.5 3 C 17.8807 3 19 4.1193 19 5.5 C 19 6.8807 17.8807 8 16.5 8"),
                             pop}}));
    // Two speech bubbles, one behind the other: a conversation.
    add(define(Role::messagesSquare,
               {{path("M 14 9 C 14 10.1046 13.1046 11 12 11 L 6 11 L 2 15 L 2 4 C 2 2.8954 2.8954 2 4 2 L 12 2 "
                      "C 13.1046 2 14 2.8954 14 4 Z"),
                 Effect::fill},
                {path("M 18 9 L 20 9 C 21.1046 9 22 9.8954 22 11 L 22 22 L 18 18 L 12 18 C 10.8954 18 10 17.1046 10 16 "
                      "L 10 15"),
                 Effect::fade}}));
    // The bar ends on the rim: 12 - 10 * cos(45 degrees) is 4.929.
    add(define(Role::ban, {{outerCircle(), pop}, {path("M 4.929 4.929 L 19.07 19.071"), pop}}));
    // The arc runs clockwise from the right through the bottom and the left to the top, (12, 2).
    // The appended text has no M, so it continues from there to the centre, and Z leads back to
    // (22, 12). That leaves the upper right quarter empty, and the second element puts a slice
    // there, set off from the centre.
    add(define(Role::chartPie,
               {{arc(12, 12, 10, 0, 270) + path("L 12 12 Z"), pop},
                {path("M 14 10 L 14 1.5 C 18.5 2 22 5.5 22.5 10 Z"), pop}}));
    add(define(Role::check, {{path("M 20 6 L 9 17 L 4 12"), pop}}));
    // The four chevrons are nudged by 2 toward their tip, so the sign and the axis of the shift
    // must match the drawing.
    add(define(Role::chevronDown, {{path("M 6 9 L 12 15 L 18 9"), Effect::nudge, 0, 2}}));
    add(define(Role::chevronLeft, {{path("M 15 18 L 9 12 L 15 6"), Effect::nudge, -2, 0}}));
    add(define(Role::chevronRight, {{path("M 9 18 L 15 12 L 9 6"), Effect::nudge, 2, 0}}));
    add(define(Role::chevronUp, {{path("M 18 15 L 12 9 L 6 15"), Effect::nudge, 0, -2}}));
    // A line of length 0.01 makes a dot, here and in the other icons: it has next to no length, so
    // what can be seen of it comes from the width of the stroke.
    add(define(Role::circleAlert,
               {{outerCircle(), pop}, {path("M 12 8 L 12 12"), pop}, {path("M 12 16 L 12.01 16"), pop}}));
    add(define(Role::circleCheck, {{outerCircle(), pop}, {path("M 9 12 L 11 14 L 15 10"), pop}}));
    add(define(Role::circleHelp,
               {{outerCircle(), pop},
                {path("M 9.09 9 C 9.5 7.5 10.6 7 12 7 C 13.7 7 15 8.1 15 9.5 C 15 11.5 12 12 12 14"), pop},
                {path("M 12 17 L 12.01 17"), pop}}));
    add(define(Role::circleMinus, {{outerCircle(), pop}, {path("M 8 12 L 16 12"), pop}}));
    // The shoulders end on the rim: (7, 20.662) is 5 across and 8.662 down from the centre, which
    // is a distance of 10.
    add(define(Role::circleUserRound,
               {{outerCircle(), pop},
                {circle(12, 10, 3), pop},
                {path("M 7 20.662 C 7.6 18.4 9.6 17 12 17 C 14.4 17 16.4 18.4 17 20.662"), pop}}));
    add(define(Role::circleX, {{outerCircle(), pop}, {path("M 15 9 L 9 15"), pop}, {path("M 9 9 L 15 15"), pop}}));
    add(define(Role::clipboard, {{clipboardBoard(), Effect::fill}, {clipboardClip(), Effect::fade}}));
    // The first two elements are the same as in clipboard. The dots come after both lines, so they
    // start last, at 0.32 and 0.4.
    add(define(Role::clipboardList,
               {{clipboardBoard(), Effect::fill},
                {clipboardClip(), Effect::fade},
                {path("M 12 11 L 16 11"), Effect::fade},
                {path("M 12 16 L 16 16"), Effect::fade},
                {path("M 8 11 L 8.01 11"), Effect::fade},
                {path("M 8 16 L 8.01 16"), Effect::fade}}));
    add(define(Role::clock, {{outerCircle(), Effect::fill}, {path("M 12 6 L 12 12 L 16 14"), Effect::handleLift}}));
    // The rim is left open for 60 degrees on the right, from -30 to 30, to make room for the
    // exclamation mark at x = 21.
    add(define(Role::clockAlert,
               {{arc(12, 12, 10, 30, 330), pop},
                {path("M 12 6 L 12 12 L 15 13.5"), pop},
                {path("M 21 8 L 21 13"), pop},
                {path("M 21 17 L 21.01 17"), pop}}));
    // The sun half behind a cloud.
    add(define(Role::cloudSun,
               {{path("M 10 21 L 18.5 21 C 21 21 23 19 23 16.5 C 23 14.2 21.3 12.3 19 12 C 18.3 9.7 16.3 8 13.8 8 "
                      "C 11.2 8 9 9.9 8.5 12.4 C 6.5 12.9 5 14.7 5 16.9 C 5 19.2 7.2 21 10 21 Z"),
                 Effect::fill},
                {arc(8, 8, 4, 100, 350), pop},
                {path("M 8 1.5 L 8 2 M 2 8 L 2.5 8 M 3.4 3.4 L 3.8 3.8 M 12.6 3.4 L 12.2 3.8"), pop}}));
    // Half the disc filled: the appearance (light or dark).
    add(define(Role::contrast, {{outerCircle(), pop}, {arc(12, 12, 6, -90, 90) + path("Z"), Effect::fill}}));
    // The rear sheet is an open line from (4, 16) round to (16, 4): only the part that the front
    // sheet does not cover is drawn.
    add(define(
        Role::copy,
        {{roundedRect(8, 8, 14, 14, 2), pop},
         {path("M 4 16 C 2.9 16 2 15.1 2 14 L 2 4 C 2 2.9 2.9 2 4 2 L 14 2 C 15.1 2 16 2.9 16 4"), Effect::fade}}));
    add(define(Role::crown,
               {{polygon({{3, 8}, {7.5, 12}, {12, 5}, {16.5, 12}, {21, 8}, {19, 18}, {5, 18}}), pop},
                {path("M 5 21 L 19 21"), pop}}));
    add(define(
        Role::ellipsis,
        {{path("M 5 12 L 5.01 12"), pop}, {path("M 12 12 L 12.01 12"), pop}, {path("M 19 12 L 19.01 12"), pop}}));
    add(define(Role::eyeOff,
               {{path("M 2 12 C 5 6 19 6 22 12 C 19 18 5 18 2 12 Z"), Effect::fill},
                {circle(12, 12, 3), pop},
                {path("M 2 2 L 22 22"), pop},
                {path("M 9.9 4.24 C 10.6 4.08 11.3 4 12 4"), pop}}));
    // The outline stops at (20, 8), and Z cuts straight back to (14, 2), across the corner. The
    // second element draws the folded flap between the same two points.
    add(define(Role::file,
               {{path("M 14 2 L 6 2 C 4.9 2 4 2.9 4 4 L 4 20 C 4 21.1 4.9 22 6 22 L 18 22 C 19.1 22 20 21.1 20 20 "
                      "L 20 8 Z"),
                 Effect::fill},
                {path("M 14 2 L 14 8 L 20 8"), Effect::fade}}));
    add(define(Role::folder, {{folderShape(), Effect::fade}}));
    add(define(Role::folderPlus,
               {{folderShape(), Effect::fill},
                {path("M 12 10 L 12 16"), Effect::fade},
                {path("M 9 13 L 15 13"), Effect::fade}}));
    add(define(Role::hand,
               {{path("M 6 12 L 6 18 C 6 20.2 7.8 22 10 22 L 14 22 C 16.2 22 18 20.2 18 18 L 18 8"), pop},
                {path("M 14 10 L 14 4"), pop},
                {path("M 10 10 L 10 3"), pop},
                {path("M 6 12 L 6 6"), pop}}));
    add(define(Role::hardDrive,
               {{roundedRect(2, 4, 20, 16, 2), Effect::fill},
                {path("M 2 12 L 22 12"), Effect::fade},
                {path("M 6 16 L 6.01 16"), Effect::fade},
                {path("M 10 16 L 10.01 16"), Effect::fade}}));
    // The points lie on a circle of radius 10: 10 * cos(30 degrees) is 8.66, hence 20.66 and 3.34.
    add(define(Role::hexagon, {{polygon({{12, 2}, {20.66, 7}, {20.66, 17}, {12, 22}, {3.34, 17}, {3.34, 7}}), pop}}));
    add(define(Role::image,
               {{roundedRect(3, 3, 18, 18, 2), pop}, {circle(9, 9, 2), pop}, {path("M 21 15 L 16 10 L 5 21"), pop}}));
    add(define(Role::inbox,
               {{path("M 5.45 5.11 L 2 12 L 2 18 C 2 19.1 2.9 20 4 20 L 20 20 C 21.1 20 22 19.1 22 18 L 22 12 "
                      "L 18.55 5.11 C 18.2 4.43 17.5 4 16.76 4 L 7.24 4 C 6.5 4 5.8 4.43 5.45 5.11 Z"),
                 Effect::fill},
                {path("M 22 12 L 16 12 L 14 15 L 10 15 L 8 12 L 2 12"), Effect::fade}}));
    add(define(Role::info,
               {{outerCircle(), Effect::fill},
                {path("M 12 16 L 12 12"), Effect::fade},
                {path("M 12 8 L 12.01 8"), Effect::fade}}));
    // The four spokes join the two circles. Along a diagonal, radius 4 ends at 9.17 or 14.83 and
    // radius 10 at 4.93 or 19.07, so they have to change if a radius does.
    add(define(Role::lifeBuoy,
               {{outerCircle(), pop},
                {circle(12, 12, 4), pop},
                {path("M 4.93 4.93 L 9.17 9.17"), pop},
                {path("M 14.83 14.83 L 19.07 19.07"), pop},
                {path("M 14.83 9.17 L 19.07 4.93"), pop},
                {path("M 9.17 14.83 L 4.93 19.07"), pop}}));
    // Four squares of 7 with a gap of 4 between them. They are listed clockwise from the top left,
    // and they start in that order, 0.08 s apart.
    add(define(Role::layoutGrid,
               {{roundedRect(3, 3, 7, 7, 1), pop},
                {roundedRect(14, 3, 7, 7, 1), pop},
                {roundedRect(14, 14, 7, 7, 1), pop},
                {roundedRect(3, 14, 7, 7, 1), pop}}));
    // Three lines, each shorter than the one above: narrowing a list.
    add(define(Role::listFilter,
               {{path("M 3 6 L 21 6"), pop}, {path("M 6.5 12 L 17.5 12"), Effect::fade},
                {path("M 10 18 L 14 18"), Effect::fade}}));
    // A card holding a bulleted list.
    add(define(Role::listRectangle,
               {{roundedRect(2, 4, 20, 16, 2), Effect::fill},
                {path("M 6 9 L 6.01 9"), pop},
                {path("M 6 15 L 6.01 15"), pop},
                {path("M 9.5 9 L 18 9"), Effect::fade},
                {path("M 9.5 15 L 18 15"), Effect::fade}}));
    // The lower tick comes first and so is the primary element; the upper tick and the three lines
    // are secondary.
    add(define(Role::listChecks,
               {{path("M 3 17 L 5 19 L 9 15"), pop},
                {path("M 3 7 L 5 9 L 9 5"), Effect::fade},
                {path("M 13 6 L 21 6"), Effect::fade},
                {path("M 13 12 L 21 12"), Effect::fade},
                {path("M 13 18 L 21 18"), Effect::fade}}));
    add(define(Role::mail,
               {{roundedRect(2, 4, 20, 16, 2), Effect::fill},
                {path("M 22 7 L 13.03 12.7 C 12.4 13.1 11.6 13.1 10.97 12.7 L 2 7"), Effect::fade}}));
    add(define(Role::octagonAlert,
               {{octagon(), pop}, {path("M 12 8 L 12 12"), pop}, {path("M 12 16 L 12.01 16"), pop}}));
    add(define(Role::octagonX, {{octagon(), pop}, {path("M 15 9 L 9 15"), pop}, {path("M 9 9 L 15 15"), pop}}));
    add(define(Role::panelsTopLeft,
               {{roundedRect(3, 3, 18, 18, 2), pop}, {path("M 3 9 L 21 9"), pop}, {path("M 9 21 L 9 9"), pop}}));
    add(define(Role::plus, {{path("M 5 12 L 19 12"), pop}, {path("M 12 5 L 12 19"), pop}}));
    // The arc leaves 90 degrees open at the top, where the upright stroke passes through. Its
    // sweep of 270 takes 6 segments.
    add(define(Role::power, {{path("M 12 2 L 12 12"), pop}, {arc(12, 13, 8, -45, 225), pop}}));
    add(define(Role::puzzle,
               {{path("M 4 8 L 8 8 C 8 6 9 5 10 5 C 11 5 12 6 12 8 L 16 8 L 16 12 C 18 12 19 13 19 14 "
                      "C 19 15 18 16 16 16 L 16 20 L 4 20 Z"),
                 pop}}));
    // Both curves and both arrowheads carry the spin effect, so that no part of the sign is left
    // standing while another turns.
    add(define(Role::refreshCw,
               {{path("M 3 12 C 3 7.03 7.03 3 12 3 C 14.52 3 16.93 3.94 18.74 5.74 L 21 8"), Effect::spin},
                {path("M 21 3 L 21 8 L 16 8"), Effect::spin},
                {path("M 21 12 C 21 16.97 16.97 21 12 21 C 9.48 21 7.07 20.06 5.26 18.26 L 3 16"), Effect::spin},
                {path("M 8 16 L 3 16 L 3 21"), Effect::spin}}));
    // The handle is listed before the lens, which makes the handle primary. It ends at 16.65, on
    // the rim of the lens: 11 + 8 * cos(45 degrees) is about 16.66.
    add(define(Role::search, {{path("M 21 21 L 16.65 16.65"), pop}, {circle(11, 11, 8), Effect::fill}}));
    add(define(
        Role::send,
        {{polygon({{22, 2}, {15, 22}, {11, 13}, {2, 9}}), Effect::shake}, {path("M 22 2 L 11 13"), Effect::shake}}));
    // The two zeros are there only to reach the rotation field. A turn of 90 degrees is two teeth
    // of 45, so the gear comes to rest on its own outline.
    add(define(
        Role::settings,
        {{gearOutline(12, 12, 10, 7.5, 8), Effect::gear, 0, 0, 90}, {circle(12, 12, 3), Effect::gear, 0, 0, 90}}));
    // Three rails, each with its knob.
    add(define(Role::slidersHorizontal,
               {{path("M 21 4 L 14 4 M 10 4 L 3 4"), pop},
                {path("M 21 12 L 12 12 M 8 12 L 3 12"), pop},
                {path("M 21 20 L 16 20 M 12 20 L 3 20"), pop},
                {path("M 14 2 L 14 6 M 8 10 L 8 14 M 16 18 L 16 22"), pop}}));
    // The list at the end makes every element but the first primary. Delays still go by position,
    // so the secondary bar at index 0 starts first.
    add(define(
        Role::trash2,
        {{path("M 10 11 L 10 17"), Effect::handleLift},
         {path("M 14 11 L 14 17"), Effect::fill},
         {path("M 19 6 L 19 20 C 19 21.1046 18.1046 22 17 22 L 7 22 C 5.89543 22 5 21.1046 5 20 L 5 6"), Effect::fill},
         {path("M 3 6 L 21 6"), Effect::fill},
         {path("M 8 6 L 8 4 C 8 2.89543 8.89543 2 10 2 L 14 2 C 15.1046 2 16 2.89543 16 4 L 16 6"), Effect::fill}},
        {1, 2, 3, 4}));
    add(define(Role::triangleAlert,
               {{polygon({{12, 3}, {22, 20}, {2, 20}}), pop},
                {path("M 12 9 L 12 13"), pop},
                {path("M 12 17 L 12.01 17"), pop}}));
    add(define(Role::userRound,
               {{circle(12, 8, 5), pop}, {path("M 20 21 C 20 16.58 16.42 13 12 13 C 7.58 13 4 16.58 4 21"), pop}}));
    // The head is centred on 10 instead of 12, and the shoulder line stops at 13.6, which leaves
    // the lower right free for the tick.
    add(define(Role::userRoundCheck,
               {{circle(10, 8, 5), pop},
                {path("M 2 21 C 2 16.58 5.58 13 10 13 C 11.3 13 12.5 13.3 13.6 13.8"), pop},
                {path("M 16 19 L 18 21 L 22 17"), pop}}));
    // A person with a key at the shoulder: the account and its sign-in.
    add(define(Role::userRoundKey,
               {{circle(10, 8, 5), pop},
                {path("M 2 21 C 2 16.58 5.58 13 10 13 C 11 13 11.9 13.15 12.8 13.45"), pop},
                {circle(17, 15, 2.5), pop},
                {path("M 18.8 16.8 L 22 20 M 20.5 18.5 L 19 20"), pop}}));
    add(define(Role::users,
               {{path("M 16 21 L 16 19 C 16 16.8 14.2 15 12 15 L 6 15 C 3.8 15 2 16.8 2 19 L 2 21"), Effect::fade},
                {circle(9, 7, 4), Effect::fade},
                {path("M 22 21 L 22 19 C 22 17.2 20.8 15.6 19 15.1"), Effect::fade},
                {path("M 16 3.13 C 17.8 3.6 19 5.2 19 7 C 19 8.8 17.8 10.4 16 10.87 Z"), Effect::fill}}));
    // A camera body with its viewfinder bump, and the lens.
    add(define(Role::camera,
               {{path("M 14.5 4 L 9.5 4 L 7.5 7 L 4 7 C 2.9 7 2 7.9 2 9 L 2 18 C 2 19.1 2.9 20 4 20 L 20 20 "
                      "C 21.1 20 22 19.1 22 18 L 22 9 C 22 7.9 21.1 7 20 7 L 16.5 7 Z"),
                 Effect::fill},
                {circle(12, 13, 3.5), pop}}));
    // circleArrowUp is this drawing mirrored about y = 12, so 7.5 pairs with 16.5 and 12.5 with
    // 11.5. A change to one needs the mirrored change in the other.
    add(define(Role::circleArrowDown,
               {{outerCircle(), pop}, {path("M 12 7.5 L 12 16"), pop}, {path("M 8 12.5 L 12 16.5 L 16 12.5"), pop}}));
    add(define(Role::circleArrowUp,
               {{outerCircle(), pop}, {path("M 12 16.5 L 12 8"), pop}, {path("M 8 11.5 L 12 7.5 L 16 11.5"), pop}}));
    add(define(Role::circlePause,
               {{outerCircle(), pop}, {path("M 10 9 L 10 15"), pop}, {path("M 14 9 L 14 15"), pop}}));
    add(define(Role::circlePlay, {{outerCircle(), pop}, {polygon({{10, 8}, {16, 12}, {10, 16}}), Effect::fill}}));
    // The number sign.
    add(define(Role::hash,
               {{path("M 4 9 L 20 9"), pop},
                {path("M 4 15 L 20 15"), pop},
                {path("M 10 3 L 8 21"), pop},
                {path("M 16 3 L 14 21"), pop}}));
    // A clock face whose rim turns back to where it began.
    add(define(Role::history,
               {{arc(12, 12, 9, 200, 520), pop},
                {path("M 3 4.5 L 3.5 9 L 8 8.5"), pop},
                {path("M 12 7.5 L 12 12 L 15 14"), Effect::handleLift}}));
    // A card with a portrait and two lines of text.
    add(define(Role::idCard,
               {{roundedRect(2, 4, 20, 16, 2), Effect::fill},
                {circle(8, 10, 2), pop},
                {path("M 4.8 16 C 5.3 14.4 6.5 13.5 8 13.5 C 9.5 13.5 10.7 14.4 11.2 16"), pop},
                {path("M 14 10 L 19 10"), Effect::fade},
                {path("M 14 14 L 18 14"), Effect::fade}}));
    // A speech bubble holding a letter: the language.
    add(define(Role::languages,
               {{path("M 21 11.5 C 21 16.2 17 20 12 20 C 10.6 20 9.3 19.7 8.1 19.2 L 3 21 L 4.6 16.9 "
                      "C 3.6 15.4 3 13.5 3 11.5 C 3 6.8 7 3 12 3 C 17 3 21 6.8 21 11.5 Z"),
                 Effect::fill},
                {path("M 8.5 15.5 L 12 7.5 L 15.5 15.5"), pop},
                {path("M 9.8 12.6 L 14.2 12.6"), pop}}));
    // The shackle ends at y = 11, the top edge of the body, and is an element of its own so that
    // its effect leaves the body alone.
    add(define(Role::lock,
               {{roundedRect(4, 11, 16, 11, 2), Effect::fill},
                {path("M 7.5 11 L 7.5 7 C 7.5 4.5 9.5 2.5 12 2.5 C 14.5 2.5 16.5 4.5 16.5 7 L 16.5 11"),
                 Effect::handleLift}}));
    // The shackle lifted free on its right.
    add(define(Role::lockOpen,
               {{roundedRect(4, 11, 16, 11, 2), Effect::fill},
                {path("M 7.5 11 L 7.5 7 C 7.5 4.5 9.5 2.5 12 2.5 C 14.2 2.5 16 4 16.4 6"), Effect::handleLift}}));
    // A door frame open to the right with an arrow leaving through it: sign out.
    add(define(Role::logOut,
               {{path("M 9 21 L 5 21 C 3.9 21 3 20.1 3 19 L 3 5 C 3 3.9 3.9 3 5 3 L 9 3"), pop},
                {path("M 10 12 L 21 12"), pop},
                {path("M 16 7 L 21 12 L 16 17"), Effect::nudge, 2, 0}}));
    // A quaver pair on one beam.
    add(define(Role::music,
               {{path("M 9 18 L 9 5 L 21 3 L 21 16"), pop}, {circle(6, 18, 3), Effect::fill},
                {circle(18, 16, 3), Effect::fill}}));
    // A folded paper: a column of text beside a picture.
    add(define(Role::newspaper,
               {{path("M 4 21 L 18 21 C 19.7 21 21 19.7 21 18 L 21 4 L 7 4 L 7 18 C 7 19.7 5.7 21 4 21 "
                      "C 2.3 21 1 19.7 1 18 L 1 10 L 7 10"),
                 Effect::fill},
                {roundedRect(10, 7, 8, 4, 0.5), pop},
                {path("M 10 14 L 18 14"), Effect::fade},
                {path("M 10 17.5 L 15 17.5"), Effect::fade}}));
    add(define(Role::pencil,
               {{path("M 16.5 3.5 C 17.3 2.7 18.7 2.7 19.5 3.5 L 20.5 4.5 C 21.3 5.3 21.3 6.7 20.5 7.5 L 8 20 "
                      "L 3 21 L 4 16 Z"),
                 pop},
                {path("M 14.5 5.5 L 18.5 9.5"), pop}}));
    add(define(Role::play, {{polygon({{7, 4}, {19, 12}, {7, 20}}), Effect::fill}}));
    // Mirrors skipForward about x = 12: 19 pairs with 5 and 9 with 15.
    add(define(Role::skipBack, {{polygon({{19, 5}, {9, 12}, {19, 19}}), Effect::fill}, {path("M 5 5 L 5 19"), pop}}));
    add(define(Role::skipForward, {{polygon({{5, 5}, {15, 12}, {5, 19}}), Effect::fill}, {path("M 19 5 L 19 19"), pop}}));
    // One four-pointed star, its sides drawn in, about the grid's centre.
    add(define(Role::sparkle,
               {{path("M 12 3 C 12.9 9.43 14.57 11.1 21 12 C 14.57 12.9 12.9 14.57 12 21 C 11.1 14.57 9.43 12.9 3 12 "
                      "C 9.43 11.1 11.1 9.43 12 3 Z"),
                 Effect::fill}}));
    // A four-pointed star with a small one beside it.
    add(define(Role::sparkles,
               {{path("M 11 3 C 11.7 8 13 9.3 18 10 C 13 10.7 11.7 12 11 17 C 10.3 12 9 10.7 4 10 "
                      "C 9 9.3 10.3 8 11 3 Z"),
                 Effect::fill},
                {path("M 19 15 L 19 21 M 16 18 L 22 18"), pop}}));
    // A note sheet with its folded corner and two lines.
    add(define(Role::stickyNote,
               {{path("M 15 21 L 5 21 C 3.9 21 3 20.1 3 19 L 3 5 C 3 3.9 3.9 3 5 3 L 19 3 C 20.1 3 21 3.9 21 5 "
                      "L 21 15 Z"),
                 Effect::fill},
                {path("M 15 21 L 15 16 C 15 15.4 15.4 15 16 15 L 21 15"), Effect::fade},
                {path("M 7 8 L 17 8"), Effect::fade},
                {path("M 7 12 L 13 12"), Effect::fade}}));
    // A console window with its prompt and cursor line.
    add(define(Role::terminal,
               {{roundedRect(2, 4, 20, 16, 2), Effect::fill},
                {path("M 6.5 9 L 10 12 L 6.5 15"), pop},
                {path("M 12.5 15 L 17.5 15"), pop}}));
    add(define(Role::x, {{path("M 18 6 L 6 18"), pop}, {path("M 6 6 L 18 18"), pop}}));
    add(define(Role::zap, {{polygon({{13, 2}, {3, 14}, {12, 14}, {11, 22}, {21, 10}, {12, 10}}), pop}}));
    // Three loops knotted about the centre: the mark of the ChatGPT login.
    add(define(Role::chatgpt,
               {{turnedEllipse(12, 12, 9.5, 4.2, 90), pop},
                {turnedEllipse(12, 12, 9.5, 4.2, 30), pop},
                {turnedEllipse(12, 12, 9.5, 4.2, 150), pop}}));
    add(define(Role::cloud,
               {{path("M 6.5 19 L 17.5 19 C 20 19 22 17 22 14.5 C 22 12.2 20.3 10.3 18 10 C 17.3 7.1 14.9 5 12 5 "
                      "C 9 5 6.5 7.2 6.1 10.1 C 3.8 10.5 2 12.3 2 14.5 C 2 17 4 19 6.5 19 Z"),
                 Effect::fill}}));
    // The drops are dots again, this time as upright lines of 0.01. The outer pair shares one
    // element and the middle drop follows 0.08 s later.
    add(define(Role::cloudDrizzle,
               {{highCloud(), Effect::fill},
                {path("M 8 19 L 8 19.01 M 16 19 L 16 19.01"), Effect::fade},
                {path("M 12 21 L 12 21.01"), Effect::fade}}));
    add(define(Role::cloudFog, {{highCloud(), Effect::fill}, {path("M 4 19.5 L 20 19.5"), Effect::fade},
                                {path("M 7 22.5 L 17 22.5"), Effect::fade}}));
    // Rain on either side of a bolt.
    add(define(Role::cloudLightning,
               {{highCloud(), Effect::fill},
                {path("M 13 15 L 10 19 L 14 19 L 11 23"), pop},
                {path("M 6.5 18.5 L 5.5 21.5 M 18 18.5 L 17 21.5"), Effect::fade}}));
    // The three strokes have the same slant, 1 to the left over 3 down. The middle one is set 1
    // lower and forms its own element, so it starts later.
    add(define(Role::cloudRain,
               {{highCloud(), Effect::fill},
                {path("M 8 18.5 L 7 21.5 M 16 18.5 L 15 21.5"), Effect::fade},
                {path("M 12 19.5 L 11 22.5"), Effect::fade}}));
    // A flake is two crossing diagonals. The centres are (8, 19.5) and (16, 19.5) in one element
    // and (12, 21.5) in the next.
    add(define(Role::cloudSnow,
               {{highCloud(), Effect::fill},
                {path("M 7 18.5 L 9 20.5 M 9 18.5 L 7 20.5 M 15 18.5 L 17 20.5 M 17 18.5 L 15 20.5"), Effect::fade},
                {path("M 11 20.5 L 13 22.5 M 13 20.5 L 11 22.5"), Effect::fade}}));
    // The eight rays are subpaths of one element, so they pop together. They run between the radii
    // 8 and 10: on a diagonal, 12 - 8 * cos(45 degrees) is 6.34.
    add(define(Role::sun,
               {{circle(12, 12, 4), Effect::fill},
                {path("M 12 2 L 12 4 M 12 20 L 12 22 M 2 12 L 4 12 M 20 12 L 22 12 M 4.93 4.93 L 6.34 6.34 "
                      "M 17.66 17.66 L 19.07 19.07 M 4.93 19.07 L 6.34 17.66 M 17.66 6.34 L 19.07 4.93"),
                 pop}}));
    return catalog;
}

} // namespace

// NaN and infinity fail for each of the four values. The delay must lie from 0 to 0.4, the last
// entry of kElementDelays, so a longer table would need a higher limit here. Shifts and turns may
// be negative, as the nudge of arrowUp is.
bool TessoryIconElement::hasValidMotion() const noexcept {
    return std::isfinite(delay) && delay >= 0 && delay <= 0.4 && std::isfinite(translationX) &&
        std::isfinite(translationY) && std::isfinite(rotation);
}

const TessoryIconDefinition& TessoryIconCatalog::definition(TessoryIconRole role) {
    // The first call builds the whole catalog, and C++ makes other threads wait until it is done.
    // Later calls only search the map, so the returned reference stays valid until the program
    // ends.
    static const std::map<TessoryIconRole, TessoryIconDefinition> catalog = buildCatalog();
    // Throws std::out_of_range for a role that buildCatalog did not add, so a new role needs a
    // drawing there before it is looked up.
    return catalog.at(role);
}

std::optional<TessoryIconRole> legacySymbol(std::string_view symbolName) noexcept {
    using Role = TessoryIconRole;
    // Several names may lead to one role, as with the two circling arrows that give refreshCw. A
    // name that exists here only with ".fill", such as "newspaper.fill", is not found without it.
    static constexpr std::pair<std::string_view, Role> table[] = {
        {"app", Role::app},
        {"arrow.clockwise", Role::refreshCw},
        {"arrow.down", Role::arrowDown},
        {"arrow.up", Role::arrowUp},
        {"newspaper.fill", Role::newspaper},
        {"sparkle", Role::sparkle},
        {"arrow.triangle.2.circlepath", Role::refreshCw},
        {"bolt.fill", Role::zap},
        {"chart.pie", Role::chartPie},
        {"checklist.checked", Role::listChecks},
        {"line.3.horizontal.decrease", Role::listFilter},
        {"list.bullet.rectangle", Role::listRectangle},
        {"checkmark", Role::check},
        {"checkmark.circle", Role::circleCheck},
        {"checkmark.circle.fill", Role::circleCheck},
        {"checkmark.seal.fill", Role::badgeCheck},
        {"seal", Role::badge},
        {"star", Role::star},
        {"star.fill", Role::star},
        {"gift", Role::gift},
        {"calendar.badge.exclamationmark", Role::calendarAlert},
        {"bubble.left.and.bubble.right.fill", Role::messagesSquare},
        {"arrow.up.right", Role::arrowUpRight},
        {"ChatGPTLogo", Role::chatgpt},
        {"cloud", Role::cloud},
        {"cloud.fill", Role::cloud},
        {"cloud.drizzle", Role::cloudDrizzle},
        {"cloud.fog", Role::cloudFog},
        {"cloud.bolt.rain", Role::cloudLightning},
        {"cloud.bolt", Role::cloudLightning},
        {"cloud.rain", Role::cloudRain},
        {"cloud.heavyrain", Role::cloudRain},
        {"cloud.snow", Role::cloudSnow},
        {"cloud.sleet", Role::cloudSnow},
        {"sun.max", Role::sun},
        {"sun.max.fill", Role::sun},
        {"shield", Role::shield},
        {"trophy", Role::trophy},
        {"chevron.down", Role::chevronDown},
        {"chevron.left", Role::chevronLeft},
        {"chevron.right", Role::chevronRight},
        {"chevron.up", Role::chevronUp},
        {"circle.hexagongrid.fill", Role::hexagon},
        {"clipboard", Role::clipboard},
        {"clock", Role::clock},
        {"clock.fill", Role::clock},
        {"clock.badge.exclamationmark", Role::clockAlert},
        {"circle.lefthalf.filled", Role::contrast},
        {"crown", Role::crown},
        {"doc", Role::file},
        {"doc.on.clipboard", Role::clipboardList},
        {"doc.on.doc", Role::copy},
        {"document.on.document", Role::copy},
        {"envelope", Role::mail},
        {"ellipsis.circle", Role::ellipsis},
        {"exclamationmark.circle", Role::circleAlert},
        {"exclamationmark.circle.fill", Role::circleAlert},
        {"exclamationmark.octagon.fill", Role::octagonAlert},
        {"exclamationmark.triangle.fill", Role::triangleAlert},
        {"externaldrive.badge.questionmark", Role::hardDrive},
        {"externaldrive.fill.badge.checkmark", Role::hardDrive},
        {"eye.slash", Role::eyeOff},
        {"folder", Role::folder},
        {"folder.badge.plus", Role::folderPlus},
        {"gearshape", Role::settings},
        {"hand.raised.fill", Role::hand},
        {"info.circle", Role::info},
        {"lifepreserver.fill", Role::lifeBuoy},
        {"magnifyingglass", Role::search},
        {"minus.circle", Role::circleMinus},
        {"nosign", Role::ban},
        {"paperplane", Role::send},
        {"person.2", Role::users},
        {"person.crop.circle", Role::circleUserRound},
        {"person.crop.circle.fill", Role::circleUserRound},
        {"person", Role::userRound},
        {"person.badge.key", Role::userRoundKey},
        {"person.crop.circle.badge.checkmark", Role::userRoundCheck},
        {"person.fill", Role::userRound},
        {"photo", Role::image},
        {"plus", Role::plus},
        {"power", Role::power},
        {"puzzlepiece.extension", Role::puzzle},
        {"puzzlepiece.extension.fill", Role::puzzle},
        {"questionmark.circle", Role::circleHelp},
        {"rectangle.3.group", Role::panelsTopLeft},
        {"slider.horizontal.3", Role::slidersHorizontal},
        {"square.grid.2x2", Role::layoutGrid},
        {"trash", Role::trash2},
        {"tray", Role::inbox},
        {"xmark", Role::x},
        {"xmark.circle", Role::circleX},
        {"xmark.octagon.fill", Role::octagonX},
        {"arrow.down.circle", Role::circleArrowDown},
        {"arrow.down.circle.fill", Role::circleArrowDown},
        {"arrow.up.circle", Role::circleArrowUp},
        {"arrow.up.circle.fill", Role::circleArrowUp},
        {"backward.end.fill", Role::skipBack},
        {"camera.fill", Role::camera},
        {"character.bubble.fill", Role::languages},
        {"clock.arrow.circlepath", Role::history},
        {"cloud.sun", Role::cloudSun},
        {"note.text", Role::stickyNote},
        {"forward.end.fill", Role::skipForward},
        {"lock.fill", Role::lock},
        {"lock.open.fill", Role::lockOpen},
        {"rectangle.portrait.and.arrow.right", Role::logOut},
        {"music.note", Role::music},
        {"number", Role::hash},
        {"pause.circle.fill", Role::circlePause},
        {"pencil", Role::pencil},
        {"person.text.rectangle", Role::idCard},
        {"play.circle.fill", Role::circlePlay},
        {"play.fill", Role::play},
        {"sparkles", Role::sparkles},
        {"terminal.fill", Role::terminal},
    };
    // Compares whole names, letter case included, and takes the first match. The table needs no
    // sorting, and the scan allocates nothing.
    for (const auto& [name, role] : table) {
        if (name == symbolName) return role;
    }
    return std::nullopt;
}

std::optional<TessoryIconRole> symbolRole(std::string_view symbolName) noexcept {
    // The exact name goes first, so a filled symbol with an entry of its own, such as "bolt.fill",
    // is not reduced to "bolt", which has none.
    if (const auto role = legacySymbol(symbolName)) return role;
    constexpr std::string_view fill = ".fill";
    // The name must be longer than the suffix, so ".fill" alone is not cut to an empty name.
    // "folder.fill" becomes "folder" and gives Role::folder. Only one suffix is removed, so
    // "folder.fill.fill" finds nothing.
    if (symbolName.size() > fill.size() && symbolName.ends_with(fill)) {
        return legacySymbol(symbolName.substr(0, symbolName.size() - fill.size()));
    }
    return std::nullopt;
}

} // namespace tessory::boundary
