// The icon catalogue's symbol data and the decisions a symbol view makes
// before drawing.

#include "TessoryProductModel/icons/TessoryIconSymbols.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tessory::product {
namespace {

using boundary::TessoryIconRole;
using Animation = ProductSymbolAnimation;

// Pins the symbol data of the icon roles, then the functions that decide how a symbol appears.
// Single roles are checked by name, and the catalogue as a whole by counts over all roles. On the
// animation side, effectiveSymbolAnimation settles the user's choice against the symbol's own,
// symbolEffect turns an animation into an effect or none, and permitsMotion says whether anything
// may move at all. symbolImageName separately picks the outline or filled name, asking a caller's
// predicate which names exist.
TEST(TessoryIconSymbolsTests, EveryRoleHasItsSymbolColourAndAnimation) {
    const std::pair<TessoryIconRole, std::string_view> names[] = {
        {TessoryIconRole::badgeCheck, "checkmark.seal"},
        {TessoryIconRole::ban, "nosign"},
        {TessoryIconRole::clipboardList, "list.bullet.clipboard"},
        {TessoryIconRole::hexagon, "circle.hexagongrid"},
        {TessoryIconRole::panelsTopLeft, "rectangle.3.group"},
        {TessoryIconRole::settings, "gearshape"},
        {TessoryIconRole::userRoundCheck, "person.crop.circle.badge.checkmark"},
        {TessoryIconRole::zap, "bolt"},
        {TessoryIconRole::mail, "envelope"},
        {TessoryIconRole::userRoundKey, "person.badge.key"},
        {TessoryIconRole::circlePause, "pause.circle.fill"},
        {TessoryIconRole::skipBack, "backward.end.fill"},
        {TessoryIconRole::terminal, "terminal.fill"},
        {TessoryIconRole::hash, "number"},
        {TessoryIconRole::lockOpen, "lock.open.fill"},
        {TessoryIconRole::listFilter, "line.3.horizontal.decrease"},
        {TessoryIconRole::listRectangle, "list.bullet.rectangle"},
        {TessoryIconRole::chatgpt, "ChatGPTLogo"},
        {TessoryIconRole::cloudLightning, "cloud.bolt.rain"},
        {TessoryIconRole::sun, "sun.max"},
        {TessoryIconRole::app, "app.fill"},
        {TessoryIconRole::sparkle, "sparkle"},
        {TessoryIconRole::sparkles, "sparkles"},
    };
    for (const auto& [role, name] : names) EXPECT_EQ(systemSymbolName(role), name);

    // A set drops duplicates, so its size is the number of distinct names. The colour counts
    // further down also add up to 99, which means 99 roles with no symbol shared between two of
    // them.
    std::set<std::string_view> symbols;
    std::map<ProductNamedColor, int> colours;
    std::map<Animation, int> animations;
    for (const auto role : platform::allCases<TessoryIconRole>()) {
        EXPECT_FALSE(systemSymbolName(role).empty());
        symbols.insert(systemSymbolName(role));
        // operator[] starts a missing count at zero, so a colour or animation gets an entry only
        // once a role uses it.
        ++colours[roleColor(role)];
        ++animations[automaticAnimation(role)];
    }
    EXPECT_EQ(symbols.size(), 99u);
    // The maps are compared whole: a colour used by no role has no entry, and one that newly gains
    // a role fails the test even if it is not listed here.
    EXPECT_EQ(colours,
              (std::map<ProductNamedColor, int>{{ProductNamedColor::blue, 54},
                                                {ProductNamedColor::red, 8},
                                                {ProductNamedColor::orange, 8},
                                                {ProductNamedColor::green, 5},
                                                {ProductNamedColor::indigo, 6},
                                                {ProductNamedColor::purple, 6},
                                                {ProductNamedColor::cyan, 8},
                                                {ProductNamedColor::yellow, 4}}));
    // 88 + 4 + 5 + 2 is 99 again, one animation for each role. A new role changes this total, the
    // colour total and, if its symbol is new, the set size.
    EXPECT_EQ(animations,
              (std::map<Animation, int>{
                  {Animation::bounce, 88}, {Animation::pulse, 4}, {Animation::wiggle, 5}, {Animation::rotate, 2}}));
    // The totals would not notice two roles trading animations, so a few roles are checked by name
    // as well.
    EXPECT_EQ(automaticAnimation(TessoryIconRole::settings), Animation::rotate);
    EXPECT_EQ(automaticAnimation(TessoryIconRole::triangleAlert), Animation::wiggle);
    EXPECT_EQ(automaticAnimation(TessoryIconRole::power), Animation::pulse);
    EXPECT_EQ(automaticAnimation(TessoryIconRole::folder), Animation::bounce);
    EXPECT_EQ(automaticAnimation(TessoryIconRole::circlePlay), Animation::pulse);
    EXPECT_EQ(roleColor(TessoryIconRole::zap), ProductNamedColor::yellow);
}

TEST(TessoryIconSymbolsTests, TheEffectFollowsTheUsersChoiceOrTheSymbolsOwn) {
    // Only automatic defers to the second argument. The choice none is as firm as pulse and is not
    // replaced by the symbol's rotate.
    EXPECT_EQ(effectiveSymbolAnimation(Animation::automatic, Animation::rotate), Animation::rotate);
    EXPECT_EQ(effectiveSymbolAnimation(Animation::pulse, Animation::rotate), Animation::pulse);
    EXPECT_EQ(effectiveSymbolAnimation(Animation::none, Animation::rotate), Animation::none);
    // An automatic that reaches this function without having been settled still gets an effect,
    // bounce; only none gives an empty result.
    EXPECT_EQ(symbolEffect(Animation::automatic), TessorySymbolEffect::bounce);
    EXPECT_EQ(symbolEffect(Animation::breathe), TessorySymbolEffect::breathe);
    EXPECT_EQ(symbolEffect(Animation::none), std::nullopt);
}

TEST(TessoryIconSymbolsTests, MotionNeedsEveryCondition) {
    TessorySymbolMotionInputs permitted;
    // The fields left at their defaults do not block motion, so this is a permitted base from
    // which each blocker below can be tried.
    permitted.interactive = true;
    EXPECT_TRUE(permitsMotion(permitted));

    // Lambdas without captures convert to plain function pointers, which lets the table hold them
    // next to their names.
    const std::pair<const char*, void (*)(TessorySymbolMotionInputs&)> blockers[] = {
        {"not interactive", [](TessorySymbolMotionInputs& inputs) { inputs.interactive = false; }},
        {"disabled", [](TessorySymbolMotionInputs& inputs) { inputs.enabled = false; }},
        {"surface hidden", [](TessorySymbolMotionInputs& inputs) { inputs.rootVisible = false; }},
        {"motion off", [](TessorySymbolMotionInputs& inputs) { inputs.contentVisible = false; }},
        {"window hidden", [](TessorySymbolMotionInputs& inputs) { inputs.windowVisible = false; }},
        {"system reduces", [](TessorySymbolMotionInputs& inputs) { inputs.systemReduceMotion = true; }},
        {"product reduces", [](TessorySymbolMotionInputs& inputs) { inputs.productReduceMotion = true; }},
        {"user chose none", [](TessorySymbolMotionInputs& inputs) { inputs.chosenAnimation = Animation::none; }},
        {"symbol has none", [](TessorySymbolMotionInputs& inputs) { inputs.automaticAnimation = Animation::none; }},
    };
    for (const auto& [name, block] : blockers) {
        // Each blocker works on its own copy, so a refusal is due to that one condition and not to
        // one set in an earlier round.
        auto inputs = permitted;
        block(inputs);
        EXPECT_FALSE(permitsMotion(inputs)) << name;
    }
    // An explicit wiggle outweighs the symbol's own none, which blocked motion in the table when
    // the user's choice was left at its default.
    auto chosen = permitted;
    chosen.chosenAnimation = Animation::wiggle;
    chosen.automaticAnimation = Animation::none;
    EXPECT_TRUE(permitsMotion(chosen));
}

TEST(TessoryIconSymbolsTests, OutlineDropsFillOnlyWhenThePlatformHasThatSymbol) {
    // The transparent std::less<> lets contains look up a string_view without first building a
    // std::string.
    const std::set<std::string, std::less<>> available{"gearshape", "person.crop.circle", "doc"};
    const auto hasSymbol = [&available](std::string_view name) { return available.contains(name); };

    EXPECT_EQ(symbolImageName("gearshape.fill", ProductSymbolFill::outline, hasSymbol), "gearshape");
    // Every fill part is dropped, the one in the middle as well as the one at the end, and the
    // shortened name is then looked up.
    EXPECT_EQ(symbolImageName("person.fill.crop.circle.fill", ProductSymbolFill::outline, hasSymbol),
              "person.crop.circle");
    EXPECT_EQ(symbolImageName("doc", ProductSymbolFill::outline, hasSymbol), "doc");
    // The set has no star, so the filled name is kept rather than returning a name that cannot be
    // drawn.
    EXPECT_EQ(symbolImageName("star.fill", ProductSymbolFill::outline, hasSymbol), "star.fill");
    EXPECT_EQ(symbolImageName("gearshape.fill", ProductSymbolFill::filled, hasSymbol), "gearshape.fill");
    // With no predicate to confirm that gearshape exists, the name also stays as it was.
    EXPECT_EQ(symbolImageName("gearshape.fill", ProductSymbolFill::outline, nullptr), "gearshape.fill");
}

} // namespace
} // namespace tessory::product
