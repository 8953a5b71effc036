#include "Surface/decisions/UserDateForm.hpp"

#include "TessoryPlatform/text/DatePattern.hpp"
#include "TessoryPlatform/text/TimeLocale.hpp"

#include <algorithm>
#include <exception>

namespace tessory::app {

namespace {

UserDateForm withHour(std::string locale, std::string_view skeleton, char hour) {
    UserDateForm form{std::move(locale), std::string(skeleton)};
    std::replace(form.skeleton.begin(), form.skeleton.end(), 'j', hour);
    return form;
}

} // namespace

UserDateForm userDateForm(bool english, std::string_view timeLocale, std::string_view skeleton) {
    // The name without its encoding or modifier ("en_GB.UTF-8", "de_DE@euro"),
    // and its language before the territory.
    const auto name = timeLocale.substr(0, timeLocale.find_first_of(".@"));
    const auto language = name.substr(0, name.find_first_of("_-"));
    const std::string panel = english ? "en" : "zh_Hans";
    // The POSIX locale writes its times "%H:%M:%S": 24-hour.
    if (name.empty() || name == "C" || name == "POSIX") return withHour(panel, skeleton, 'H');
    // A name ICU does not know would come out in its default locale, which
    // is the messages' one, not the user's time locale.
    if (!platform::localeIsKnown(name)) return {panel, std::string(skeleton)};
    // An English panel shows no Chinese: a Chinese time locale keeps only
    // its hour form there, in English words.
    if (english && (language == "zh" || language == "yue")) {
        const bool hasHour = skeleton.find('j') != std::string_view::npos;
        return withHour(panel, skeleton, hasHour && platform::localeUsesTwelveHourClock(name) ? 'h' : 'H');
    }
    return {std::string(name), std::string(skeleton)};
}

std::string userDateText(platform::WallTime moment, const UserDateForm& form, std::string_view timeZone) {
    try {
        return platform::formatDateWithSkeleton(moment, form.skeleton, form.locale, timeZone);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace tessory::app
