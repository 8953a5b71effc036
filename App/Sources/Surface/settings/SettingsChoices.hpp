#pragma once
// The console's pop-up choices and fader steps: the titled choices of every
// pop-up in menu order, which item a value selects, what a chosen item
// writes, and the arrow keys' step of a fader. Pure; any thread.

#include "TessoryProductModel/icons/ProductSymbolAppearance.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

template <class Value>
struct SettingsChoice {
    Value value;
    std::string_view titleKey; // Chinese source text
    // The English title where the shared text table words the key for
    // another control ("关闭" is a close button's "Close" there); empty:
    // the table's.
    std::string_view englishTitle = {};
};

struct SettingsChoices {
    static std::span<const SettingsChoice<product::ProductLanguage>> language();
    static std::span<const SettingsChoice<product::ProductAnimationPreference>> animation();
    static std::span<const SettingsChoice<product::ProductSymbolFill>> symbolFill();
    static std::span<const SettingsChoice<product::ProductSymbolRendering>> symbolRendering();
    static std::span<const SettingsChoice<product::ProductSymbolWeight>> symbolWeight();
    static std::span<const SettingsChoice<product::ProductSymbolAnimation>> symbolAnimation();

    // A choice's title in `language` (resolved here).
    template <class Value>
    static std::string title(const SettingsChoice<Value>& choice, product::ProductLanguage language) {
        return title(choice.titleKey, choice.englishTitle, language);
    }
    static std::string title(std::string_view titleKey, std::string_view englishTitle,
                             product::ProductLanguage language);

    // The index of the first choice with `value`; -1 when none has it.
    template <class Value>
    static int selectedIndex(std::span<const SettingsChoice<Value>> choices, const Value& value) {
        const auto found = std::find_if(choices.begin(), choices.end(),
                                        [&value](const auto& choice) { return choice.value == value; });
        return found == choices.end() ? -1 : static_cast<int>(found - choices.begin());
    }

    // What choosing item `index` writes: nothing while disabled or for an
    // index outside the choices (-1, no selection, included).
    template <class Value>
    static std::optional<Value> chosen(std::span<const SettingsChoice<Value>> choices, int index, bool enabled) {
        if (!enabled || index < 0 || static_cast<std::size_t>(index) >= choices.size()) return std::nullopt;
        return choices[static_cast<std::size_t>(index)].value;
    }

    // An arrow key on a focused fader: one step down or up, then held within
    // the bounds (the lower bound first).
    static double faderStep(double value, double step, double lower, double upper, bool increase) noexcept {
        double next = increase ? value + step : value - step;
        if (next < lower) next = lower;
        if (next > upper) next = upper;
        return next;
    }
};

} // namespace tessory::app
