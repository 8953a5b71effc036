/*
 * Supplies the option lists of the settings' choices and the display text of an option. Each list
 * is a constant table with static storage, returned as a span, so callers view it without copying
 * and may keep the view. The titles in the tables are source texts that serve as keys, and title
 * turns one into text for a language.
 */
#include "Surface/settings/SettingsChoices.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

namespace {

using product::ProductStrings;

// The size is written out at each table and must change with its entries. Too many entries fail to
// compile, but too few compile and leave a value-initialised entry at the end of the list.
template <class Value, std::size_t N>
using Table = std::array<SettingsChoice<Value>, N>;

} // namespace

// An English title given with the option wins over the translation of its key, but only when the
// language resolves to English. A system setting that resolves to English therefore gets it too.
// For example, the key 关闭 with "Off" gives "Off" in English and goes through the normal lookup in
// Chinese.
std::string SettingsChoices::title(std::string_view titleKey, std::string_view englishTitle,
                                   product::ProductLanguage language) {
    if (!englishTitle.empty() && product::resolvedForSystem(language) == product::ProductLanguage::english)
        return std::string(englishTitle);
    return ProductStrings::text(titleKey, language).str();
}

std::span<const SettingsChoice<product::ProductLanguage>> SettingsChoices::language() {
    using L = product::ProductLanguage;
    // Static is required here and in the tables below: the returned span refers to the array, and
    // a plain local would be gone on return.
    static constexpr Table<L, 3> table{{{L::system, ProductStrings::source("跟随系统")},
                                        {L::simplifiedChinese, ProductStrings::source("简体中文")},
                                        {L::english, ProductStrings::source("English")}}};
    return table;
}

std::span<const SettingsChoice<product::ProductAnimationPreference>> SettingsChoices::animation() {
    using A = product::ProductAnimationPreference;
    // The first title is the same key as in the language list, so a changed translation shows in
    // both.
    static constexpr Table<A, 2> table{
        {{A::system, ProductStrings::source("跟随系统")}, {A::reduced, ProductStrings::source("减少动态效果")}}};
    return table;
}

std::span<const SettingsChoice<product::ProductSymbolFill>> SettingsChoices::symbolFill() {
    using F = product::ProductSymbolFill;
    static constexpr Table<F, 2> table{
        {{F::filled, ProductStrings::source("实心")}, {F::outline, ProductStrings::source("描边")}}};
    return table;
}

std::span<const SettingsChoice<product::ProductSymbolRendering>> SettingsChoices::symbolRendering() {
    using R = product::ProductSymbolRendering;
    static constexpr Table<R, 4> table{{{R::multicolor, ProductStrings::source("多色")},
                                        {R::palette, ProductStrings::source("调色板")},
                                        {R::hierarchical, ProductStrings::source("分层")},
                                        {R::monochrome, ProductStrings::source("单色")}}};
    return table;
}

std::span<const SettingsChoice<product::ProductSymbolWeight>> SettingsChoices::symbolWeight() {
    using W = product::ProductSymbolWeight;
    // Ordered from the thinnest to the heaviest weight; the span keeps the order of the table.
    static constexpr Table<W, 9> table{{{W::ultralight, ProductStrings::source("极细")},
                                        {W::thin, ProductStrings::source("纤细")},
                                        {W::light, ProductStrings::source("细体")},
                                        {W::regular, ProductStrings::source("常规")},
                                        {W::medium, ProductStrings::source("中等")},
                                        {W::semibold, ProductStrings::source("半粗")},
                                        {W::bold, ProductStrings::source("粗体")},
                                        {W::heavy, ProductStrings::source("加粗")},
                                        {W::black, ProductStrings::source("特粗")}}};
    return table;
}

std::span<const SettingsChoice<product::ProductSymbolAnimation>> SettingsChoices::symbolAnimation() {
    using S = product::ProductSymbolAnimation;
    // Only the none entry sets the third field, the English title that title prefers; the other
    // six rely on the translation of their keys.
    static constexpr Table<S, 7> table{{{S::automatic, ProductStrings::source("按图标自动")},
                                        {S::none, ProductStrings::source("关闭"), "Off"},
                                        {S::bounce, ProductStrings::source("弹跳")},
                                        {S::pulse, ProductStrings::source("脉冲")},
                                        {S::wiggle, ProductStrings::source("摇摆")},
                                        {S::rotate, ProductStrings::source("旋转")},
                                        {S::breathe, ProductStrings::source("呼吸")}}};
    return table;
}

} // namespace tessory::app
