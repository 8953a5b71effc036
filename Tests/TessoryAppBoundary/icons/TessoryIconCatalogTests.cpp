// The icon catalogue's shape per role (element count, order, effects, layers,
// delays, offsets), the published geometry, the legacy symbol names, and the
// icon motion model.

#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"
#include "TessoryAppBoundary/icons/TessoryIconMotion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace tessory::boundary {
namespace {

using Role = TessoryIconRole;
using Effect = TessoryIconEffect;
using Command = TessoryIconCommand;

// Effects in drawing order; the first element is primary, the rest secondary
// (trash2 is checked on its own).
std::map<Role, std::vector<Effect>> expectedEffects() {
    // Each vector is indexed by element position, so its length fixes the element count and its
    // order fixes the delays, which the table test computes as 0.08 times the index. Inserting an
    // effect in the middle therefore shifts the expected delay of each one after it.
    const Effect pop = Effect::scalePop, fade = Effect::fade, fill = Effect::fill;
    std::map<Role, std::vector<Effect>> table;
    // Assigning through operator[] inserts a role or silently replaces an earlier row for it. The
    // size check on the finished table counts distinct roles, so it notices a missing role but not
    // one that was listed twice.
    for (Role role : {Role::check, Role::hexagon, Role::puzzle, Role::zap}) table[role] = {pop};
    for (Role role : {Role::badgeCheck, Role::ban, Role::chartPie, Role::circleCheck, Role::circleMinus, Role::crown,
                      Role::plus, Role::power, Role::userRound, Role::x}) {
        table[role] = {pop, pop};
    }
    for (Role role :
         {Role::circleAlert, Role::circleHelp, Role::circleUserRound, Role::circleX, Role::ellipsis, Role::image,
          Role::octagonAlert, Role::octagonX, Role::panelsTopLeft, Role::triangleAlert, Role::userRoundCheck}) {
        table[role] = {pop, pop, pop};
    }
    // The chained form fills the right-hand role first and then copies the list to the left one.
    // std::map keeps references valid while it inserts, so several subscripts can be used in one
    // expression.
    table[Role::clockAlert] = table[Role::hand] = {pop, pop, pop, pop};
    table[Role::lifeBuoy] = {pop, pop, pop, pop, pop, pop};
    table[Role::copy] = {pop, fade};
    table[Role::contrast] = {pop, fill};
    table[Role::mail] = {fill, fade};
    table[Role::layoutGrid] = table[Role::slidersHorizontal] = table[Role::userRoundKey] = {pop, pop, pop, pop};
    table[Role::listChecks] = {pop, fade, fade, fade, fade};
    table[Role::listFilter] = {pop, fade, fade};
    table[Role::listRectangle] = {fill, pop, pop, fade, fade};
    table[Role::search] = {pop, fill};
    table[Role::clipboard] = table[Role::file] = table[Role::inbox] = {fill, fade};
    table[Role::folderPlus] = table[Role::info] = {fill, fade, fade};
    table[Role::hardDrive] = {fill, fade, fade, fade};
    table[Role::clipboardList] = {fill, fade, fade, fade, fade, fade};
    table[Role::eyeOff] = {fill, pop, pop, pop};
    // Only the second element lifts; the face fills first, and the hands follow 0.08 s later.
    table[Role::clock] = {fill, Effect::handleLift};
    table[Role::folder] = {fade};
    table[Role::users] = {fade, fade, fade, fill};
    for (Role role : {Role::chevronDown, Role::chevronLeft, Role::chevronRight, Role::chevronUp}) {
        table[role] = {Effect::nudge};
    }
    table[Role::refreshCw] = {Effect::spin, Effect::spin, Effect::spin, Effect::spin};
    table[Role::send] = {Effect::shake, Effect::shake};
    table[Role::settings] = {Effect::gear, Effect::gear};
    // The one row whose first element is not the primary one: the lifted part is drawn first, and
    // the four filled parts after it are expected to be primary.
    table[Role::trash2] = {Effect::handleLift, fill, fill, fill, fill};
    table[Role::camera] = {fill, pop};
    table[Role::circleArrowDown] = table[Role::circleArrowUp] = table[Role::circlePause] = {pop, pop, pop};
    table[Role::circlePlay] = {pop, fill};
    table[Role::hash] = {pop, pop, pop, pop};
    table[Role::idCard] = {fill, pop, pop, fade, fade};
    table[Role::languages] = table[Role::terminal] = {fill, pop, pop};
    table[Role::lock] = table[Role::lockOpen] = {fill, Effect::handleLift};
    // Only the third element moves sideways. The offset check further down still exempts the whole
    // role, because it decides by role and not by element.
    table[Role::logOut] = {pop, pop, Effect::nudge};
    table[Role::app] = table[Role::badge] = table[Role::star] = table[Role::shield] = {fill};
    table[Role::trophy] = {fill, pop, pop};
    table[Role::music] = {pop, fill, fill};
    table[Role::pencil] = {pop, pop};
    table[Role::play] = {fill};
    table[Role::cloudSun] = {fill, pop, pop};
    table[Role::stickyNote] = {fill, fade, fade, fade};
    table[Role::arrowDown] = table[Role::arrowUp] = {pop, Effect::nudge};
    table[Role::newspaper] = {fill, pop, fade, fade};
    table[Role::history] = {pop, pop, Effect::handleLift};
    table[Role::sparkles] = {fill, pop};
    table[Role::sparkle] = {fill};
    table[Role::chatgpt] = {pop, pop, pop};
    table[Role::cloud] = {fill};
    table[Role::cloudDrizzle] = table[Role::cloudFog] = table[Role::cloudRain] = table[Role::cloudSnow] = {fill, fade, fade};
    table[Role::cloudLightning] = {fill, pop, fade};
    table[Role::sun] = {fill, pop};
    table[Role::skipBack] = table[Role::skipForward] = {fill, pop};
    table[Role::arrowUpRight] = {pop, Effect::nudge};
    table[Role::calendarAlert] = {fill, pop, fade, pop};
    table[Role::gift] = {fill, fade, pop, pop};
    table[Role::messagesSquare] = {fill, fade};
    return table;
}

// Short builders named after the SVG path letters, so that expected paths read like path data.
// Coordinates are absolute: the check mark is M(20, 6), L(9, 17), L(4, 12).
Command M(double x, double y) { return Command::move(x, y); }
Command L(double x, double y) { return Command::line(x, y); }
// The two control points come first and the end point last. The end point lands in the fields x
// and y, which is why the tests below can read where a curve ends without looking at its kind.
Command C(double x1, double y1, double x2, double y2, double x, double y) {
    return Command::cubic(x1, y1, x2, y2, x, y);
}

TEST(TessoryIconCatalogTests, RolesAndRawValues) {
    const auto roles = platform::allCases<Role>();
    // The same count stands in the table test, once for the rows and once for the digests. A new
    // role needs all three raised and a row in expectedEffects.
    EXPECT_EQ(roles.size(), 99u);
    EXPECT_EQ(roles.front(), Role::app);
    EXPECT_EQ(roles.back(), Role::zap);
    // Raw values are hyphenated, with the digit set apart in "trash-2". They are not the
    // enumerator names, and the lookup below refuses the enumerator spelling instead of accepting
    // both.
    EXPECT_EQ(platform::toRaw(Role::circleUserRound), "circle-user-round");
    EXPECT_EQ(platform::toRaw(Role::trash2), "trash-2");
    EXPECT_EQ(platform::fromRaw<Role>("panels-top-left"), Role::panelsTopLeft);
    EXPECT_EQ(platform::fromRaw<Role>("panelsTopLeft"), std::nullopt);
    std::set<std::string_view> raw;
    // insert returns false in its second member when the value is already there, so two roles
    // sharing a raw value fail here, where fromRaw could give back only one of them.
    for (Role role : roles) EXPECT_TRUE(raw.insert(platform::toRaw(role)).second) << platform::toRaw(role);
}

TEST(TessoryIconCatalogTests, EveryRoleHasItsTabledElements) {
    const auto table = expectedEffects();
    // Stops the test when rows are missing, because table.at(role) in the loop would otherwise
    // throw for a role without a row.
    ASSERT_EQ(table.size(), 99u);
    std::set<std::string> digests;
    for (Role role : platform::allCases<Role>()) {
        SCOPED_TRACE(platform::toRaw(role));
        const auto& definition = TessoryIconCatalog::definition(role);
        EXPECT_EQ(definition.role, role);
        // A SHA-256 digest has 256 bits, and at four bits a digit that makes 64 hexadecimal
        // digits. The next check accepts lower case only.
        ASSERT_EQ(definition.sourceSHA256.size(), 64u);
        EXPECT_EQ(definition.sourceSHA256.find_first_not_of("0123456789abcdef"), std::string::npos);
        // Collected over all roles and counted after the loop: two roles built from the same
        // source would leave the set one short of 99.
        digests.insert(definition.sourceSHA256);

        const auto& effects = table.at(role);
        // This has to be an ASSERT, since the loop indexes both vectors by the length of one of
        // them.
        ASSERT_EQ(definition.elements.size(), effects.size());
        for (std::size_t index = 0; index < effects.size(); ++index) {
            const auto& element = definition.elements[index];
            EXPECT_EQ(element.effect, effects[index]) << index;
            // Elements start one after another, 0.08 s apart. The comparison allows a few units in
            // the last place, because a stored literal and the product computed here may round
            // differently.
            EXPECT_DOUBLE_EQ(element.delay, 0.08 * static_cast<double>(index)) << index;
            // The motion model leaves an element at rest when its delay is 0.5, as
            // TargetsAndConstants shows. The longest rows have six elements, so the stagger ends
            // at 5 * 0.08 = 0.4 and stays within bounds.
            EXPECT_TRUE(element.hasValidMotion());
            // For trash2 the rule is turned round: only element 0 is secondary. For every other
            // role only element 0 is primary.
            const bool secondary = role == Role::trash2 ? index == 0 : index > 0;
            EXPECT_EQ(element.secondary, secondary) << index;
            // Drawable: begins a subpath, finite, on or about the grid.
            ASSERT_FALSE(element.commands.empty());
            // A line or curve needs a current point to start from, so each element must open with
            // a move and cannot continue from the element before it.
            EXPECT_EQ(element.commands.front().kind, Command::Kind::move);
            for (const auto& command : element.commands) {
                // All six numbers are checked whatever the command's kind, so the control fields
                // that a move or a line does not set must be finite and within range too.
                for (double value : {command.x1, command.y1, command.x2, command.y2, command.x, command.y}) {
                    EXPECT_TRUE(std::isfinite(value));
                    // The limits lie 13 units either side of the centre at 12, which lets a point
                    // stand one unit outside a grid running from 0 to 24.
                    EXPECT_GE(value, -1);
                    EXPECT_LE(value, 25);
                }
            }
            // The roles that may carry a translation or rotation: those with a nudge element, and
            // settings with its gear turn. Any other role must have zero offsets in each element.
            // A new role with a nudge has to be added here as well as to the table.
            const bool offset = role == Role::settings || role == Role::chevronDown || role == Role::chevronLeft ||
                role == Role::chevronRight || role == Role::chevronUp || role == Role::arrowDown ||
                role == Role::arrowUp || role == Role::arrowUpRight || role == Role::logOut;
            if (!offset) {
                EXPECT_EQ(element.translationX, 0);
                EXPECT_EQ(element.translationY, 0);
                EXPECT_EQ(element.rotation, 0);
            }
        }
    }
    EXPECT_EQ(digests.size(), 99u); // every artwork differs
    // A literal check beside the computed one: the sixth element of the longest stagger starts at
    // 0.4 s.
    EXPECT_DOUBLE_EQ(TessoryIconCatalog::definition(Role::lifeBuoy).elements[5].delay, 0.4);
}

TEST(TessoryIconCatalogTests, PublishedGeometryAndOffsets) {
    // The lambda returns a copy, since its deduced return type drops the reference, and at()
    // throws for a missing element, which GoogleTest reports as a failure.
    const auto commands = [](Role role, std::size_t element) {
        return TessoryIconCatalog::definition(role).elements.at(element).commands;
    };
    // The parentheses round each vector keep the preprocessor from taking the commas inside the
    // braces as separators between macro arguments.
    EXPECT_EQ(commands(Role::check, 0), (std::vector{M(20, 6), L(9, 17), L(4, 12)}));
    // The tip at (12, 15) is below the ends at y = 9, so y grows downwards. The signs of the
    // nudges checked at the end of this test depend on that.
    EXPECT_EQ(commands(Role::chevronDown, 0), (std::vector{M(6, 9), L(12, 15), L(18, 9)}));
    EXPECT_EQ(commands(Role::chevronLeft, 0), (std::vector{M(15, 18), L(9, 12), L(15, 6)}));
    EXPECT_EQ(commands(Role::chevronRight, 0), (std::vector{M(9, 18), L(15, 12), L(9, 6)}));
    EXPECT_EQ(commands(Role::chevronUp, 0), (std::vector{M(18, 15), L(12, 9), L(6, 15)}));
    EXPECT_EQ(commands(Role::x, 0), (std::vector{M(18, 6), L(6, 18)}));
    EXPECT_EQ(commands(Role::x, 1), (std::vector{M(6, 6), L(18, 18)}));
    EXPECT_EQ(commands(Role::clock, 1), (std::vector{M(12, 6), L(12, 12), L(16, 14)}));
    EXPECT_EQ(commands(Role::refreshCw, 1), (std::vector{M(21, 3), L(21, 8), L(16, 8)}));
    EXPECT_EQ(commands(Role::refreshCw, 3), (std::vector{M(8, 16), L(3, 16), L(3, 21)}));
    // Each arc has to end at the corner of the arrowhead drawn after it: element 1 turns at (21,
    // 8) and element 3 at (3, 16). Otherwise the arrows would come apart from their arcs.
    EXPECT_EQ(commands(Role::refreshCw, 0).back(), L(21, 8));
    EXPECT_EQ(commands(Role::refreshCw, 2).back(), L(3, 16));
    // The slash ends on the circle of radius 10: 10 * cos 45 degrees is about 7.071, so its ends
    // lie near 12 - 7.071 = 4.929 and 12 + 7.071 = 19.071.
    EXPECT_EQ(commands(Role::ban, 1), (std::vector{M(4.929, 4.929), L(19.07, 19.071)}));

    // The circle of radius 10 about the centre: eight 45-degree cubic segments.
    const auto ban = commands(Role::ban, 0);
    // One move, eight cubics and one close make ten. The ASSERT guards the subscripts up to 9
    // below.
    ASSERT_EQ(ban.size(), 10u);
    EXPECT_EQ(ban[0], M(22, 12));
    // A 45-degree arc has its control points 4/3 * tan(11.25 degrees) * 10, about 2.6522, along
    // the tangents. The first is thus at y = 12 + 2.6522 = 14.6522, and the arc ends at 12 +
    // 7.0711 = 19.0711 on both axes.
    EXPECT_EQ(ban[1], C(22, 14.6522, 20.9464, 17.1957, 19.0711, 19.0711));
    // The eighth curve must come back to the starting point, so that the close after it adds no
    // visible line.
    EXPECT_EQ(ban[8].x, 22);
    EXPECT_EQ(ban[8].y, 12);
    EXPECT_EQ(ban[9].kind, Command::Kind::close);
    // The clock's face must be the same circle, command for command, so a change to how circles
    // are converted shows in both roles.
    EXPECT_EQ(commands(Role::clock, 0), ban);

    EXPECT_EQ(commands(Role::trash2, 0), (std::vector{M(10, 11), L(10, 17)}));
    // The lower corners are quarter circles of radius 2, whose control points lie about 0.5523 * 2
    // = 1.1046 along the tangents: 20 + 1.1046 = 21.1046, and 7 - 1.10457 = 5.89543. The path is
    // left open at the top, where element 3 draws the rim.
    EXPECT_EQ(commands(Role::trash2, 2),
              (std::vector{M(19, 6), L(19, 20), C(19, 21.1046, 18.1046, 22, 17, 22), L(7, 22),
                           C(5.89543, 22, 5, 21.1046, 5, 20), L(5, 6)}));
    EXPECT_EQ(commands(Role::trash2, 3), (std::vector{M(3, 6), L(21, 6)}));

    // The single sparkle: one four-pointed star whose points touch the grid's
    // margins about its centre, no small star beside it.
    const auto sparkle = commands(Role::sparkle, 0);
    // One move, four cubics and one close; a second, smaller star would need further commands.
    ASSERT_EQ(sparkle.size(), 6u);
    EXPECT_EQ(sparkle[0], M(12, 3));
    // The ends of the four curves, clockwise on screen from the top: right, bottom, left, and back
    // to the top at (12, 3). Entry 0 belongs to command 1, because command 0 is the move.
    const std::pair<double, double> points[] = {{21, 12}, {12, 21}, {3, 12}, {12, 3}};
    for (std::size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(sparkle[index + 1].kind, Command::Kind::cubic) << index;
        EXPECT_EQ(std::pair(sparkle[index + 1].x, sparkle[index + 1].y), points[index]) << index;
    }
    EXPECT_EQ(sparkle[5].kind, Command::Kind::close);
    EXPECT_EQ(TessoryIconCatalog::definition(Role::sparkle).elements.size(), 1u);

    const auto& chevronUp = TessoryIconCatalog::definition(Role::chevronUp).elements[0];
    // A chevron is nudged two units the way it points: upwards and leftwards are negative,
    // downwards is positive.
    EXPECT_EQ(chevronUp.translationY, -2);
    EXPECT_EQ(TessoryIconCatalog::definition(Role::chevronLeft).elements[0].translationX, -2);
    EXPECT_EQ(TessoryIconCatalog::definition(Role::chevronDown).elements[0].translationY, 2);
    for (const auto& element : TessoryIconCatalog::definition(Role::settings).elements) {
        // Both parts of the gear need the same angle, or they would turn out of step with each
        // other. The motion model reads this value as the gear's target.
        EXPECT_EQ(element.rotation, 90);
    }
}

TEST(TessoryIconCatalogTests, AFilledNameDrawsItsOutlinesPicture) {
    // The results agree with dropping a trailing ".fill" when that leaves a known name. "sun.fill"
    // would leave "sun", which is not one, and ".fill" would leave nothing. "gearshape.fill" tells
    // this lookup apart from legacySymbol, which gives no role for it.
    const std::pair<const char*, std::optional<Role>> cases[] = {
        {"star.fill", Role::star},
        {"star", Role::star},
        {"cloud.fill", Role::cloud},
        {"cloud.rain.fill", Role::cloudRain},
        {"sun.max.fill", Role::sun},
        {"gift.fill", Role::gift},
        {"gearshape.fill", Role::settings},
        {".fill", std::nullopt},
        {"fill", std::nullopt},
        {"sun.fill", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, role] : cases) EXPECT_EQ(symbolRole(name), role) << name;
}

TEST(TessoryIconCatalogTests, LegacySymbolNames) {
    // legacySymbol matches whole names and minds their case. A filled and a plain name are
    // separate entries: "xmark.octagon.fill" is known and "xmark.octagon" is not. Several names
    // may lead to one role, as "cloud.rain" and "cloud.heavyrain" do, so the mapping cannot be
    // turned round.
    const std::pair<const char*, std::optional<Role>> cases[] = {
        {"checkmark", Role::check},
        {"Checkmark", std::nullopt},
        {"", std::nullopt},
        {"tray", Role::inbox},
        {"trash", Role::trash2},
        {"arrow.triangle.2.circlepath", Role::refreshCw},
        {"externaldrive.fill.badge.checkmark", Role::hardDrive},
        {"person.crop.circle.badge.checkmark", Role::userRoundCheck},
        {"rectangle.3.group", Role::panelsTopLeft},
        {"eye.slash", Role::eyeOff},
        {"chevron.up", Role::chevronUp},
        {"xmark.octagon.fill", Role::octagonX},
        {"xmark.octagon", std::nullopt},
        {"gearshape.fill", std::nullopt},
        {"envelope", Role::mail},
        {"person.badge.key", Role::userRoundKey},
        {"person", Role::userRound},
        {"document.on.document", Role::copy},
        {"slider.horizontal.3", Role::slidersHorizontal},
        {"circle.lefthalf.filled", Role::contrast},
        {"square.grid.2x2", Role::layoutGrid},
        {"play.fill", Role::play},
        {"play.circle.fill", Role::circlePlay},
        {"pause.circle.fill", Role::circlePause},
        {"pause.fill", std::nullopt},
        {"backward.end.fill", Role::skipBack},
        {"forward.end.fill", Role::skipForward},
        {"music.note", Role::music},
        {"terminal.fill", Role::terminal},
        {"arrow.up.circle", Role::circleArrowUp},
        {"arrow.up.circle.fill", Role::circleArrowUp},
        {"arrow.down.circle.fill", Role::circleArrowDown},
        {"pencil", Role::pencil},
        {"number", Role::hash},
        {"person.text.rectangle", Role::idCard},
        {"line.3.horizontal.decrease", Role::listFilter},
        {"list.bullet.rectangle", Role::listRectangle},
        {"camera.fill", Role::camera},
        // Every name the weather service gives has its picture.
        {"sun.max", Role::sun},
        {"cloud.sun", Role::cloudSun},
        {"cloud", Role::cloud},
        {"cloud.fog", Role::cloudFog},
        {"cloud.drizzle", Role::cloudDrizzle},
        {"cloud.rain", Role::cloudRain},
        {"cloud.heavyrain", Role::cloudRain},
        {"cloud.sleet", Role::cloudSnow},
        {"cloud.snow", Role::cloudSnow},
        {"cloud.bolt.rain", Role::cloudLightning},
        {"ChatGPTLogo", Role::chatgpt},
        {"lock.fill", Role::lock},
        {"lock.open.fill", Role::lockOpen},
        {"rectangle.portrait.and.arrow.right", Role::logOut},
        {"seal", Role::badge},
        {"star", Role::star},
        {"shield", Role::shield},
        {"trophy", Role::trophy},
        {"character.bubble.fill", Role::languages},
        {"sparkles", Role::sparkles},
        {"clock.arrow.circlepath", Role::history},
        {"arrow.up", Role::arrowUp},
        {"arrow.down", Role::arrowDown},
        {"newspaper.fill", Role::newspaper},
        {"sparkle", Role::sparkle},
        {"cloud.sun", Role::cloudSun},
        {"note.text", Role::stickyNote},
        {"star.fill", Role::star},
        {"gift", Role::gift},
        {"calendar.badge.exclamationmark", Role::calendarAlert},
        {"bubble.left.and.bubble.right.fill", Role::messagesSquare},
        {"arrow.up.right", Role::arrowUpRight},
        {"app", Role::app},
    };
    for (const auto& [name, role] : cases) EXPECT_EQ(legacySymbol(name), role) << name;
}

// Builds a primary element with one move command and no offsets. Tests that need a translation or
// rotation set the field afterwards. The initialiser goes by position, so reordering the fields of
// TessoryIconElement would change its meaning.
TessoryIconElement element(Effect effect, double delay = 0) { return {{M(0, 0)}, false, effect, delay, 0, 0, 0}; }

TEST(TessoryIconMotionTests, CurvesStartAtZeroEndAtOneAndOvershoot) {
    using Curve = TessoryIconMotion::Curve;
    for (Curve curve : {Curve::ease, Curve::overshoot, Curve::easeInOut}) {
        // The ends must be exact, not just near, so that a finished motion equals its target pose.
        // Inputs outside 0 to 1 are held at the nearer end, as -2 and 5 show.
        EXPECT_EQ(TessoryIconMotion::curveValue(curve, 0), 0);
        EXPECT_EQ(TessoryIconMotion::curveValue(curve, 1), 1);
        EXPECT_EQ(TessoryIconMotion::curveValue(curve, -2), 0);
        EXPECT_EQ(TessoryIconMotion::curveValue(curve, 5), 1);
    }
    double peak = 0;
    // Only the 99 inner steps are sampled. The ends are exactly 0 and 1, so a peak above 1 can
    // come only from within the curve.
    for (int step = 1; step < 100; ++step) {
        peak = std::max(peak, TessoryIconMotion::curveValue(Curve::overshoot, step / 100.0));
    }
    EXPECT_GT(peak, 1);
    // The usual values of these timing curves at their midpoint.
    EXPECT_NEAR(TessoryIconMotion::curveValue(Curve::easeInOut, 0.5), 0.7756, 1e-3);
    // Both curves are well past halfway at half time. So easeInOut is not symmetrical here: a
    // symmetrical curve would give 0.5 at its midpoint.
    EXPECT_NEAR(TessoryIconMotion::curveValue(Curve::ease, 0.5), 0.8024, 1e-3);
}

TEST(TessoryIconMotionTests, TargetsAndConstants) {
    EXPECT_EQ(TessoryIconMotion::duration(Effect::gear), 0.7);
    EXPECT_EQ(TessoryIconMotion::duration(Effect::shake), 0.6);
    EXPECT_EQ(TessoryIconMotion::duration(Effect::handleLift), 0.5);
    // A turn needs the centre of the grid as its origin, or the icon would swing round a corner. A
    // plain shift looks the same about every origin, so nudge can do with zero.
    EXPECT_EQ(TessoryIconMotion::origin(Effect::spin), (TessoryIconPoint{12, 12}));
    EXPECT_EQ(TessoryIconMotion::origin(Effect::nudge), (TessoryIconPoint{0, 0}));

    auto fillTarget = TessoryIconPose::rest();
    // Starting from rest and changing one field makes the comparison cover the others too: a fill
    // must not also move or scale the element.
    fillTarget.fillOpacity = 0.18;
    EXPECT_EQ(TessoryIconMotion::target(element(Effect::fill)), fillTarget);
    auto lift = TessoryIconPose::rest();
    lift.translationY = -1.5;
    EXPECT_EQ(TessoryIconMotion::target(element(Effect::handleLift)), lift);
    const auto& gear = TessoryIconCatalog::definition(TessoryIconRole::settings).elements[0];
    EXPECT_EQ(TessoryIconMotion::target(gear).rotation, 90);
    // The target of a spin is rest, although sampling it to the end gives 360 degrees, because a
    // full turn looks the same as none.
    EXPECT_EQ(TessoryIconMotion::target(element(Effect::spin)), TessoryIconPose::rest());

    // An element outside the valid delays rests and is left out of durations.
    auto late = element(Effect::fill, 0.5);
    EXPECT_EQ(TessoryIconMotion::target(late), TessoryIconPose::rest());
    EXPECT_EQ(TessoryIconMotion::sample(late, 0.3, true, TessoryIconPose::rest()), TessoryIconPose::rest());
    // A valid element would count with its delay plus its duration; this one adds nothing, so it
    // cannot hold an animation open while it stays at rest.
    EXPECT_EQ(TessoryIconMotion::totalDuration({late}, true), 0);
    auto broken = element(Effect::nudge);
    // The infinity sits in a field that a nudge uses. The whole element falls back to rest instead
    // of passing the value on to drawing.
    broken.translationX = std::numeric_limits<double>::infinity();
    EXPECT_EQ(TessoryIconMotion::target(broken), TessoryIconPose::rest());
}

TEST(TessoryIconMotionTests, SamplingEnteringAndLeaving) {
    const auto rest = TessoryIconPose::rest();
    // scalePop at 0.25 s: progress 0.5, between 0.4 (1.15) and 1 (rest).
    const auto pop = TessoryIconMotion::sample(element(Effect::scalePop), 0.25, true, rest);
    // The second part of the pop runs from 0.4 to 1, so progress 0.5 is (0.5 - 0.4) / 0.6, about
    // 0.167, of the way through it. The scale falls from 1.15 towards 1, and since the curve goes
    // above 1, it dips slightly below 1 before it settles.
    const double eased = TessoryIconMotion::curveValue(TessoryIconMotion::Curve::overshoot, (0.5 - 0.4) / 0.6);
    EXPECT_DOUBLE_EQ(pop.scaleX, 1.15 + (1 - 1.15) * eased);
    EXPECT_DOUBLE_EQ(pop.scaleY, pop.scaleX);
    EXPECT_EQ(pop.opacity, 1);

    // Spin and shake drop to rest at once when leaving, whatever they were.
    auto halfTurned = rest;
    halfTurned.rotation = 180;
    EXPECT_EQ(TessoryIconMotion::sample(element(Effect::spin), 0, false, halfTurned), rest);
    EXPECT_EQ(TessoryIconMotion::sample(element(Effect::shake), 0.1, false, halfTurned), rest);
    // The last value is 360 and is not wrapped to 0. The drop to rest on leaving is then invisible
    // after a full turn.
    EXPECT_EQ(TessoryIconMotion::sample(element(Effect::spin), 0.7, true, rest).rotation, 360);

    // Gear turns back from where it was to rest over 0.7 s.
    auto gearElement = element(Effect::gear);
    gearElement.rotation = 90;
    auto turned = rest;
    turned.rotation = 90;
    // At time 0 the result must be the starting pose itself, or the gear would jump when the
    // pointer of time restarts for leaving.
    EXPECT_EQ(TessoryIconMotion::sample(gearElement, 0, false, turned), turned);
    // Only the direction is checked halfway, so the curve may change without breaking this test as
    // long as the gear has begun to turn back.
    const double midway = TessoryIconMotion::sample(gearElement, 0.35, false, turned).rotation;
    EXPECT_LT(midway, 90);
    EXPECT_EQ(TessoryIconMotion::sample(gearElement, 0.7, false, turned), rest);
    EXPECT_EQ(TessoryIconMotion::sample(gearElement, 0.7, true, rest), turned);

    // A fill element keeps its starting pose until its delay has passed.
    auto half = rest;
    // Half of the target 0.18, as a fill has it when it is caught partway. Restarting from there
    // must not flash back to an empty fill.
    half.fillOpacity = 0.09;
    EXPECT_EQ(TessoryIconMotion::sample(element(Effect::fill, 0.16), 0.1, true, half), half);
    // The delay of 0.16 s and 0.5 s of motion end at 0.66 s, where the target must be reached.
    EXPECT_EQ(TessoryIconMotion::sample(element(Effect::fill, 0.16), 0.66, true, half).fillOpacity, 0.18);

    // Fade starts small and faint.
    const auto fade = TessoryIconMotion::sample(element(Effect::fade), 0, true, rest);
    // The first keyframe applies even though the starting pose passed in is rest, so entering
    // begins with a visible step down to 0.92 and 0.3 and then grows back to rest.
    EXPECT_EQ(fade.scaleX, 0.92);
    EXPECT_EQ(fade.opacity, 0.3);
    EXPECT_EQ(TessoryIconMotion::sample(element(Effect::fade), 0.5, true, rest), rest);

    // Shake at its second keyframe: progress 0.15 of 0.6 s.
    const auto shake = TessoryIconMotion::sample(element(Effect::shake), 0.09, true, rest);
    // 0.09 / 0.6 need not be exactly 0.15 in floating point, so the pose may be a hair off the
    // keyframe; hence the tolerance.
    EXPECT_NEAR(shake.rotation, -3, 1e-9);
    EXPECT_NEAR(shake.translationX, -1.5, 1e-9);

    // Inputs that are no numbers give rest.
    EXPECT_EQ(TessoryIconMotion::sample(element(Effect::fill), std::nan(""), true, rest), rest);
    auto poisoned = rest;
    // One bad field in the starting pose is enough: the result is rest, not a nudge that keeps the
    // remaining fields.
    poisoned.opacity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(TessoryIconMotion::sample(element(Effect::nudge), 0.2, true, poisoned), rest);
    EXPECT_FALSE(poisoned.isFinite());
}

TEST(TessoryIconMotionTests, TotalDurations) {
    const auto& refresh = TessoryIconCatalog::definition(TessoryIconRole::refreshCw).elements;
    // The last of the four elements starts at 3 * 0.08 = 0.24 s and spins for 0.7 s, which makes
    // 0.94 s. Leaving takes no time, since a spin drops to rest at once.
    EXPECT_DOUBLE_EQ(TessoryIconMotion::totalDuration(refresh, true), 0.94);
    EXPECT_EQ(TessoryIconMotion::totalDuration(refresh, false), 0);
    const auto& settings = TessoryIconCatalog::definition(TessoryIconRole::settings).elements;
    // Unlike a spin, a gear also takes its time when leaving: the second element's delay of 0.08 s
    // plus 0.7 s.
    EXPECT_DOUBLE_EQ(TessoryIconMotion::totalDuration(settings, false), 0.78);
    EXPECT_EQ(TessoryIconMotion::totalDuration({}, true), 0);
}

} // namespace
} // namespace tessory::boundary
