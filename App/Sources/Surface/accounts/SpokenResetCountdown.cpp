#include "Surface/accounts/SpokenResetCountdown.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <cctype>

namespace tessory::app {

std::string spokenResetCountdown(std::string_view countdown, product::ProductLanguage language) {
    if (product::resolvedForSystem(language) == product::ProductLanguage::english)
        return product::ProductStrings::text(countdown, language).str();
    if (countdown.size() < 2) return std::string(countdown);
    const std::string_view figure = countdown.substr(0, countdown.size() - 1);
    if (!std::all_of(figure.begin(), figure.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::string(countdown);
    switch (countdown.back()) {
    case 'D': return std::string(figure) + "天";
    case 'H': return std::string(figure) + "小时";
    case 'M': return std::string(figure) + "分钟";
    default: return std::string(countdown);
    }
}

} // namespace tessory::app
