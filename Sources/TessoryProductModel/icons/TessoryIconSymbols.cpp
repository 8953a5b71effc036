/*
 * Holds one constant table of icon rows and the small decisions built on it. A role is turned into
 * a row by its numeric value, and three accessors each hand out one column of that row. A role's
 * own animation then goes through effectiveSymbolAnimation, which lets the user's choice replace
 * it, and symbolEffect turns the outcome into a playable effect or nothing. permitsMotion resolves
 * the animation the same way before it allows movement. symbolImageName works apart from the table
 * on whatever name it is given, and asks the caller's predicate whether an outlined name exists.
 * Two compile-time checks keep the table usable by index.
 */
#include "TessoryProductModel/icons/TessoryIconSymbols.hpp"

namespace tessory::product {

namespace {

using Role = boundary::TessoryIconRole;
using Color = ProductNamedColor;
using Animation = ProductSymbolAnimation;

struct RoleSymbol {
    // The lookup goes by position and does not read this field; it is here so that
    // rowsFollowDeclarationOrder can compare it with the row's index.
    Role role;
    // A view of a string literal, so it stays valid for the whole run. A filled appearance draws
    // this text as it stands: "cloud" does not gain a ".fill", and "app.fill" keeps its own.
    std::string_view systemSymbolName;
    Color color;
    // The rows use bounce, wiggle, pulse and rotate, and none holds `automatic` or `none`. A role
    // left on the automatic choice therefore resolves to a real effect in symbolEffect.
    Animation automaticAnimation;
};

// In the roles' declaration order, so a role's row is at its own index.
constexpr RoleSymbol kRoleSymbols[] = {
    {Role::app, "app.fill", Color::cyan, Animation::bounce},
    {Role::arrowDown, "arrow.down", Color::cyan, Animation::bounce},
    {Role::arrowUp, "arrow.up", Color::cyan, Animation::bounce},
    {Role::arrowUpRight, "arrow.up.right", Color::blue, Animation::bounce},
    {Role::badge, "seal.fill", Color::orange, Animation::bounce},
    {Role::badgeCheck, "checkmark.seal", Color::green, Animation::bounce},
    {Role::ban, "nosign", Color::red, Animation::wiggle},
    {Role::calendarAlert, "calendar.badge.exclamationmark", Color::orange, Animation::bounce},
    {Role::camera, "camera.fill", Color::blue, Animation::bounce},
    {Role::chartPie, "chart.pie", Color::blue, Animation::bounce},
    {Role::chatgpt, "ChatGPTLogo", Color::blue, Animation::bounce},
    {Role::check, "checkmark", Color::green, Animation::bounce},
    {Role::chevronDown, "chevron.down", Color::blue, Animation::bounce},
    {Role::chevronLeft, "chevron.left", Color::blue, Animation::bounce},
    {Role::chevronRight, "chevron.right", Color::blue, Animation::bounce},
    {Role::chevronUp, "chevron.up", Color::blue, Animation::bounce},
    {Role::circleAlert, "exclamationmark.circle", Color::orange, Animation::wiggle},
    {Role::circleArrowDown, "arrow.down.circle", Color::cyan, Animation::bounce},
    {Role::circleArrowUp, "arrow.up.circle", Color::blue, Animation::bounce},
    {Role::circleCheck, "checkmark.circle", Color::green, Animation::bounce},
    {Role::circleHelp, "questionmark.circle", Color::blue, Animation::bounce},
    {Role::circleMinus, "minus.circle", Color::blue, Animation::bounce},
    {Role::circlePause, "pause.circle.fill", Color::blue, Animation::pulse},
    {Role::circlePlay, "play.circle.fill", Color::blue, Animation::pulse},
    {Role::circleUserRound, "person.crop.circle", Color::indigo, Animation::bounce},
    {Role::circleX, "xmark.circle", Color::red, Animation::bounce},
    {Role::clipboard, "clipboard", Color::purple, Animation::bounce},
    {Role::clipboardList, "list.bullet.clipboard", Color::purple, Animation::bounce},
    {Role::clock, "clock", Color::blue, Animation::bounce},
    {Role::clockAlert, "clock.badge.exclamationmark", Color::orange, Animation::wiggle},
    {Role::cloud, "cloud", Color::blue, Animation::bounce},
    {Role::cloudDrizzle, "cloud.drizzle", Color::blue, Animation::bounce},
    {Role::cloudFog, "cloud.fog", Color::blue, Animation::bounce},
    {Role::cloudLightning, "cloud.bolt.rain", Color::blue, Animation::bounce},
    {Role::cloudRain, "cloud.rain", Color::blue, Animation::bounce},
    {Role::cloudSnow, "cloud.snow", Color::blue, Animation::bounce},
    {Role::cloudSun, "cloud.sun", Color::blue, Animation::bounce},
    {Role::contrast, "circle.lefthalf.filled", Color::indigo, Animation::bounce},
    {Role::copy, "doc.on.doc", Color::purple, Animation::bounce},
    {Role::crown, "crown", Color::orange, Animation::bounce},
    {Role::ellipsis, "ellipsis.circle", Color::blue, Animation::bounce},
    {Role::eyeOff, "eye.slash", Color::blue, Animation::bounce},
    {Role::file, "doc", Color::blue, Animation::bounce},
    {Role::folder, "folder", Color::blue, Animation::bounce},
    {Role::folderPlus, "folder.badge.plus", Color::blue, Animation::bounce},
    {Role::gift, "gift", Color::purple, Animation::bounce},
    {Role::hand, "hand.raised", Color::blue, Animation::bounce},
    {Role::hardDrive, "externaldrive", Color::blue, Animation::bounce},
    {Role::hash, "number", Color::blue, Animation::bounce},
    {Role::hexagon, "circle.hexagongrid", Color::cyan, Animation::bounce},
    {Role::history, "clock.arrow.circlepath", Color::blue, Animation::bounce},
    {Role::idCard, "person.text.rectangle", Color::indigo, Animation::bounce},
    {Role::image, "photo", Color::blue, Animation::bounce},
    {Role::inbox, "tray", Color::blue, Animation::bounce},
    {Role::info, "info.circle", Color::blue, Animation::bounce},
    {Role::languages, "character.bubble.fill", Color::blue, Animation::bounce},
    {Role::layoutGrid, "square.grid.2x2", Color::blue, Animation::bounce},
    {Role::lifeBuoy, "lifepreserver", Color::blue, Animation::bounce},
    {Role::listChecks, "checklist.checked", Color::blue, Animation::bounce},
    {Role::listFilter, "line.3.horizontal.decrease", Color::blue, Animation::bounce},
    {Role::listRectangle, "list.bullet.rectangle", Color::blue, Animation::bounce},
    {Role::lock, "lock.fill", Color::blue, Animation::bounce},
    {Role::lockOpen, "lock.open.fill", Color::blue, Animation::bounce},
    {Role::logOut, "rectangle.portrait.and.arrow.right", Color::red, Animation::bounce},
    {Role::mail, "envelope", Color::blue, Animation::bounce},
    {Role::messagesSquare, "bubble.left.and.bubble.right.fill", Color::green, Animation::bounce},
    {Role::music, "music.note", Color::red, Animation::bounce},
    {Role::newspaper, "newspaper.fill", Color::cyan, Animation::bounce},
    {Role::octagonAlert, "exclamationmark.octagon", Color::orange, Animation::wiggle},
    {Role::octagonX, "xmark.octagon", Color::red, Animation::bounce},
    {Role::panelsTopLeft, "rectangle.3.group", Color::blue, Animation::bounce},
    {Role::pencil, "pencil", Color::cyan, Animation::bounce},
    {Role::play, "play.fill", Color::blue, Animation::bounce},
    {Role::plus, "plus", Color::blue, Animation::bounce},
    {Role::power, "power", Color::red, Animation::pulse},
    {Role::puzzle, "puzzlepiece.extension", Color::cyan, Animation::bounce},
    {Role::refreshCw, "arrow.clockwise", Color::blue, Animation::rotate},
    {Role::search, "magnifyingglass", Color::blue, Animation::bounce},
    {Role::send, "paperplane", Color::blue, Animation::bounce},
    {Role::settings, "gearshape", Color::blue, Animation::rotate},
    {Role::shield, "shield.fill", Color::blue, Animation::bounce},
    {Role::skipBack, "backward.end.fill", Color::blue, Animation::bounce},
    {Role::skipForward, "forward.end.fill", Color::blue, Animation::bounce},
    {Role::slidersHorizontal, "slider.horizontal.3", Color::blue, Animation::bounce},
    {Role::sparkle, "sparkle", Color::purple, Animation::bounce},
    {Role::sparkles, "sparkles", Color::purple, Animation::bounce},
    {Role::star, "star.fill", Color::yellow, Animation::bounce},
    {Role::stickyNote, "note.text", Color::yellow, Animation::bounce},
    {Role::sun, "sun.max", Color::yellow, Animation::bounce},
    {Role::terminal, "terminal.fill", Color::blue, Animation::bounce},
    {Role::trash2, "trash", Color::red, Animation::bounce},
    {Role::triangleAlert, "exclamationmark.triangle", Color::orange, Animation::wiggle},
    {Role::trophy, "trophy.fill", Color::orange, Animation::bounce},
    {Role::userRound, "person", Color::indigo, Animation::bounce},
    {Role::userRoundCheck, "person.crop.circle.badge.checkmark", Color::green, Animation::bounce},
    {Role::userRoundKey, "person.badge.key", Color::indigo, Animation::bounce},
    {Role::users, "person.2", Color::indigo, Animation::bounce},
    {Role::x, "xmark", Color::red, Animation::bounce},
    {Role::zap, "bolt", Color::yellow, Animation::pulse},
};

// Ties the row count to the role's raw value table, so adding a role there without a row here
// stops the build. Without this, the order check alone would accept a table that ends too early.
static_assert(std::size(kRoleSymbols) == platform::RawValueTable<Role>::entries.size());

// Compares each row's role, as a number, with its index. `arrowDown` stands at index 1, for
// example, so its enumerator must have the value 1. A swapped, repeated or skipped row gives
// false, as would roles whose values do not count up from zero.
constexpr bool rowsFollowDeclarationOrder() {
    for (std::size_t index = 0; index < std::size(kRoleSymbols); ++index) {
        if (static_cast<std::size_t>(kRoleSymbols[index].role) != index) return false;
    }
    return true;
}
// Evaluated while compiling, so a misplaced row fails the build instead of giving an icon its
// neighbour's symbol and colour.
static_assert(rowsFollowDeclarationOrder());

// Direct indexing, with no search, relies on the two assertions above. The returned reference
// points into the constant table and does not expire.
const RoleSymbol& rowOf(Role role) noexcept {
    const auto index = static_cast<std::size_t>(role);
    // A value outside the table, such as one cast from a bad integer, gets row 0, the `app` row,
    // instead of reading past the end. A negative value becomes a very large index in the unsigned
    // cast and takes the same path.
    return kRoleSymbols[index < std::size(kRoleSymbols) ? index : 0];
}

} // namespace

std::string_view systemSymbolName(boundary::TessoryIconRole role) noexcept { return rowOf(role).systemSymbolName; }

ProductNamedColor roleColor(boundary::TessoryIconRole role) noexcept { return rowOf(role).color; }

ProductSymbolAnimation automaticAnimation(boundary::TessoryIconRole role) noexcept {
    return rowOf(role).automaticAnimation;
}

// Resolves one level only: if both arguments are `automatic`, the result is still `automatic`,
// which symbolEffect then handles. For `settings`, `automatic` gives rotate, while a chosen bounce
// stays bounce. Within the body, automaticAnimation is the parameter and hides the function of
// that name.
ProductSymbolAnimation effectiveSymbolAnimation(ProductSymbolAnimation chosen,
                                                ProductSymbolAnimation automaticAnimation) noexcept {
    return chosen == ProductSymbolAnimation::automatic ? automaticAnimation : chosen;
}

std::optional<TessorySymbolEffect> symbolEffect(ProductSymbolAnimation effectiveAnimation) noexcept {
    // There is no default label, so a compiler with switch warnings on can point out an animation
    // added later without a case.
    switch (effectiveAnimation) {
    case ProductSymbolAnimation::automatic:
    case ProductSymbolAnimation::bounce: return TessorySymbolEffect::bounce;
    case ProductSymbolAnimation::pulse: return TessorySymbolEffect::pulse;
    case ProductSymbolAnimation::wiggle: return TessorySymbolEffect::wiggle;
    case ProductSymbolAnimation::rotate: return TessorySymbolEffect::rotate;
    case ProductSymbolAnimation::breathe: return TessorySymbolEffect::breathe;
    case ProductSymbolAnimation::none: return std::nullopt;
    }
    // Reached only by a value that matches no enumerator, for instance one made by a cast; it
    // plays nothing.
    return std::nullopt;
}

// Every condition must hold, so one unfavourable input is enough to stop motion. Default inputs
// give false because `interactive` starts as false; setting just that to true gives true, as
// `automatic` resolves to bounce. The resolved animation is tested, not the chosen one, so a
// symbol whose own animation is `none` stays still under `automatic`.
bool permitsMotion(const TessorySymbolMotionInputs& inputs) noexcept {
    return inputs.interactive && inputs.enabled && inputs.rootVisible && inputs.contentVisible &&
        inputs.windowVisible && !inputs.systemReduceMotion && !inputs.productReduceMotion &&
        effectiveSymbolAnimation(inputs.chosenAnimation, inputs.automaticAnimation) != ProductSymbolAnimation::none;
}

std::string symbolImageName(std::string_view name, ProductSymbolFill fill,
                            const std::function<bool(std::string_view)>& platformHasSymbol) {
    // Any fill other than outline returns here, before the predicate is called.
    if (fill != ProductSymbolFill::outline) return std::string(name);
    static constexpr std::string_view kFill = ".fill";
    std::string stripped;
    // Removing pieces can only shorten the name, so its full length is room enough for all the
    // appends.
    stripped.reserve(name.size());
    // Copies the text between matches and skips the matches. For "app.fill" the match is at 3,
    // "app" is kept and `start` becomes 8; the next search finds nothing and the empty rest ends
    // the loop.
    for (std::size_t start = 0;;) {
        const std::size_t found = name.find(kFill, start);
        if (found == std::string_view::npos) {
            // `start` is at most the length of the name, and substr accepts a position equal to
            // the length, so a name that ends in ".fill" does not throw here.
            stripped.append(name.substr(start));
            break;
        }
        stripped.append(name.substr(start, found - start));
        // The search goes on in the original name, behind the match, so a ".fill" that forms only
        // where two kept pieces meet is not removed.
        start = found + kFill.size();
    }
    // An empty std::function throws when called, so it is tested first and leads to the unchanged
    // name. The match ignores word ends: "circle.lefthalf.filled" becomes "circle.lefthalfed", and
    // it is this question to the platform that keeps such a made-up name from being drawn.
    if (platformHasSymbol && platformHasSymbol(stripped)) return stripped;
    return std::string(name);
}

} // namespace tessory::product
