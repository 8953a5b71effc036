/*
 * Picks the locale name that governs dates and times and asks ICU about a given name. The
 * environment lookup is passed in as a function, so the order of precedence does not depend on
 * where the values come from. The two ICU queries do not use that lookup: the caller hands them a
 * name.
 */
#include "TessoryPlatform/text/TimeLocale.hpp"

#include "TessoryPlatform/text/TextIcu.hpp"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/ures.h>

#include <cstdlib>
#include <memory>

namespace tessory::platform {

std::string timeLocaleName(const std::function<std::optional<std::string>(std::string_view name)>& variable) {
    for (const std::string_view name : {"LC_ALL", "LC_TIME", "LANG"}) {
        // An empty value counts as unset: LC_ALL="" with LC_TIME="de_DE" gives "de_DE".
        if (auto value = variable(name); value && !value->empty()) return std::move(*value);
    }
    return {};
}

std::string processTimeLocaleName() {
    return timeLocaleName([](std::string_view name) -> std::optional<std::string> {
        // The copy supplies the terminating null that getenv needs and a string_view does not
        // promise.
        const char* value = std::getenv(std::string(name).c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}

bool localeIsKnown(std::string_view locale) {
    if (locale.empty()) return false;
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* bundle = ures_open(nullptr, std::string(locale).c_str(), &status);
    if (bundle != nullptr) ures_close(bundle);
    // The default warning: neither the locale nor its language was found.
    return U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
}

bool localeUsesTwelveHourClock(std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(std::string(locale).c_str()), status));
    icu_support::check(status, "date pattern generator");
    const auto cycle = generator->getDefaultHourCycle(status);
    icu_support::check(status, "hour cycle");
    // The 11 cycle counts hours 0 to 11 and the 12 cycle 1 to 12; both need a day-period marker.
    return cycle == UDAT_HOUR_CYCLE_11 || cycle == UDAT_HOUR_CYCLE_12;
}

} // namespace tessory::platform
