/*
 * Turns a tile's countdown into text for speech or for drawing. Both functions rely on the strings
 * table; only the spoken Chinese form parses the countdown, and it falls back to the table for
 * whatever is not digits and a known unit.
 */
#include "Surface/accounts/SpokenResetCountdown.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <cctype>

namespace tessory::app {

namespace {

struct CountdownUnitWords {
    const char* days;
    const char* hours;
    const char* minutes;
};

// "3H" with the unit in Chinese words; any other text (a word, a dash) as
// the strings table gives it.
std::string chineseResetCountdown(std::string_view countdown, product::ProductLanguage language,
                                  const CountdownUnitWords& words) {
    const auto other = [&] { return product::ProductStrings::text(countdown, language).str(); };
    // Also keeps the size minus one below from wrapping on an empty text.
    if (countdown.size() < 2) return other();
    const std::string_view figure = countdown.substr(0, countdown.size() - 1);
    // "12H" gives the figure "12" and the unit 'H'; "待更新" fails here. The cast matters because
    // UTF-8 bytes may be negative as char, which isdigit does not accept.
    if (!std::all_of(figure.begin(), figure.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return other();
    switch (countdown.back()) {
    case 'D': return std::string(figure) + words.days;
    case 'H': return std::string(figure) + words.hours;
    case 'M': return std::string(figure) + words.minutes;
    default: return other();
    }
}

} // namespace

std::string spokenResetCountdown(std::string_view countdown, product::ProductLanguage language) {
    if (product::resolvedForSystem(language) == product::ProductLanguage::english)
        return product::ProductStrings::text(countdown, language).str();
    return chineseResetCountdown(countdown, language, {"天", "小时", "分钟"});
}

std::string tileResetCountdown(std::string_view countdown, product::ProductLanguage language) {
    return product::ProductStrings::text(countdown, language).str();
}

} // namespace tessory::app
